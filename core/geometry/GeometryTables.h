// Geometric calculations on the current model: the distances and bond
// angles within limits, saved as records and written as publication tables,
// with the command lines that ask for them.
#pragma once

#include "core/geometry/GeometryState.h"
#include "core/util/Matrix3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {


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
// The direct modes of the geometry lines: -1 only starts the module (s.u.
// signs from their seeds, switches off, nothing selected); 1 and 2 write
// the bond lengths (1) or bond angles (2) of the connectivity as CIF-form
// tables (to the CIF file when one is open, else the listing).
void RunGeometryMode(int32_t mode, int32_t& status);
// The lines of a geometry section of the directives: each lower-cased and
// left-justified (80 characters), then run with an "end" after them.
// status 0; an atom-list error code, or -1 when the CIF file cannot be
// opened.
void GeometrySection(const std::vector<std::string>& records, int32_t& status);

} // namespace vek
