// Special positions: the site symmetry of one position in the current
// space group (SymmetryData), its multiplicity, the averaged position and
// the constraints the site puts on x, y, z and the six Uij.
#pragma once

#include <array>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/util/Matrix3.h"

namespace vek {

// Largest distance (Å) at which a symmetry image coincides with the position.
extern float SpecialPositionTolerance;
// The 124-character per-atom line of the least-squares listing; columns
// 20-61 receive the restriction text, the site symbol goes in beside it.
extern std::string AtomListingLine;

// Lattice centring vectors by lattice type (1 p .. 7 r), vector 1 (0,0,0);
// r uses 0.6666 / 0.3333.
int LatticeCentringCount(int latticeTypeIndex);
Vec3f LatticeCentringVector(int latticeTypeIndex, int m);

// Site-symmetry list: up to 48 rows of (signed order, rotation-table entry,
// signed operator number).
struct SiteSymmetryList {
    int rows = 0;
    std::array<std::array<int, 3>, 48> row{};
    int& at(int r, int col) { return row[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)]; }
    int at(int r, int col) const { return row[static_cast<std::size_t>(r - 1)][static_cast<std::size_t>(col - 1)]; }
};

// Entry (1..64) of a signed rotation in the site rotation table, 0 when absent;
// order receives its signed order.
int SiteRotationEntry(const Mat3i& m, int& order);
int RotationCode(const Mat3i& m);
// Rotation of table entry 1..64.
Mat3i SiteRotation(int entry);

// in / out: x, y, z, eight further values, the site factor (out(11) = 1/n).
// codes: x y z U11 U22 U33 U23 U13 U12, then n. mode 1 site only, 2 also
// codes, 3 also the restriction text. Returns 1 general, -1 special.
int SpecialPositionConstraints(SiteSymmetryList& list, const std::array<float, 11>& in, std::array<float, 11>& out,
                               std::array<int, 10>& codes, const std::string& typeLabel, int serial, int flag, int mode);

// The 42-character restriction text of a set of codes (the last call's text
// is kept and overwritten field by field).
std::string RestrictionText(const std::array<int, 10>& codes);

} // namespace vek
