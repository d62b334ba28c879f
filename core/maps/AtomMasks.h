// Masks from points on the map grid: spheres around points (and their
// symmetry images) take the point's value. The skeleton writes its masks
// with them.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

// Per point: x, y, z and the mask value (the fourth word, taken as an
// integer by MaskFromAtoms).
using MaskPoint = std::array<float, 4>;

// Sets every point of map (MapGrid, x fastest) within |radius| Å of the
// images 1..operators (ApplySymmetryOperator numbering) of each point to
// the point's value; other points keep theirs. A negative radius: the
// points are Cartesian (Å, the structure-model frame). The sphere is
// centred on the grid point nearest the image, with periodic offsets.
void MaskFromAtoms(float radius, int32_t operators, const std::vector<MaskPoint>& points, float* map);

// The second mask builder: spheres of 1.2 radii (|radius|, or each point's
// fifth value when radius is 0) around every image of the points. Mode 0
// sets the points to the point's value, 1 adds and 2 subtracts a Gaussian
// of it (scaled by 1.2 x the map's positive maximum over the last
// species' count, 1 in mode 2; mode 1 clears the map first).
void MaskFromAtomsNew(int32_t mode, float radius, const std::vector<std::array<float, 5>>& points, float* map);

} // namespace vek
