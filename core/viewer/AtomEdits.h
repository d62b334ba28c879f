// Workers of the viewer's label and atom-list edits on a model slot: new
// species, renaming and renumbering of labels, sorting by species,
// duplicating atoms and deleting atoms that lie on top of others.
#pragma once

#include "core/model/ModelRecords.h"

#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace vek {

// Deletes the atoms of `drop` (numbers from 1) and the bonds of `dropBonds`
// (positions from 1); bonds of deleted atoms go, the others are renumbered.
// Returns the old-to-new atom map (entry 0 unused, 0 for a deleted atom).
std::vector<int32_t> TrimExtendedImage(AtomArray& atoms, BondArray& bonds, const std::set<int32_t>& drop,
                                       const std::set<int32_t>& dropBonds = {});

// The species (CrystalData order) of element z, added to the cell content
// with count atoms per cell when missing; the species codes of every model
// slot follow the new order. 0 when it cannot be found or added.
int AddSpeciesOfElement(int z, float count);

// Species of the listed slot atoms (code 3). species > 0: position in the
// cell contents; -Z: element Z, which joins the contents (count = symmetry
// equivalents x atoms changed) only when an atom changes. 0 when an atom
// changed, 1 otherwise.
int ChangeSpecies(int model, int species, const std::vector<int32_t>& atoms);

// Labels: one atom gets the name (refused with "Duplicate name exists" when
// any atom has it); several get the name followed by the numbers after the
// highest one the other atoms use with it.
void RenameAtoms(int model, const std::vector<int32_t>& atoms, const std::string& name);
// The listed atoms numbered from `first` after the prefix (blank: their
// element symbol); labels that collide with others are warned about.
void RenumberAtoms(int model, const std::vector<int32_t>& atoms, const std::string& prefix, int first);

// Leading letters and trailing number of a label; false without a number.
bool SplitAtomLabel(const std::string& label, std::string& letters, int& number);
// The trimmed labels of the listed atoms joined by ",".
std::string FormatAtomLabelList(const AtomArray& atoms, const std::vector<int32_t>& list);

// Stable order by species (species 0 last), bonds renumbered.
void SortAtomsBySpecies(AtomArray& atoms, BondArray& bonds);
// Appends copies of the listed atoms (every atom when the list is empty).
void DuplicateAtoms(AtomArray& atoms, const std::vector<int32_t>& list);
// Atoms lying closer than the threshold (Å) to an earlier atom, in order.
std::vector<int32_t> FindDuplicateAtoms(const AtomArray& atoms, float threshold);

} // namespace vek
