// Cell set-up of the crystal data: the whole cell part of CrystalData from
// a, b, c, alpha, beta, gamma and their uncertainties.
#pragma once

#include <string>

#include "core/util/Matrix3.h"

namespace vek {

// p[0..12]: a, b, c (Å), alpha, beta, gamma (degrees), their six standard
// uncertainties, the uncertainty of the volume.
void SetCell(const float p[13]);
// The longest cell edge (Å) accepted from any file: a map of a larger cell
// at the coarsest automatic step would not fit in memory.
inline constexpr float kLargestCellEdge = 2000.0f;
// Empty when a, b, c, alpha, beta, gamma make a cell (edges finite,
// positive and at most kLargestCellEdge, angles between 0 and 180 degrees
// that close a positive volume), otherwise what is wrong with them.
std::string CellFault(const float cell[6]);
// Lighter set-up for the structure-model geometry: volume, reciprocal
// cell, fracMatrixAX / orthMatrixAX and the 2D packing range.
void SetCellMetrics(const float cell[6]);
// Cartesian (Å, the frame of CrystalData.orthMatrix) to fractional: the
// inverse of orthMatrix.
Mat3f FractionalFromOrth();
// s² = sin²θ/λ² of reflection (h, k, l).
float ReflectionS2(int h, int k, int l);
// Copies a parameter block, replacing the first six values and the third
// value of every five-value group by their reciprocals.
void InvertParameterBlock(const std::string& name, float* out, float* in, int& total);

// The packing range of the 2D structure display that SetCellMetrics sets.
struct PackingRangeBlock {
    float marginLow[3] = {0, 0, 0};
    float marginHigh[3] = {0, 0, 0};
    int cells[3] = {1, 1, 1};
    void Reset() { *this = PackingRangeBlock{}; }
};
extern PackingRangeBlock PackingRange;

} // namespace vek
