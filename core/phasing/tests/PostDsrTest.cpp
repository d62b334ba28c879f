// The post-refinement of a macromolecular trial with a scripted EDM step:
// its schedule by resolution and size class, the stop rule of the final
// figure, the stop and failure paths, and the phase-error block of the
// one-cycle iterations.
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PostDsr.h"
#include "core/util/Timers.h"

namespace vek {
namespace {

struct StepCall {
    int32_t step, mapType, target;
    float perc, percNeg, factor;
};

class PostDsrRefinement : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ReflectionCounts.Reset();
        Store(10);
        for (std::size_t i = 1; i <= 10; ++i) Riflessi.phaseWeight(i) = 0.05f * static_cast<float>(i);
        auto& S = ctx_.Settings;
        S.SizeClass = 5;
        S.nrefl = S.nActive = 10;
        S.nstr = 6;
        S.Threshold = 1.0f;
        S.EffectiveResolution = 2.0f;
        ctx_.LoopIterations = 7;
        ctx_.LoopTotalCycles = 6;
        auto& V = ctx_.Services;
        V.MapPoweringStep = [this](int32_t target, float factor, float&, int32_t& stop, int32_t& status) {
            calls_.push_back({ctx_.EdmStepIndex, ctx_.MapType, target, ctx_.PercMap, ctx_.PercMap_Neg, factor});
            if (static_cast<int32_t>(calls_.size()) == stopAt_) stop = 1;
            if (static_cast<int32_t>(calls_.size()) == failAt_) status = -2;
        };
        V.MapFigures = [this](float& f) {
            f = fom_;
            return true;
        };
    }
    void TearDown() override {
        Store(0);
        ReflectionCounts.Reset();
        PhasingListingTest::TearDown();
    }
    static void Store(int32_t n) {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            if (n > 0) a->Allocate(n, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        if (n > 0) Riflessi.phaseCurrent.Allocate(n, 0);
    }
    void Run() {
        cc_ = 5;
        stop_ = 7;
        status_ = 3;
        PostDSR(ctx_, cc_, stop_, status_);
    }
    DsrContext ctx_;
    std::vector<StepCall> calls_;
    int32_t stopAt_ = 0, failAt_ = 0, stop_ = 0, status_ = 0;
    float fom_ = 0.5f, cc_ = 0;
};

// Above 1.5 A one cycle of five steps; at 1.5 A or better three cycles and,
// above size class 3, a second series of three steps (one for class 7)
// with the negative share falling by 0.005 a step.
TEST_F(PostDsrRefinement, ScheduleByResolutionAndSizeClass) {
    struct Case {
        float resolution;
        int32_t sizeClass, cycles, second;
    } cases[] = {{2.0f, 5, 1, 0}, {1.51f, 6, 1, 0}, {1.5f, 5, 3, 3}, {1.2f, 7, 3, 1}, {1.2f, 3, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.resolution) + " class " + std::to_string(c.sizeClass));
        const PostDsrSchedule p = PostDsrScheduleFor(c.resolution, c.sizeClass);
        EXPECT_EQ(p.Cycles, c.cycles);
        EXPECT_EQ(p.FirstSeriesSteps, 5);
        EXPECT_EQ(p.SecondSeriesSteps, c.second);
        calls_.clear();
        ctx_.Settings.EffectiveResolution = c.resolution;
        ctx_.Settings.SizeClass = c.sizeClass;
        Run();
        EXPECT_EQ(status_, 0);
        EXPECT_EQ(stop_, 0);
        ASSERT_EQ(static_cast<int32_t>(calls_.size()), c.cycles * (5 + c.second));
        for (int32_t k = 0; k < 5; ++k) {
            EXPECT_EQ(calls_[k].step, k + 1);
            EXPECT_EQ(calls_[k].mapType, 1);
            EXPECT_FLOAT_EQ(calls_[k].perc, 0.05f);
            EXPECT_EQ(calls_[k].target, 6);
            EXPECT_FLOAT_EQ(calls_[k].factor, 0.6f);  // first cycle: 0.5 + 0.1
        }
        for (int32_t k = 0; k < c.second; ++k) {
            EXPECT_EQ(calls_[5 + k].step, 3 + k);
            EXPECT_EQ(calls_[5 + k].mapType, 3);
            EXPECT_NEAR(calls_[5 + k].percNeg, 0.013f - 0.005f * static_cast<float>(k), 1e-6f);
        }
        // Everything the call changed is put back.
        EXPECT_EQ(ctx_.LoopIterations, 7);
        EXPECT_EQ(ctx_.LoopTotalCycles, 6);
        EXPECT_EQ(ctx_.Settings.nActive, 10);
        EXPECT_EQ(ctx_.Settings.PostDsrMode, 0);
        EXPECT_EQ(ctx_.FomDoneMarker, 1.0f);
        EXPECT_EQ(ctx_.State.PostDsrDone, 1);
    }
}

