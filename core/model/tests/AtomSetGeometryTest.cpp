// Geometry of sets of atoms.
#include "core/model/AtomSetGeometry.h"

#include "ModelTestSupport.h"
#include "core/model/ImportServices.h"

#include <cmath>

namespace vek {
namespace {

TEST(AtomSetGeometry, CentroidsCellAndBoxTests) {
    AtomArray group = AtomsAt({{1.1f, 0.4f, -0.4f}, {1.3f, 0.6f, -0.2f}});
    EXPECT_TRUE(CentroidOutsideCell(group));
    const Vec3f shift = AtomCentroid(group);
    EXPECT_NEAR(shift(1), -1.0f, 1e-6f);
    EXPECT_NEAR(shift(2), 0.0f, 1e-6f);
    EXPECT_NEAR(shift(3), 1.0f, 1e-6f);
    AtomArray inside = AtomsAt({{0.0f, 0.99f, 0.5f}});
    EXPECT_EQ(AtomCentroid(inside), Vec3f(0, 0, 0));
    EXPECT_FALSE(AllAtomsOutsideCell(AtomsAt({{1.0000001f, 0.5f, 0.5f}})));
    EXPECT_TRUE(AllAtomsOutsideCell(AtomsAt({{1.01f, 0.5f, 0.5f}})));
    EXPECT_TRUE(AllAtomsOutsideCell(AtomArray{}));
    EXPECT_TRUE(AtomsOutsideBox(AtomArray{}, Vec3f(0, 0, 0), Vec3f(1, 1, 1), 2));
    EXPECT_FALSE(AtomsOutsideBox(AtomArray{}, Vec3f(0, 0, 0), Vec3f(1, 1, 1), 3));
    const AtomArray two = AtomsAt({{0.5f, 0.5f, 0.5f}, {1.5f, 0.5f, 0.5f}});
    EXPECT_TRUE(AtomsOutsideBox(two, Vec3f(0, 0, 0), Vec3f(1, 1, 1), 3));
    EXPECT_FALSE(AtomsOutsideBox(two, Vec3f(0, 0, 0), Vec3f(1, 1, 1), 2));
    EXPECT_FALSE(AtomsOutsideBox(two, Vec3f(0, 0, 0), Vec3f(1, 1, 1), 1));
    EXPECT_FALSE(AtomsOutsideBox(two, Vec3f(0, 0, 0), Vec3f(1, 1, 1), 4));
    Vec3f centre;
    EXPECT_NEAR(EnclosingSphere(two, &centre), 0.5f, 1e-6f);
    EXPECT_NEAR(centre(1), 1.0f, 1e-6f);
}

TEST(AtomSetGeometry, NearestAtomsPlanesAndCopies) {
    const AtomArray atoms = AtomsAt({{1, 0, 0}, {-1, 0, 0}, {0, 2, 0}, {0, 0, 0.5f}});
    float d = 0;
    EXPECT_EQ(NearestAtomToPoint(Vec3f(0, 0, 0), AtomsAt({{1, 0, 0}, {-1, 0, 0}}), d), 1);
    std::vector<int32_t> order;
    std::vector<float> dist;
    AtomsByDistance(Vec3f(0, 0, 0), atoms, order, &dist);
    EXPECT_EQ(order, (std::vector<int32_t>{4, 1, 2, 3}));
    EXPECT_EQ(dist[0], 0.5f);
    std::vector<int32_t> untouched{7};
    const std::vector<int32_t> all{1, 2, 3, 4};
    AtomsByDistance(Vec3f(0, 0, 0), atoms, untouched, nullptr, &all);
    EXPECT_EQ(untouched, std::vector<int32_t>{7});

    UseCell(10, 10, 10, 90, 90, 90);
    const AtomArray frac = AtomsAt({{0.1f, 0.1f, 0.1f}, {0.25f, 0.1f, 0.1f}, {0.1f, 0.3f, 0.1f}});
    BondArray bonds;
    BondToNearestAtom(frac, bonds, 1);
    ASSERT_EQ(bonds.size(), 1u);
    EXPECT_EQ(bonds[0].Atom2, 2);
    EXPECT_NEAR(bonds[0].Length, 1.5f, 1e-5f);
    BondToNearestAtom(frac, bonds, 2); // nearest is 1, bonded already
    EXPECT_EQ(bonds.size(), 1u);

    const std::vector<int32_t> firstTwo{1, 2};
    EXPECT_EQ(PlaneThroughAtoms(atoms, &firstTwo, true), (Plane4f{0, 0, 0, 0}));
    const std::vector<int32_t> three{1, 2, 3};
    const Plane4f p = PlaneThroughAtoms(atoms, &three, true);
    EXPECT_NEAR(std::fabs(p[2]), 1.0f, 1e-6f);
    EXPECT_NEAR(p[3], 0.0f, 1e-6f);
    AtomArray copy;
    TransformedAtomCopy(atoms, copy, Mat3f::FromRows(2, 0, 0, 0, 2, 0, 0, 0, 2));
    EXPECT_EQ(copy[2].Y, 4.0f);
    EXPECT_EQ(atoms[2].Y, 2.0f);
}

} // namespace
} // namespace vek
