// Single viewer actions on a model: the enantiomorph and the expansion of
// a selection to whole molecules.
#pragma once

#include <array>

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

// The "Transform" dialog: X' = R X + t + L with the rotation R and
// translation t of operator k and the lattice shift L that brings t
// nearest to the translation T asked for (T comes back as t + L).
// Operation 3 opens (the state before is kept for undo), 1 transforms the
// listed atoms (from 1; all when empty) in place, 2 adds transformed
// copies to the displayed model, 4 closes (one undo step "transform" when
// anything was applied); other values do nothing. The atoms are those
// displayed when the model is shown expanded.
void TransformModelBySymmetry(int operation, int k, std::array<float, 3>& translation, int n,
                              const std::vector<int32_t>& atoms);

// The display toggles that need the model built again: "Grow Fragment"
// and "Polyhedra" resend the model; "Hydrogen Bonds" (after clearing the
// packing states of every model when it went off) and "Short Contacts"
// resend it with the contacts searched again.
void ApplyGrowFragmentToggle(int n);
void ApplyPolyhedraToggle(int n);
void ApplyHydrogenBondsToggle(int n);
void ApplyShortContactsToggle(int n);

} // namespace vek
