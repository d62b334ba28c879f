// Applying the current space group: images of positions, shortest
// distances, the centring list, site-symmetry symbols, the floating-origin
// warning; and the set-up routines that derive the real symmetry tables,
// the Patterson symmetry and the orthogonalisation matrices.
#pragma once

#include <array>
#include <string>

#include "core/crystal/SiteSymmetry.h"
#include "core/util/Matrix3.h"

namespace vek {

// y = R_n (h x) + t + c_m; with h = -1 translations above 0.01 become 1 - t.
Vec3f ApplySymmetry(const Vec3f& x, int n, float hand, int m);
// Shortest distance (Å) between x1 and the images of x2 under the lattice
// translations next to it; diff receives the fractional vector x1 -> x2'.
float ShortestDistance(const Vec3f& x1, const Vec3f& x2, Vec3f& diff);
// The same distance without the offset that gives it.
float ShortestDistance(const Vec3f& x1, const Vec3f& x2);
// Slot n of SymmetryMatrices.cenVectors := vector k (1..7) of the fixed table.
void SetCentringVector(int n, int k);

extern std::string SiteSymbol;   // 6 characters, last symbol found
extern int SiteClassIndex;
// Codes of SpecialPositionConstraints -> oriented site symbol. siteCode
// receives v + 10000 n + 100 o, or -1 for an unrecognised site. The list
// of the last SpecialPositionConstraints call decides ambiguous classes.
void SiteSymmetrySymbol(const std::array<int, 10>& codes, bool listing, int& siteCode, const SiteSymmetryList& list);

void PrintFloatingOrigin();
extern int freeOriginCount;
extern std::array<int, 7> OriginSearchState;
void SetFreeOriginCount(int mode);

// The n-th general position of (x, y, z) from the real symmetry tables.
Vec3f ApplySymmetryOperator(int n, float x, float y, float z);
void SetUpSymmetryTables();
// mode 1: the current rotations with the inversion and no translations;
// any other mode: the group again from its symbol.
void SetPattersonSymmetry(int mode);
void SetOrthogonalisationMatrices();

} // namespace vek
