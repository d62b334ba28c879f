// The peaks of a map held over an area of the cell, refined by a local fit
// and merged through the symmetry equivalents into a list of unique peaks
// in the atom table (AtomTable of Atomi: x, y, z, height, weight 1/m).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/maps/MapArea.h"
#include "core/util/Matrix3.h"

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
// With cells, only the entries the cells give as near are tried (the same
// entries in the same order as without them), and the cells follow the
// entries that take the candidate's position.
class PeakMergeCells;
bool MergeCandidate(int32_t count, bool dropOnEqual, float mergeDistance2, int32_t projectionAxis,
                    PeakMergeCells* cells = nullptr);

// Entries 1..count of AtomTable filed by position, for a scan that merges
// many candidates. Each axis is cut into cells wider than its merge limit
// (FourierSetup.MergeLimits), so every entry within the merge limits of a
// point lies in the point's cell or a neighbouring one.
class PeakMergeCells {
public:
    // Files entries 1..count afresh, with the current merge limits.
    void Rebuild(int32_t count);
    void Add(int32_t e);
    // Entry e, filed at position from, now stands at its AtomTable position.
    void Moved(int32_t e, const Vec3f& from);
    // The entries that may lie within the merge limits of y, ascending.
    void Near(const Vec3f& y, std::vector<int32_t>& out) const;
    // Whether every cell is at least one step of the grid n wide, so that
    // every entry whose rounded grid point is g lies near g / n.
    bool WiderThanGridStep(const int32_t n[3]) const;

private:
    std::size_t CellOf(const Vec3f& p) const;
    std::array<int32_t, 3> n_{1, 1, 1};
    std::vector<std::vector<int32_t>> cells_;
};

// Vertex u and height of the parabola through (p - d, v0), (p, v1),
// (p + d, v2) at the absolute coordinates; (p, v1) when it has none.
void ParabolaVertex(double p, double d, double v0, double v1, double v2, double& u, double& height);

// Gauss-Jordan elimination with full pivoting: a (3 x 3, by columns)
// becomes its inverse, b the solution of a s = b. Returns false, with a and
// b as far as the elimination got, when a pivot position repeats (singular
// matrix).
bool SolveLinear3(std::array<double, 9>& a, std::array<double, 3>& b, double& determinant);

} // namespace vek
