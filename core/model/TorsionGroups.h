// The sets of atoms that turn as one piece about the bonds of a model: the
// two sides of every bond outside rings, and every fragment of more than
// two atoms that has no such bond.
#pragma once

#include "core/model/BondArrays.h"
#include "core/model/ModelRecords.h"

#include <cstdint>
#include <vector>

namespace vek {

// For each bond (i, j) in bond order that lies in no ring: the atoms on
// i's side (i first, then depth first without entering j) and those on
// j's side; then each fragment of more than two atoms none of whose atoms
// is in a set yet. count = the number of sets; with no bonds count is 0
// and sets is left alone.
void FindTorsionGroups(const AtomArray& atoms, const ConnectivityTable& table,
                       const BondArray& bonds, int& count, std::vector<std::vector<int32_t>>& sets);

} // namespace vek
