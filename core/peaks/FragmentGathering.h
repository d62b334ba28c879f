// Gathering of the fragments of a peak interpretation around a main
// fragment: every other fragment moves by a symmetry operator and a
// lattice translation to the image whose centroid is closest to the main
// fragment's, nearest first; single peaks go next to the main fragment;
// a model whose centroid lies far from the origin is shifted by whole
// cells.
#pragma once

#include <cstdint>
#include <vector>

#include "core/peaks/PeakInterpretation.h"
#include "core/util/Matrix3.h"

namespace vek {

// Symmetry code s x 1000 + (t1 + 5) x 100 + (t2 + 5) x 10 + (t3 + 5).
void DecodeSymmetryCode(int32_t code, int32_t& op, int32_t& t1, int32_t& t2, int32_t& t3);

// The operator and lattice translation that bring point closest to one of
// the targets (the lowest operator, then the lowest target, on ties).
// Returns the index of the closest target (-1 when none), with the moved
// position, its translation, the symmetry code and the distance (Å).
int ClosestSymmetryImage(const Vec3f& point, const std::vector<Vec3f>& targets, Vec3f& image,
                         Vec3f& translation, int32_t& code, float& distance);

// mode: Maincl's interpretation mode. Moves peaks.Position; the fragment
// numbers (peaks without one get fragments of their own) go to
// PeakInterpretation.FragmentOfPeak.
void GatherFragmentsByCentroids(PeakList& peaks, int32_t mode);

// The last step of the distance-only labelling: fragments are brought by a
// symmetry operator and a lattice translation into bonding distance of an
// anchor fragment (the fragments of fixed peaks, else the largest), one at
// a time, each join adding its bond to PeakInterpretation.NewBonds; the
// moved peaks take the anchor's fragment code.
void JoinFragmentsBySymmetry(PeakList& peaks);

} // namespace vek
