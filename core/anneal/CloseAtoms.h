// The report of atoms of one species that sit on or next to each other or
// to each other's symmetry images in an annealed structure, with the atoms
// that could be dropped.
#pragma once

#include "core/anneal/AnnealModel.h"

#include <string>
#include <vector>

namespace vek {

// The report's lines for the working atoms of the problem: closer than
// 1.0 Å " WARNING: Atoms A and B are in the same position", closer than
// 1.2 Å " WARNING: Critical distance between A and B (d=x.xxx)", then
// " The following atoms could be removed: " with the labels of the later
// atom of every pair (an atom listed once, its own contacts adding none).
// Atoms pair when their Species (their AtomicNumber when 0) agree.
std::vector<std::string> CloseAtomLines(const AnnealProblem& problem);
// The lines on the listing.
void ReportCloseAtoms(const AnnealProblem& problem);

} // namespace vek
