// Setting a bond length, a bond angle or a torsion angle by moving one
// side of the structure rigidly, and the helpers of the moves.
#pragma once

#include "core/crystal/UnitCell.h"
#include "core/model/BondAngles.h"
#include "core/model/Torsions.h"

namespace vek {

// w = fmod(angle + 36000, 360), folded into -180..180.
float WrapAngle180(float angle);
// A copy of the atom with its coordinates through ModelCellMatrices.Orth.
AtomRecord AtomToCartesian(const AtomRecord& source);
// Turns the atoms by -phi (right-handed) about the line through p along the
// unit axis u; fractional atoms go through ModelCellMatrices.
void RotateAtomsAboutAxis(AtomArray& atoms, const Vec3f& p, const Vec3f& u, float phi, bool cartesian = false);
// The atoms that move with a when the ring bond a-b is stretched: every
// branch on a through a non-ring bond other than to b, ascending.
std::vector<int32_t> CollectRingSide(int32_t a, int32_t b, const BondArray& bonds, const ConnectivityTable& table);
// The lengths of the bonds of atom a, and the angles centred on a,
// recomputed through the metric tensor.
void UpdateBondLengthsAtAtom(int32_t a, const AtomArray& atoms, BondArray& bonds, const Mat3f& g);
void UpdateAnglesAtVertex(int32_t a, const AtomArray& atoms, AngleArray& angles, const Mat3f& g);

// Moves the smaller side of bond k (from 1) along the bond so that its
// length becomes c; the direction and the current length come from the
// minimum-image vector of the two ends. False (nothing moved) for a bond
// shorter than 1e-4 Å or a position outside the array.
bool SetBondLength(AtomArray& atoms, BondArray& bonds, int k, float c, const Mat3f& g);
void SetBondAngle(int k, AngleArray& angles, AtomArray& atoms, const BondArray& bonds, float angle, const CellRecord& cell);
// False for a ring bond (nothing moves).
bool SetTorsionAngle(Torsion& torsion, AtomArray& atoms, const BondArray& bonds, float angle, const CellRecord& cell);

} // namespace vek