// The trial's weights stay; those after it are cleared; the old weights of
// the whole store are kept aside.
TEST_F(PostDsrRefinement, WeightsOfTheTrialOnly) {
    Run();
    for (std::size_t i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(ctx_.WeightAlt(i), 0.05f * static_cast<float>(i));
        EXPECT_FLOAT_EQ(Riflessi.phaseWeight(i), i <= 6 ? 0.05f * static_cast<float>(i) : 0.0f);
    }
}

// kWstop needs the final figure strictly above the threshold (no factor).
TEST_F(PostDsrRefinement, SolvedTrialAboveTheThreshold) {
    for (const auto& [fom, solved] : {std::tuple{1.0f, 0}, std::tuple{1.001f, 1}, std::tuple{0.2f, 0}}) {
        SCOPED_TRACE(fom);
        PhasingListingTest::SetUp();
        ctx_.State.kWstop = 0;
        fom_ = fom;
        Run();
        EXPECT_EQ(ctx_.State.kWstop, solved);
        EXPECT_EQ(Listing().find("PostDSR kWstop=1") != std::string::npos, solved == 1);
        EXPECT_FLOAT_EQ(ctx_.FFom, fom);
    }
}

// A stop during an EDM step is handed back; a failed step ends the call
// with its status. Either way the CPU timer is popped and no figure made.
TEST_F(PostDsrRefinement, StopAndFailureEndTheCall) {
    struct Case {
        int32_t stopAt, failAt, stop, status;
    } cases[] = {{2, 0, 1, 0}, {0, 4, 0, -2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt * 10 + c.failAt);
        calls_.clear();
        stopAt_ = c.stopAt;
        failAt_ = c.failAt;
        ctx_.State.PostDsrDone = 0;
        fom_ = 9.0f;
        const int depth = CpuTimeStack.Depth;
        Run();
        EXPECT_EQ(CpuTimeStack.Depth, depth);
        EXPECT_EQ(stop_, c.stop);
        EXPECT_EQ(status_, c.status);
        EXPECT_EQ(static_cast<int32_t>(calls_.size()), std::max(c.stopAt, c.failAt));
        EXPECT_EQ(ctx_.State.kWstop, 0);
        EXPECT_EQ(ctx_.State.PostDsrDone, 0);
    }
}

// The test-run banner, trace and closing lines.
TEST_F(PostDsrRefinement, TestRunLines) {
    ctx_.Settings.TestMode = 1;
    ctx_.Settings.ReferenceCompare = 1;
    ctx_.Settings.CurrentTrial = 4;
    Run();
    const std::string l = Listing();
    for (const char* text : {"POSTDSR ", "\n      POSTDSR  MODULE \n", " Trial     4   0   1  POSTDSR FOMs =", "  POSTDSR CC_MAP =",
                             " End POSTDSR       - MPE "}) {
        SCOPED_TRACE(text);
        EXPECT_NE(l.find(text), std::string::npos);
    }
}

