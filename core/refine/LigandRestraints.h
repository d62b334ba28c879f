// Refinement of the placed ligand copies with restraints: full-matrix
// least squares with one distance restraint per bond between ligand atoms
// and one angle restraint per pair of bonds sharing a ligand atom, each
// held (sigma 0.01) at the value measured in the placed model; the host
// atoms are refined with them.
#pragma once

#include <cstdint>
#include <vector>

#include "core/refine/LigandSearch.h"

namespace vek {

struct LigandRestraintCounts {
    int32_t Distances = 0, Angles = 0, Parameters = 0, Reflections = 0;
};

// Writes the directive lines through the least-squares scratch file and
// makes them the current directives. host: the merged list (ligand atoms
// first); bonds: its bond list (element 0 the count, bond k at 3k-2..3k,
// atoms 1-based); ntot: the ligand atoms. Reflections = 20 x parameters,
// parameters = atoms + 3 ntot + 2. status -1 when the scratch file could
// not be opened or a line was refused.
LigandRestraintCounts WriteLigandRestraints(const LigandSearchModel& host, std::vector<int32_t>& bonds, int ntot,
                                            int32_t& status);

// The restraint refinement of the working list (loaded from host): four
// cycles over at most the reflections the writer asks for; the refined
// positions and B go back into host. status negative when refused.
void RefineLigandWithRestraints(LigandSearchModel& host, std::vector<int32_t>& bonds, int ntot, int32_t nrefl,
                                int32_t& status);

} // namespace vek
