// Species of a peak model from the difference between the observed map and
// the model map of its atoms: an atom where the difference density is
// positive moves to the next species of the cell content (while that
// species has room) or loses 5 % of its B; the model map is recomputed and
// the pass repeats until nothing changes, at most ten times.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

// The number of atoms now assigned to each species of the cell content
// (index species - 1); the caller keeps it in step with the species codes.
struct SpeciesCountsBlock {
    std::array<int32_t, 18> count{};
    void Reset() { *this = SpeciesCountsBlock{}; }
};
extern SpeciesCountsBlock SpeciesCounts;

// On entry Mappa.MapCurrent holds the model map of the atoms of Atomi and
// Mappa.MapSecond the observed map; sigma0 scales the difference map (the
// sigma of the observed map). The atoms are visited by decreasing model
// density; a species moves up only while the next one holds fewer atoms
// than trunc(its cell count x N_asu / N_cell); B is lowered only while
// above half the Wilson B. An atom at a grid point of zero observed
// density is left as it is; a flat model map leaves the observed map as
// the difference. On return the current map is the model map of the atoms
// as typed last.
void AssignSpeciesByDifference(float sigma0);

// The peaks of the current map (as many as the expected non-hydrogen atoms
// of the asymmetric unit) and, in up to ten cycles, those of the difference
// between the map found at entry (kept in Mappa.MapSecond) and the model
// map of the atoms so far, while at least 21 places of the atom arrays are
// free; every atom species 1 with the Wilson B, the earliest first. The
// current map is the entry map again on return. v goes to the peak search
// as its reflection count.
void PeakAccumulationCycle(int32_t& v);

// The older form: atoms in list order, the ratio to the peak height, no
// room test (the code stops at the last species) and B lowered without a
// bound for every atom of positive difference density.
void PromoteSpeciesByDifference(float sigma0);

} // namespace vek
