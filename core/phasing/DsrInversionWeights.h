// The phase weights after a modified map has been inverted into new phases
// and calculated moduli (the EDM step with map powering): the moduli
// matched to the observed distribution, the sigmaA weights, the
// high-resolution boost, the smoothing at the powering step, the largest
// weights of the phase set and the weights of the added reflections.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// numb: weights of the phase set (1..Settings.nstr) that survive (ties at
// the threshold stay; numb >= nstr keeps all; a threshold position below
// 1 is taken as 1, the largest weight and its ties); count: the
// total of the extended set in Free Lunch mode (numbgen > 0); scale: the
// multiplier of the Bessel argument of the added reflections; cc: the
// reference-map correlation (-99.9 without one); stop: the user's code
// when it was 0. Returns 0, or -1 when the sigmaA weights are not
// available (weights left as they were).
int32_t WeightsAfterInversion(DsrContext& ctx, int32_t numb, int32_t& count, float scale, float& cc, int32_t& stop);

// The high-resolution boost of the weights 1..n: w = min(1, w exp(c dmin
// sqrt(s2))), c = 0.4 when the final figure is at least 0.7, else 0.2. It
// runs unless the effective resolution is at most 1.59 A and the DSR run
// index at most 3; returns whether it ran.
bool BoostHighResolutionWeights(DsrContext& ctx, int32_t n);

} // namespace vek
