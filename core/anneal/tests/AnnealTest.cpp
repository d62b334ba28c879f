// Simulated annealing: the optimiser's rules (wrapping and redrawing out of
// range, level costs, the temperature floor, a stop request) and, on the
// real sucrose data, the structure factors of the annealing model against
// cctbx's and a displaced half of the molecule annealed back onto its
// place.
#include "core/anneal/AnnealEngine.h"
#include "core/anneal/AnnealModel.h"
#include "core/anneal/tests/SucroseAnnealData.h"
#include "core/model/Display2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace vek {
namespace {

// ---- the optimiser ----

SaParameter Param(float value, float lower, float upper, bool periodic, float step) {
    SaParameter p;
    p.Value = value, p.Lower = lower, p.Upper = upper, p.Periodic = periodic, p.Step = step;
    return p;
}

SaControlBlock ShortControl() {
    SaControlBlock c;
    c.InitialTemperature = 1.0f;
    c.CyclesPerTemperature = 2;
    c.StepCycles = 5;
    c.TemperatureSteps = 50;
    c.Tolerance = 1e-3f;
    return c;
}

TEST(AnnealEngine, TrialsStayInsideTheirRanges) {
    // A periodic angle near its end wraps; a narrow hard range redraws.
    std::vector<SaParameter> ps = {Param(359, 0, 360, true, 10), Param(0.5f, 0.4f, 0.6f, false, 5)};
    SaControlBlock c = ShortControl();
    SaRunSettings s;
    SaCounters k;
    SaRandom random(7);
    SaCallbacks calls;
    calls.Cost = [](const std::vector<float>& v, int32_t) {
        EXPECT_GE(v[0], 0.0f);
        EXPECT_LE(v[0], 360.0f);
        EXPECT_GE(v[1], 0.4f);
        EXPECT_LE(v[1], 0.6f);
        return std::fabs(v[1] - 0.45f) + 0.001f * std::fabs(v[0] - 180.0f);
    };
    AnnealRun(ps, c, s, k, calls, -1.0f, random);
    EXPECT_GT(k.OutOfBounds, 0);
    // The step of the narrow range shrank to the range at most.
    EXPECT_LE(ps[1].Step, 0.2f + 1e-6f);
    EXPECT_NEAR(ps[1].Value, 0.45f, 0.02f);
    EXPECT_EQ(ps[1].Value, k.BestParameters[1]);
}

TEST(AnnealEngine, ALevelCostAcceptsEverythingAndSettles) {
    std::vector<SaParameter> ps = {Param(0, -1, 1, false, 0.1f), Param(0, -1, 1, false, 0.1f)};
    SaControlBlock c = ShortControl();
    c.InitialTemperature = -5.0f; // taken as 1
    SaRunSettings s;
    SaCounters k;
    SaRandom random(3);
    int verdicts = 0;
    SaCallbacks calls;
    calls.Cost = [](const std::vector<float>&, int32_t) { return 2.0f; };
    calls.Accept = [&](int32_t) { ++verdicts; };
    calls.Reject = [&](int32_t) { ADD_FAILURE() << "a level move was rejected"; };
    AnnealRun(ps, c, s, k, calls, -1.0f, random);
    EXPECT_EQ(c.InitialTemperature, 1.0f);
    EXPECT_EQ(k.Accepted, k.Evaluations);
    EXPECT_EQ(verdicts, k.Evaluations);
    // Steps grow by 3 at every adjustment, up to the range.
    for (const auto& p : ps) EXPECT_FLOAT_EQ(p.Step, 2.0f);
    // History depth 4: the first step fills one entry; the run ends when all agree.
    EXPECT_EQ(k.Evaluations, c.HistoryDepth * c.CyclesPerTemperature * c.StepCycles * 2);
}

TEST(AnnealEngine, AStopRequestEndsTheRunAtTheBestPoint) {
    std::vector<SaParameter> ps = {Param(0.9f, 0, 1, false, 0.5f)};
    SaControlBlock c = ShortControl();
    SaRunSettings s;
    SaCounters k;
    SaRandom random(11);
    int polls = 0, lastCostAtBest = 0;
    SaCallbacks calls;
    calls.PollStop = [&] { return ++polls > 7 ? 2 : 0; };
    calls.Cost = [&](const std::vector<float>& v, int32_t h) {
        lastCostAtBest = h == 0 ? 1 : 0;
        return v[0];
    };
    AnnealRun(ps, c, s, k, calls, -1.0f, random);
    EXPECT_EQ(k.StopCode, 2);
    EXPECT_EQ(k.Evaluations, 7);
    EXPECT_EQ(ps[0].Value, k.BestParameters[0]);
    EXPECT_LE(k.BestCost, 0.9f);
    EXPECT_EQ(lastCostAtBest, 1); // the model is rebuilt at the best point last
}

// ---- sucrose ----

class SucroseAnneal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ReadSucrose(data));
        SucroseProblem(data, problem);
    }
    SucroseData data;
    AnnealProblem problem;
};

