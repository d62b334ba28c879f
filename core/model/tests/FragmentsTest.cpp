// Ideal atom groups and appending atoms.
#include "core/model/Fragments.h"

#include "core/model/CrystalGeometry.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(Fragments, GroupsAndAppending) {
    AtomArray t;
    BondArray bonds;
    std::vector<int32_t> conn;
    BuildTetrahedron(t, 1.5f, &conn, &bonds);
    ASSERT_EQ(t.size(), 5u);
    EXPECT_EQ(PositionOf(t[0]), Vec3f(0, 0, 0));
    for (std::size_t v = 1; v < 5; ++v) {
        EXPECT_NEAR(CartesianDistance(PositionOf(t[0]), PositionOf(t[v])), 1.5f, 1e-5f);
        for (std::size_t w = v + 1; w < 5; ++w)
            EXPECT_NEAR(CartesianAngle(PositionOf(t[v]), PositionOf(t[0]), PositionOf(t[w])) * 57.29578f, 109.47f, 0.01f);
    }
    EXPECT_EQ(conn, (std::vector<int32_t>{4, 1, 2, 1, 1, 3, 1, 1, 4, 1, 1, 5, 1}));
    EXPECT_EQ(bonds[3], (BondRecord{1, 5, 0, 0.3f, 0}));

    AtomArray o;
    FragmentPlacement ligands;
    ligands.CentreAtom = 12;
    ligands.WithCentre = false;
    BuildOctahedron(o, 2.0f, &conn, ligands);
    ASSERT_EQ(o.size(), 6u);
    ASSERT_EQ(conn.size(), 19u);
    EXPECT_EQ(conn[1], 12);
    EXPECT_EQ(conn[2], 1);
    EXPECT_EQ(conn[17], 6);
    FragmentPlacement centreGiven;
    centreGiven.CentreAtom = 12; // WithCentre absent: centre mode
    centreGiven.Shift = Vec3f(1, 2, 3);
    BuildSquarePlane(o, 1.0f, nullptr, centreGiven);
    ASSERT_EQ(o.size(), 5u);
    EXPECT_EQ(PositionOf(o[0]), Vec3f(1, 2, 3));
    EXPECT_EQ(PositionOf(o[1]), Vec3f(2, 2, 3));

    AtomArray z;
    BondArray zb;
    PlaceFirstZMatrixAtoms(z, 1.2f, 90.0f, Mat3f::Identity(), Vec3f(0, 0, 0), zb);
    EXPECT_NEAR(z[2].X, 0.0f, 1e-6f);
    EXPECT_NEAR(z[2].Y, 1.2f, 1e-6f);
    EXPECT_EQ(zb.size(), 2u);

    AtomArray none;
    BondArray nb;
    const AtomArray three(3);
    const BondArray two{MakeBond(1, 2), MakeBond(2, 3)};
    EXPECT_EQ(AppendAtoms(none, three, &nb, &two), 3);
    EXPECT_EQ(nb[1].Atom1, 2);
    AtomArray ten(10);
    BondArray tb;
    EXPECT_EQ(AppendAtoms(ten, three, &tb, &two), 13);
    EXPECT_EQ(tb[0].Atom1, 11);
    EXPECT_EQ(tb[1].Atom2, 13);
}

} // namespace
} // namespace vek
