// The kernels of the contour plot: a section of the map resampled onto the
// plot grid, and the iso-line segments of a gridded function (each grid
// cell split into four triangles around its centre).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Array.h"

namespace vek {

// Section s of orientation o (1: x across, y up, at z; 2: y, z at x; 3: z,
// x at y) of map (nx x ny x nz, x fastest) over the window hs, vs, he, ve
// (fractions) on P x Q points, by bilinear interpolation; out(i, j),
// i = 1..P, j = 1..Q.
void ResampleMapSection(const float* map, int32_t nx, int32_t ny, int32_t nz, int32_t o, int32_t s,
                        const std::array<float, 4>& window, int32_t p, int32_t q, Array2<float>& out);

// Iso-line segments of d (columns ilb..iub along x, rows jlb..jub along y,
// first index fastest: d[(j - jlb) (iub - ilb + 1) + (i - ilb)]) for the
// ascending levels z(1..nc): points (x, y, level number) appended to
// segments from entry count + 1 on, two per segment; a segment that does
// not fit in capacity points is dropped and overflow becomes -1.
void ContourSegments(const std::vector<float>& d, int32_t ilb, int32_t iub, int32_t jlb, int32_t jub,
                     const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                     int32_t& count, std::vector<std::array<float, 3>>& segments, int32_t capacity, int32_t& overflow);

} // namespace vek
