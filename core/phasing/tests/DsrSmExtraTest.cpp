// The DSR iteration with generated reflections: its loop by size class, the
// model-step schedule, and the undo of a model step that lowers RAT, with
// a scripted EDM step and model step.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrSmExtra.h"
#include "core/phasing/FiguresOfMerit.h"

namespace vek {
namespace {

TEST(DsrSmExtraRules, LoopAndModelStep) {
    struct Case {
        int32_t sizeClass, model, iterations, cycles, steps;
        std::vector<bool> due;
    } cases[] = {
        {1, 0, 1, 3, 3, {true}},
        {2, 1, 1, 3, 3, {false}},         // model phasing: none after the last iteration
        {3, 0, 3, 9, 5, {true, true, false}},
        {3, 1, 3, 9, 5, {true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeClass * 10 + c.model);
        DsrContext ctx;
        ctx.Settings.SizeClass = c.sizeClass;
        ctx.Settings.ModelPhaseSwitch = c.model;
        const DsrSmExtraLoop l = DsrSmExtraLoopFor(ctx);
        EXPECT_EQ(l.Iterations, c.iterations);
        EXPECT_EQ(l.TotalCycles, c.cycles);
        EXPECT_EQ(l.EdmSteps, c.steps);
        for (int32_t it = 1; it <= l.Iterations; ++it) EXPECT_EQ(DsrSmExtraModelStepDue(ctx, it, l.Iterations), c.due[it - 1]);
    }
    DsrContext ctx;
    ctx.Settings.nActive = 10;
    ctx.Settings.HeaviestZ = 8;
    EXPECT_EQ(DsrSmExtraSelection(ctx, 12), 12);  // min(target, 15)
    ctx.DsrIteration = 1;
    EXPECT_EQ(DsrSmExtraSelection(ctx, 12), 10);
}

class DsrSmExtraCall : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ctx_ = DsrContext{};
        edm_ = 0;
        calls_ = 0;
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            a->Allocate(12, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        Riflessi.phaseCurrent.Allocate(12, 0);
        for (std::size_t i = 1; i <= 12; ++i) Riflessi.phaseWeight(i) = 0.5f;
        auto& S = ctx_.Settings;
        S.SizeClass = 2;
        S.nrefl = 10;
        S.nstr = S.nActive = S.nTrialStart = 8;
        S.numbgen = 2;
        S.NoExtrapolation = 1;
        auto& V = ctx_.Services;
        V.ExtraEdmStep = [this](int32_t, float, int32_t&) {
            ++edm_;
            Riflessi.phaseCurrent.fill(40);
        };
        V.SmallModelStep = [](int32_t&) {
            Riflessi.phaseCurrent.fill(90);
            Riflessi.phaseWeight.fill(0.9f);
        };
        V.KernelCorrelation = [this](float& c) {
            FomState.RAT = rat_[std::min<std::size_t>(calls_++, rat_.size() - 1)];
            c = 0;
            return true;
        };
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) a->Release();
        Riflessi.phaseCurrent.Release();
        FomState = FomStateBlock{};
        PhasingListingTest::TearDown();
    }
    DsrContext ctx_;
    std::vector<float> rat_;
    std::size_t calls_ = 0;
    int edm_ = 0;
};

// RAT after the model step below 0.8 of RAT before it: the phases and the
// weights saved before it come back; at the limit the step stays.
TEST_F(DsrSmExtraCall, ModelStepKeptOrUndoneByRat) {
    struct Case {
        float after;
        int32_t phase;
        float weight;
    } cases[] = {{0.79f, 40, 0.5f}, {0.8f, 90, 0.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.after);
        SetUp();
        rat_ = {1.0f, c.after};
        float cc = 0;
        int32_t stop = 0;
        DSR_SM_EXTRA(ctx_, cc, stop);
        EXPECT_EQ(ctx_.IterationError, 0);
        EXPECT_EQ(edm_, 9);  // 3 cycles of 3 steps
        EXPECT_EQ(ctx_.HafrActive, 1);
        for (std::size_t i = 1; i <= 8; ++i) {
            EXPECT_EQ(Riflessi.phaseCurrent(i), c.phase) << i;
            EXPECT_FLOAT_EQ(Riflessi.phaseWeight(i), c.weight) << i;
        }
        TearDown();
    }
    SetUp();
}

// A stop request seen by an EDM step ends the iteration there, before the
// model step; the extrapolation service runs before the steps of a cycle.
TEST_F(DsrSmExtraCall, StopRequestEndsTheIteration) {
    int extrapolations = 0;
    ctx_.Settings.NoExtrapolation = 0;
    ctx_.Services.ExtrapolateGenerated = [&](float f) {
        ++extrapolations;
        EXPECT_FLOAT_EQ(f, 0.6f);  // min(2, 0.5 + 0.1 x cycle 1)
    };
    ctx_.Services.ExtraEdmStep = [this](int32_t, float, int32_t& stop) {
        ++edm_;
        if (edm_ == 2) stop = 1;
    };
    rat_ = {1.0f};
    float cc = 0;
    int32_t stop = 0;
    DSR_SM_EXTRA(ctx_, cc, stop);
    EXPECT_EQ(stop, 1);
    EXPECT_EQ(edm_, 2);
    EXPECT_EQ(extrapolations, 1);
    EXPECT_EQ(ctx_.HafrActive, 0);
    EXPECT_EQ(ctx_.IterationError, 0);
}

// The dispatcher closes the iteration with generated reflections with the
// small-structure figure: the kernel correlation over the reference one
// becomes FFom and LastDsrFom; no reference leaves 0; in P 1 mode and after
// a stop request the figure is not touched.
TEST_F(DsrSmExtraCall, DispatcherComputesTheClosingFigure) {
    struct Case {
        const char* name;
        float reference;
        int32_t p1, stopAt;
        float ffom, last;
    } cases[] = {{"with reference", 0.4f, 0, 0, 1.5f, 1.5f},
                 {"no reference", 0.0f, 0, 0, 0.0f, 0.0f},
                 {"P 1 mode", 0.4f, 1, 0, 7.0f, 7.0f},
                 {"stopped", 0.4f, 0, 2, 7.0f, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        rat_ = {1.0f};
        ctx_.Settings.P1Flag = c.p1;
        ctx_.FFom = 7.0f;
        ctx_.State.LastDsrFom = 0.0f;
        ctx_.Services.KernelCorrelation = [](float& cc) {
            FomState.RAT = 1.0f;
            cc = 0.6f;
            return true;
        };
        ctx_.Services.ReferenceCorrelation = [&c] { return c.reference; };
        if (c.stopAt > 0)
            ctx_.Services.ExtraEdmStep = [this, &c](int32_t, float, int32_t& stop) {
                if (++edm_ == c.stopAt) stop = 1;
            };
        int32_t status = 0, err = 0;
        float cc = 0;
        RunDsrIteration(ctx_, status, cc, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(status, c.stopAt > 0 ? 1 : 0);
        EXPECT_FLOAT_EQ(ctx_.FFom, c.ffom);
        EXPECT_FLOAT_EQ(ctx_.State.LastDsrFom, c.last);
        if (c.p1 == 0 && c.stopAt == 0) EXPECT_FLOAT_EQ(ctx_.FirstMapFom, 0.6f);
        TearDown();
    }
    SetUp();
}

} // namespace
} // namespace vek
