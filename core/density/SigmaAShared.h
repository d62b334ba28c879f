// Small pieces the two sigmaA engines share: per-shell arrays, neighbour
// replacement, empty-shell filling and guarded means.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "core/util/Array.h"

namespace vek::sigmaa {

inline constexpr float kPi = 3.14159265f;
inline constexpr float kRad = kPi / 180.0f;
inline constexpr float kDeg = 180.0f / kPi;

using Shell = std::vector<float>; // 1-based: element 0 unused

// Neighbour replacement of shell s: the last takes the one below, the first
// the one above, any other the mean of both; one shell keeps its value.
inline void ReplaceByNeighbours(Shell& v, int s, int ns) {
    if (ns < 2) return;
    if (s == ns) v[static_cast<size_t>(s)] = v[static_cast<size_t>(s) - 1];
    else if (s == 1) v[1] = v[2];
    else v[static_cast<size_t>(s)] = 0.5f * (v[static_cast<size_t>(s) - 1] + v[static_cast<size_t>(s) + 1]);
}

// Shells without reflections (two equal limits leave the upper one empty)
// take the values of the nearest filled shell below, or above for the first.
inline void FillEmptyShells(Shell& v, const std::vector<int>& count, int ns) {
    int filled = 0;
    for (int s = 1; s <= ns; ++s)
        if (count[static_cast<size_t>(s)] > 0) {
            filled = s;
            break;
        }
    if (filled == 0) return;
    for (int s = 1; s <= ns; ++s)
        if (count[static_cast<size_t>(s)] <= 0) v[static_cast<size_t>(s)] = v[static_cast<size_t>(s < filled ? filled : s - 1)];
}

inline float CosDegrees(int32_t a, int32_t b) { return std::cos(static_cast<float>(a - b) * kRad); }
// arccos(cos(a - b)) in degrees.
inline float AngleDegrees(int32_t a, int32_t b) {
    return std::acos(std::fmax(-1.0f, std::fmin(1.0f, CosDegrees(a, b)))) * kDeg;
}

// Sum of v(1..n) over the number of its positive values; 0 when there are none.
inline float MeanOfPositive(const Array1<float>& v, int n) {
    float sum = 0;
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        sum += v(i);
        if (v(i) > 0) ++count;
    }
    return count > 0 ? sum / static_cast<float>(count) : 0.0f;
}

inline float Quotient(float a, float b) { return b != 0 ? a / b : 0.0f; }

inline float ShellMean(const Shell& v, int ns) {
    float t = 0;
    for (int s = 1; s <= ns; ++s) t += v[static_cast<size_t>(s)];
    return ns > 0 ? t / static_cast<float>(ns) : 0.0f;
}

} // namespace vek::sigmaa
