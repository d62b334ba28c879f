// Bond-angle lists and the angle checks on bonds.
#include "core/model/BondAngles.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/model/BondDistanceTable.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

AtomArray AtomsAt(const std::vector<Vec3f>& at, int32_t species = 10000) {
    AtomArray atoms;
    for (std::size_t i = 0; i < at.size(); ++i) {
        AtomRecord a;
        a.X = at[i](1);
        a.Y = at[i](2);
        a.Z = at[i](3);
        a.SpeciesCode = species;
        a.Label = "C" + std::to_string(i + 1) + std::string(14, ' ');
        atoms.push_back(a);
    }
    return atoms;
}

Vec3f Polar(float degrees, float r = 1.5f) {
    const float t = degrees * 3.14159265f / 180.0f;
    return {r * std::cos(t), r * std::sin(t), 0};
}

TEST(BondAngles, ListsFromBondsAndFromConnectivity) {
    const float p[13] = {10, 10, 10, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    SetCell(p);
    const AtomArray atoms = AtomsAt({{0.1f, 0, 0}, {0, 0, 0}, {0, 0.1f, 0}});
    AngleArray angles;
    for (const BondArray& b : {BondArray{MakeBond(1, 2), MakeBond(2, 3)}, BondArray{MakeBond(2, 1), MakeBond(2, 3)}}) {
        BuildBondAngleList(b, atoms, angles);
        ASSERT_EQ(CountAngles(angles), 1);
        EXPECT_EQ(angles[0].Atom1, 1);
        EXPECT_EQ(angles[0].Centre, 2);
        EXPECT_EQ(angles[0].Atom3, 3);
        EXPECT_NEAR(angles[0].Angle, 90.0f, 1e-4f);
        EXPECT_EQ(angles[0].Tolerance, 3.0f);
    }
    // The limit is strict: 99.9° is kept below 100, 100.1° is not.
    for (const float angle : {99.9f, 100.1f}) {
        const float t = (180.0f - angle) * 3.14159265f / 180.0f;
        const AtomArray wide = AtomsAt({{0, 0, 0}, {0.1f, 0, 0}, {0.1f + 0.1f * std::cos(t), 0.1f * std::sin(t), 0}});
        BuildBondAngleList(BondArray{MakeBond(1, 2), MakeBond(2, 3)}, wide, angles, 100.0f);
        EXPECT_EQ(CountAngles(angles), angle < 100.0f ? 1 : 0) << angle;
    }
    BuildBondAngleList(BondArray{MakeBond(1, 2)}, atoms, angles);
    EXPECT_EQ(CountAngles(angles), 0);
    BuildBondAngleList(BondArray{MakeBond(1, 2), MakeBond(2, 3)}, atoms, angles);
    BuildBondAngleList(BondArray{}, atoms, angles);
    EXPECT_EQ(CountAngles(angles), 1); // untouched

    ConnectivityTable t;
    ResizeNeighbourListArray(t, 5);
    t[4].Neighbours = {1, 2, 3, 4};
    t[4].Count = 4;
    const AtomArray five = AtomsAt({{0.1f, 0, 0}, {0, 0.1f, 0}, {0, 0, 0.1f}, {-0.1f, 0, 0}, {0, 0, 0}});
    int na = 0;
    BuildAngleListFromConnectivity(t, five, angles, na);
    ASSERT_EQ(na, 6);
    const int32_t outer[6][2] = {{1, 2}, {1, 3}, {1, 4}, {2, 3}, {2, 4}, {3, 4}};
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(angles[static_cast<std::size_t>(k)].Atom1, outer[k][0]);
        EXPECT_EQ(angles[static_cast<std::size_t>(k)].Atom3, outer[k][1]);
    }
    // Name order: (O1, C1, C2) becomes (C2, C1, O1).
    AtomArray named = AtomsAt({{0.1f, 0, 0}, {0, 0, 0}, {0, 0.1f, 0}});
    named[0].Label = "O1              ";
    named[1].Label = "C1              ";
    named[2].Label = "C2              ";
    ResizeNeighbourListArray(t, 0);
    ResizeNeighbourListArray(t, 3);
    t[1].Neighbours = {1, 3};
    t[1].Count = 2;
    BuildAngleListFromConnectivity(t, named, angles, na, true);
    ASSERT_EQ(na, 1);
    EXPECT_EQ(angles[0].Atom1, 3);
    EXPECT_EQ(angles[0].Atom3, 1);
}

TEST(BondAngles, SmallAnglesAndPolyhedra) {
    InitBondDistanceTable();
    const int32_t saved = CrystalData.nSpecies;
    const auto savedZ = CrystalData.speciesZ;
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesZ(2) = 26;
    // A-B-C with 20° at B; C has fewer bonds than A: B-C goes.
    AtomArray chain = AtomsAt({Polar(0), {0, 0, 0}, Polar(20), Polar(0, 3.0f)}, 10000);
    BondArray bonds{MakeBond(1, 2), MakeBond(2, 3), MakeBond(1, 4)};
    DeleteBondsAtSmallAngles(chain, bonds);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(FindBond(bonds, 2, 3), 0);
    EXPECT_GT(FindBond(bonds, 1, 2), 0);
    // A bond making small angles with two others at B goes once (pass 1).
    AtomArray fan = AtomsAt({{0, 0, 0}, Polar(0), Polar(20), Polar(-40)}, 10000);
    BondArray fanBonds{MakeBond(1, 2), MakeBond(1, 3), MakeBond(1, 4)};
    DeleteBondsAtSmallAngles(fan, fanBonds);
    EXPECT_EQ(fanBonds.size(), 2u);
    EXPECT_EQ(FindBond(fanBonds, 1, 2), 0);
    // 40° at an iron is left alone with the limit 55; between carbons not.
    AtomArray metal = AtomsAt({{0, 0, 0}, Polar(0, 2.0f), Polar(40, 2.0f)}, 10000);
    metal[0].SpeciesCode = 20000;
    BondArray metalBonds{MakeBond(1, 2), MakeBond(1, 3)};
    DeleteBondsAtSmallAngles(metal, metalBonds);
    EXPECT_EQ(metalBonds.size(), 2u);
    metal[0].SpeciesCode = 10000;
    DeleteBondsAtSmallAngles(metal, metalBonds);
    EXPECT_EQ(metalBonds.size(), 1u);
    // Polyhedra.
    const AtomArray octa = AtomsAt({{0, 0, 0}, {2, 0, 0}, {-2, 0, 0}, {0, 2, 0}, {0, -2, 0}, {0, 0, 2}, {0, 0, -2}});
    EXPECT_EQ(CountBadPolyhedronAngles(1, {2, 3, 4, 5, 6, 7}, octa), 0);
    const AtomArray trigonal = AtomsAt({{0, 0, 0}, Polar(0), Polar(120), Polar(240)});
    EXPECT_EQ(CountBadPolyhedronAngles(1, {2, 3, 4}, trigonal), 0);
    const AtomArray tShape = AtomsAt({{0, 0, 0}, Polar(0), Polar(90), Polar(180)});
    EXPECT_EQ(CountBadPolyhedronAngles(1, {2, 3, 4}, tShape), 3);
    EXPECT_EQ(CountBadPolyhedronAngles(1, {2, 2}, tShape), 1); // the same ligand twice: 0°
    CrystalData.nSpecies = saved;
    CrystalData.speciesZ = savedZ;
}

} // namespace
} // namespace vek
