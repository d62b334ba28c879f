// The dynamical occupancy correction (site factors of atoms of one species
// on or next to each other or their own images, its report, its use in the
// annealing cost) and angle restraints measured through symmetry images.
#include "core/anneal/AnnealRestraints.h"
#include "core/anneal/OccupancyCorrection.h"
#include "core/anneal/tests/SucroseAnnealData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

AnnealAtom Atom(const char* label, int32_t z, float x, float y, float w) {
    AnnealAtom a;
    a.Label = label, a.AtomicNumber = z, a.Position = Vec3f(x, y, w);
    return a;
}

// A 10 Å cube in P1, or with a two-fold along b through the origin.
AnnealProblem Cube(bool twoFold) {
    AnnealProblem p;
    p.Orth = Mat3f::FromRows(10, 0, 0, 0, 10, 0, 0, 0, 10);
    p.Frac = Mat3f::FromRows(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f);
    p.Operators = {AnnealOperator{}};
    if (twoFold) {
        AnnealOperator op;
        op.R = Mat3f::FromRows(-1, 0, 0, 0, 1, 0, 0, 0, -1);
        p.Operators.push_back(op);
    }
    return p;
}

TEST(OccupancyCorrection, SiteFactorsByOverlap) {
    struct Case {
        const char* name;
        bool twoFold;
        std::vector<AnnealAtom> atoms;
        std::vector<int32_t> list;
        std::vector<float> factors;
    } cases[] = {
        {"two carbons on one place", false, {Atom("C1", 6, 0.2f, 0.2f, 0.2f), Atom("C2", 6, 0.2f, 0.2f, 0.2f)}, {}, {0.5f, 0.5f}},
        {"a carbon and an oxygen on one place", false, {Atom("C1", 6, 0.2f, 0.2f, 0.2f), Atom("O1", 8, 0.2f, 0.2f, 0.2f)}, {}, {1, 1}},
        {"0.6 Å apart", false, {Atom("C1", 6, 0.2f, 0.2f, 0.2f), Atom("C2", 6, 0.26f, 0.2f, 0.2f)}, {}, {1 / 1.4f, 1 / 1.4f}},
        {"across the cell edge", false, {Atom("C1", 6, 0.98f, 0.2f, 0.2f), Atom("C2", 6, 0.02f, 0.2f, 0.2f)}, {}, {1 / 1.6f, 1 / 1.6f}},
        {"on the two-fold axis", true, {Atom("C1", 6, 0.0f, 0.3f, 0.0f)}, {}, {0.5f}},
        {"0.4 Å from the axis", true, {Atom("C1", 6, 0.02f, 0.3f, 0.0f)}, {}, {1 / 1.6f}},
        {"one atom not listed", false, {Atom("C1", 6, 0.2f, 0.2f, 0.2f), Atom("C2", 6, 0.2f, 0.2f, 0.2f), Atom("C3", 6, 0.2f, 0.2f, 0.2f)}, {1, 2}, {0.5f, 0.5f, 0.7f}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnnealProblem p = Cube(c.twoFold);
        p.Atoms = c.atoms;
        for (auto& a : p.Atoms) a.SiteFactor = 0.7f;
        OccupancyCorrection(p, 1.0f, c.list);
        for (std::size_t i = 0; i < c.factors.size(); ++i) EXPECT_NEAR(p.Atoms[i].SiteFactor, c.factors[i], 1e-5f) << i;
    }
}

TEST(OccupancyCorrection, ModeAndReport) {
    AnnealProblem p = Cube(false);
    p.StartingAtoms = {Atom("C1", 6, 0, 0, 0), Atom("C2", 6, 0, 0, 0), Atom("O1", 8, 0, 0, 0)};
    struct Case {
        std::vector<int32_t> flags;
        int32_t mode;
        std::string line;
    } cases[] = {
        {{0, 0, 0}, 0, ""},
        {{1, 1, 1}, 1, " Dynamical Occupancy Correction is active on all atoms"},
        {{0, 1, 0}, 2, " Dynamical Occupancy Correction is active on selected atom: C2"},
        {{1, 0, 1}, 2, " Dynamical Occupancy Correction is active on 2 selected atoms: C1,O1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetDocFromAtoms(p, c.flags);
        EXPECT_EQ(p.DocMode, c.mode);
        EXPECT_EQ(DocReportLine(p), c.line);
    }
    // A single atom, flagged: all atoms.
    p.StartingAtoms.resize(1);
    SetDocFromAtoms(p, {1});
    EXPECT_EQ(p.DocMode, 1);
}

// With the correction on, a move's incremental cost equals the full cost
// at the same point: the factors of the corrected atoms follow every move.
TEST(OccupancyCorrection, IncrementalCostFollowsTheFactors) {
    SucroseData data;
    ASSERT_TRUE(ReadSucrose(data));
    AnnealProblem problem;
    SucroseProblem(data, problem);
    // O1 as a group of its own, free to move onto O10's place.
    int32_t o1 = 0, o10 = 0;
    std::vector<int32_t> rest;
    for (std::size_t i = 0; i < problem.StartingAtoms.size(); ++i) {
        const auto& l = problem.StartingAtoms[i].Label;
        if (l == "O1") o1 = static_cast<int32_t>(i + 1);
        else rest.push_back(static_cast<int32_t>(i + 1));
        if (l == "O10") o10 = static_cast<int32_t>(i + 1);
    }
    ASSERT_GT(o1, 0);
    ASSERT_GT(o10, 0);
    DofGroup g = FreeGroup({o1});
    g.rotationCode = {0, 0, 0};
    DofGroup fixed = FreeGroup(rest);
    fixed.translationCode = {0, 0, 0}, fixed.rotationCode = {0, 0, 0};
    problem.Groups = {g, fixed};
    std::vector<int32_t> flags(problem.StartingAtoms.size(), 0);
    flags[static_cast<std::size_t>(o1 - 1)] = flags[static_cast<std::size_t>(o10 - 1)] = 1;
    SetDocFromAtoms(problem, flags);
    SetCostNormaliser(problem);
    std::vector<SaParameter> ps;
    PrepareAnnealParameters(problem, ps);
    ASSERT_EQ(ps.size(), 3u);
    SaCallbacks calls = AnnealCallbacks(problem, ps);
    std::vector<float> v;
    for (const auto& p : ps) v.push_back(p.Value);
    (void)calls.Cost(v, 0);
    // O1 moved onto O10 one coordinate at a time.
    const Vec3f target = problem.StartingAtoms[static_cast<std::size_t>(o10 - 1)].Position;
    const Vec3f from = problem.StartingAtoms[static_cast<std::size_t>(o1 - 1)].Position;
    for (int k = 1; k <= 3; ++k) {
        v[static_cast<std::size_t>(k - 1)] += target(k) - from(k);
        const float incremental = calls.Cost(v, k);
        calls.Accept(k);
        const float full = calls.Cost(v, 0);
        EXPECT_NEAR(incremental, full, 1e-5f * std::max(1.0f, full)) << k;
    }
    EXPECT_NEAR(problem.Atoms[static_cast<std::size_t>(o1 - 1)].SiteFactor, 0.5f, 0.01f);
    EXPECT_NEAR(problem.Atoms[static_cast<std::size_t>(o10 - 1)].SiteFactor, 0.5f, 0.01f);
    // A rejected move brings the terms of the corrected atoms back too.
    const float before = calls.Cost(v, 0);
    std::vector<float> w = v;
    w[0] += 0.2f;
    (void)calls.Cost(w, 1);
    calls.Reject(1);
    const float again = calls.Cost(v, 2); // parameter 2 unchanged: the terms as they were
    EXPECT_NEAR(again, before, 1e-5f * std::max(1.0f, before));
}

TEST(AngleRestraints, FlagsFromBondsAndImagesNearestTheVertex) {
    std::vector<AnnealRestraint> list(3);
    list[0].Kind = 1, list[0].Atoms = {1, 2};
    list[1].Kind = 2, list[1].Atoms = {1, 2, 3};
    list[2].Kind = 2, list[2].Atoms = {3, 2, 4};
    SetAngleSymFlags(list, {{2, 1}, {3, 4}});
    EXPECT_EQ(list[0].SymFlags, (std::array<int32_t, 3>{0, 0, 0}));
    EXPECT_EQ(list[1].SymFlags, (std::array<int32_t, 3>{0, 0, 1}));
    EXPECT_EQ(list[2].SymFlags, (std::array<int32_t, 3>{1, 0, 1}));
    // The vertex near the cell edge: A 1 Å above it, C straight across
    // the cell or, through the lattice, 1 Å back and 1 Å up (45°).
    AnnealProblem p = Cube(false);
    p.Atoms = {Atom("A", 6, 0.05f, 0.5f, 0.6f), Atom("B", 6, 0.05f, 0.5f, 0.5f), Atom("C", 6, 0.95f, 0.5f, 0.6f)};
    AnnealRestraint r;
    r.Kind = 2, r.Atoms = {1, 2, 3}, r.Expected = 45.0f, r.Sigma = 1.0f, r.Weight = 1.0f;
    p.Restraints = {r};
    EXPECT_GT(RestraintChiSquare(p), 100.0f);
    EXPECT_NEAR(p.Restraints[0].Observed, std::acos(1.0f / std::sqrt(82.0f)) * 57.29578f, 1e-3f);
    p.Restraints[0].SymFlags = {0, 0, 1};
    EXPECT_EQ(RestraintChiSquare(p), 0.0f);
    EXPECT_NEAR(p.Restraints[0].Observed, 45.0f, 1e-3f);
    // Through the two-fold: C's image nearest the vertex.
    AnnealProblem q = Cube(true);
    q.Atoms = {Atom("A", 6, 0.1f, 0.5f, 0.1f), Atom("B", 6, 0.0f, 0.5f, 0.1f), Atom("C", 6, 0.1f, 0.5f, -0.1f)};
    q.Restraints = {r};
    q.Restraints[0].SymFlags = {0, 0, 1};
    (void)RestraintChiSquare(q);
    // The image (-0.1, 0.5, 0.1) lies 1 Å from B opposite A: 180°.
    EXPECT_NEAR(q.Restraints[0].Observed, 180.0f, 1e-2f);
}

} // namespace
} // namespace vek
