// Bond orders from the elements and the geometry of a model: functional
// groups, linear groups, planar rings, conjugated systems and bond
// lengths. Orders go into the Flag field of the bonds: 1 single, 2 double,
// 3 triple, 4 a single position and 5 a double position of a conjugated
// system (5 also for an isolated double bond found from its length).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/model/BondArrays.h"
#include "core/model/ModelRecords.h"

namespace vek {

// The orders of every bond of the model (fractional atoms of the current
// cell); nothing happens when either array is empty.
void AssignBondOrders(const AtomArray& atoms, BondArray& bonds);

// Some atom has the atomic number z.
bool StructureHasElement(const AtomArray& atoms, int z);
// |(P1 - P0) . ((P2 - P0) x (P3 - P0))| <= 0.9 Å³.
bool NearlyCoplanar(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3);

// One functional group around a central atom: its neighbours' elements,
// the orders of the bonds to them (20: a resonance member) and the most
// neighbours each may have.
struct BondPattern {
    int32_t nSlots = 0;
    int32_t centreZ = 0;
    std::array<int32_t, 4> slotZ{};
    std::array<int32_t, 4> slotOrder{};
    std::array<int32_t, 4> slotMaxNeighbours{};
};
enum BondPatternKind { kNitro, kKetone, kCarboxyl, kAmide, kAmidine, kGuanidine, kPhosphate, kPhosphonate, kSulfonamide };
const BondPattern& BuiltInBondPattern(BondPatternKind kind);

// Sets the orders of the centre's bonds by the pattern; false when the
// centre or its neighbours do not fit (orders written before a failing
// double-bond length test stay written).
bool MatchBondPattern(const AtomArray& cartesian, const std::vector<int>& z, BondArray& bonds,
                      const ConnectivityTable& table, const BondIndexMatrix& index, int32_t centre,
                      const NeighbourList& neighbours, const BondPattern& pattern);

// Every bond at -20 becomes 10 (single position) or 20 (double position),
// alternating over each connected set; the placement with the most C=C (8)
// and C=N (6) double positions wins.
void ResolveConjugatedBonds(BondArray& bonds, const std::vector<int>& z, int atomCount);
// 8 per C-C bond and 6 per C-N bond at 20.
float ConjugationScore(const BondArray& bonds, const std::vector<int>& z);

} // namespace vek
