#include "core/anneal/ReplicaExchange.h"

#include "core/anneal/DescentAnneal.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace vek {

namespace {

constexpr float kHuge = std::numeric_limits<float>::max();

float Rate(const SaReplica& r) {
    return r.SwapsTried > 0 ? static_cast<float>(r.SwapsAccepted) / static_cast<float>(r.SwapsTried) : 0.0f;
}

} // namespace

void InitReplica(const SaCallbacks& calls, SaReplica& replica, float inverseTemperature,
                 const std::vector<SaParameter>& parameters, bool randomStart, SaRandom& random) {
    replica.Converged = false;
    replica.InverseTemperature = inverseTemperature;
    replica.CostHistory.fill(kHuge);
    const std::size_t n = parameters.size();
    replica.Values.resize(n), replica.Steps.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = parameters[i];
        replica.Steps[i] = p.Step;
        replica.Values[i] = randomStart ? p.Lower + random.Uniform() * (p.Upper - p.Lower) : p.Value;
    }
    replica.Cost = calls.Cost(replica.Values, 0);
    replica.CostHistory[0] = replica.Cost;
    replica.SwapsAccepted = replica.SwapsTried = 0;
}

void SwapReplicas(SaReplica& a, SaReplica& b) {
    const float ta = a.InverseTemperature, tb = b.InverseTemperature;
    std::swap(a, b);
    a.InverseTemperature = ta, b.InverseTemperature = tb;
}

void SweepReplica(const SaRunSettings& settings, const SaCallbacks& calls, SaReplica& r,
                  const std::vector<SaParameter>& parameters, const SaControlBlock& control, int32_t& stopCode,
                  int32_t& evaluations, float& bestCost, SaRandom& random) {
    const std::size_t n = parameters.size();
    r.Cost = calls.Cost(r.Values, 0);
    float visitBest = r.Cost;
    std::vector<float> best = r.Values, trial;
    const float t = 1.0f / r.InverseTemperature;
    int32_t downhill = 0, uphill = 0, rejected = 0, visitEvaluations = 0;
    std::vector<int32_t> accepted(n, 0);
    const auto& letters = settings.OptionLetters;
    const bool perEvaluation = letters.find_first_of("PM") != std::string::npos;
    const bool newBest = letters.find_first_of("VW") != std::string::npos;
    const auto take = [&](std::size_t h, float f) {
        r.Values = trial, r.Cost = f;
        ++accepted[h];
        if (calls.Accept) calls.Accept(static_cast<int32_t>(h + 1));
    };
    bool stopped = false;
    for (int32_t cycle = 1; cycle <= control.CyclesPerTemperature && !stopped; ++cycle) {
        for (int32_t j = 1; j <= control.StepCycles && !stopped; ++j)
            for (std::size_t h = 0; h < n; ++h) {
                stopCode = calls.PollStop ? calls.PollStop() : 0;
                if (stopCode > 0) {
                    stopped = true;
                    break;
                }
                trial = r.Values;
                trial[h] = r.Values[h] + (2.0f * random.Uniform() - 1.0f) * r.Steps[h];
                for (std::size_t i = 0; i < n; ++i) {
                    const auto& p = parameters[i];
                    const float range = p.Upper - p.Lower;
                    if (p.Periodic) {
                        if (trial[i] < p.Lower) trial[i] += range;
                        if (trial[i] > p.Upper) trial[i] -= range;
                    } else if (trial[i] < p.Lower || trial[i] > p.Upper) {
                        trial[i] = p.Lower + random.Uniform() * range;
                    }
                }
                const float f = calls.Cost(trial, static_cast<int32_t>(h + 1));
                ++evaluations, ++visitEvaluations;
                if (perEvaluation && calls.Progress) calls.Progress("B", best, visitBest, t, visitEvaluations);
                if (f <= r.Cost) {
                    ++downhill;
                    take(h, f);
                    if (f < visitBest) {
                        best = trial, visitBest = f;
                        if (f < bestCost) {
                            bestCost = f;
                            if (newBest && calls.Progress) calls.Progress(letters, best, bestCost, t, evaluations);
                        }
                    }
                } else if (random.Uniform() < GuardedExp(-(f - r.Cost) / t)) {
                    ++uphill;
                    take(h, f);
                } else {
                    ++rejected;
                    if (calls.Reject) calls.Reject(static_cast<int32_t>(h + 1));
                }
            }
        if (stopped) break;
        for (std::size_t h = 0; h < n; ++h) {
            const auto& p = parameters[h];
            const float ratio = static_cast<float>(accepted[h]) / static_cast<float>(control.StepCycles);
            if (ratio > 0.6f) r.Steps[h] *= 1.0f + 2.0f * (ratio - 0.6f) / 0.4f;
            else if (ratio < 0.4f) r.Steps[h] /= 1.0f + 2.0f * (0.4f - ratio) / 0.4f;
            r.Steps[h] = std::min(r.Steps[h], p.Upper - p.Lower);
            accepted[h] = 0;
        }
    }
    (void)downhill, (void)uphill, (void)rejected;
    // The termination test before the history moves on.
    const int32_t depth = std::clamp(control.HistoryDepth, 1, 10);
    r.Converged = true;
    for (int32_t k = 0; k < depth; ++k) r.Converged = r.Converged && std::fabs(r.CostHistory[static_cast<std::size_t>(k)] - visitBest) < control.Tolerance;
    for (int32_t k = depth - 1; k >= 1; --k) r.CostHistory[static_cast<std::size_t>(k)] = r.CostHistory[static_cast<std::size_t>(k - 1)];
    r.CostHistory[0] = visitBest;
    r.Values = best;
    r.Cost = calls.Cost(r.Values, 0);
}

