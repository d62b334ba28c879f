// The viewer's "Overlay Structures": a second structure read from a file
// into the next model slot and laid over model 1 (origin and hand from the
// calculated phases, then every fragment moved to its symmetry image that
// lies best on model 1).
#pragma once

#include <string>

#include "core/model/ModelRecords.h"

namespace vek {

// Reads the file into the next free model slot, fits it and shows it.
// 0 when read; 1 when the read failed (its message shown) or when all five
// slots are in use ("Sorry. ..." box, nothing read).
int OverlayStructureFile(const std::string& name);
// Model 2 moved onto model 1: origin and hand, then fragment by fragment.
void FitOverlayModel(const AtomArray& atoms1, const BondArray& bonds1, AtomArray& atoms2, BondArray& bonds2);
// Every fragment of model 2 moved to the operator and lattice translation
// that bring it closest to the atoms of model 1. With an odd split option
// (the default), an extended fragment (FragmentIsMolecular 0) is placed
// atom by atom and the model-2 bonds are then found again from distances.
void PlaceOverlayFragments(const AtomArray& atoms1, AtomArray& atoms2, BondArray& bonds2, int split = -1);

} // namespace vek
