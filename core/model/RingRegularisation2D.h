// The regular six-membered ring of the 2D display: the six picked atoms
// (the first six entries of the 2D selection list) become a regular planar
// hexagon of the given side in their mean plane, the first picked atom kept
// in place and on the direction from the old centre, the others taken, in
// turn, by the atom nearest to each corner. The display positions and the
// model's atoms are both moved (each twice, so that the mean plane of the
// new ring is the plane used).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// One pass on six Cartesian positions (Å).
void RegularHexagonPass(std::array<Vec3f, 6>& ring, float length);

// false (nothing moved) unless the first six picks are six different
// atoms of the model (items of the asymmetric unit); the moved atoms get
// the modification mark 6.
bool RegulariseSixRing(float length);

} // namespace vek
