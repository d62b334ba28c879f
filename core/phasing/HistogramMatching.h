// Equal-count bins of the observed E² and the matching of a set of squared
// amplitudes onto that distribution (piecewise linear, bin by bin).
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// The bins of the observed E²: nb bins, bin 1 of FirstSize reflections,
// the others of Size; Bounds[0..nb] ascending E² boundaries.
struct E2BinsBlock {
    int32_t E2BinCount = 0;
    int32_t E2BinSize = 0;
    int32_t E2FirstBinSize = 0;
    int32_t ReflectionCount = 0;   // N the bins were made for
    std::vector<float> E2BinBounds; // entries 0..nb + 1
    // Matching tables of the last MatchSquaredHistogram (0..nb + 1, 1..nb).
    std::vector<float> MatchBinBounds, MatchSlope, MatchOffset;
    void Reset() { *this = E2BinsBlock{}; }
};
extern E2BinsBlock E2Bins;

// Bin count and sizes for N reflections, nstr strong ones and the size
// class: nb bins of p, the first of N - (nb - 1) p. When rounding p up
// would leave bin 1 empty or negative, nb is lowered to N / p. N below 1
// gives no bin.
void PlanE2Bins(int32_t n, int32_t nstr, int32_t sizeClass, int32_t& nb, int32_t& size, int32_t& firstSize);

// Makes the bins from the values e (|E|, n of them) into bins.
void MakeE2Bins(const float* e, int32_t n, int32_t nstr, int32_t sizeClass, E2BinsBlock& bins);

// Rewrites values (n amplitudes) as matched squared values, following the
// observed distribution of bins.
void MatchSquaredValues(float* values, int32_t n, E2BinsBlock& bins);

// The program-wide entries on HistoStuff and ReflectionCounts: HistoE holds
// |E| on entry; count receives nrefl.
void ObservedE2Bins(int32_t& count);
// HistoE holds amplitudes on entry and the matched squares on return;
// bins made for another reflection count are made again from the observed
// |E| of the store first.
void MatchSquaredHistogram();

} // namespace vek
