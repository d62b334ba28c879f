// Moving a group of atoms to its symmetry image nearest a reference atom.
#include "core/model/GroupToReference.h"

#include "ModelTestSupport.h"
#include "core/model/SymmetryImages.h"

#include <cmath>

namespace vek {
namespace {

TEST(GroupToReferenceTest, TheGroupJoinsTheReferenceThroughItsNearestImage) {
    UseGroup("P 1 21 1");
    UseCell(7.773f, 8.722f, 10.86f, 90, 103, 90);
    // Two atoms 1.4 A apart, moved away by the screw axis and two cells.
    const Vec3f ref(0.30f, 0.40f, 0.50f);
    const Vec3f a(0.42f, 0.45f, 0.55f), b(0.50f, 0.52f, 0.60f);
    AtomArray atoms = AtomsAt({ref, SymmetryImageOfPoint(2, a) + Vec3f(2, 0, -1), SymmetryImageOfPoint(2, b) + Vec3f(2, 0, -1)});
    atoms[1].Uaniso = {0.02f, 0.03f, 0.04f, 0.001f, 0.002f, 0.003f};
    int32_t op = 0;
    std::array<int32_t, 3> t{};
    ASSERT_TRUE(MoveGroupToReference(atoms, {2, 3}, ref, op, t));
    EXPECT_EQ(op, 2);
    EXPECT_NEAR(atoms[1].X, a(1), 1e-5f);
    EXPECT_NEAR(atoms[1].Y, a(2), 1e-5f);
    EXPECT_NEAR(atoms[1].Z, a(3), 1e-5f);
    EXPECT_NEAR(atoms[2].X, b(1), 1e-5f);
    // The screw axis turns U: U12 and U23 change sign, U13 stays.
    EXPECT_FLOAT_EQ(atoms[1].Uaniso[3], -0.001f);
    EXPECT_FLOAT_EQ(atoms[1].Uaniso[4], 0.002f);
    EXPECT_FLOAT_EQ(atoms[1].Uaniso[5], -0.003f);
    // Already nearest: the identity and no shift, nothing moves.
    const AtomArray before = atoms;
    ASSERT_TRUE(MoveGroupToReference(atoms, {2, 3}, ref, op, t));
    EXPECT_EQ(op, 1);
    EXPECT_EQ(t, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(atoms, before);
    EXPECT_FALSE(MoveGroupToReference(atoms, {}, ref, op, t));
}

} // namespace
} // namespace vek
