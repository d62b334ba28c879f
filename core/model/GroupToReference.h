// The symmetry image of a group of atoms that lies closest to a reference
// atom (the Move Atoms tool of the 2D display): every operator of the
// current space group and the lattice translations -2..2 on each axis.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Moves the listed atoms (numbers from 1; fractional) as one group to the
// image whose atom lies nearest the reference position (fractional): the
// earliest minimum over tz, ty, tx (-2..2, tx innermost), then operators,
// then the group's atoms. The anisotropic parameters follow the operator.
// op and t receive the image chosen (operator 1 and t = 0: unchanged).
// Returns false for an empty group or no operators.
bool MoveGroupToReference(AtomArray& atoms, const std::vector<int32_t>& group, const Vec3f& reference, int32_t& op,
                          std::array<int32_t, 3>& t);

} // namespace vek
