// Bond-angle lists, the deletion of bonds at implausibly small angles and
// the angle check of coordination polyhedra.
#pragma once

#include <vector>

#include "core/model/BondArrays.h"

namespace vek {

struct BondAngle {
    int32_t Atom1 = 0, Centre = 0, Atom3 = 0;
    float Angle = 0;       // degrees
    float Tolerance = 3.0f;
    bool operator==(const BondAngle&) const = default;
};
using AngleArray = RecordArray<BondAngle>;

void ResizeAngleArray(AngleArray& angles, int n);
inline int CountAngles(const AngleArray& angles) { return static_cast<int>(angles.size()); }

// Every angle below the limit between two bonds sharing an atom, in the
// order of the bond pairs (i, then j > i); metric angles of fractional
// positions, or Cartesian ones. An unallocated or empty bond array leaves
// the list alone.
void BuildBondAngleList(const BondArray& bonds, const AtomArray& atoms, AngleArray& angles, float limit = 1000.0f,
                        bool cartesian = false);
// Every pair of neighbours of every atom (metric angles); optionally
// sorted by the joined labels, the lower outer label first.
void BuildAngleListFromConnectivity(const ConnectivityTable& table, const AtomArray& atoms, AngleArray& angles, int& na,
                                    bool byName = false);
// Deletes one bond of every pair making an angle below the limit (Cartesian
// atoms); above 30° only among non-metals. With verbosity > 0 one line per
// deleted bond in the listing.
void DeleteBondsAtSmallAngles(const AtomArray& atoms, BondArray& bonds, float limit = 55.0f, int verbosity = 0);
// Ligand-centre-ligand angles outside the range for the ligand count.
int CountBadPolyhedronAngles(int32_t centre, const std::vector<int32_t>& ligands, const AtomArray& atoms);

} // namespace vek
