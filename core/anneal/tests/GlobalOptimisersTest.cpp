// The optimisers beside plain annealing: the numerical gradient and the
// steepest descent, annealing with descent polish, replica exchange and
// the Hybrid Big Bang-Big Crunch search, on small functions whose minima
// are known.
#include "core/anneal/BigBangBigCrunch.h"
#include "core/anneal/DescentAnneal.h"
#include "core/anneal/ReplicaExchange.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string>

namespace vek {
namespace {

constexpr float kHuge = std::numeric_limits<float>::max();

SaParameter Param(float value, float lower, float upper, bool periodic = false, float step = 1.0f) {
    SaParameter p;
    p.Value = value, p.Lower = lower, p.Upper = upper, p.Periodic = periodic, p.Step = step;
    return p;
}

float SumOfSquares(const std::vector<float>& x) {
    float s = 0;
    for (float v : x) s += v * v;
    return s;
}

// A bowl with its minimum 0.5 at (1, -2) and a worse dip at (-3, 3).
float TwoDips(const std::vector<float>& v) {
    const float a = (v[0] - 1) * (v[0] - 1) + (v[1] + 2) * (v[1] + 2);
    const float b = (v[0] + 3) * (v[0] + 3) + (v[1] - 3) * (v[1] - 3);
    return std::min(0.5f + a, 2.0f + 0.5f * b);
}

SaCallbacks CallsOf(float (*f)(const std::vector<float>&), int* evaluations = nullptr) {
    SaCallbacks calls;
    calls.Cost = [f, evaluations](const std::vector<float>& v, int32_t) {
        if (evaluations) ++*evaluations;
        return f(v);
    };
    return calls;
}

// Listing lines written while the object lives.
class ListingCapture {
public:
    ListingCapture() : file_(std::tmpfile()) { AttachUnit(6, file_); }
    ~ListingCapture() {
        AttachUnit(6, nullptr);
        std::fclose(file_);
    }
    std::string Text() {
        std::fflush(file_);
        std::rewind(file_);
        std::string s;
        for (int c; (c = std::fgetc(file_)) != EOF;) s += static_cast<char>(c);
        return s;
    }

private:
    std::FILE* file_;
};

TEST(SharedRoutines, GuardedExpControlAndHistory) {
    EXPECT_EQ(GuardedExp(89.0f), kHuge);
    EXPECT_EQ(GuardedExp(-88.0f), 0.0f);
    EXPECT_FLOAT_EQ(GuardedExp(1.0f), std::exp(1.0f));
    SaControlBlock c;
    c.TemperatureSteps = 0, c.InitialTemperature = -5;
    CheckSaControl(c);
    EXPECT_EQ(c.TemperatureSteps, 1);
    EXPECT_EQ(c.InitialTemperature, 1.0f);
    // Not converged: the history moves down; converged: it stays.
    std::vector<float> h = {5, 4, 3};
    EXPECT_FALSE(CostHistoryConverged(0.1f, 2.0f, 2.0f, h));
    EXPECT_EQ(h, (std::vector<float>{2, 2, 4}));
    h = {2.05f, 2.0f, 1.98f};
    EXPECT_TRUE(CostHistoryConverged(0.1f, 2.0f, 1.95f, h));
    EXPECT_EQ(h, (std::vector<float>{2.0f, 2.0f, 1.98f}));
    EXPECT_FALSE(CostHistoryConverged(0.1f, 2.0f, 1.8f, h)); // too far above the best
}

TEST(NumericalGradient, MethodsAndSteps) {
    const SaVectorCost squares = SumOfSquares;
    std::vector<float> g;
    NumericalGradient(g, {1, -2}, 0.0f, squares, std::nullopt, 2);
    ASSERT_EQ(g.size(), 2u);
    EXPECT_NEAR(g[0], 2.0f, 1e-3f);
    EXPECT_NEAR(g[1], -4.0f, 1e-3f);
    // Method 2 ignores the base cost.
    std::vector<float> g5;
    NumericalGradient(g5, {1, -2}, 5.0f, squares, std::nullopt, 2);
    EXPECT_EQ(g5, g);
    NumericalGradient(g, {1, -2}, 5.0f, squares, std::nullopt, 1);
    EXPECT_NEAR(g[0], 2.005f, 2e-3f);
    EXPECT_NEAR(g[1], -3.990f, 2e-3f);
    // Method 3 leaves the gradient as it is.
    g = {7, 7};
    NumericalGradient(g, {1, -2}, 5.0f, squares, std::nullopt, 3);
    EXPECT_EQ(g, (std::vector<float>{7, 7}));
    // Forward differences of x^2 at a point measure the step: x (1 + step)
    // ... at 0 the gradient is the step itself.
    struct Case {
        float x;
        std::optional<float> fixed;
        float step;
    } cases[] = {{0.0f, std::nullopt, 0.0049215667f}, {1e-5f, std::nullopt, 0.0049215667f},
                 {0.0f, 0.0f, 0.0049215667f},         {0.0f, -1.0f, 0.0049215667f},
                 {0.0f, 0.25f, 0.25f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        NumericalGradient(g, {c.x}, c.x * c.x, squares, c.fixed, 1);
        EXPECT_NEAR(g[0], 2 * c.x + c.step, 1e-6f);
    }
}

TEST(SteepestDescent, LowersTheCostOrReturnsWhereItStarted) {
    const SaVectorCost bowl = [](const std::vector<float>& v) { return 100.0f * SumOfSquares(v); };
    std::vector<float> x = {0.3f, -0.2f};
    float f = 0;
    SteepestDescent(bowl, x, f, 6, 0.001f);
    EXPECT_LT(f, 100.0f * 0.13f);
    EXPECT_FLOAT_EQ(f, bowl(x));
    // At the minimum no step of the ladder lowers the cost.
    x = {0, 0};
    SteepestDescent(bowl, x, f, 6, 0.001f);
    EXPECT_EQ(x, (std::vector<float>{0, 0}));
    EXPECT_EQ(f, 0.0f);
    // No cycle: only the cost.
    x = {1, 1};
    SteepestDescent(bowl, x, f, 0, 0.001f);
    EXPECT_EQ(f, 200.0f);
}

TEST(AnnealDescentRun, FindsTheDeeperDipAndEndsThere) {
    std::vector<SaParameter> ps = {Param(-3, -5, 5), Param(3, -5, 5)};
    SaControlBlock c;
    c.InitialTemperature = 2.0f, c.CyclesPerTemperature = 10, c.StepCycles = 20, c.TemperatureSteps = 30;
    c.Tolerance = 1e-3f;
    SaDescentCounters k;
    SaRandom random(3);
    int evaluations = 0;
    AnnealDescentRun(ps, c, SaRunSettings{}, k, CallsOf(TwoDips, &evaluations), random);
    EXPECT_NEAR(ps[0].Value, 1.0f, 0.1f);
    EXPECT_NEAR(ps[1].Value, -2.0f, 0.1f);
    EXPECT_NEAR(k.BestCost, TwoDips({ps[0].Value, ps[1].Value}), 1e-6f);
    EXPECT_LT(k.BestCost, 0.52f);
    EXPECT_GT(k.Evaluations, 0);
    EXPECT_GT(evaluations, k.Evaluations); // the polish and the full evaluations besides
}

TEST(AnnealDescentRun, LevelCostTriplesEveryStepAndAStopEndsTheStep) {
    std::vector<SaParameter> ps = {Param(0, -100, 100, false, 1.0f), Param(0, 0, 2, false, 1.0f)};
    SaControlBlock c;
    c.InitialTemperature = -5, c.CyclesPerTemperature = 1, c.StepCycles = 4, c.TemperatureSteps = 1;
    SaDescentCounters k;
    SaRandom random(1);
    SaCallbacks calls;
    calls.Cost = [](const std::vector<float>&, int32_t) { return 1.0f; };
    AnnealDescentRun(ps, c, SaRunSettings{}, k, calls, random);
    EXPECT_EQ(c.InitialTemperature, 1.0f);
    EXPECT_FLOAT_EQ(ps[0].Step, 3.0f);
    EXPECT_FLOAT_EQ(ps[1].Step, 2.0f); // capped at the range
    EXPECT_EQ(k.Evaluations, 4);       // CyclesPerTemperature x StepCycles trials
    // A stop seen at the first trial: the temperature step still ends.
    c.TemperatureSteps = 10, c.CyclesPerTemperature = 2;
    int polls = 0;
    calls.PollStop = [&polls] { return ++polls == 1 ? 2 : 0; };
    AnnealDescentRun(ps, c, SaRunSettings{}, k, calls, random);
    EXPECT_EQ(k.StopCode, 2);
    EXPECT_EQ(k.Evaluations, 8);
}

TEST(ReplicaExchange, LadderSwapsAndRespacing) {
    std::vector<SaParameter> ps = {Param(0.5f, 0, 1)};
    SaCallbacks calls = CallsOf(SumOfSquares);
    SaRandom random(5);
    SaControlBlock c;
    c.InitialTemperature = 2.0f, c.CyclesPerTemperature = 1, c.StepCycles = 2, c.Tolerance = 10.0f;
    std::vector<SaReplica> three(3);
    int32_t stop = 0;
    AnnealReplicaExchange(ps, c, SaRunSettings{}, three, stop, calls, random);
    const float t[] = {2.0f, 0.2f, 0.02f};
    for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(1.0f / three[i].InverseTemperature, t[i], 1e-4f);
    std::vector<SaReplica> one(1);
    AnnealReplicaExchange(ps, c, SaRunSettings{}, one, stop, calls, random);
    EXPECT_FLOAT_EQ(one[0].InverseTemperature, 50.0f);
    EXPECT_EQ(one[0].SwapsTried, 0);
    // An exchange keeps the slots' temperatures.
    SaReplica a, b;
    a.InverseTemperature = 1, a.Cost = 3, a.Values = {1, 2}, a.SwapsTried = 4;
    b.InverseTemperature = 2, b.Cost = 5, b.Values = {7};
    SwapReplicas(a, b);
    EXPECT_EQ(a.InverseTemperature, 1.0f);
    EXPECT_EQ(a.Cost, 5.0f);
    EXPECT_EQ(a.Values, std::vector<float>{7});
    EXPECT_EQ(b.SwapsTried, 4);
    // Respacing keeps the ends and spreads the pair that exchanges more.
    std::vector<SaReplica> r(3);
    const float beta[] = {1, 2, 3};
    const int32_t accepted[] = {0, 9, 1};
    for (std::size_t i = 0; i < 3; ++i) r[i].InverseTemperature = beta[i], r[i].SwapsTried = 10, r[i].SwapsAccepted = accepted[i];
    RespaceReplicaTemperatures(r);
    EXPECT_FLOAT_EQ(r[0].InverseTemperature, 1.0f);
    EXPECT_FLOAT_EQ(r[2].InverseTemperature, 3.0f);
    EXPECT_FLOAT_EQ(r[1].InverseTemperature, 1.0f + 2.0f * 0.9f / 1.0f);
    ListingCapture listing;
    PrintReplicaSummary(r);
    EXPECT_NE(listing.Text().find("      1     0.000     1.000      0.00   F"), std::string::npos) << listing.Text();
}

TEST(ReplicaExchange, ColdReplicaSettlesInTheDeeperDip) {
    std::vector<SaParameter> ps = {Param(-3, -5, 5), Param(3, -5, 5)};
    SaControlBlock c;
    c.InitialTemperature = 3.0f, c.CyclesPerTemperature = 4, c.StepCycles = 10, c.Tolerance = 1e-3f, c.HistoryDepth = 4;
    std::vector<SaReplica> replicas(4);
    int32_t stop = 0;
    SaRandom random(11);
    const int32_t evaluations = AnnealReplicaExchange(ps, c, SaRunSettings{}, replicas, stop, CallsOf(TwoDips), random);
    EXPECT_GT(evaluations, 0);
    const auto& best = replicas[BestReplica(replicas)];
    EXPECT_TRUE(best.Converged);
    EXPECT_NEAR(best.Values[0], 1.0f, 0.1f);
    EXPECT_NEAR(best.Values[1], -2.0f, 0.1f);
    for (const auto& r : replicas)
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_GE(r.Values[i], -5.0f);
            EXPECT_LE(r.Values[i], 5.0f);
        }
    // A stop ends the run after the visit it interrupted.
    SaCallbacks calls = CallsOf(TwoDips);
    int polls = 0;
    calls.PollStop = [&polls] { return ++polls == 3 ? 1 : 0; };
    AnnealReplicaExchange(ps, c, SaRunSettings{}, replicas, stop, calls, random);
    EXPECT_EQ(stop, 1);
}

TEST(BigBangBigCrunch, SettingsCentreAndConditions) {
    HbbBcSettings s;
    s.PopulationSize = 7;
    HbbBcDefaults(s);
    EXPECT_EQ(s.PopulationSize, 100);
    EXPECT_EQ(s.Iterations, 20);
    EXPECT_EQ(s.LocalSearches, 3);
    ListingCapture listing;
    PrintHbbBcConditions(s);
    const std::string text = listing.Text();
    for (const char* line : {"        Global optimization by Hybrid Big Bang Big Crunch (HBB-BC)\n",
                             " Polulation size:              100\n", " Number of iterations:         20\n",
                             " Stopping criterion:           0.1000\n", " Number of local search:       3\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(text.find(line), std::string::npos) << text;
    }
    const std::vector<Individual> population = {{2.0f, {1, 1}}, {1.0f, {4, 0}}, {1.0f, {9, 9}}};
    EXPECT_EQ(PopulationCentre(population, 2), (std::vector<float>{4, 0}));
    const auto mass = PopulationCentre(population, 1);
    EXPECT_FLOAT_EQ(mass[0], (0.5f + 4 + 9) / 2.5f);
}

TEST(BigBangBigCrunch, SearchFindsTheDeeperDip) {
    std::vector<SaParameter> ps = {Param(-3, -5, 5), Param(3, -5, 5)};
    HbbBcSettings s;
    s.Iterations = 8; // a population of 100 scattered over the whole range
    SaControlBlock local;
    local.InitialTemperature = 0.5f, local.CyclesPerTemperature = 2, local.StepCycles = 10, local.TemperatureSteps = 5;
    float best = 0;
    int32_t evaluations = 0, stop = 0;
    SaRandom random(2);
    HbbBcSearch(ps, s, HbbBcRun{}, best, CallsOf(TwoDips), local, evaluations, stop, random);
    EXPECT_NEAR(ps[0].Value, 1.0f, 0.2f);
    EXPECT_NEAR(ps[1].Value, -2.0f, 0.2f);
    EXPECT_FLOAT_EQ(best, TwoDips({ps[0].Value, ps[1].Value}));
    EXPECT_GT(evaluations, 20);
}

TEST(BigBangBigCrunch, NoGenerationsOneMemberAndAStop) {
    SaControlBlock local;
    local.CyclesPerTemperature = 1, local.StepCycles = 2, local.TemperatureSteps = 1;
    struct Case {
        const char* name;
        int32_t population, iterations, stopAt;
    } cases[] = {{"no generations", 10, 0, 0}, {"one member", 1, 3, 0}, {"stopped in the first local search", 10, 5, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<SaParameter> ps = {Param(4, -5, 5), Param(4, -5, 5)};
        HbbBcSettings s;
        s.PopulationSize = c.population, s.Iterations = c.iterations;
        SaCallbacks calls = CallsOf(TwoDips);
        int polls = 0;
        if (c.stopAt > 0) calls.PollStop = [&polls, &c] { return ++polls == c.stopAt ? 2 : 0; };
        float best = 0;
        int32_t evaluations = 0, stop = 0;
        SaRandom random(9);
        HbbBcSearch(ps, s, HbbBcRun{}, best, calls, local, evaluations, stop, random);
        EXPECT_EQ(stop, c.stopAt > 0 ? 2 : 0);
        for (const auto& p : ps) {
            EXPECT_GE(p.Value, -5.0f);
            EXPECT_LE(p.Value, 5.0f);
        }
        // The best cost is that of the values returned (the stop: of the first local search).
        if (c.stopAt == 0) EXPECT_FLOAT_EQ(best, TwoDips({ps[0].Value, ps[1].Value}));
        else EXPECT_LE(best, TwoDips({4, 4}));
    }
}

} // namespace
} // namespace vek
