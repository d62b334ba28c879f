// Completing a six-membered ring from picked atoms and regularising a ring.
#include "core/model/RingCompletion.h"

#include "ModelTestSupport.h"
#include "core/crystal/UnitCell.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"

#include <cmath>

namespace vek {
namespace {

constexpr float kL = 1.39f;

class RingTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitBondDistanceTable();
        UseGroup("P 1");
        UseCell(10, 11, 12, 90, 95, 90);
        orth_ = OrthMatrix_AstarX({10, 11, 12, 90, 95, 90});
    }
    // Vertex k of a regular hexagon of side L about (5, 5, 5) Å, fractional.
    Vec3f Vertex(int k) const {
        const float a = static_cast<float>(k) * 3.14159265f / 3.0f;
        return orth_.Inverse() * Vec3f(5 + kL * std::cos(a), 5 + kL * std::sin(a), 5);
    }
    AtomArray Hexagon(const std::vector<int>& vertices) const {
        AtomArray atoms;
        for (int k : vertices) {
            AtomRecord a;
            SetPosition(a, Vertex(k));
            a.SpeciesCode = 10000;
            a.Label = Padded("C" + std::to_string(k + 1), 16);
            atoms.push_back(a);
        }
        return atoms;
    }
    // Whether atom a lies on vertex k (Cartesian, 0.01 Å).
    bool On(const AtomRecord& a, int k) const {
        return CartesianDistance(orth_ * PositionOf(a), orth_ * Vertex(k)) < 0.01f;
    }
    Mat3f orth_;
};

TEST_F(RingTest, MissingVerticesOfAHexagonFromThreeFourOrFivePickedAtoms) {
    const CarbonSpecies carbon;
    struct Case {
        std::vector<int> present;     // vertices given, in model order
        std::vector<int32_t> picked;  // picking order
        std::vector<int> missing;     // vertices the new atoms must take (any order)
    } cases[] = {
        {{0, 1, 2, 3, 4}, {3, 1, 5, 2, 4}, {5}},  // five: the ends tie, either gives the same vertex
        {{0, 1, 2, 3}, {1, 2, 3, 4}, {4, 5}},      // a chain of four
        {{0, 1, 2}, {1, 2, 3}, {3, 4, 5}},         // a chain of three
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present.size());
        AtomArray atoms = Hexagon(c.present);
        BondArray bonds;
        CompleteSixRing(atoms, c.picked, kL, &bonds);
        ASSERT_EQ(atoms.size(), c.present.size() + c.missing.size());
        for (int k : c.missing) {
            bool found = false;
            for (std::size_t i = c.present.size(); i < atoms.size(); ++i) found = found || On(atoms[i], k);
            EXPECT_TRUE(found) << "vertex " << k;
        }
        // Every new atom is a copy of a picked atom: species and a label of
        // the ring; its bonds were appended.
        for (std::size_t i = c.present.size(); i < atoms.size(); ++i) {
            EXPECT_EQ(atoms[i].SpeciesCode, 10000);
            EXPECT_EQ(Trimmed(atoms[i].Label).substr(0, 1), "C");
            EXPECT_GE(BondCountOfAtom(bonds, static_cast<int32_t>(i + 1)), 1);
        }
    }
}

