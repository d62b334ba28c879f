// Atom-list routines between a peak search and the refinement of the new
// peak list: rejection of atoms too close to an earlier one (over every
// symmetry image), and the carry-over of the kept model's refined atoms to
// the peaks found again.
#pragma once

#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// For every atom with a code, its nearest later atom (over the images of
// the earlier one) is rejected (code 0) when closer than the sum of their
// radii less 0.5 Å.
void RejectCloseAtoms();

// Every symmetry image of a fractional position: centring vectors
// outermost, then the hands (both in a centrosymmetric group), then the
// operators.
std::vector<Vec3f> SymmetryImages(const Vec3f& p);

// Mode 0: every kept atom (LoadKeptAtomList) takes the nearest unmatched
// current atom within CoincidenceTolerance over its images; a matched atom
// takes the kept x, y, z (and occupancy outside substructure phasing) and,
// when of the same species, the kept B; every other atom gets ModelMeanB.
void MatchKeptAtoms(int32_t mode);

} // namespace vek
