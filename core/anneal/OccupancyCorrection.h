// The dynamical occupancy correction of the annealing: atoms of one
// species that come within 1.0 Å of each other or of their own symmetry
// images lower their site factors by the overlap, so that two coincident
// atoms count as one. Recomputed at every build of the model for the atoms
// the DOC directive (or the dialog) selected.
#pragma once

#include "core/anneal/AnnealModel.h"

#include <string>
#include <vector>

namespace vek {

// The correction's mode and atoms from the per-atom flags (1: asked for):
// none flagged 0, every atom 1 (all atoms listed), otherwise 2 with the
// flagged atoms in increasing order.
void SetDocFromAtoms(AnnealProblem& problem, const std::vector<int32_t>& flags);

// The site factors of the listed atoms (all when the list is empty): each
// sum starts at 1; for every pair of listed atoms of one species (an atom
// with itself, its identity image left out) and every symmetry image of
// the first closer than `distance` to the second, both sums (the atom's
// own once) grow by distance minus the separation; the factor is 1 / sum.
void OccupancyCorrection(AnnealProblem& problem, float distance, const std::vector<int32_t>& list);

// The line that says where the correction is active; empty when it is off.
std::string DocReportLine(const AnnealProblem& problem);

} // namespace vek
