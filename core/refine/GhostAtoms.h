// Ghost atoms: atoms of the current model without an atomic species
// (species code 0). Refinement, saving and the structure writers need a
// species for every atom, so they ask first whether the ghosts may go.
#pragma once

#include <cstdint>

namespace vek {

// Lists the ghosts (not those marked deleted, species code -10 or below)
// in a question box and deletes them unless the user keeps them: answer 0
// (deleted, or none), -1 (kept). An automatic run deletes without asking.
// Nothing (answer 0) when the model has no atoms or the 2D display shows
// none.
void CheckGhostAtoms(int32_t& answer);
// The same without the display test.
void CheckGhostAtomsAlways(int32_t& answer);

// Deletes the ghosts and the atoms marked deleted: the kept atoms move
// down with their data, the bonds of dropped atoms go and the others are
// renumbered, the current model's
// figures are saved and its record re-initialised; mode 1 also resets the
// 2D display.
void DeleteGhostAtoms(int32_t mode);

} // namespace vek
