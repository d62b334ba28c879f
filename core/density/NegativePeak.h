// The deepest point of the current map in the box that two positions span.
#pragma once

#include <array>

namespace vek {

// B moves to the lowest value of Mappa.MapCurrent in the box of grid points
// around A whose half-widths are the index distances of A and B (taken
// without wrap-around, the box wrapped); d receives the distance (Å) from
// B to the nearest symmetry equivalent of A. A map without a value below
// 1e10 leaves B at the origin.
void NegativePeak(const std::array<float, 3>& a, std::array<float, 3>& b, float& d);

} // namespace vek