TEST_F(SucroseAnneal, StructureFactorsAgreeWithCctbx) {
    RenewAtomTerms(problem, {});
    const std::size_t nr = problem.Reflections.size();
    double so = 0, sc = 0, d = 0;
    std::vector<double> fc(nr);
    for (std::size_t r = 0; r < nr; ++r) {
        double a = 0, b = 0;
        for (std::size_t j = 0; j < problem.Atoms.size(); ++j) a += problem.TermA[j * nr + r], b += problem.TermB[j * nr + r];
        fc[r] = std::sqrt(a * a + b * b);
        so += data.cctbxFc[r], sc += fc[r];
    }
    for (std::size_t r = 0; r < nr; ++r) d += std::fabs(data.cctbxFc[r] - so / sc * fc[r]);
    EXPECT_LT(d / so, 0.01); // under 1 % of cctbx's amplitudes
    // The R of the model against the data, as cctbx gives it (0.0x).
    EXPECT_LT(AmplitudeR(problem), 0.12f);
}

TEST_F(SucroseAnneal, ADisplacedHalfIsAnnealedBack) {
    // The glucose half (ring and its substituents) as one rigid group, the
    // rest fixed where the model has it.
    const std::vector<std::string> half = {"O10", "C11", "C12", "C13", "C14", "C15", "C16", "O12", "O13", "O14", "O16"};
    DofGroup g = FreeGroup({});
    std::vector<Vec3f> truth;
    for (std::size_t i = 0; i < problem.StartingAtoms.size(); ++i) {
        truth.push_back(problem.StartingAtoms[i].Position);
        for (const auto& l : half)
            if (problem.StartingAtoms[i].Label == l) g.atomIndex.push_back(static_cast<int32_t>(i + 1));
    }
    ASSERT_EQ(g.atomIndex.size(), half.size());
    // Its centroid may move 0.1 of a cell each way, its orientation a
    // fifth of the rotation parameters' range.
    Vec3f c(0, 0, 0);
    for (int32_t i : g.atomIndex) c = c + truth[static_cast<std::size_t>(i - 1)];
    c = c * (1.0f / static_cast<float>(g.atomIndex.size()));
    g.lowerLimit = c - Vec3f(0.1f, 0.1f, 0.1f), g.upperLimit = c + Vec3f(0.1f, 0.1f, 0.1f);
    g.rotationLow = 0.0f, g.rotationHigh = 0.2f;
    g.rotationCode = {1, 1, 1};
    problem.Groups = {g};
    problem.CostFunction = 1;
    SetCostNormaliser(problem);
    std::vector<SaParameter> ps;
    PrepareAnnealParameters(problem, ps);
    ASSERT_EQ(ps.size(), 6u);
    // The parameters at the true place give back the model.
    std::vector<float> zero;
    for (const auto& p : ps) zero.push_back(p.Value);
    BuildModelFromParameters(problem, zero);
    EXPECT_LT(RmsDeviation(problem, truth), 1e-4f);
    // Displaced: 0.05 along a and b (about 0.6 Å) and turned (about 20°).
    ps[0].Value = 0.05f, ps[1].Value = -0.05f, ps[2].Value = 0.03f;
    ps[3].Value = 0.53f, ps[4].Value = 0.47f, ps[5].Value = 0.03f;
    std::vector<float> start;
    for (const auto& p : ps) start.push_back(p.Value);
    BuildModelFromParameters(problem, start);
    const float before = RmsDeviation(problem, truth);
    EXPECT_GT(before, 0.5f);
    RenewAtomTerms(problem, {});
    const float rBefore = AmplitudeR(problem);
    SaControlBlock control;
    control.CyclesPerTemperature = 5;
    control.StepCycles = 10;
    control.TemperatureSteps = 40;
    control.ReductionFactor = 0.8f;
    control.Tolerance = 0.01f;
    for (auto& p : ps) p.Step = 0.02f;
    SaCallbacks calls = AnnealCallbacks(problem, ps);
    SaRandom random(12345);
    control.InitialTemperature = 2.0f;
    SaRunSettings settings;
    SaCounters counters;
    AnnealRun(ps, control, settings, counters, calls, -1.0f, random);
    const float after = RmsDeviation(problem, truth);
    EXPECT_LT(after, 0.1f) << "from " << before;
    EXPECT_LT(AmplitudeR(problem), rBefore);
    EXPECT_LT(AmplitudeR(problem), 0.12f);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST_F(SucroseAnneal, RandomPlacementKeepsTheGroupsWhole) {
    std::vector<int32_t> first, second;
    for (int32_t i = 1; i <= 11; ++i) first.push_back(i);
    for (int32_t i = 12; i <= 23; ++i) second.push_back(i);
    DofGroup boxed = FreeGroup(first), turned = FreeGroup(second);
    boxed.lowerLimit = Vec3f(0.25f, 0, 0), boxed.upperLimit = Vec3f(0.5f, 1, 1);
    turned.translationCode = {0, 0, 0};
    problem.Groups = {boxed, turned};
    auto centroid = [&](const DofGroup& g) {
        Vec3f c(0, 0, 0);
        for (int32_t i : g.atomIndex) c = c + problem.StartingAtoms[static_cast<std::size_t>(i - 1)].Position;
        return c * (1.0f / static_cast<float>(g.atomIndex.size()));
    };
    auto distance = [&](int32_t i, int32_t j) {
        const Vec3f d = problem.Orth * (problem.StartingAtoms[static_cast<std::size_t>(i - 1)].Position -
                                        problem.StartingAtoms[static_cast<std::size_t>(j - 1)].Position);
        return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
    };
    const float d1 = distance(1, 11), d2 = distance(12, 23);
    const Vec3f fixedCentre = centroid(turned);
    const Vec3f firstAtom = problem.StartingAtoms[11].Position;
    SaRandom random(5);
    for (int trial = 0; trial < 20; ++trial) {
        SCOPED_TRACE(trial);
        PlaceFragmentsRandomly(problem, random);
        const Vec3f c = centroid(boxed);
        EXPECT_GE(c(1), 0.25f - 1e-5f);
        EXPECT_LE(c(1), 0.5f + 1e-5f);
        EXPECT_NEAR(distance(1, 11), d1, 1e-3f);
        EXPECT_NEAR(distance(12, 23), d2, 1e-3f);
        // Turned in place: its centroid stays.
        EXPECT_NEAR(centroid(turned)(2), fixedCentre(2), 1e-4f);
    }
    EXPECT_NE(problem.StartingAtoms[11].Position(1), firstAtom(1));
}

} // namespace
} // namespace vek
