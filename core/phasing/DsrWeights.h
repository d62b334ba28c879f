// Phase weights of the DSR from the calculated normalised amplitudes of a
// freshly inverted map: the plain variant that rescales Ecalc directly,
// and the general one that first matches the Ecalc distribution to the
// observed E² distribution. Both work on the reflection store (Eobs,
// weights) and the trial's own Ecalc and scratch columns.
#pragma once

#include <cstdint>
#include <vector>

#include "core/phasing/DsrState.h"

namespace vek {

// Steps of the plain weighting on the caller's columns (0-based, n values):
// E rescaled to unit mean square (capped at 4.5) and to the mean of Eo, w =
// I1/I0(m Eo E). Returns -1 (nothing written) when the scale is undefined.
int32_t DirectEWeights(const float* Eo, float* E, float* w, int32_t n, float m);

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

// The columns of the matched weighting (0-based pointers to n values):
// Eobs read; Ecalc read and overwritten with the matched moduli; Weight
// written; WorkA, WorkB and WeightAlt (may be null) scratch. Rank is the
// threshold rank of mode 0; FixedArgument 1 gives every reflection the
// argument scale (size classes 4 and above only).
struct MatchedEWeightColumns {
    int32_t n = 0, nstr = 0, SizeClass = 2, PlainMatchSwitch = 0, Trace = 0;
    int32_t Rank = 0, FixedArgument = 0;
    float ResM = -99999.0f;
    const float* Eobs = nullptr;
    float* Ecalc = nullptr;
    const float* Stol2 = nullptr;
    float* Weight = nullptr;
    float* WorkA = nullptr;
    float* WorkB = nullptr;
    float* WeightAlt = nullptr;
};
// The matching and weighting of WeightsFromECalc on the caller's columns
// (the map figures of merit use it on their own columns).
void WeightsFromMatchedE(MatchedEWeightColumns& c, int32_t keep, float scale, int32_t mode, std::vector<float>& sorted);

} // namespace vek
