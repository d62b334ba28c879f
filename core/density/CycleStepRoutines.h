// The pass loops of the EDM/DEDM cycles as steps of their own: each takes
// the arguments of the cycle steps, raises the step counter it once per
// pass, works on the difference coefficients with the current map and the
// envelope mask, and closes every pass with SelezionaPesi. The loops end
// early, returning 1, when SelezionaPesi's stop-pass flag is 1.
#pragma once

#include <cstdint>

#include "core/density/EdmCyclePasses.h"

namespace vek {

// The weight of the difference phase when it is mixed with the map phase
// after a power-modified pass: 0.8 up to model quality 1, 0.7 for 2, 0.6
// for 3, and 0 (the map phase outright) above.
float PowerStepMixingWeight(int32_t mode);

// passes passes of the thresholded map of Fobs with the difference phases
// (ObservedThresholdPass).
int32_t ThresholdCycleStep(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass,
                           int32_t& it, int32_t mode, int32_t passes);

// passes passes of the map of DiffAmp^(1/k), k the pass: below mode 2 the
// map is squared keeping signs and cut to the highest 20 % of the points,
// otherwise it is cut to 20 % in odd passes and 5 % in even ones; the map
// phases are mixed in with PowerStepMixingWeight(mode).
int32_t PowerCycleStep(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass,
                       int32_t& it, int32_t mode, int32_t passes);

// As PowerCycleStep with a cut of 20 % below mode 2 and 5 % otherwise in
// every pass, and the difference phase always weighted 0.8.
int32_t PowerCycleStepFixed(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass,
                            int32_t& it, int32_t mode, int32_t passes);

// The difference amplitudes re-solved from the amplitude triangle
// (ReestimateDiffAmp).
inline void TriangleAmplitudeStep(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it,
                                  int32_t mode, int32_t override) {
    ReestimateDiffAmp(a, d, it, mode, override);
}

// The set-up pass over the difference phases (DifferencePhaseSetupPass),
// closed by SelezionaPesi as pass 0. Returns its stop-pass flag.
int32_t PerturbPhaseStep(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t mode);

} // namespace vek
