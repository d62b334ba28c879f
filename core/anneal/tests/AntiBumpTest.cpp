// The anti-bump term: contact distances of element pairs, the restraints
// of the active pairs, and the cost of contacts below the distance, with
// symmetry copies, inside rigid groups and of an atom with its own images.
#include "core/anneal/AntiBump.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

// A 10 Å cubic cell in P 1 21 1 with carbon and oxygen atoms.
AnnealProblem Cell(const std::vector<std::pair<int32_t, Vec3f>>& atoms) {
    AnnealProblem p;
    p.Orth = Mat3f::FromRows(10, 0, 0, 0, 10, 0, 0, 0, 10);
    p.Frac = Mat3f::FromRows(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f);
    AnnealOperator second;
    second.R = Mat3f::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
    second.T = Vec3f(0, 0.5f, 0);
    p.Operators = {AnnealOperator{}, second};
    p.PrimitiveOperators = 2;
    for (const auto& [z, x] : atoms) {
        AnnealAtom a;
        a.AtomicNumber = z;
        a.Position = x;
        p.StartingAtoms.push_back(a);
    }
    p.Atoms = p.StartingAtoms;
    return p;
}

TEST(AntiBump, ContactDistancesAndThePairTable) {
    EXPECT_FLOAT_EQ(BumpPairDistance(8, 7, 1.5f, 1.6f), 0.9f * 3.1f);
    EXPECT_FLOAT_EQ(BumpPairDistance(8, 8, 1.5f, 1.5f), 2.7f);
    EXPECT_FLOAT_EQ(BumpPairDistance(7, 7, 1.6f, 1.6f), 3.2f);
    const auto table = BuildBumpPairTable({6, 7, 8}, {1.7f, 1.6f, 1.5f});
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[1].Za, 6);
    EXPECT_EQ(table[1].Zb, 7);
    for (const auto& p : table) EXPECT_EQ(p.Kind, -4);
}

TEST(AntiBump, RestraintsOfTheActivePairsOnly) {
    AnnealProblem p = Cell({{6, {0.1f, 0.1f, 0.1f}}, {8, {0.3f, 0.1f, 0.1f}}, {8, {0.5f, 0.5f, 0.5f}}});
    p.Groups = {FreeGroup({1, 2}), FreeGroup({3})};
    auto table = BuildBumpPairTable({6, 8}, {1.7f, 1.5f});
    table[1].Kind = 4;          // C-O
    table[1].Distance = 3.0f;   // given by the user
    BumpsFromPairTable(p, table, 0.7f);
    ASSERT_EQ(p.Bumps.size(), 2u);
    EXPECT_FLOAT_EQ(p.Bumps[0].Expected, 2.1f); // the given distance is scaled too
    EXPECT_TRUE(p.Bumps[0].Grouped);            // C1 and O2 share a group
    EXPECT_FALSE(p.Bumps[1].Grouped);
    EXPECT_FLOAT_EQ(p.Bumps[0].Observed, 2.0f);
    table[2].Kind = 4; // O-O: each oxygen with itself and with the other
    BumpsFromPairTable(p, table, 0.7f);
    EXPECT_EQ(p.Bumps.size(), 5u);
}

TEST(AntiBump, ContactsBelowTheDistanceCost) {
    struct Case {
        const char* name;
        Vec3f a, b;
        bool grouped;
        float expected;
    };
    const float deficit = std::pow((1.0f - 2.1f) / 0.3f, 4.0f);
    const Vec3f a(0.2f, 0.2f, 0.2f);
    for (const Case& c : {Case{"1 Å apart", a, {0.3f, 0.2f, 0.2f}, false, deficit},
                          Case{"at the contact distance", a, {0.41f, 0.2f, 0.2f}, false, 0.0f},
                          Case{"inside one group", a, {0.3f, 0.2f, 0.2f}, true, 0.0f},
                          Case{"1 Å across the cell edge", {0.95f, 0.2f, 0.2f}, {0.05f, 0.2f, 0.2f}, false, deficit}}) {
        SCOPED_TRACE(c.name);
        AnnealProblem p = Cell({{6, c.a}, {8, c.b}});
        p.Bumps = {{1, 2, c.grouped, 2.1f, 0.3f, 0.0f}};
        EXPECT_NEAR(AntiBumpCost(p), c.expected, 1e-3f * (1.0f + c.expected));
    }
    // An atom with itself: its direct self-contact never counts, and its
    // screw image (5 Å away along b) is no contact.
    AnnealProblem p = Cell({{6, {0.04f, 0.2f, 0.0f}}});
    p.Bumps = {{1, 1, true, 2.1f, 0.3f, 0.0f}};
    EXPECT_FLOAT_EQ(AntiBumpCost(p), 0.0f);
    // About a twofold axis its image is 0.8 Å away: counted.
    p.Operators[1].T = Vec3f(0, 0, 0);
    EXPECT_NEAR(AntiBumpCost(p), std::pow((0.8f - 2.1f) / 0.3f, 4.0f), 1e-2f);
    EXPECT_NEAR(p.Bumps[0].Observed, 0.8f, 1e-5f);
}

TEST(AntiBump, TheCostJoinsTheAgreement) {
    AnnealProblem p = Cell({{6, {0.2f, 0.2f, 0.2f}}, {8, {0.3f, 0.2f, 0.2f}}});
    p.Groups = {FreeGroup({1}), FreeGroup({2})};
    p.Bumps = {{1, 2, false, 2.1f, 0.3f, 0.0f}};
    p.BumpWeight = 0.5f;
    std::vector<SaParameter> ps;
    PrepareAnnealParameters(p, ps);
    SaCallbacks calls = AnnealCallbacks(p, ps);
    std::vector<float> values;
    for (const auto& q : ps) values.push_back(q.Value);
    // No reflections: the cost is the weighted anti-bump term alone.
    EXPECT_NEAR(calls.Cost(values, 0), 0.5f * std::pow((1.0f - 2.1f) / 0.3f, 4.0f), 1e-2f);
}

} // namespace
} // namespace vek
