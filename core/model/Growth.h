// Growing an expanded model by the symmetry images of its asymmetric unit
// that bond to it.
#pragma once

#include "core/crystal/UnitCell.h"
#include "core/model/ModelRecords.h"

namespace vek {

// Adds to B (fractional, with its image list) every image of an atom of A
// under the general positions of the current group and the lattice
// translations of B's box widened by one cell, that bonds (bond-distance
// table) to an atom of B, is not yet in B (same atom and code, or within
// 0.6 Å of an image of the same atom) and lies within B's enclosing radius
// + 4 Å of its centroid. A candidate bonded to several atoms of B enters
// once with all its bonds. At most 4 × NB atoms are added; the bonds
// (new atom, atom of B, d, 0.3, 0) are appended to bonds. Returns the
// number of atoms added.
int GrowBySymmetry(const AtomArray& a, const CellRecord& cell, AtomArray& b, AtomImageArray& images, BondArray& bonds);

} // namespace vek
