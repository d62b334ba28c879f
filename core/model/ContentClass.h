// Classes of a chemical composition: 1 organic elements only (with
// carbon), 2 carbon with at most 20 % other atoms (oxygen attributed to
// them included), 0 anything else; and whether the cell content has an element.
#pragma once

#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Entries k: atomic number z[k], count n[k] (the shorter length counts).
int ContentClass(const std::vector<int>& z, const std::vector<int>& n);
// The composition of the atoms by the symbols of their species (Q for none).
int AtomSetContentClass(const AtomArray& atoms);
// True when one of the species of the cell content has atomic number z.
bool SpeciesPresent(int z);

} // namespace vek