// The protein variant: three cycles of 5 + 3 steps of the macromolecular
// EDM step over the better half of the trial's weights (odd count n: those
// at least as large as the element at (n - 1)/2 of the decreasing order),
// the envelope only in the first cycle, the stop handed back.
TEST_F(PostDsrRefinement, ProteinVariant) {
    struct Edm {
        int32_t step, type;
        float perc, neg, envelope;
    };
    std::vector<Edm> edm;
    std::vector<std::vector<float>> weights;
    int32_t stopAt = 0;
    ctx_.Services.EdmStep = [&](bool, int32_t, float, float&, int32_t& status, int32_t&) {
        edm.push_back({ctx_.EdmStepIndex, ctx_.MapType, ctx_.PercMap, ctx_.PercMap_Neg, ctx_.EnvelopePresent});
        weights.emplace_back(Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + 10);
        if (static_cast<int32_t>(edm.size()) == stopAt) status = 1;
    };
    ctx_.Services.BuildEnvelope = [](int32_t, float) {};
    ctx_.Services.DataEnvelopeRadius = [] { return 4.0f; };
    ctx_.Settings.EnvelopeSwitch = 1;
    ctx_.Settings.nstr = 5;  // weights 0.05 .. 0.25: the element at 5/2 = 2 is 0.2
    fom_ = 1.5f;
    PostDSR_PROT(ctx_, cc_, stop_, status_);
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(stop_, 0);
    ASSERT_EQ(edm.size(), 24u);
    const std::vector<float> half = {0, 0, 0, 0.2f, 0.25f, 0, 0, 0, 0, 0};
    for (std::size_t k = 0; k < 10; ++k) EXPECT_FLOAT_EQ(weights[0][k], half[k]) << k;
    for (std::size_t k = 0; k < 24; ++k) {
        SCOPED_TRACE(k);
        const bool second = k % 8 >= 5;
        EXPECT_EQ(edm[k].type, second ? 3 : 1);
        EXPECT_FLOAT_EQ(edm[k].perc, second ? 0.1f : 0.05f);
        if (second) { EXPECT_NEAR(edm[k].neg, 0.015f - 0.005f * static_cast<float>(k % 8 - 5), 1e-6f); }
        EXPECT_EQ(edm[k].envelope, k < 8 ? 1.0f : 0.0f);
    }
    EXPECT_EQ(ctx_.State.kWstop, 1);
    EXPECT_EQ(ctx_.Settings.PostDsrMode, 0);
    edm.clear();
    stopAt = 2;
    ctx_.State.kWstop = 0;
    PostDSR_PROT(ctx_, cc_, stop_, status_);
    EXPECT_EQ(stop_, 1);
    EXPECT_EQ(status_, 0);
    EXPECT_EQ(edm.size(), 2u);
    EXPECT_EQ(ctx_.State.kWstop, 0);
}

// The code-888 comparisons: the trial, the rest of the observed ones when
// they still carry weight, all observed, the added and the generated ones;
// none for an acentric P1 structure.
TEST_F(PostDsrRefinement, PhaseErrorBlockRanges) {
    std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>> seen;
    ctx_.Services.PhaseErrorOver = [&](int32_t label, int32_t first, int32_t last, int32_t flag) {
        seen.emplace_back(label, first, last, flag);
    };
    using R = std::vector<std::tuple<int32_t, int32_t, int32_t, int32_t>>;
    struct Case {
        int32_t acentric, import, observed, added, generated;
        bool restWeighted;
        R ranges;
    } cases[] = {
        {0, 0, 8, 0, 0, true, R{{2888, 0, 6, 1}, {2888, 6, 8, 1}, {2888, 0, 8, 1}}},
        {0, 1, 8, 0, 0, false, R{{2888, 0, 6, 11}, {2888, 0, 8, 11}}},
        {0, 0, 7, 1, 2, false, R{{2888, 0, 6, 1}, {2888, 0, 7, 1}, {2888, 7, 8, 1}, {2888, 8, 10, 1}}},
        {1, 0, 8, 0, 0, true, R{}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.acentric * 100 + c.import * 10 + c.added);
        seen.clear();
        auto& S = ctx_.Settings;
        S.AcentricP1 = c.acentric;
        S.ImportState = c.import;
        S.nrefl = c.observed;
        S.nExtrap = c.added;
        S.numbgen = c.generated;
        S.PerCyclePhaseError = 0;
        for (std::size_t i = 7; i <= 10; ++i) Riflessi.phaseWeight(i) = c.restWeighted ? 0.5f : 0.0f;
        EXPECT_EQ(DsrPhaseErrorBlock888(ctx_, 2, 6), c.acentric == 0);
        EXPECT_EQ(seen, c.ranges);
        EXPECT_EQ(S.PerCyclePhaseError, 0);
    }
}

} // namespace
} // namespace vek
