// Two helpers of the distance and angle restraint set-up: the bond count of
// every atom from a bond list, and the bond angle at an atom.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// bonds: element 0 the bond count n, bond k (1-based) at 3k-2, 3k-1, 3k
// (first atom, second atom, a value left alone). Each pair is rewritten
// lower atom first; counts (one entry per atom, atom a at a - 1) are set
// from the list. Atoms outside counts are not counted.
void CountAtomBonds(std::vector<int32_t>& bonds, std::vector<int32_t>& counts);

// The angle (degrees) at atom j between the directions to atom i and to
// point, positions Cartesian (atom a at a - 1). The cosine is held within
// +-0.999999, so collinear atoms give 179.92 degrees.
float AngleAtAtom(const std::vector<Vec3f>& positions, int i, int j, const Vec3f& point);

// The bond angles i-j-k of a bond list (layout as above, pairs already
// lower atom first; counts from CountAtomBonds) among atoms 1..limit: for
// every atom i with a bond, every bond joining i to an atom j with more
// than one bond, then every bond joining j to an atom k > i, bonds in list
// order; each angle comes once.
std::vector<std::array<int32_t, 3>> BondAngleTriples(const std::vector<int32_t>& bonds,
                                                     const std::vector<int32_t>& counts, int32_t limit);

} // namespace vek
