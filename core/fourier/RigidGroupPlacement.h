// Rigid groups (fragments given by internal coordinates and a one-letter
// code) placed in the crystal: the orientation of a group from atom
// positions, the placement from three orientation angles, and a turn of
// the group's tail about its first bond.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/util/Matrix3.h"

namespace vek {

// One group atom: distance (Å) to atom Ref1, angle (degrees) with Ref2,
// torsion (degrees) with Ref3 (group atoms from 1). Atom 1 is the origin,
// atom 2 lies along x, atom 3 in the xy plane (y > 0).
struct RigidGroupAtom {
    float Distance = 0, Angle = 0, Torsion = 0;
    int32_t Ref1 = 0, Ref2 = 0, Ref3 = 0;
};
struct RigidGroup {
    char Code = ' ';
    std::vector<RigidGroupAtom> Atoms;
    float BondLength = 0; // stored length of the bond between atoms 1 and 2 (Å)
};
struct RigidGroupTableBlock {
    std::vector<RigidGroup> Groups;
    void Reset() { *this = RigidGroupTableBlock{}; }
};
extern RigidGroupTableBlock RigidGroupTable;

// Fills the table from the groups file (read once per run by the residue
// library): per group its one-character code and the internal coordinates
// of its atoms; the bond length is atom 2's distance. The placement
// routines call it when the table is empty.
void LoadRigidGroupTable();

// One atom of a placed group: the fractional position (words 1-3) and the
// position in the group's own frame (Å, words 4-6).
using RigidGroupPoint = std::array<float, 6>;

// The translation (fractional) shared by the three routines: the first
// atom of the last orientation.
struct RigidGroupPlacementBlock {
    Vec3f Translation{0, 0, 0};
    void Reset() { *this = RigidGroupPlacementBlock{}; }
};
extern RigidGroupPlacementBlock RigidGroupPlacement;

// The Cartesian coordinates (Å) of a group in its own frame from its
// internal coordinates; false when a reference atom is not an earlier atom.
bool GroupFrameCoordinates(const RigidGroup& group, std::vector<Vec3f>& frame);

// The rotation of the three angles (degrees) by columns:
// (c3c2 - s3c1s2, -s3c2 - c1s2c3, s2s1; c3s2 + s3c1c2, c1c2c3 - s3s2,
// -s1c2; s1s3, c3s1, c1).
Mat3f GroupRotation(const std::array<float, 3>& angles);

// The group of the code placed on the first three atoms (fractional
// positions, at least three): the translation becomes the first atom, the
// group's frame is built from the three (atom 1 the origin, atom 2 along x,
// atom 3 in the xy plane), every group atom is placed (result), and the
// angles that GroupRotation turns back into that frame are returned, with
// the group's number (from 1). error 1 for an unknown code (listed).
void GroupOrientationAngles(char code, const std::vector<Vec3f>& atoms, std::vector<RigidGroupPoint>& result,
                            std::array<float, 3>& angles, int32_t& group, int32_t& error);
// Places every atom of the group (frame positions from its internal
// coordinates): fractional = F (R(angles) frame) + translation, F the
// Cartesian-to-fractional matrix of the cell. error 1 for an unknown code.
void PlaceGroupFromAngles(char code, const std::array<float, 3>& angles, std::vector<RigidGroupPoint>& atoms,
                          int32_t& error);
// Turns the frame positions of atoms 6.. of the record about the axis
// through atoms 1 and 2 (their difference over the group's bond length)
// by angle (degrees), atom 2 fixed, then places the record's atoms from
// their frame positions as PlaceGroupFromAngles does. error 1 for an
// unknown code.
void RotateGroupTorsion(char code, const std::array<float, 3>& angles, std::vector<RigidGroupPoint>& atoms, float angle,
                        int32_t& error);

} // namespace vek
