// One EDM step of the DSR of larger structures and the weights after it:
// the weighted map of the current phases, its power modification at the
// middle iteration of a cycle, the truncation and inversion into new
// phases and calculated moduli, and the rescaling of the sigmaA weights of
// the new phases (matching, high-resolution boost, redistribution, the
// weights of extrapolated reflections, the selection of the largest).
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// The weights after a map inversion, low-resolution variant. nKeep: the
// largest weights of the active reflections that survive (nActive or more
// keeps all); nCount: set to the total count in generated mode; m: the
// multiplier of the Bessel argument of the extrapolated reflections;
// refCorr: the reference-map correlation (-99.9 outside test mode);
// stopCode: the user's code when it was 0. Returns 0, or -1 when the
// sigmaA weights are not available (weights left as they were).
int32_t RescaleWeights_Low(DsrContext& ctx, int32_t nKeep, int32_t& nCount, float m, float& refCorr, int32_t& stopCode);
// The same, high-resolution variant (no boost, fewer trace lines).
int32_t RescaleWeights_High(DsrContext& ctx, int32_t nKeep, int32_t& nCount, float m, float& refCorr, int32_t& stopCode);

// One EDM step: map, modification (the heavy-atom peak modification of
// heavy-atom structures around the middle iteration, low variant), inversion,
// weights. err < 0 ends the step (and the caller's iteration): a failed peak
// modification, and the Patterson-side map filter, the solvent mask and the
// sigmaA weights, which are not available in this build, end it where they
// would run.
void InvertMap_Low(DsrContext& ctx, int32_t nKeep, float m, float& cc, int32_t& status, int32_t& err);
void InvertMap_High(DsrContext& ctx, int32_t nKeep, float m, float& cc, int32_t& status, int32_t& err);

} // namespace vek
