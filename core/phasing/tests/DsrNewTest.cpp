// The P 1 pass of the DSR: its selection count, EDM parameters and second
// series as tables, and a call with a scripted EDM step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/PostDsrVld.h"
#include "core/phasing/DsrNew.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/util/Timers.h"

namespace vek {
namespace {

TEST(DsrNewRules, SelectionCount) {
    struct Case {
        float neq, d, completeness;
        int32_t sizeClass, lowRes, Z, run, cycle, importState, active, trial, nsel;
    } cases[] = {
        {1000, 1.2f, 1.0f, 5, 0, 16, 1, 1, 0, 100, 1000, 100},
        {3000, 1.2f, 1.0f, 5, 0, 16, 1, 1, 0, 100, 1000, 200},   // large, run > 0
        {1000, 1.2f, 1.0f, 5, 0, 16, 0, 2, 0, 400, 1000, 200},   // a / trial above 0.275
        {1000, 1.2f, 1.0f, 5, 0, 8, 0, 1, 0, 100, 1000, 150},    // light atoms, direct call
        {1000, 1.2f, 0.8f, 5, 0, 8, 0, 1, 0, 100, 1000, 100},    // incomplete
        {1000, 1.7f, 1.0f, 4, 0, 16, 1, 1, 0, 100, 1000, 200},   // class 4 beyond 1.59 A
        {1000, 2.0f, 1.0f, 5, 0, 16, 1, 1, 0, 100, 1000, 1000},  // beyond 1.91 A: no selection
        {1000, 1.2f, 1.0f, 5, 0, 16, 1, 1, 1, 100, 1000, 1000},  // imported phases
        {3000, 1.2f, 1.0f, 5, 0, 16, 1, 1, 0, 700, 1000, 1000},  // 2a beyond the trial: clamped
        {1000, 1.2f, 1.0f, 5, 0, 16, 1, 1, 0, 0, 1000, 1},       // no active reflection: the largest
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.nsel));
        DsrContext ctx;
        auto& S = ctx.Settings;
        S.EquivalentAtoms = c.neq;
        S.EffectiveResolution = c.d;
        S.Completeness = c.completeness;
        S.SizeClass = c.sizeClass;
        S.LowResolution = c.lowRes;
        S.HeaviestZ = c.Z;
        S.ImportState = c.importState;
        ctx.DsrIteration = c.run;
        EXPECT_EQ(DsrNewSelectionCount(ctx, c.active, c.trial, c.cycle), c.nsel);
    }
}

TEST(DsrNewRules, SeriesParameters) {
    DsrContext ctx;
    auto& S = ctx.Settings;
    S.HeaviestZ = 26;
    S.SizeClass = 5;
    S.EffectiveResolution = 1.2f;
    ctx.DsrIteration = 1;
    EXPECT_EQ(DsrNewEdmSteps(S), 7);
    S.EffectiveResolution = 2.0f;
    EXPECT_EQ(DsrNewEdmSteps(S), 5);
    S.EffectiveResolution = 1.2f;
    S.HeaviestZ = 16;
    EXPECT_EQ(DsrNewEdmSteps(S), 5);
    auto p = DsrNewFirstSeries(ctx, 1);
    EXPECT_FLOAT_EQ(p.PercMap, 0.03f);
    EXPECT_EQ(p.PercMap_Neg, 0.0f);
    EXPECT_EQ(p.MapType, 1);
    S.EffectiveResolution = 1.7f;  // classes 3..6 beyond 1.59 A: map type 6, negative share by run
    ctx.DsrIteration = 3;
    p = DsrNewFirstSeries(ctx, 2);
    EXPECT_EQ(p.MapType, 6);
    EXPECT_FLOAT_EQ(p.PercMap_Neg, 0.15f);
    EXPECT_EQ(DsrNewFirstSeries(ctx, 3).MapType, 1);  // run >= 3, odd step
    struct Case {
        int32_t sizeClass, run, P;
        float d, perc;
    } cases[] = {{7, 1, 0, 1.2f, 0.03f}, {7, 1, 0, 1.7f, 0.05f}, {5, 1, 0, 1.7f, 0.05f}, {4, 9, 0, 1.7f, 0.05f},
                 {4, 8, 0, 1.7f, -1.0f}, {4, 8, 1, 1.7f, 0.05f}, {2, 1, 0, 1.7f, -1.0f}, {4, 1, 1, 1.2f, 0.025f},
                 {5, 1, 1, 1.2f, 0.03f}, {5, 1, 0, 1.2f, -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeClass) + " " + std::to_string(c.run) + " " + std::to_string(c.d));
        S.SizeClass = c.sizeClass;
        S.EffectiveResolution = c.d;
        ctx.DsrIteration = c.run;
        EXPECT_FLOAT_EQ(DsrNewSecondSeriesPercMap(ctx, c.P), c.perc);
    }
}

