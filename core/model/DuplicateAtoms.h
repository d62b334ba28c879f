// Atoms of the same species at one site, directly, through a lattice
// translation or through the space group's symmetry.
#pragma once

#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// The atoms to delete, group by group: each group is an atom with every
// later atom of its species within the tolerance (Å) of one of its images;
// the member kept is the one with most bonds (or, all equal, whose
// least-bonded neighbour has fewest bonds; the first on ties). With
// unit >= 0 a report is written there. Returns the number of entries of
// duplicates.
int FindDuplicateAtoms(const AtomArray& atoms, const BondArray& bonds, float tolerance, std::vector<int32_t>& duplicates,
                       int unit = -1);

} // namespace vek
