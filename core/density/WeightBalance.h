// The weight of an amplitude argument by the inverse of x D1(x), and the
// rebalancing of a weight distribution piled up at one end of its range.
#pragma once

#include <array>
#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// q > 12: x = 12, w = 0.9; q < 0.8: x = sqrt(2q), w = 0.9 D1(x); otherwise
// x = q + 0.1 k for the smallest k >= 1 with x D1(x) > q, w = 0.9 D1(x).
void InvertXD1(float q, float& x, float& w);

// The ten bins of the last balancing: counts and bin ends.
struct WeightBalanceBinsBlock {
    std::array<int32_t, 11> Counts{};  // 1-based
    std::array<float, 11> Ends{};
    void Reset() { *this = WeightBalanceBinsBlock{}; }
};
extern WeightBalanceBinsBlock WeightBalanceBins;

// The reflections i <= n with mask(i) > 0.5 (their indices into
// indexList(1..k), their weights into scratch(1..k)) binned in ten equal
// bins between their smallest and largest weight. More than 40 % in the
// lowest two bins: "MODIFIED * 1.5" (unless quiet) and values(1..n) times
// 1.5; then more than 40 % in the highest two: "MODIFIED / 1.5" and
// values divided by 1.5. After either, modified = 1 and every collected
// weight is the InvertXD1 weight of its value; otherwise modified = 0.
void BalanceWeightHistogram(int32_t n, Array1<float>& values, const Array1<float>& mask, Array1<int32_t>& indexList,
                            Array1<float>& weights, Array1<float>& scratch, int32_t& modified, int32_t quiet);

} // namespace vek
