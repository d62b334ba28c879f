// The classification of hydrogen parents and the constructions of the
// automatic hydrogens procedure.
#include "core/model/AutomaticHydrogens.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Connectivity.h"
#include "core/model/CrystalGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

constexpr float kDeg = 57.295776f;

Vec3f Dir(float degrees, float length) {
    return Vec3f(length * std::cos(degrees / kDeg), length * std::sin(degrees / kDeg), 0);
}

float Angle(const Vec3f& a, const Vec3f& b, const Vec3f& c) { return CartesianAngle(a, b, c) * kDeg; }

TEST(ParentClassTest, ProposalsByElementNeighboursAnglesAndLengths) {
    const Vec3f x(0, 0, 0);
    struct Case {
        const char* what;
        int z;
        std::vector<ParentNeighbour> nb;
        int proposal, count;
    } cases[] = {
        {"C with one carbon at 1.20", 6, {{Dir(0, 1.20f), 6, 2}}, -33, 1},
        {"C with two bromines", 6, {{Dir(0, 1.9f), 35, 2}, {Dir(110, 1.9f), 35, 3}}, -99, 2},
        {"C at 120 degrees", 6, {{Dir(0, 1.5f), 6, 2}, {Dir(120, 1.5f), 6, 3}}, -21, 2},
        {"C at 109 degrees, long bonds", 6, {{Dir(0, 1.53f), 6, 2}, {Dir(109, 1.53f), 6, 3}}, -32, 2},
        {"C at 109 degrees, short bonds", 6, {{Dir(0, 1.40f), 6, 2}, {Dir(109, 1.40f), 6, 3}}, -21, 2},
        {"linear C keeps its class", 6, {{Dir(0, 1.2f), 6, 2}, {Dir(178, 1.46f), 6, 3}}, -10, 2},
        {"C, angles 120 120 115", 6, {{Dir(0, 1.5f), 6, 2}, {Dir(120, 1.5f), 6, 3}, {Vec3f(-0.7f, -1.2f, 0.3f), 6, 4}}, -20, 3},
        {"N with one neighbour", 7, {{Dir(0, 1.0f), 6, 2}}, -32, 1},
        {"planar N", 7, {{Dir(0, 1.35f), 6, 2}, {Dir(120, 1.35f), 6, 3}}, -20, 2},
        {"O on carbon at 1.43", 8, {{Dir(0, 1.43f), 6, 2}}, -51, 1},
        {"O on carbon at 1.23", 8, {{Dir(0, 1.23f), 6, 2}}, -40, 1},
        {"O on nitrogen", 8, {{Dir(0, 1.23f), 7, 2}}, -40, 1},
        {"O on potassium", 8, {{Dir(0, 2.8f), 19, 2}}, -62, 1},
        {"O with two neighbours", 8, {{Dir(0, 1.43f), 6, 2}, {Dir(110, 1.43f), 6, 3}}, -99, 0},
        {"B with three", 5, {{Dir(0, 1.6f), 6, 2}, {Dir(120, 1.6f), 6, 3}, {Dir(240, 1.6f), 6, 4}}, -31, 3},
        {"neighbours 30 degrees apart", 6, {{Dir(0, 1.5f), 6, 2}, {Dir(30, 1.5f), 6, 3}}, -99, 2},
        {"no neighbour", 6, {}, -99, 0},
        {"sulfur", 16, {{Dir(0, 1.8f), 6, 2}}, -99, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ParentClass p = ClassifyHydrogenParent(c.z, x, c.nb);
        EXPECT_EQ(p.Proposal, c.proposal);
        EXPECT_EQ(p.Count, c.count);
    }
    // The tetrahedral C-C-C with 110 degree angles: sp3, one hydrogen.
    const float t = 109.5f;
    const ParentClass sp3 = ClassifyHydrogenParent(
        6, x, {{Vec3f(0, 0, 1.53f), 6, 2}, {Vec3f(1.53f * std::sin(t / kDeg), 0, 1.53f * std::cos(t / kDeg)), 6, 3},
               {Vec3f(-0.7215f, 1.2496f, -0.51f), 6, 4}});
    EXPECT_EQ(sp3.Proposal, -31);
    EXPECT_EQ(sp3.Tetrahedral, 1);
    // Bond class, element word, lengths and angles.
    const ParentClass one = ClassifyHydrogenParent(6, x, {{Dir(0, 1.50f), 6, 2}});
    EXPECT_EQ(one.BondClass, 3);
    const ParentClass amide = ClassifyHydrogenParent(7, x, {{Dir(0, 1.33f), 6, 5}, {Dir(120, 1.0f), 1, -7}});
    EXPECT_EQ(amide.ElementWord, 2);
    EXPECT_EQ(amide.Neighbours[1], -7);
    EXPECT_NEAR(amide.Lengths[0], 1.33f, 1e-5f);
    EXPECT_NEAR(amide.Angles[0], 120.0f, 1e-3f);
    EXPECT_EQ(HybridisationCoordination(4), 1);
    EXPECT_EQ(HybridisationCoordination(6), 3);
}

TEST(AutomaticConstructionTest, HydroxylMethylMethyleneAndTheOthers) {
    const float d = 0.96f;
    // Hydroxyl O bonded to C whose other neighbour R: H at d, 109.5 degrees
    // from O-C, anti to R.
    const Vec3f o(0, 0, 0), c(1.43f, 0, 0), r(1.43f + 0.51f, 1.44f, 0);
    std::vector<Vec3f> h = AutomaticParentHydrogens(33, 1, o, {c}, {o, r}, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(CartesianDistance(h[0], o), d, 1e-4f);
    EXPECT_NEAR(Angle(h[0], o, c), 109.5f, 0.05f);
    EXPECT_NEAR(std::fabs(TorsionAngle(r, c, o, h[0])), 180.0f, 0.05f);
    // Methyl: three at d, tetrahedral, the first at 90 degrees torsion from R.
    h = AutomaticParentHydrogens(33, 3, o, {c}, {r}, d);
    ASSERT_EQ(h.size(), 3u);
    for (const Vec3f& p : h) {
        EXPECT_NEAR(CartesianDistance(p, o), d, 1e-4f);
        EXPECT_NEAR(Angle(p, o, c), 109.5f, 0.6f);
    }
    EXPECT_NEAR(std::fabs(TorsionAngle(r, c, o, h[0])), 90.0f, 0.05f);
    EXPECT_NEAR(Angle(h[1], o, h[2]), 109.8f, 0.05f);
    // Only collinear or coincident candidates: the parent is not served.
    EXPECT_TRUE(AutomaticParentHydrogens(33, 3, o, {c}, {o, Vec3f(3, 0, 0)}, d).empty());
    EXPECT_TRUE(AutomaticParentHydrogens(33, 3, o, {c}, {}, d).empty());
    // =CH2: both in the plane at 120 degrees, the first cis to R.
    h = AutomaticParentHydrogens(22, 2, o, {c}, {r}, d);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(Angle(h[0], o, c), 120.0f, 0.05f);
    EXPECT_NEAR(Angle(h[1], o, c), 120.0f, 0.05f);
    EXPECT_NEAR(TorsionAngle(r, c, o, h[0]), 0.0f, 0.05f);
    EXPECT_NEAR(h[0](3), 0.0f, 1e-5f);
    // sp2 with one hydrogen: on the external bisector at d.
    h = AutomaticParentHydrogens(21, 1, o, {Dir(0, 1.4f), Dir(120, 1.4f)}, {}, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0](1), d * std::cos(240.0f / kDeg), 1e-4f);
    EXPECT_NEAR(h[0](2), d * std::sin(240.0f / kDeg), 1e-4f);
    // ... undefined through a straight angle.
    EXPECT_TRUE(AutomaticParentHydrogens(21, 1, o, {Dir(0, 1.4f), Dir(180, 1.4f)}, {}, d).empty());
    // Terminal sp: on the extension of A -> X.
    h = AutomaticParentHydrogens(11, 1, o, {c}, {}, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0](1), -d, 1e-5f);
    // Tertiary: opposite the neighbours' mean direction; none in their plane.
    h = AutomaticParentHydrogens(31, 1, Vec3f(0, 0, 0.5f), {Dir(0, 1.5f), Dir(120, 1.5f), Dir(240, 1.5f)}, {}, d);
    ASSERT_EQ(h.size(), 1u);
    EXPECT_NEAR(h[0](3), 0.5f + d, 1e-4f);
    EXPECT_TRUE(AutomaticParentHydrogens(31, 1, o, {Dir(0, 1.5f), Dir(120, 1.5f), Dir(240, 1.5f)}, {}, d).empty());
    // Tetrahedral pair: two at d, 109.8 degrees apart, in the bisecting plane.
    h = AutomaticParentHydrogens(32, 2, o, {Dir(0, 1.53f), Dir(110, 1.53f)}, {}, d);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_NEAR(Angle(h[0], o, h[1]), 109.8f, 0.05f);
    EXPECT_NEAR(Angle(h[0], o, Dir(0, 1.53f)), Angle(h[0], o, Dir(110, 1.53f)), 1e-3f);
    // Another code, or nothing to place.
    EXPECT_TRUE(AutomaticParentHydrogens(42, 2, o, {c}, {r}, d).empty());
    EXPECT_TRUE(AutomaticParentHydrogens(33, 0, o, {c}, {r}, d).empty());
}

