// Bond rotations: which bonds turn (not terminal, not in a ring, not
// straight) and which side, the torsion atoms and ranges, the searches and
// nested counts, a half turn, and on sucrose a glycosidic torsion moved
// and annealed back.
#include "core/anneal/AnnealDriver.h"
#include "core/anneal/BondRotations.h"
#include "core/anneal/tests/SucroseAnnealData.h"
#include "core/model/Display2D.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

const Mat3f kCube = Mat3f::FromRows(10, 0, 0, 0, 10, 0, 0, 0, 10); // 10 Å cubic cell

// Positions given in Å (a 10 Å cubic cell), bonds by number.
struct Model {
    std::vector<Vec3f> positions;
    std::vector<std::array<int32_t, 2>> bonds;
    NeighbourTable table() const { return NeighboursOfBonds(static_cast<int32_t>(positions.size()), bonds); }
};

Model Chain(bool straight) {
    Model m;
    if (straight)
        m.positions = {{0.10f, 0.5f, 0.5f}, {0.25f, 0.5f, 0.5f}, {0.37f, 0.5f, 0.5f}, {0.52f, 0.5f, 0.5f}};
    else
        m.positions = {{0.10f, 0.50f, 0.50f}, {0.20f, 0.58f, 0.50f}, {0.30f, 0.50f, 0.50f}, {0.40f, 0.58f, 0.55f}};
    m.bonds = {{1, 2}, {2, 3}, {3, 4}};
    return m;
}

TEST(BondRotations, WhichBondsTurnAndWhichSide) {
    {
        SCOPED_TRACE("a bent chain of four");
        const Model m = Chain(false);
        const auto list = FindBondRotations(m.positions, kCube, m.table(), m.bonds);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Axis, (std::array<int32_t, 2>{2, 3}));
        EXPECT_EQ(list[0].Moving, std::vector<int32_t>{4});
        EXPECT_EQ(list[0].TorsionAtoms, (std::array<int32_t, 4>{4, 2, 3, 4}));
        EXPECT_FLOAT_EQ(list[0].Angle, 0.0f);
        EXPECT_EQ(list[0].LowAngle, -180.0f);
        EXPECT_EQ(list[0].HighAngle, 180.0f);
    }
    {
        SCOPED_TRACE("a straight chain");
        const Model m = Chain(true);
        EXPECT_TRUE(FindBondRotations(m.positions, kCube, m.table(), m.bonds).empty());
    }
    {
        SCOPED_TRACE("a ring with a methyl group");
        Model m;
        for (int k = 0; k < 6; ++k) {
            const float a = static_cast<float>(k) * 1.0471976f;
            m.positions.push_back(Vec3f(0.5f + 0.14f * std::cos(a), 0.5f + 0.14f * std::sin(a), 0.5f));
            m.bonds.push_back({k + 1, (k + 1) % 6 + 1});
        }
        m.positions.push_back(Vec3f(0.79f, 0.5f, 0.5f)); // C7 on C1
        m.positions.push_back(Vec3f(0.83f, 0.58f, 0.5f));
        m.positions.push_back(Vec3f(0.83f, 0.46f, 0.57f));
        m.positions.push_back(Vec3f(0.83f, 0.46f, 0.43f));
        m.bonds.push_back({1, 7});
        for (int h = 8; h <= 10; ++h) m.bonds.push_back({7, h});
        const auto list = FindBondRotations(m.positions, kCube, m.table(), m.bonds);
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].Axis, (std::array<int32_t, 2>{1, 7}));
        EXPECT_EQ(list[0].Moving, (std::vector<int32_t>{8, 9, 10}));
        // One end of the torsion turns: a on the ring, d a hydrogen.
        EXPECT_EQ(list[0].TorsionAtoms[0], 2);
        EXPECT_EQ(list[0].TorsionAtoms[3], 8);
    }
}

TEST(BondRotations, RangesSearchesAndNesting) {
    const Model m = Chain(false);
    std::vector<BondRotation> list;
    AddBondRotation(list, m.table(), {2, 3}, {4}, m.positions, kCube, 30.0f);
    EXPECT_EQ(list[0].LowAngle, list[0].Angle - 30.0f);
    EXPECT_EQ(list[0].HighAngle, list[0].Angle + 30.0f);
    AddBondRotation(list, m.table(), {1, 2}, {}, m.positions, kCube); // nothing turns: not added
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(FindRotationByAxis(list, {3, 2}), 1);
    EXPECT_EQ(FindRotationByAxis(list, {1, 2}), 0);
    BondRotation outer, inner;
    outer.Moving = {5, 6};
    inner.Moving = {6};
    std::vector<BondRotation> nested{outer, inner};
    EXPECT_EQ(CountNestedRotations(nested), 1);
    nested[1].Refined = 0;
    EXPECT_EQ(CountNestedRotations(nested), 0);
}