class DsrNewCall : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            a->Allocate(10, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        Riflessi.phaseCurrent.Allocate(10, 0);
        for (std::size_t i = 1; i <= 10; ++i) Riflessi.phaseWeight(i) = 0.1f * static_cast<float>(11 - i);
        auto& S = ctx_.Settings;
        S.nrefl = 10;
        S.nActive = 3;
        S.nstr = 8;
        S.SizeClass = 5;
        S.HeaviestZ = 16;
        S.EffectiveResolution = 1.2f;
        S.Threshold = 1.0f;
        ctx_.LoopIterations = 1;
        ctx_.LoopTotalCycles = 3;
        ctx_.Services.MapPoweringStep = [this](int32_t, float, float&, int32_t& stop, int32_t&) {
            steps_.push_back(ctx_.EdmStepIndex);
            if (static_cast<int32_t>(steps_.size()) == stopAt_) stop = 1;
        };
        ctx_.Services.KernelCorrelation = [](float& c) {
            auto& F = FomState;
            F.CCall_cur = 0.4f;
            F.RAT = 2.0f;
            F.CClarge_cur = 0.5f;
            c = 0.4f;
            return true;
        };
        auto& F = FomState;
        F.FomTable(1, 3) = 1.0f;
        F.FomTable(1, 4) = 0.2f;
        F.FomTable(1, 6) = 0.1f;
        F.FFomRif = 1.0f;
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) a->Release();
        Riflessi.phaseCurrent.Release();
        FomState = FomStateBlock{};
        PhasingListingTest::TearDown();
    }
    DsrContext ctx_;
    std::vector<int32_t> steps_;
    int32_t stopAt_ = 0;
};

// Three cycles of 5 + 3 steps (Z below 21 turns the second series on at
// 1.2 A, three steps unless the structure is small); the plain figure 0.4 x 2 x (0.5 - 0.1) / (0.2 x 1) = 1.6 passes the
// threshold; only the strongest nsel weights of the trial survive.
TEST_F(DsrNewCall, CyclesSelectionAndFigure) {
    float cc = 0;
    int32_t stop = 0, status = 0;
    DSR_NEW(ctx_, cc, stop, status);
    EXPECT_EQ(status, 0);
    const std::vector<int32_t> cycle = {1, 2, 3, 4, 5, 3, 4, 5};
    ASSERT_EQ(steps_.size(), 3 * cycle.size());
    EXPECT_EQ(std::vector<int32_t>(steps_.begin(), steps_.begin() + 8), cycle);
    EXPECT_FLOAT_EQ(ctx_.FFom, 1.6f);
    EXPECT_EQ(ctx_.State.kWstop, 1);
    // Cycle 3 keeps a/2 = 1 (a / trial = 0.375 > 0.275); the scripted step
    // changes no weight.
    EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 1.0f);
    for (std::size_t i = 2; i <= 10; ++i) EXPECT_EQ(Riflessi.phaseWeight(i), 0.0f) << i;
}

