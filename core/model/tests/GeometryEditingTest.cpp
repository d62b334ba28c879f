// Setting bond lengths, bond angles and torsions.
#include "core/model/GeometryEditing.h"

#include "ModelTestSupport.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"

#include <cmath>

namespace vek {
namespace {

AtomArray Cart(const std::vector<Vec3f>& xyz) {
    // Fractional atoms of a 10 Å cubic cell at Cartesian positions xyz.
    AtomArray atoms;
    for (const Vec3f& x : xyz) {
        AtomRecord a;
        SetPosition(a, x * 0.1f);
        atoms.push_back(a);
    }
    return atoms;
}

float Dist(const AtomArray& atoms, int32_t i, int32_t j) {
    return MinimumImageLength(PositionOf(atoms, i), PositionOf(atoms, j), CrystalData.metricG);
}

Vec3f CartOf(const AtomArray& atoms, int32_t i) { return PositionOf(atoms, i) * 10.0f; }

TEST(GeometryEditing, BondLengthsMoveTheSmallerSide) {
    UseCell(10, 10, 10, 90, 90, 90);
    const Mat3f& g = CrystalData.metricG;
    AtomArray chain = Cart({{1, 1, 1}, {2.5f, 1, 1}, {3, 2.4f, 1}, {4.5f, 2.4f, 1}});
    BondArray bonds = Bonds({{1, 2}, {2, 3}, {3, 4}});
    const AtomArray before = chain;
    ASSERT_TRUE(SetBondLength(chain, bonds, 1, 1.6f, g));
    EXPECT_NEAR(Dist(chain, 1, 2), 1.6f, 1e-4f);
    EXPECT_EQ(PositionOf(chain, 2), PositionOf(before, 2)); // only C1 moved
    EXPECT_NEAR(bonds[0].Length, 1.6f, 1e-4f);
    ASSERT_TRUE(SetBondLength(chain, bonds, 2, 1.7f, g));
    EXPECT_NEAR(Dist(chain, 2, 3), 1.7f, 1e-4f);
    EXPECT_EQ(PositionOf(chain, 2), PositionOf(before, 2)); // the tie moves C3 and C4
    EXPECT_NEAR(Dist(chain, 3, 4), 1.5f, 1e-4f);

    // Across the cell edge: the bond as it stands, not the raw difference.
    AtomArray edge = Cart({{9.5f, 5, 5}, {1.0f, 5, 5}, {2.0f, 6, 5}});
    BondArray edgeBonds = Bonds({{1, 2}, {2, 3}});
    edgeBonds[0].Length = 0; // a stored length of 0 is not used
    ASSERT_TRUE(SetBondLength(edge, edgeBonds, 1, 1.2f, g));
    EXPECT_NEAR(Dist(edge, 1, 2), 1.2f, 1e-4f);
    // Coincident atoms are refused.
    AtomArray same = Cart({{1, 1, 1}, {1, 1, 1}});
    BondArray sameBonds = Bonds({{1, 2}});
    EXPECT_FALSE(SetBondLength(same, sameBonds, 1, 1.5f, g));
    EXPECT_EQ(PositionOf(same, 1), PositionOf(same, 2));
}

TEST(GeometryEditing, AnglesTorsionsAndHelpers) {
    EXPECT_EQ(WrapAngle180(540.0f), 180.0f);
    EXPECT_EQ(WrapAngle180(181.0f), -179.0f);
    EXPECT_EQ(WrapAngle180(-90.0f), -90.0f);
    AtomArray point(1);
    SetPosition(point[0], Vec3f(1, 0, 0));
    RotateAtomsAboutAxis(point, Vec3f(0, 0, 0), Vec3f(0, 0, 1), 1.5707963f, true);
    EXPECT_NEAR(point[0].X, 0.0f, 1e-6f);
    EXPECT_NEAR(point[0].Y, -1.0f, 1e-6f);

    UseCell(10, 10, 10, 90, 90, 90);
    const CellRecord cell = NewCellRecord({10, 10, 10, 90, 90, 90});
    AtomArray chain = Cart({{1, 1, 1}, {2.5f, 1, 1}, {3, 2.4f, 1}, {4.5f, 2.4f, 1.3f}, {5.0f, 3.8f, 1.3f}});
    const BondArray bonds = Bonds({{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    AngleArray angles;
    BuildBondAngleList(bonds, chain, angles);
    ASSERT_EQ(CountAngles(angles), 3);
    SetBondAngle(1, angles, chain, bonds, 100.0f, cell); // the angle at atom 2
    EXPECT_NEAR(angles[0].Angle, 100.0f, 1e-3f);
    EXPECT_NEAR(CartesianAngle(CartOf(chain, 1), CartOf(chain, 2), CartOf(chain, 3)) * 57.29578f, 100.0f, 1e-3f);

    TorsionArray torsions;
    BuildTorsionList(bonds, chain, torsions);
    ASSERT_GE(CountTorsions(torsions), 1);
    Torsion t = torsions[0];
    ASSERT_TRUE(SetTorsionAngle(t, chain, bonds, 190.0f, cell));
    EXPECT_EQ(t.Angle, -170.0f);
    EXPECT_NEAR(TorsionAngle(CartOf(chain, t.Atom1), CartOf(chain, t.Atom2), CartOf(chain, t.Atom3), CartOf(chain, t.Atom4)),
                -170.0f, 1e-2f);
    Torsion t2 = torsions[CountTorsions(torsions) - 1];
    ASSERT_TRUE(SetTorsionAngle(t2, chain, bonds, 65.0f, cell));
    EXPECT_NEAR(TorsionAngle(CartOf(chain, t2.Atom1), CartOf(chain, t2.Atom2), CartOf(chain, t2.Atom3), CartOf(chain, t2.Atom4)),
                65.0f, 1e-2f);

    // A ring bond: nothing moves.
    AtomArray ring = Cart({{1, 1, 1}, {2.5f, 1, 1}, {2.5f, 2.5f, 1}, {1, 2.5f, 1.2f}});
    const BondArray ringBonds = Bonds({{1, 2}, {2, 3}, {3, 4}, {4, 1}});
    Torsion r{1, 2, 3, 4, 0};
    const AtomArray ringBefore = ring;
    EXPECT_FALSE(SetTorsionAngle(r, ring, ringBonds, 30.0f, cell));
    EXPECT_EQ(ring, ringBefore);
    ModelCellMatrices.Reset();
}

} // namespace
} // namespace vek
