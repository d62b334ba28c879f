// The ligand copy being placed, shown with the host model in the 2D
// graphics area: the working list holds the host atoms (bonds by the peak
// interpretation) followed by the copy (bonds by distance), and the copy
// is redrawn in its final orientation after the search.
#pragma once

#include <vector>

#include "core/refine/LigandMerge.h"

namespace vek {

// The working list of the picture: the host atoms of positive species
// (fractional, as the interpretation leaves them), then the copy at
// positions (Cartesian, absolute); ligand atoms i < j are bonded when
// closer than r_i + r_j + 0.41 A. Returns the number of host atoms in the
// list. Independent of the window.
int BuildLigandDisplayModel(const LigandSearchModel& host, const std::vector<LigandCopyAtom>& copy,
                            const std::vector<Vec3f>& positions);

// With the main window up: builds the picture of the copy before the search
// and draws it in a new view window. Returns the host count (0 without the
// window).
int SetUpLigandDisplay(const LigandSearchModel& host, const std::vector<LigandCopyAtom>& copy,
                       const std::vector<Vec3f>& positions);

// With the main window up: the copy at positions + a P (a 0 or 1) in place
// of the copy atoms of the picture, redrawn in the current view window.
void ShowLigandPlacement(int hostCount, const std::vector<Vec3f>& positions, int a, const Vec3f& P);

} // namespace vek
