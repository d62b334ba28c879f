// Matching a new atom list (the peaks of a Fourier search) against the
// kept model, so that an atom found again keeps its place, number and
// species from one trial cycle to the next.
#pragma once

#include <cstdint>

namespace vek {

// The distance (A) below which a new position is an old atom found again.
constexpr float kAtomMatchDistance = 0.6f;

// Matches the current atoms (Atomi, AtomCounts.AtomCount) against the kept
// model (AtKept*, AtomCounts.KeptAtomCount). Each old atom in order (mode
// 1: every one, also peaks without species; other modes: those with a
// species) takes the nearest new atom with a species and no match yet
// whose position lies below 0.6 A from one of its symmetry images (every
// operator, both hands in a centrosymmetric group, every centring vector,
// the nearest lattice translation). A matched atom gets the old position
// and, unless the model is a substructure, the old fifth coordinate value;
// its B becomes the old atom's B, or newB when its species differs from the
// old atom's; mode 1 also gives it the old species code. Unmatched atoms
// get newB and, in mode 1, lose their species. printLevel 3 or more lists
// both lists and the matches.
void ReconcileAtomLists(int32_t mode, float newB, int32_t printLevel);

} // namespace vek