TEST(BondRotations, AHalfTurnParameterTurnsByHalfACircle) {
    // Five atoms: the rotation about 2-3 turns 4 and 5.
    AnnealProblem problem;
    problem.Orth = kCube;
    problem.Frac = Mat3f::FromRows(0.1f, 0, 0, 0, 0.1f, 0, 0, 0, 0.1f);
    const std::vector<Vec3f> x = {{0.10f, 0.50f, 0.50f}, {0.20f, 0.58f, 0.50f}, {0.30f, 0.50f, 0.50f},
                                  {0.40f, 0.58f, 0.55f}, {0.50f, 0.52f, 0.60f}};
    for (const auto& p : x) {
        AnnealAtom a;
        a.Position = p;
        problem.StartingAtoms.push_back(a);
    }
    const NeighbourTable t = NeighboursOfBonds(5, {{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    AddBondRotation(problem.Rotations, t, {2, 3}, {4, 5}, x, kCube);
    const float before = problem.Rotations[0].Angle;
    std::vector<SaParameter> ps;
    PrepareAnnealParameters(problem, ps);
    ASSERT_EQ(ps.size(), 1u);
    EXPECT_TRUE(ps[0].Periodic);
    EXPECT_EQ(ps[0].Lower, -0.5f);
    BuildModelFromParameters(problem, {0.5f});
    std::vector<Vec3f> now;
    for (const auto& a : problem.Atoms) now.push_back(a.Position);
    const float after = RotationTorsionAngle(problem.Rotations[0], now, kCube);
    EXPECT_NEAR(std::fabs(std::remainder(after - before, 360.0f)), 180.0f, 0.05f);
    // The axis and the fixed end stay.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(now[static_cast<std::size_t>(i)](1), x[static_cast<std::size_t>(i)](1), 1e-6f);
}

TEST(BondRotations, SucroseGlycosidicTorsionAnnealedBack) {
    SucroseData data;
    ASSERT_TRUE(ReadSucrose(data));
    AnnealProblem problem;
    SucroseProblem(data, problem);
    // The bonds: pairs closer than 1.7 Å.
    std::vector<Vec3f> x;
    for (const auto& a : data.atoms) x.push_back(a.Position);
    std::vector<std::array<int32_t, 2>> bonds;
    for (int32_t i = 1; i <= 23; ++i)
        for (int32_t j = i + 1; j <= 23; ++j) {
            const Vec3f d = problem.Orth * (x[static_cast<std::size_t>(i - 1)] - x[static_cast<std::size_t>(j - 1)]);
            if (d(1) * d(1) + d(2) * d(2) + d(3) * d(3) < 1.7f * 1.7f) bonds.push_back({i, j});
        }
    const NeighbourTable table = NeighboursOfBonds(23, bonds);
    auto rotations = FindBondRotations(x, problem.Orth, table, bonds);
    // The bond of the bridging O1 to the anomeric carbon C11 turns one half.
    int32_t o1 = 0, c11 = 0;
    for (int32_t i = 1; i <= 23; ++i) {
        if (data.atoms[static_cast<std::size_t>(i - 1)].Label == "O1") o1 = i;
        if (data.atoms[static_cast<std::size_t>(i - 1)].Label == "C11") c11 = i;
    }
    const int32_t k = FindRotationByAxis(rotations, {o1, c11});
    ASSERT_GT(k, 0);
    BondRotation r = rotations[static_cast<std::size_t>(k - 1)];
    EXPECT_GE(r.Moving.size(), 9u);
    problem.Rotations = {r};
    // Start 45° away from the true torsion.
    problem.Atoms = data.atoms;
    TurnAboutBond(problem, r, 0.7854f);
    problem.StartingAtoms = problem.Atoms;
    std::vector<SaParameter> ps;
    PrepareAnnealParameters(problem, ps);
    ASSERT_EQ(ps.size(), 1u);
    BuildModelFromParameters(problem, {0.0f});
    EXPECT_GT(RmsDeviation(problem, x), 0.5f);
    AnnealJob job;
    job.Resolution = 1.3f;
    job.Runs = 1;
    job.Seed = 3;
    job.Control.AutoCycles = job.Control.AutoTemperature = false;
    job.Control.InitialTemperature = 2.0f;
    job.Control.CyclesPerTemperature = 5;
    job.Control.TemperatureSteps = 30;
    problem.Rotations[0].Refined = 1;
    problem.Groups.clear();
    ASSERT_EQ(RunAnnealJob(problem, job), 0);
    EXPECT_EQ(job.InternalDof, 1);
    EXPECT_LT(RmsDeviation(problem, x), 0.05f);
}

} // namespace
} // namespace vek