// A stop during a step ends the call before the next one, without figures;
// the timer stack is popped.
TEST_F(DsrNewCall, StopEndsTheCall) {
    stopAt_ = 4;
    float cc = 0;
    int32_t stop = 0, status = 0;
    const int depth = CpuTimeStack.Depth;
    DSR_NEW(ctx_, cc, stop, status);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(steps_.size(), 4u);
    EXPECT_EQ(ctx_.FFom, 0.0f);
    EXPECT_EQ(CpuTimeStack.Depth, depth);
}


// With generated reflections the cycle extrapolates them after its back-up,
// with the factor min(2, s0 + 0.1 cycle) (s0 0.75 in run 2), once the run
// index passes the start run; a failed extrapolation ends the call with
// its status and the active count put back.
TEST_F(DsrNewCall, GeneratedReflectionsAreExtrapolatedEachCycle) {
    struct Case {
        int32_t startRun, run, failAt;
        std::vector<float> factors;
        int32_t status;
    };
    const std::vector<Case> cases = {
        {1, 2, 0, {0.85f, 0.95f, 1.05f}, 0},
        {2, 2, 0, {}, 0},
        {-1, 1, 2, {0.6f, 0.7f}, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("start run " + std::to_string(c.startRun) + ", run " + std::to_string(c.run));
        std::vector<float> factors;
        std::vector<float> backedUp;
        ctx_.Settings.numbgen = 2;
        ctx_.Settings.nrefl = 8;
        ctx_.Settings.nstr = 6;
        ctx_.Settings.SizeClass = 7;
        ctx_.Settings.nTrialStart = 6;
        ctx_.Settings.nActive = 1;
        ctx_.Settings.ExtrapolationStartRun = c.startRun;
        ctx_.DsrIteration = c.run;
        ctx_.Services.ExpandGenerated = [&](float f, int32_t& status) {
            factors.push_back(f);
            backedUp.push_back(ctx_.App.Weights.at(0));
            if (static_cast<int32_t>(factors.size()) == c.failAt) status = -1;
        };
        float cc = 0;
        int32_t stop = 0, status = 0;
        DSR_NEW(ctx_, cc, stop, status);
        EXPECT_EQ(status, c.status);
        ASSERT_EQ(factors.size(), c.factors.size());
        for (std::size_t k = 0; k < factors.size(); ++k) EXPECT_NEAR(factors[k], c.factors[k], 1e-6f) << k;
        if (!backedUp.empty()) {
            EXPECT_EQ(backedUp[0], 1.0f);
        }
        EXPECT_EQ(ctx_.Settings.nActive, 1);
        for (std::size_t i = 1; i <= 10; ++i) Riflessi.phaseWeight(i) = 0.1f * static_cast<float>(11 - i);
        steps_.clear();
    }
}


// The closing line of a test run: three values, six in FOM report mode 2
// (with the figure normaliser X of the post-refinement VLD step, the final
// figure over X, and the reference peak; X = 0 gives 0, not a division).
TEST_F(DsrNewCall, FinalFomsLineOfATestRun) {
    struct Case {
        int32_t mode;
        float normaliser;
        const char* line;
    } cases[] = {
        {0, 2.0f, "FinalFoms    1.60    1.60    1.00\n"},
        {2, 2.0f, "FinalFoms    1.60    1.60    1.00    2.00    0.80    0.50\n"},
        {2, 0.0f, "FinalFoms    1.60    1.60    1.00    0.00    0.00    0.50\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ctx_.Settings.TestMode = 1;
        ctx_.Settings.FomReportMode = c.mode;
        PostDsrState.fomNormaliser = c.normaliser;
        PostDsrState.referencePeak = 0.5f;
        const std::size_t before = Listing().size();
        float cc = 0;
        int32_t stop = 0, status = 0;
        DSR_NEW(ctx_, cc, stop, status);
        EXPECT_EQ(status, 0);
        EXPECT_NE(Listing().substr(before).find(c.line), std::string::npos) << Listing().substr(before);
    }
    PostDsrState.Reset();
}

} // namespace
} // namespace vek
