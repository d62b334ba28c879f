#include "core/anneal/DescentAnneal.h"

#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

namespace vek {

namespace {

constexpr float kHuge = std::numeric_limits<float>::max();
constexpr float kEps = 1.1920929e-7f;
constexpr float kDefaultStep = 0.0049215667f; // eps^(1/3)

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

float GuardedExp(float a) {
    if (a > 88.72283935546875f) return kHuge;
    if (a < -87.3365478515625f) return 0.0f;
    return std::exp(a);
}

void CheckSaControl(SaControlBlock& control) {
    if (control.TemperatureSteps <= 0) control.TemperatureSteps = 1;
    if (control.InitialTemperature < 0.0f) control.InitialTemperature = 1.0f;
}

bool CostHistoryConverged(float tolerance, float current, float best, std::vector<float>& history) {
    if (history.empty()) return current - best <= tolerance;
    history[0] = current;
    bool converged = current - best <= tolerance;
    for (float h : history) converged = converged && std::fabs(current - h) <= tolerance;
    if (!converged)
        for (std::size_t i = history.size() - 1; i >= 1; --i) history[i] = history[i - 1];
    return converged;
}

void NumericalGradient(std::vector<float>& gradient, const std::vector<float>& x, float baseCost,
                       const SaVectorCost& func, std::optional<float> fixedStep, int32_t method) {
    const std::size_t n = x.size();
    if (n == 0) return;
    std::vector<float> h(n);
    for (std::size_t i = 0; i < n; ++i) {
        h[i] = fixedStep ? *fixedStep : std::fabs(x[i]) * kDefaultStep;
        if (h[i] < kEps) h[i] = kDefaultStep;
    }
    if (method != 1 && method != 2) return;
    gradient.resize(n);
    if (method == 1) {
        std::vector<float> w = x;
        for (std::size_t i = 0; i < n; ++i) {
            w[i] = x[i] + h[i];
            gradient[i] = (func(w) - baseCost) / h[i];
            w[i] = x[i];
        }
        return;
    }
    std::vector<float> m2 = x, p2 = x, m4 = x, p4 = x;
    for (std::size_t i = 0; i < n; ++i) {
        m2[i] = x[i] - h[i] / 2, p2[i] = x[i] + h[i] / 2, m4[i] = x[i] - h[i] / 4, p4[i] = x[i] + h[i] / 4;
        const float f1 = func(p4), f2 = func(m4), f3 = func(p2), f4 = func(m2);
        gradient[i] = (8.0f * (f1 - f2) - (f3 - f4)) / (3.0f * h[i]);
        m2[i] = p2[i] = m4[i] = p4[i] = x[i];
    }
}

void SteepestDescent(const SaVectorCost& cost, std::vector<float>& x, float& f, int32_t maxCycles, float tolerance) {
    f = cost(x);
    if (maxCycles < 1) return;
    const std::size_t n = x.size();
    std::vector<float> g(n), s(n), trial(n);
    for (int32_t cycle = 1; cycle <= maxCycles; ++cycle) {
        NumericalGradient(g, x, 0.0f, cost, std::nullopt, 2);
        float lambda = 0, ft = 0;
        bool lowered = false;
        for (int j = 3; j <= 6 && !lowered; ++j) {
            lambda = std::pow(0.1f, static_cast<float>(j));
            for (std::size_t i = 0; i < n; ++i) s[i] = -lambda * g[i], trial[i] = x[i] + s[i];
            ft = cost(trial);
            lowered = ft < f;
        }
        if (!lowered) return;
        x = trial, f = ft;
        std::printf("ciclo n.%d f=%s step=%s\n", cycle, BlankTrimmed(FormatF(f, 20, 4)).c_str(),
                    BlankTrimmed(FormatF(lambda, 20, 6)).c_str());
        float relGradient = 0, relStep = 0;
        for (std::size_t i = 0; i < n; ++i) {
            relGradient = std::max(relGradient, std::fabs(g[i]) * std::max(x[i], 1.0f) / std::max(f, 1.0f));
            relStep = std::max(relStep, std::fabs(s[i]) / std::max(std::fabs(x[i]), 1.0f));
        }
        if (relGradient < std::sqrt(tolerance) || relStep < tolerance) return;
    }
}

void AnnealDescentRun(std::vector<SaParameter>& parameters, SaControlBlock& control, const SaRunSettings& settings,
                      SaDescentCounters& c, const SaCallbacks& calls, SaRandom& random) {
    CheckSaControl(control);
    const std::size_t n = parameters.size();
    std::vector<int32_t> acceptance(n, 0);
    c.Evaluations = 0, c.StopCode = 0;
    const auto& letters = settings.OptionLetters;
    const bool verbose = letters.find_first_of("PM") != std::string::npos;
    const auto report = [&](std::string_view l, const std::vector<float>& best, float cost) {
        if (calls.Progress) calls.Progress(l, best, cost, c.Temperature, c.Evaluations);
    };
    const SaVectorCost full = [&](const std::vector<float>& v) { return calls.Cost(v, 0); };
    std::vector<float> values(n), best(n), trial(n);
    for (std::size_t i = 0; i < n; ++i) values[i] = parameters[i].Value;
    float t = control.InitialTemperature;
    c.Temperature = t;
    float f = calls.Cost(values, 0);
    c.BestCost = f;
    best = values;
    std::vector<float> history(U(std::max(control.HistoryDepth, 1)));
    InitCostHistory(c.BestCost, history);
    for (int32_t k = 1; k <= control.TemperatureSteps; ++k) {
        for (int32_t v = 1; v <= control.CyclesPerTemperature; ++v) {
            for (int32_t j = 1; j <= control.StepCycles; ++j) {
                const int32_t code = calls.PollStop ? calls.PollStop() : 0;
                if (code == 1 || code == 2) c.StopCode = code;
                for (std::size_t i = 0; i < n; ++i) {
                    const auto& p = parameters[i];
                    float x = values[i] + (2.0f * random.Uniform() - 1.0f) * p.Step;
                    const float range = p.Upper - p.Lower;
                    if (p.Periodic) {
                        if (x < p.Lower) x += range;
                        if (x > p.Upper) x -= range;
                    } else if (x < p.Lower || x > p.Upper) {
                        x = p.Lower + random.Uniform() * range;
                    }
                    trial[i] = x;
                }
                const float fp = calls.Cost(trial, 0);
                ++c.Evaluations;
                if (verbose) report("B", best, c.BestCost);
                if (fp <= f) {
                    values = trial, f = fp;
                    for (auto& a : acceptance) ++a;
                    if (fp < c.BestCost) {
                        std::printf(" steep prima: %g\n", static_cast<double>(fp));
                        float fd = fp;
                        std::vector<float> polished = trial;
                        SteepestDescent(full, polished, fd, 6, 0.001f);
                        std::printf(" steep dopo: %g\n", static_cast<double>(fd));
                        f = fd, values = polished, best = polished, c.BestCost = fd;
                        report(letters, best, c.BestCost);
                    }
                } else if (random.Uniform() < GuardedExp((f - fp) / t)) {
                    values = trial, f = fp;
                    for (auto& a : acceptance) ++a;
                }
            }
            for (std::size_t i = 0; i < n; ++i) {
                auto& p = parameters[i];
                const float ratio = static_cast<float>(acceptance[i]) / static_cast<float>(control.StepCycles);
                if (ratio > 0.6f) p.Step *= 1.0f + 2.0f * (ratio - 0.6f) / 0.4f;
                else if (ratio < 0.4f) p.Step /= 1.0f + 2.0f * (0.4f - ratio) / 0.4f;
                p.Step = std::min(p.Step, p.Upper - p.Lower);
                acceptance[i] = 0;
            }
        }
        const bool converged = CostHistoryConverged(control.Tolerance, f, c.BestCost, history);
        values = best;
        f = calls.Cost(values, 0);
        if (converged || c.StopCode == 1 || c.StopCode == 2) break;
        t *= control.ReductionFactor;
        c.Temperature = t;
    }
    for (std::size_t i = 0; i < n; ++i) parameters[i].Value = best[i];
}

} // namespace vek
