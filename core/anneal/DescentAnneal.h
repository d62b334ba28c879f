// The second annealing form: every trial moves all parameters at once, the
// cost is always evaluated in full, and every new best point is polished
// at once by a short steepest descent on a numerical gradient. Also the
// small routines the optimisers share: the termination test on the cost
// history, the guarded e^a and the correction of the control record.
#pragma once

#include "core/anneal/AnnealEngine.h"

#include <functional>
#include <optional>
#include <vector>

namespace vek {

using SaVectorCost = std::function<float(const std::vector<float>&)>;

// e^a, the largest single-precision real above a = 88.72..., 0 below
// a = -87.33....
float GuardedExp(float a);
// TemperatureSteps <= 0 becomes 1, a negative InitialTemperature 1.0.
void CheckSaControl(SaControlBlock& control);
// history(1) := current; converged when current - best <= tolerance and
// every entry lies within the tolerance of current; otherwise the history
// moves down by one (the last entry drops out).
bool CostHistoryConverged(float tolerance, float current, float best, std::vector<float>& history);

// The gradient of func at x by finite differences: method 1 forward (n
// evaluations, from baseCost), method 2 five-point central (4n, baseCost
// unused). Steps |x_i| eps^(1/3), or fixedStep, floored to eps^(1/3) below
// eps. Any other method leaves the gradient as it is.
void NumericalGradient(std::vector<float>& gradient, const std::vector<float>& x, float baseCost,
                       const SaVectorCost& func, std::optional<float> fixedStep, int32_t method);

// Steepest descent along the numerical gradient (method 2) with the step
// ladder 1e-3 .. 1e-6: x and f end at the last point that lowered the cost.
void SteepestDescent(const SaVectorCost& cost, std::vector<float>& x, float& f, int32_t maxCycles, float tolerance);

// The counters this form keeps.
struct SaDescentCounters {
    float Temperature = 0;
    float BestCost = 0;
    int32_t Evaluations = 0, StopCode = 0;
};

// One run: the parameters end at the best point (steps as adapted), whose
// cost is the last one evaluated. The cost is always called with index 0.
void AnnealDescentRun(std::vector<SaParameter>& parameters, SaControlBlock& control, const SaRunSettings& settings,
                      SaDescentCounters& counters, const SaCallbacks& calls, SaRandom& random);

} // namespace vek
