// The DSR iteration of large structures under model phasing (the P 1 pass
// of the VLD route and phantom-derivative phase improvement): cycles that
// select the reflections keeping a weight, each followed by EDM steps with
// map powering, then the plain figures of merit and the stop flag.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// EDM steps of the first series: 5 or 7 (5 beyond 1.91 A).
int32_t DsrNewEdmSteps(const DsrSettings& S);
// The selection count of a cycle from the active count a, clamped to
// 1..trial (0 when the trial is empty).
int32_t DsrNewSelectionCount(const DsrContext& ctx, int32_t active, int32_t trial, int32_t cycleCount);
// The parameters of step k of the first series (PercMap, PercMap_Neg, map
// type).
struct DsrEdmParameters {
    float PercMap = 0, PercMap_Neg = 0;
    int32_t MapType = 1;
};
DsrEdmParameters DsrNewFirstSeries(const DsrContext& ctx, int32_t step);
// Whether the second series runs with powering switch P, and its PercMap
// (negative: it does not run).
float DsrNewSecondSeriesPercMap(const DsrContext& ctx, int32_t P);

// One call: LoopIterations x LoopTotalCycles/LoopIterations cycles over
// reflections 1..Settings.nstr. cc out; stop in/out (not reset); status 0,
// negative after a failed step. Sets FFom, FinalFom and State.kWstop.
void DSR_NEW(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status);

} // namespace vek
