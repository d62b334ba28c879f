// The internal degrees of freedom of the annealing: rotations of part of
// a molecule about one of its single bonds. The rotatable bonds of a model
// (not terminal, not in a ring, not straight) each turn their smaller side;
// every rotation keeps the four atoms of the torsion angle that measures
// it, its angle at set-up and its allowed range.
#pragma once

#include "core/util/Matrix3.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct BondRotation {
    std::array<int32_t, 2> Axis{};        // the bond's two atoms (from 1)
    std::vector<int32_t> Moving;          // the atoms that turn, ascending
    int32_t Refined = 1;                  // > 0 refined (then the parameter number)
    std::array<int32_t, 4> TorsionAtoms{}; // a, b, c, d; b and c the axis
    float Angle = 0;                      // torsion a-b-c-d at set-up (degrees)
    float LowAngle = -180.0f, HighAngle = 180.0f;
};

// Neighbours of atoms 1..n (entry i at [i]) from bond pairs.
using NeighbourTable = std::vector<std::vector<int32_t>>;
NeighbourTable NeighboursOfBonds(int32_t n, const std::vector<std::array<int32_t, 2>>& bonds);
// The atoms reachable from `from` without passing through `notThrough`,
// depth first along the neighbour lists, the list starting with `from`.
std::vector<int32_t> AtomsBeyond(const NeighbourTable& table, int32_t from, int32_t notThrough);

// Every rotatable bond in bond order, as one rotation (positions
// fractional, orth the cell's fractional-to-Cartesian matrix).
std::vector<BondRotation> FindBondRotations(const std::vector<Vec3f>& positions, const Mat3f& orth,
                                            const NeighbourTable& table, const std::vector<std::array<int32_t, 2>>& bonds);
// One rotation about the axis turning the given atoms (nothing for none):
// torsion atoms with exactly one end turning, its angle, the range ±range
// about it (range <= 0: -180..180). The moving atoms are sorted.
void AddBondRotation(std::vector<BondRotation>& list, const NeighbourTable& table, const std::array<int32_t, 2>& axis,
                     std::vector<int32_t> moving, const std::vector<Vec3f>& positions, const Mat3f& orth,
                     float range = 0.0f);
// The torsion angle of the rotation's four atoms now (degrees); 0 when an
// atom is missing.
float RotationTorsionAngle(const BondRotation& rotation, const std::vector<Vec3f>& positions, const Mat3f& orth);
// The first rotation about the pair (either order), from 1; 0 when none.
int32_t FindRotationByAxis(const std::vector<BondRotation>& list, const std::array<int32_t, 2>& pair);
// Ordered pairs of refined rotations whose second one's atoms all turn
// with the first.
int32_t CountNestedRotations(const std::vector<BondRotation>& list);
// The labels of the atoms (from 1; the number where there is no label)
// joined by commas, cut after the last comma within 100 characters and
// followed by "..." when longer.
std::string AtomLabelListText(const std::vector<std::string>& labels, const std::vector<int32_t>& atoms);
// "List of Internal DOFs" on the listing.
void ListBondRotations(const std::vector<std::string>& labels, const std::vector<BondRotation>& list, int32_t header);

} // namespace vek