std::size_t BestReplica(const std::vector<SaReplica>& replicas) {
    std::size_t b = 0;
    for (std::size_t i = 1; i < replicas.size(); ++i)
        if (replicas[i].Cost < replicas[b].Cost) b = i;
    return b;
}

int32_t AnnealReplicaExchange(const std::vector<SaParameter>& parameters, SaControlBlock& control,
                              const SaRunSettings& settings, std::vector<SaReplica>& replicas, int32_t& stopCode,
                              const SaCallbacks& calls, SaRandom& random) {
    for (auto& r : replicas) r = SaReplica{};
    stopCode = 0;
    CheckSaControl(control);
    const std::size_t m = replicas.size();
    if (m == 0) return 0;
    InitReplica(calls, replicas[m - 1], 50.0f, parameters, false, random);
    if (m > 1) {
        const float a = std::pow(control.InitialTemperature / 0.02f, 1.0f / static_cast<float>(m - 1));
        for (std::size_t k = m - 1; k >= 1; --k)
            InitReplica(calls, replicas[k - 1], 1.0f / (0.02f * std::pow(a, static_cast<float>(m - k))), parameters,
                        true, random);
    }
    float lowest = kHuge;
    int32_t evaluations = 0;
    for (;;) {
        for (auto& r : replicas) {
            SweepReplica(settings, calls, r, parameters, control, stopCode, evaluations, lowest, random);
            if (stopCode > 0) return evaluations;
        }
        for (std::size_t p = m; p >= 2; --p) {
            SaReplica& cold = replicas[p - 1];
            SaReplica& hot = replicas[p - 2];
            ++cold.SwapsTried, ++hot.SwapsTried;
            const float d = (hot.InverseTemperature - cold.InverseTemperature) * (cold.Cost - hot.Cost);
            if (d < 0.0f || random.Uniform() < GuardedExp(-d)) {
                ++cold.SwapsAccepted, ++hot.SwapsAccepted;
                SwapReplicas(cold, hot);
            }
        }
        if (replicas[BestReplica(replicas)].Converged) return evaluations;
    }
}

void PrintReplicaSummary(const std::vector<SaReplica>& replicas) {
    for (std::size_t i = 0; i < replicas.size(); ++i) {
        const auto& r = replicas[i];
        WriteListing("  " + FormatI(static_cast<int32_t>(i + 1), 5) + FormatF(r.Cost, 10, 3) +
                     FormatF(1.0f / r.InverseTemperature, 10, 3) + FormatF(100.0f * Rate(r), 10, 2) +
                     std::string(3, ' ') + (r.Converged ? "T" : "F"));
    }
}

void RespaceReplicaTemperatures(std::vector<SaReplica>& replicas) {
    const std::size_t m = replicas.size();
    if (m < 2) return;
    float s = 0;
    for (std::size_t j = 0; j + 1 < m; ++j)
        s += (replicas[j + 1].InverseTemperature - replicas[j].InverseTemperature) * Rate(replicas[j + 1]);
    if (s == 0.0f) return;
    const float span = replicas[m - 1].InverseTemperature - replicas[0].InverseTemperature;
    std::vector<float> b(m);
    b[0] = replicas[0].InverseTemperature;
    for (std::size_t j = 0; j + 1 < m; ++j)
        b[j + 1] = b[j] + (replicas[j + 1].InverseTemperature - replicas[j].InverseTemperature) * Rate(replicas[j + 1]) * span / s;
    b[m - 1] = replicas[m - 1].InverseTemperature;
    for (std::size_t j = 0; j < m; ++j) replicas[j].InverseTemperature = b[j];
}

} // namespace vek
