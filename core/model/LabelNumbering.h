// Labels that continue the numbering of a structure, label numbers, and the
// duplication of atoms with their bonds.
#pragma once

#include <string>
#include <vector>

#include "core/model/ModelRecords.h"

namespace vek {

// Without a list every atom is renumbered per species (NumberAtomLabels);
// with a list the listed atoms (from 1) continue after the highest number
// the other atoms use with their species symbol ("Q" without species).
void LabelAtomsBySpecies(AtomArray& atoms, const std::vector<int32_t>& list);
// The trailing number of the label; -1 when it does not end in one.
int AtomLabelNumber(const AtomRecord& atom);
// Every atom whose label repeats an earlier one gets its letters and one
// more than the highest number used with them.
inline int RelabelDuplicateAtoms(AtomArray& atoms) { return RenameDuplicateLabels(atoms); }
bool LabelRepeatsEarlier(const AtomArray& atoms, int n);
// The highest trailing number among the atoms whose label letters equal
// those of the text (a label or a plain element text); 0 for none.
int HighestLabelNumber(const AtomArray& atoms, const std::string& text);
// Appends copies of all atoms (no selection) or of the selected atoms,
// moved by one random shift in [0, 0.5)³ and brought into the cell as a
// group, with the bonds among them and new labels.
void DuplicateAtomsShifted(AtomArray& atoms, BondArray* bonds, const std::vector<int32_t>* selection = nullptr);

} // namespace vek
