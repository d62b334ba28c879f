// The additional DSR iteration of larger structures with a scripted EDM
// step: fifteen steps of fixed parameters, the stop flag at 1.3 x the
// threshold, nothing at all under model phasing, and the powers of the
// expansion step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/phasing/ImproveDsr.h"
#include "core/util/Timers.h"

namespace vek {
namespace {

TEST(ImproveDsrRules, ExpansionPowers) {
    struct Case {
        int32_t heavy, mode;
        float p, q;
    } cases[] = {{0, 0, 1.5f, 1.0f}, {1, 0, 1.3f, 1.1f}, {0, 1, 1.25f, 1.0f}, {1, 1, 1.2f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.heavy * 10 + c.mode);
        DsrSettings S;
        S.HeavySpecies = c.heavy;
        S.FomReportMode = c.mode;
        const ExpandPowers e = EdmExpandPowers(S);
        EXPECT_FLOAT_EQ(e.p, c.p);
        EXPECT_FLOAT_EQ(e.q, c.q);
    }
}

class ImproveDsrCall : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ctx_ = DsrContext{};
        steps_.clear();
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            a->Allocate(10, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        Riflessi.phaseCurrent.Allocate(10, 0);
        Riflessi.phaseWeight.fill(0.5f);
        auto& S = ctx_.Settings;
        S.SizeClass = 5;
        S.nrefl = 10;
        S.nstr = 6;
        S.nActive = 2;
        S.Threshold = 1.0f;
        ctx_.LoopIterations = 2;
        ctx_.LoopTotalCycles = 4;
        ctx_.Services.MapPoweringStep = [this](int32_t, float, float&, int32_t& stop, int32_t&) {
            steps_.push_back({ctx_.EdmStepIndex, ctx_.MapType, ctx_.PercMap, ctx_.PercMap_Neg});
            if (static_cast<int32_t>(steps_.size()) == stopAt_) stop = 1;
        };
        ctx_.Services.MapFigures = [this](float& f) {
            f = fom_;
            return true;
        };
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) a->Release();
        Riflessi.phaseCurrent.Release();
        PhasingListingTest::TearDown();
    }
    struct Step {
        int32_t step, type;
        float perc, neg;
    };
    DsrContext ctx_;
    std::vector<Step> steps_;
    int32_t stopAt_ = 0;
    float fom_ = 0;
};

TEST_F(ImproveDsrCall, FifteenStepsAndTheStopFlag) {
    for (const auto& [fom, solved] : {std::pair{1.3f, 0}, std::pair{1.31f, 1}}) {
        SCOPED_TRACE(fom);
        SetUp();
        fom_ = fom;
        float cc = 7;
        int32_t stop = 1, status = 3;
        IMPROVE_DSR(ctx_, cc, stop, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stop, 0);  // a stop requested before the call is forgotten
        ASSERT_EQ(steps_.size(), 15u);
        for (int32_t k = 0; k < 15; ++k) {
            EXPECT_EQ(steps_[k].step, k + 1);
            EXPECT_EQ(steps_[k].type, 1);
            EXPECT_FLOAT_EQ(steps_[k].perc, 0.15f);
            EXPECT_EQ(steps_[k].neg, 0.0f);
        }
        EXPECT_EQ(ctx_.MiddleStep, 8);
        EXPECT_EQ(ctx_.State.kWstop, solved);
        EXPECT_FLOAT_EQ(ctx_.LatestFinalFom, fom);
        EXPECT_EQ(ctx_.LoopIterations, 2);
        EXPECT_EQ(ctx_.LoopTotalCycles, 4);
        EXPECT_EQ(ctx_.Settings.nActive, 2);
        for (std::size_t i = 7; i <= 10; ++i) EXPECT_EQ(Riflessi.phaseWeight(i), 0.0f) << i;
        TearDown();
    }
    SetUp();
}

TEST_F(ImproveDsrCall, ModelPhasingAndStop) {
    ctx_.Settings.ModelPhaseSwitch = 1;
    float cc = 7;
    int32_t stop = 1, status = 3;
    IMPROVE_DSR(ctx_, cc, stop, status);
    EXPECT_EQ(cc, 7.0f);  // not even the arguments are cleared
    EXPECT_EQ(stop, 1);
    EXPECT_TRUE(steps_.empty());
    ctx_.Settings.ModelPhaseSwitch = 0;
    stopAt_ = 5;
    fom_ = 9;
    const int depth = CpuTimeStack.Depth;
    IMPROVE_DSR(ctx_, cc, stop, status);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(steps_.size(), 5u);
    EXPECT_EQ(ctx_.State.kWstop, 0);
    EXPECT_EQ(CpuTimeStack.Depth, depth);
}

} // namespace
} // namespace vek
