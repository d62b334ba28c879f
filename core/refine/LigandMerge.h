// Merge of an oriented ligand copy into the host model: the copy goes back
// to the pivot, each ligand atom takes the place of the first host atom
// from the pivot on within 0.9 A, the list is rebuilt with the ligand
// atoms in front (never longer than the host list was), bonds are found by
// the peak interpretation with every atom fixed, and host atoms bonded to
// an over-bonded light ligand atom or too close to a light ligand atom are
// deleted. The host list is rewritten with the merged list after the
// clean-up, so that it stays aligned with the atoms that remain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/refine/LigandSearch.h"

namespace vek {

struct LigandCopyAtom {
    Vec3f X; // Cartesian, relative to the pivot on entry
    int32_t Species = 0;
    float B = 0;
    std::string Name, Residue;
};

// The atoms of a built-in group as a copy to place: species from the cell
// content (the first species whose symbol, lower case, equals the
// element; 0 when none does), B the given overall value, blanks of the
// atom names turned into "_", residue "HEM " or "FS4 " (the heme's ending
// in the digit 1 when more than one copy is asked for).
std::vector<LigandCopyAtom> LigandGroupAtoms(bool heme, int32_t copies, float overallB);

struct LigandMergeCounts {
    int Substituted = 0, Added = 0, OverBonded = 0, TooClose = 0;
};

// copy: the oriented copy (positions relative to P); pivot: host atom that
// received it, advanced by the copy's size; ligandPositions: n_tot, the
// leading list positions the clean-up treats as ligand positions. The
// bond list the interpretation leaves comes back in bonds (layout of
// PeakList). Lines go to the listing.
LigandMergeCounts MergeLigandIntoModel(LigandSearchModel& host, std::vector<LigandCopyAtom>& copy,
                                       const Vec3f& P, int& pivot, int ligandPositions,
                                       std::vector<int32_t>& bonds);

} // namespace vek
