// Curves drawn as a character picture in a text listing.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// m curves of n (x, y) points: point k of curve c is (d[p - 2], d[p - 1])
// with p = i0 + ((c - 1) n + k - 1) s (1-based positions of d). 26 rows of
// x, 51 columns across y, in a frame, with the legend at the right:
// legend[0] the y axis, legend[1] the x axis, then one per curve, three
// 4-character words each. interpolate != 0 takes each curve's value at the
// row's x from the cubic through four neighbouring points.
void PrintCharacterPlot(const std::vector<float>& d, int32_t unit, int32_t i0, int32_t n, int32_t m, int32_t s,
                        const std::vector<std::string>& symbols, const std::vector<std::array<std::string, 3>>& legend,
                        int32_t interpolate);

} // namespace vek