class SucroseParents : public ImportFixture {};

// Every carbon and oxygen atom of sucrose, classified from its heavy-atom
// neighbours, is proposed as many hydrogens as the refined model gives it,
// but for hydroxyl oxygens whose C-O bond is shorter than the 1.42 A of the
// rule.
TEST_F(SucroseParents, ProposalsMatchThePublishedHydrogenCounts) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    InitBondDistanceTable();
    const AtomArray atoms = ImportFixtureAtoms("sucrose.res");
    BondArray bonds;
    AtomArray work = atoms;
    FindBonds(work, &bonds, CurrentCellRecord());
    ASSERT_EQ(work.size(), 45u);
    const AtomArray cart = CartesianCopy(work);
    ConnectivityTable table;
    ConnectivityFromBonds(static_cast<int>(work.size()), bonds, table);
    int parents = 0, shortHydroxyls = 0;
    for (std::size_t i = 0; i < work.size(); ++i) {
        const int z = AtomicNumberOf(work[i]);
        if (z < 5 || z > 8) continue;
        std::vector<ParentNeighbour> heavy;
        int hydrogens = 0;
        for (int32_t j : table[i].Neighbours) {
            const int zj = AtomicNumberOf(work[static_cast<std::size_t>(j - 1)]);
            if (zj == 1) ++hydrogens;
            else heavy.push_back({PositionOf(cart[static_cast<std::size_t>(j - 1)]), zj, j});
        }
        const ParentClass c = ClassifyHydrogenParent(z, PositionOf(cart[i]), heavy);
        SCOPED_TRACE(work[i].Label);
        const int proposed = c.Proposal == -99 ? 0 : (-c.Proposal) % 10;
        ++parents;
        // A hydroxyl oxygen bonded to its carbon by less than 1.42 A reads as
        // a carbonyl oxygen by the length rule.
        if (z == 8 && heavy.size() == 1 && c.Lengths[0] < 1.42f) {
            EXPECT_EQ(c.Proposal, -40);
            ++shortHydroxyls;
            continue;
        }
        EXPECT_EQ(proposed, hydrogens);
    }
    EXPECT_EQ(parents, 23);
    EXPECT_LE(shortHydroxyls, 2);
}

} // namespace
} // namespace vek
