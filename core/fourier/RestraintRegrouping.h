// The restraint list edited from the workbench moved back into the active
// list of the refinement: regrouped by kind (distances first, sites last)
// with the atom lists of plane, sum and limit restraints sorted, or copied
// word for word.
#pragma once

#include <cstdint>

#include "core/refine/Restraints.h"

namespace vek {

// The list the workbench edits, and the active list as it was when the
// editing began; both in the layout of RestraintList.
extern RestraintListBlock RestraintListEdited;
extern RestraintListBlock RestraintListSaved;

// Mode 0: the active list rebuilt from the edited list, kinds 1..7 in
// turn (other kinds are left out and not counted); mode 1: the same with
// the list of restraints in the listing; mode 2: the active list first
// copied into the edited list, so it is regrouped in place.
void RegroupRestraints(int32_t mode);

// The edited list copied into the active list as it stands, and the 2D
// display redrawn in its window.
void CopyEditedRestraints();

} // namespace vek
