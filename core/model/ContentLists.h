// Species codes, element-table indices and cell-content lists of atom
// arrays, and the species of one atom.
#pragma once

#include <vector>

#include "core/crystal/CellContents.h"
#include "core/model/ModelRecords.h"

namespace vek {

// codes[i] = j x 10000 for the first content entry j (within the species of
// the cell content) whose element-table index is elementIndices[i]; 0 when
// none does, all 0 for an empty content list.
std::vector<int32_t> AssignSpeciesCodes(const std::vector<int>& elementIndices, const ContentList& content);
// The element-table index of the species symbol of every code ("Q" without
// species); 0 when the table lacks the symbol.
std::vector<int> AtomElementNumbers(const std::vector<int32_t>& speciesCodes);
// One entry per element of the atoms' species symbols, with its atom count.
ContentList ContentFromAtoms(const AtomArray& atoms);
// One entry per element of the atoms' Element fields; its count is the sum
// of their site factors, scaled to whole numbers by the least common
// multiple of the denominators and weighted by the product of their occupancies.
void ContentCountsFromAtoms(const AtomArray& atoms, ContentList& content);
// Atom a (from 1) takes species s with the element-table index of content
// entry s, and the next free label of that species.
void SetAtomSpecies(int a, AtomArray& atoms, int s, const ContentList& content);

} // namespace vek
