// Phase weights of the DSR from the calculated normalised amplitudes of a
// freshly inverted map: the plain variant that rescales Ecalc directly,
// and the general one that first matches the Ecalc distribution to the
// observed E² distribution. Both work on the reflection store (Eobs,
// weights) and the trial's own Ecalc and scratch columns.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// Weights of reflections 1..n from Ecalc rescaled to unit mean square and
// to the mean of Eobs: w = I1/I0(m Eobs Ecalc). mode < 0 fills EWork and
// ArgWork only; 0 keeps the largest weights by the extension schedule
// (nBase + IterationIndex ExtensionStep of them, ties kept, by the rule of
// KeepLargestWeights); > 0 keeps all. Weights beyond n are cleared when n <
// nrefl. Returns 0, or -1 when the scale is undefined (n < 1, all Ecalc or
// all Eobs zero): the weights of 1..n are then 0 (mode >= 0).
int32_t WeightsFromECalc_Direct(DsrContext& ctx, int32_t nBase, int32_t n, float m, int32_t mode);

// Weights of all nrefl reflections from Ecalc matched to the observed E²
// distribution (equal-count bins for size classes up to 3 or with the
// plain-match switch, the histogram matching of the phasing otherwise) and
// the Bessel-function ratio of scale Eobs Ecalc. mode 1 sets every weight;
// 0 zeroes those beyond keep and keeps only the weights at or above the
// threshold of rank base + IterationIndex ExtensionStep; other values zero
// those beyond keep. Stores of 150 reflections or fewer, electron data and
// substructures go to WeightsFromECalc_Direct.
void WeightsFromECalc(DsrContext& ctx, int32_t base, int32_t keep, float scale, int32_t mode);

} // namespace vek
