// Editing services on atom arrays behind the viewer's atom-list actions
// and the annealing procedures: sorting by element and label number,
// relabelling a list of atoms, merging an edited copy of the list back,
// and one saved copy of an atom array.
#pragma once

#include <string>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Descending Z x 1000 - label number (equal keys keep their order). With
// bonds, their atom numbers follow and their lengths are measured again in
// the current cell; permutation receives the new number of every old atom.
void SortAtomsByElement(AtomArray& atoms, BondArray* bonds = nullptr, std::vector<int32_t>* permutation = nullptr);

// Atom list[i] becomes prefix + (first + i) (the species symbol for a blank
// prefix); atoms without species keep their label but use up a number.
// Atoms of the list whose new label another atom outside the list carries
// go to clashes, in list order. Returns the number of clashes.
int RelabelAtoms(AtomArray& atoms, const std::vector<int32_t>& list, const std::string& prefix, int first,
                 std::vector<int32_t>* clashes = nullptr);

// The editor's list holds atomic numbers in SpeciesCode. Added records are
// appended with the first species of that atomic number, occupancy 1 and
// their special position; the atoms present before take every changed
// coordinate, B, occupancy (from 0.001), species and label. Returns the
// number of changes.
int MergeEditedAtoms(AtomArray& atoms, const AtomArray& edited);

// One program-wide copy of an atom array, unallocated at start.
extern AtomArray SavedAtomSet;
void SaveAtomSet(const AtomArray& atoms);
// Nothing happens while no copy is kept.
void RestoreAtomSet(AtomArray& atoms, int& count);
void ClearSavedAtomSet();

} // namespace vek
