// Geometric calculations on the current model: the distances and bond
// angles within limits, saved as records and written as publication tables,
// with the command lines that ask for them.
#pragma once

#include "core/util/Matrix3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// One saved distance (i, j, j) or angle (neighbour, centre, neighbour)
// with its value, s.u. and publication flag (1 every atom has s.u.s, 2 not,
// 3 outside CIF output).
struct GeometryEntry {
    int32_t atom1 = 0, atom2 = 0, atom3 = 0;
    float value = 0, su = 0, flag = 3;
};
// A saved table: kind -10 bond lengths, 10 bond angles.
struct GeometryTable {
    int32_t kind = 0;
    std::vector<GeometryEntry> entries;
};

// The state of the geometric calculations: the switches, the table options
// of "tabl" (columns, s.u. digits, decimals), the saved tables, and the
// selection flag of every atom (1 selected by "atom", 10 bonded atoms of
// an "angl" without selection).
struct GeometryStateBlock {
    int32_t SuSwitch = 1;
    int32_t SaveSwitch = 0;
    int32_t CifSwitch = 0;
    std::array<int32_t, 3> TableOptions{};
    int32_t SelectedCount = 0;
    std::vector<int32_t> CentralFlag;
    std::vector<GeometryTable> Saved;
    void Reset() { *this = GeometryStateBlock{}; }
};
extern GeometryStateBlock GeometryState;

// S.u. of the distance p1-p2 (Å) from the coordinate s.u.s s1, s2
// (fractional), diagonal propagation; 0 when the variance is below 1e-6
// or above 1000.
float DistanceSuGeom(const Mat3f& g, const Vec3f& p1, const Vec3f& p2, const Vec3f& s1, const Vec3f& s2);
// S.u. of the angle p1-vertex-p2 (radians) given the angle (radians); 0
// for a leg of zero length or a straight or zero angle.
float AngleSuGeom(const Mat3f& g, const Vec3f& vertex, const Vec3f& p1, const Vec3f& p2, const Vec3f& sv,
                  const Vec3f& s1, const Vec3f& s2, float angle);

// "dist": with atoms selected every pair of them within dmin..dmax (0 gives
// 0.2 and 1.7), otherwise every bond of the connectivity list; saved as a
// table when saving is on, else listed.
void DistancesFromConnectivity(float& dmin, float& dmax);
// "angl": the bond angles around each selected atom with its neighbours
// within dmin..dmax (0 gives 0.3 and 1.7); without selection around the
// bonded atoms of the connectivity list.
void AnglesFromConnectivity(float& dmin, float& dmax);
// The saved tables as publication tables on the listing; they are used up.
void WriteGeometryTables();

// The geometry command lines (save, atom, dist, angl, tabl, end ...) one a
// line, as the geometry section or the tables report writes them; status 0.
void RunGeometryLines(const std::vector<std::string>& lines, int32_t& status);

} // namespace vek
