#include "core/anneal/AnnealEngine.h"

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

namespace {

constexpr float kHuge = std::numeric_limits<float>::max();

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// A trial value of parameter p moved by up to its step, kept in its range.
float TrialValue(const SaParameter& p, SaRandom& random, int32_t& outOfBounds) {
    float v = p.Value + (2.0f * random.Uniform() - 1.0f) * p.Step;
    const float range = p.Upper - p.Lower;
    if (p.Periodic) {
        if (v < p.Lower) v += range, ++outOfBounds;
        if (v > p.Upper) v -= range, ++outOfBounds;
    } else if (v < p.Lower || v > p.Upper) {
        v = p.Lower + random.Uniform() * range;
        ++outOfBounds;
    }
    return v;
}

std::vector<float> ValuesOf(const std::vector<SaParameter>& parameters) {
    std::vector<float> v(parameters.size());
    for (std::size_t i = 0; i < parameters.size(); ++i) v[i] = parameters[i].Value;
    return v;
}

// A number in the narrowest field.
std::string TrimmedCopy(const std::string& s) {
    const auto a = s.find_first_not_of(' ');
    if (a == std::string::npos) return "";
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}

bool Reportable(float cost, float threshold) { return threshold < 0.0f || (threshold > 0.0f && cost < threshold); }

} // namespace

void DefaultSaControl(SaControlBlock& control) { control = SaControlBlock{}; }

void InitCostHistory(float cost, std::vector<float>& history) {
    std::fill(history.begin(), history.end(), kHuge);
    if (!history.empty()) history[0] = cost;
}

void AnnealRun(std::vector<SaParameter>& parameters, SaControlBlock& control, const SaRunSettings& settings,
               SaCounters& c, const SaCallbacks& calls, float reportThreshold, SaRandom& random) {
    const int32_t n = static_cast<int32_t>(parameters.size());
    float t = control.InitialTemperature;
    if (t < 0.0f) t = control.InitialTemperature = 1.0f;
    if (control.TemperatureSteps < 1) control.TemperatureSteps = 1;
    c.StopCode = c.Accepted = c.OutOfBounds = 0;
    if (reportThreshold < 0.0f) c.Evaluations = 0;
    std::vector<int32_t> acceptance(U(n), 0);
    const std::vector<float> variation(U(n), 2.0f);
    const auto& letters = settings.OptionLetters;
    const bool verbose = letters.find_first_of("PM") != std::string::npos;
    const bool start = letters.find('V') != std::string::npos;
    std::vector<float> values = ValuesOf(parameters);
    c.BestParameters = values;
    c.Temperature = t;
    float f = calls.Cost(values, 0);
    c.BestCost = f;
    std::vector<float> history(U(std::max(control.HistoryDepth, 1)));
    InitCostHistory(f, history);
    if (start && Reportable(f, reportThreshold) && calls.Progress) calls.Progress("V", c.BestParameters, c.BestCost, t, c.Evaluations);
    auto accept = [&](int32_t h, const std::vector<float>& trial, float fp) {
        values = trial;
        f = fp;
        ++c.Accepted;
        ++acceptance[U(h - 1)];
        parameters[U(h - 1)].Value = trial[U(h - 1)];
        if (calls.Accept) calls.Accept(h);
    };
    for (int32_t k = 1; k <= control.TemperatureSteps; ++k) {
        bool stopped = false;
        for (int32_t m = 1; m <= control.CyclesPerTemperature && !stopped; ++m) {
            for (int32_t j = 1; j <= control.StepCycles && !stopped; ++j)
                for (int32_t h = 1; h <= n; ++h) {
                    c.StopCode = calls.PollStop ? calls.PollStop() : 0;
                    if (c.StopCode == 1 || c.StopCode == 2) {
                        stopped = true;
                        break;
                    }
                    std::vector<float> trial = values;
                    SaParameter probe = parameters[U(h - 1)];
                    probe.Value = values[U(h - 1)];
                    trial[U(h - 1)] = TrialValue(probe, random, c.OutOfBounds);
                    const float fp = calls.Cost(trial, h);
                    ++c.Evaluations;
                    if (verbose && calls.Progress) calls.Progress("B", c.BestParameters, c.BestCost, t, c.Evaluations);
                    if (fp <= f) {
                        accept(h, trial, fp);
                        if (fp < c.BestCost) {
                            c.BestParameters = trial;
                            c.BestCost = fp;
                            if (Reportable(fp, reportThreshold) && calls.Progress)
                                calls.Progress(letters, c.BestParameters, c.BestCost, t, c.Evaluations);
                        }
                    } else {
                        const float a = (f - fp) / t;
                        const float p = a > 88.72283935546875f ? kHuge : a < -87.3365478515625f ? 0.0f : std::exp(a);
                        if (random.Uniform() < p) accept(h, trial, fp);
                        else if (calls.Reject) calls.Reject(h);
                    }
                }
            if (stopped) break;
            // The steps re-tuned from the acceptance ratios.
            for (int32_t i = 1; i <= n; ++i) {
                auto& p = parameters[U(i - 1)];
                const float ratio = static_cast<float>(acceptance[U(i - 1)]) / static_cast<float>(control.StepCycles);
                if (ratio > 0.6f) p.Step *= 1.0f + variation[U(i - 1)] * (ratio - 0.6f) / 0.4f;
                else if (ratio < 0.4f) p.Step /= 1.0f + variation[U(i - 1)] * (0.4f - ratio) / 0.4f;
                p.Step = std::min(p.Step, p.Upper - p.Lower);
                acceptance[U(i - 1)] = 0;
            }
        }
        history[0] = f;
        bool converged = f - c.BestCost <= control.Tolerance;
        for (float h : history) converged = converged && std::fabs(f - h) <= control.Tolerance;
        if (converged || c.StopCode == 1 || c.StopCode == 2) break;
        for (std::size_t i = history.size() - 1; i >= 1; --i) history[i] = history[i - 1];
        t *= control.ReductionFactor;
        c.Temperature = t;
        values = c.BestParameters;
        for (int32_t i = 1; i <= n; ++i) parameters[U(i - 1)].Value = values[U(i - 1)];
        f = calls.Cost(values, 0);
        if (k == control.TemperatureSteps) return;
    }
    for (int32_t i = 1; i <= n; ++i) parameters[U(i - 1)].Value = c.BestParameters[U(i - 1)];
    (void)calls.Cost(c.BestParameters, 0);
}

