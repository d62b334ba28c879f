// Six-membered rings built from picked atoms: completion of a planar ring
// from three to five of its atoms, and regularisation of a ring onto a
// regular polygon in its mean plane.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Adds the missing atoms (copies of picked atoms, bond length L in Å) of a
// planar six-membered ring of which three, four or five atoms are picked
// (atom numbers in picking order); the new atoms' bonds are appended to
// bonds when given.
void CompleteSixRing(AtomArray& atoms, const std::vector<int32_t>& picked, float length, BondArray* bonds = nullptr);
// Moves the picked atoms onto a regular polygon of side L in their mean
// plane and searches their bonds again. result 1 (nothing done) for fewer
// than three atoms, else 0.
void RegularizeRing(AtomArray& atoms, const std::vector<int32_t>& picked, float length, BondArray& bonds, int& result);

} // namespace vek
