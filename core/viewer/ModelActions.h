// Single viewer actions on a model: the enantiomorph and the expansion of
// a selection to whole molecules.
#pragma once

#include <cstdint>
#include <vector>

namespace vek {

// Every fractional coordinate x of slot n (and of its packed copy) becomes
// 1 - x; nothing in a centrosymmetric space group (returns false then).
bool InvertModel(int n);

// The selection (packed-atom numbers when the model is shown expanded,
// slot atoms otherwise) becomes every atom of the molecules it touches;
// shown expanded, each atom is taken from the selected images. Atoms of
// which no selected image exists are left out rather than handed back as
// slot numbers.
void ExpandAtomListToMolecules(std::vector<int32_t>& atoms, int n);

// "Expand Contacts from this Atom" (mode 1, the packed atom) and from a
// molecule (mode 2): one more growth step shown; when nothing was added
// the expansion is forgotten. Returns 0.
int ExpandContacts(int atom, int n, int mode);
// The packing reset: no expansion, no forced packed display.
void ClearModelExpansion(int n);

} // namespace vek
