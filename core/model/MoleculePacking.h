// The packing picture of a viewer model: every symmetry copy of its
// molecules that falls into a box of unit cells, with their bonds, the
// bonds between neighbouring copies and the symmetry image of every shown
// atom.
#pragma once

#include <array>

#include "core/model/ModelRecords.h"

namespace vek {

// range: the box reaches r cells beyond the unit cell on each axis (lower
// corner -r, upper 1 + r); mode 1 cuts copies at the box faces, 2 keeps
// copies whose centroid lies in the box, 3 those with an atom in it, 4
// those lying wholly in it. A model without atoms leaves the outputs alone.
void PackMolecules(const AtomArray& modelAtoms, AtomArray& displayAtoms, const BondArray& modelBonds,
                   BondArray& displayBonds, AtomImageArray& displayImages, const std::array<float, 3>& range, int mode);

} // namespace vek
