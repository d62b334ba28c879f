// The peaks of a map held over an area of the cell, refined by a local fit
// and merged through the symmetry equivalents into a list of unique peaks
// in the atom table (AtomTable of Atomi: x, y, z, height, weight 1/m).
#pragma once

#include <array>
#include <cstdint>

#include "core/maps/MapArea.h"

namespace vek {

// Finds the unique peaks of map (Nx x Ny x Nz, whole numbers in stored map
// units) and leaves the highest FourierSetup.PeaksWanted of them in
// AtomTable, sorted by height; AtomCount becomes the number kept (never
// more than were found). tieFlag 0: a later peak of equal height at an
// equivalent site replaces the stored one. status 0, or -1 when no peaks
// are wanted (FourierSettings.PeaksWanted below 1).
void SearchUniquePeaks(int32_t tieFlag, AreaMap& map, int32_t& status);

// The symmetry merge of a new peak, entry count + 1 of AtomTable, with the
// entries 1..count through the FourierSetup operators: an equivalent entry
// within the merge distance (mergeDistance2, Å²) that is higher (or equal,
// with dropOnEqual) drops the candidate; otherwise the entry takes the
// candidate's position and height (a second entry so replaced loses its
// height). Returns true when the candidate is a peak of its own.
bool MergeCandidate(int32_t count, bool dropOnEqual, float mergeDistance2, int32_t projectionAxis);

// Vertex u and height of the parabola through (p - d, v0), (p, v1),
// (p + d, v2) at the absolute coordinates; (p, v1) when it has none.
void ParabolaVertex(double p, double d, double v0, double v1, double v2, double& u, double& height);

// Gauss-Jordan elimination with full pivoting: a (3 x 3, by columns)
// becomes its inverse, b the solution of a s = b. Returns false, with a and
// b as far as the elimination got, when a pivot position repeats (singular
// matrix).
bool SolveLinear3(std::array<double, 9>& a, std::array<double, 3>& b, double& determinant);

} // namespace vek
