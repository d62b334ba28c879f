// Alternative peak fits over map values and the small-matrix helpers they
// use: a log-quadratic (Gaussian) fit over a 3 x 3 x 3 block, the parabola
// through three points, matrix inversion by LU decomposition, a capped
// cubic and a pivot swap.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// Offset (grid steps) and height of the maximum of ln rho fitted over the
// block (x fastest, the candidate in the middle). Returns false, with a
// zero offset and the height left alone, when a value is below 1 or the
// fit has no maximum.
bool FitPeakLogQuadratic(const std::array<int32_t, 27>& values, std::array<float, 3>& offset, float& height);

// Vertex of the parabola through (p1, y1), (p2, y2), (p3, y3); three equal
// values first raise y2 by 1.
void ParabolicPeak3(float p1, float p2, float p3, float y1, float& y2, float y3, float& position, float& value);

// In-place inverse of the n x n matrix a (by columns) by LU decomposition
// with partial pivoting. Returns 0, or 1 after " inverter fails" in the
// listing when the matrix is singular.
int32_t InvertMatrixN(int32_t n, std::vector<double>& a);
int32_t InvertMatrix3(std::array<double, 9>& a);

// min(1, ((0.0106 x - 0.1304) x + 0.5658) x).
float CappedCubic(float x);

// Exchanges entries i and j of the pivot vector (1-based) and lines i and
// j of the matrix (length elements, stride apart; line k starts at
// element (k - 1)).
void SwapPivotRows(int32_t length, std::vector<double>& matrix, std::vector<int32_t>& pivot, int32_t i, int32_t j,
                   int32_t stride);

} // namespace vek