void AutoStartTemperature(SaControlBlock& control, const std::vector<SaParameter>& parameters,
                          const std::function<float(const std::vector<float>&, int32_t)>& cost, SaRandom& random) {
    std::vector<SaParameter> copy = parameters;
    std::vector<float> values = ValuesOf(copy);
    (void)cost(values, 0);
    const int32_t n = static_cast<int32_t>(copy.size());
    std::vector<double> samples;
    samples.reserve(U(n) * 1000);
    int32_t ignored = 0;
    for (int s = 0; s < 1000; ++s)
        for (int32_t h = 1; h <= n; ++h) {
            auto& p = copy[U(h - 1)];
            p.Value = TrialValue(p, random, ignored);
            values[U(h - 1)] = p.Value;
            samples.push_back(cost(values, h));
        }
    if (samples.size() < 2) return;
    double mean = 0;
    for (double x : samples) mean += x;
    mean /= static_cast<double>(samples.size());
    double s1 = 0, s2 = 0;
    for (double x : samples) s1 += x - mean, s2 += (x - mean) * (x - mean);
    const double variance = (s2 - s1 * s1 / static_cast<double>(samples.size())) / static_cast<double>(samples.size() - 1);
    control.InitialTemperature = static_cast<float>(std::sqrt(std::max(variance, 0.0)));
}

void PrintAnnealConditions(const SaControlBlock& control, std::string_view title) {
    WriteListing("");
    WriteListing(std::string(8, ' ') + std::string(title));
    WriteListing(" Initial temperature:          " + TrimmedCopy(FormatF(control.InitialTemperature, 15, 3)));
    WriteListing(" Temperature reduction factor: " + TrimmedCopy(FormatF(control.ReductionFactor, 15, 3)));
    WriteListing(" Number of cycles per temp:    " + TrimmedCopy(FormatI(control.CyclesPerTemperature, 12)));
    WriteListing(" Tolerance for termination:    " + TrimmedCopy(FormatF(control.Tolerance, 15, 4)));
}

void PrintAnnealResults(float bestCost, int32_t evaluations, int32_t accepted, int32_t outOfBounds, float temperature) {
    WriteListing("");
    WriteListing(" Optimal function value:              " + TrimmedCopy(FormatF(bestCost, 20, 6)));
    WriteListing(" Number of function evaluations:      " + TrimmedCopy(FormatI(evaluations, 12)));
    WriteListing(" Number of accepted evaluations:      " + TrimmedCopy(FormatI(accepted, 12)));
    WriteListing(" Number of out of bound evaluations:  " + TrimmedCopy(FormatI(outOfBounds, 12)));
    WriteListing(" Final temperature:                   " + TrimmedCopy(FormatF(temperature, 20, 5)));
}

} // namespace vek