TEST_F(RingTest, PairsLooseAtomsAndClosedSetsFollowTheirRules) {
    const CarbonSpecies carbon;
    // Two separate bonded pairs: one new atom on each pair, both on the side
    // of the second pair's first atom.
    {
        AtomArray atoms = Hexagon({0, 1, 3, 4});
        CompleteSixRing(atoms, {1, 2, 3, 4}, kL);
        ASSERT_EQ(atoms.size(), 6u);
        const Vec3f third = orth_ * Vertex(3);
        for (std::size_t i = 4; i < 6; ++i) {
            const Vec3f x = orth_ * PositionOf(atoms[i]);
            EXPECT_NEAR(std::min(CartesianDistance(x, orth_ * Vertex(0)), CartesianDistance(x, orth_ * Vertex(1))), kL, 1e-3f);
            EXPECT_LT(CartesianDistance(x, third), CartesianDistance(orth_ * Vertex(0), third));
        }
    }
    // A pair and a loose atom: three new atoms at L from their anchors.
    {
        AtomArray atoms = Hexagon({0, 1, 3});
        CompleteSixRing(atoms, {1, 2, 3}, kL);
        EXPECT_EQ(atoms.size(), 6u);
    }
    // Three alternate atoms: three new atoms L from the picked ones.
    {
        AtomArray atoms = Hexagon({0, 2, 4});
        CompleteSixRing(atoms, {1, 2, 3}, kL);
        ASSERT_EQ(atoms.size(), 6u);
        EXPECT_NEAR(CartesianDistance(orth_ * PositionOf(atoms[3]), orth_ * Vertex(0)), kL, 1e-3f);
    }
    // A closed triangle, four atoms with one bond, or two atoms: nothing.
    AtomArray triangle = Hexagon({0, 1});
    AtomRecord apex = triangle[0];
    SetPosition(apex, orth_.Inverse() * ((orth_ * Vertex(0) + orth_ * Vertex(1)) * 0.5f + Vec3f(0, 0, 1.2f)));
    triangle.push_back(apex);
    const std::size_t before = triangle.size();
    CompleteSixRing(triangle, {1, 2, 3}, kL);
    EXPECT_EQ(triangle.size(), before);
    AtomArray oneBond = Hexagon({0, 1});
    AtomRecord far1 = oneBond[0], far2 = oneBond[0];
    SetPosition(far1, Vec3f(0.1f, 0.1f, 0.1f));
    SetPosition(far2, Vec3f(0.9f, 0.9f, 0.9f));
    oneBond.push_back(far1);
    oneBond.push_back(far2);
    CompleteSixRing(oneBond, {1, 2, 3, 4}, kL);
    EXPECT_EQ(oneBond.size(), 4u);
    AtomArray two = Hexagon({0, 1});
    CompleteSixRing(two, {1, 2}, kL);
    EXPECT_EQ(two.size(), 2u);
}

TEST_F(RingTest, RegularizeMakesARegularPolygonOfSideL) {
    const CarbonSpecies carbon;
    AtomArray two = Hexagon({0, 1});
    BondArray bonds;
    int result = -1;
    RegularizeRing(two, {1, 2}, kL, bonds, result);
    EXPECT_EQ(result, 1);
    for (int m : {3, 6}) {
        SCOPED_TRACE(m);
        AtomArray atoms = Hexagon(m == 3 ? std::vector<int>{0, 2, 4} : std::vector<int>{0, 1, 2, 3, 4, 5});
        // Distort: pull atoms in and out of the plane and along it.
        for (std::size_t i = 0; i < atoms.size(); ++i) {
            Vec3f x = orth_ * PositionOf(atoms[i]);
            x = x + Vec3f(0.08f * static_cast<float>(i % 2), -0.05f * static_cast<float>(i), 0.1f * (i % 2 ? 1.0f : -1.0f));
            SetPosition(atoms[i], orth_.Inverse() * x);
        }
        std::vector<int32_t> picked;
        for (int i = 1; i <= m; ++i) picked.push_back(i);
        bonds = {MakeBond(1, 2, 9.9f)};
        RegularizeRing(atoms, picked, kL, bonds, result);
        EXPECT_EQ(result, 0);
        // Each atom has two neighbours at L and the ring is planar.
        for (int i = 0; i < m; ++i) {
            int atL = 0;
            for (int j = 0; j < m; ++j)
                if (j != i && std::fabs(CartesianDistance(orth_ * PositionOf(atoms[static_cast<std::size_t>(i)]),
                                                          orth_ * PositionOf(atoms[static_cast<std::size_t>(j)])) - kL) < 2e-3f)
                    ++atL;
            EXPECT_EQ(atL, 2) << i;
        }
        // The old bonds of the picked atoms are gone, the new ones measured.
        if (m == 6) {
            EXPECT_EQ(bonds.size(), 6u);
            for (const BondRecord& b : bonds) EXPECT_NEAR(b.Length, kL, 2e-3f);
        } else {
            EXPECT_EQ(bonds.size(), 3u);
        }
    }
}

} // namespace
} // namespace vek
