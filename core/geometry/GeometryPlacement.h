// Placement by internal coordinates: a point at a distance, bond angle and
// torsion from three others, Z-matrices turned into Cartesian points, the
// local frame of three atoms, and the new atom of the new-atom dialog.
#pragma once

#include "core/util/Matrix3.h"

#include <cstdint>
#include <string>
#include <vector>

namespace vek {

// Points are 1-based in the tables below (X[k - 1] is point k).
// X(new) at distance d from X(b), bond angle new-b-r and torsion
// new-b-r-a (degrees); at the origin when b, r and a leave no frame.
void PlaceByDistanceAngleTorsion(std::vector<Vec3f>& x, int added, int b, int r, int a, float d, float angle,
                                 float torsion);
// X(new) at distance d from X(b) and bond angle new-b-r, in the plane
// through b and r that holds the axis named by the letter ("x", "y" or
// "z"); at the origin for another letter or a bond along that axis.
void PlaceInAxisPlane(std::vector<Vec3f>& x, int added, int b, int r, float d, float angle, char letter);
// X(new) = X(b) + d along the named axis; the origin for another letter.
void PlaceAlongAxis(std::vector<Vec3f>& x, int added, int b, float d, char letter);

// A Z-matrix: each line places one point from up to three reference
// points (bond, angle, torsion) with a distance (Å) and two angles
// (degrees); the Cartesian result of every point.
struct ZMatrixLine {
    int32_t Point = 0;
    int32_t BondRef = 0, AngleRef = 0, TorsionRef = 0;
    float Distance = 0, Angle = 0, Torsion = 0;
    int32_t Element = 0;
    std::string Label;
    bool Placed = false;
};
struct ZMatrixTableBlock {
    std::vector<ZMatrixLine> Lines;
    std::vector<Vec3f> Cartesian; // by point number
    void Reset() { *this = ZMatrixTableBlock{}; }
};
extern ZMatrixTableBlock ZMatrixTable;

// Line 1 at the origin, line 2 along x, line 3 in the x-y plane on +y,
// the others by distance, angle and torsion; status 0.
void ZMatrixToCartesian(int32_t& status);
// Lines start..n placed again from the points before them; count = the
// number of lines placed.
void RebuildZMatrixFrom(int start, int& count);

// The local frame of three atoms (fractional positions): origin o, x axis
// towards a, z normal to the plane of o, a and b, b on the +y side.
// frame: columns the three unit axes in fractional components; inverse:
// fractional to frame (Å). false when the three atoms define no plane.
bool LocalFrameFromAtoms(const Vec3f& o, const Vec3f& a, const Vec3f& b, Mat3f& frame, Mat3f& inverse);

// The new atom of the new-atom dialog: species (index into the cell
// content), the three picked atoms (the new atom bonds to the first), the
// distance, bond angle and torsion, and the serial number of its label.
struct NewAtomRequest {
    int32_t Species = -1;
    int32_t Ref1 = 0, Ref2 = 0, Ref3 = 0;
    float Distance = 1.35f, Angle = 120.0f, Torsion = 0.0f;
    int32_t SerialNumber = 0;
};
// Appends the atom named `name` at the distance from Ref1, the angle
// new-Ref1-Ref2 and the torsion new-Ref1-Ref2-Ref3, bonded to Ref1 when
// the distance lies within the species pair's bond range; status 0, -1
// (with a message) for references that are no atoms, that define no
// plane, or a model whose atom arrays are full.
void GenerateNewAtom(const std::string& name, const NewAtomRequest& request, int32_t& status);

} // namespace vek
