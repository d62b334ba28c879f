// The viewer's hydrogen and atom-adding operations on one model slot:
// hydrogens of one kind or of each atom's own kind on the listed atoms,
// and one atom bonded to a selected atom.
#pragma once

#include <cstdint>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Hydrogens of the given kind (the placement's type code) on the listed
// atoms of model n. result: 0 when at least one atom got its hydrogens,
// otherwise the number of atoms whose connectivity did not fit.
void AddHydrogensOfType(int n, const std::vector<int32_t>& atoms, int kind, int& result);
// Hydrogens of each atom's own kind on the listed atoms (every atom for an
// empty list).
void AddHydrogensAutomatic(int n, const std::vector<int32_t>& atoms, int& status);
// One atom of the species (a negative value: the element of that atomic
// number, added to the cell content when missing) bonded to the first
// listed atom with the given bond order.
void AddAtomToSelection(int n, const std::vector<int32_t>& atoms, int species, int order, int& result);

// The records of the hydrogen atoms (atomic number 1) of the atoms, in
// their order; the saved array is emptied first and left unallocated when
// there is no hydrogen.
void SaveHydrogenRecords(const AtomArray& atoms, AtomArray& saved);
// The k-th hydrogen atom of the atoms takes the k-th saved record, whole;
// hydrogens beyond the saved records stay as they are.
void RestoreHydrogenRecords(AtomArray& atoms, const AtomArray& saved);

} // namespace vek
