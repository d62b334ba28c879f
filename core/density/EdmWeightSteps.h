// The weighting steps of the EDM/DEDM cycles: new phases and weights from
// a few passes of density modification on the observed map, recombined
// with those held at the start of the step, and the report line that
// closes each pass.
#pragma once

#include <cstdint>

#include "core/density/EdmCycleState.h"
#include "core/util/Array.h"

namespace vek {

// "cycle  EDM" with the Fobs/Fcalc correlation and the amplitude-weighted
// phase shift from startPhases; a positive label tests whether the shift
// has settled (converged 1). The shift is kept in EdmStopState.rmsPrev.
void EdmCycleReport(int32_t label, int32_t sublabel, const Array1<float>& amplitudes, int32_t& converged,
                    const Array1<int32_t>& startPhases);

// Five passes (weights by the Bessel ratio of the smoothed Fcalc), then the
// recombination with the step's start phases.
void EdmWeightsDuring(EdmCycleArraysSet& a, int32_t quality, float sigPsigN);
// K passes with sigmaA weights and the recombination.
void EdmWeightsAfter(EdmCycleArraysSet& a, int32_t quality, float sigPsigN);
// The final EDM recycling, then (before the last cycle) the phases
// averaged before and after one inversion of the flattened map. fqTestMode
// < 0 returns before the recycling; the recycling settings are restored on
// every return.
void EdmWeightsBefore(EdmCycleArraysSet& a, int32_t setupQuality, float sigPsigN, int32_t fqTestMode);

} // namespace vek
