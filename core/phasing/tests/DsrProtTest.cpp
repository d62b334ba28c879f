// The protein DSR iteration in blocks of EDM cycles, with a scripted EDM
// step and map figures: the cut-off schedule, the envelope schedule, the
// positive and negative-density steps, the weight cut and the ends of the
// iteration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrProt.h"

namespace vek {
namespace {

TEST(DsrProtRules, CutoffSchedule) {
    struct Case {
        int32_t k, iteration;
        bool extension;
        float cutoff;
    } cases[] = {
        {1, 1, false, 0.6f},  {14, 1, false, 1.9f}, {15, 1, false, 2.0f},  // the cap only at the last cycle
        {9, 3, true, 1.9f},   {10, 3, true, 2.0f},  {15, 5, true, 2.0f},   // c0 = 1: capped from k = 10
        {1, 2, true, 0.85f},  {1, 1, true, 0.6f},   {5, 3, false, 1.0f},   // c0 = 0.75 at iteration 2
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.k * 100 + c.iteration * 10 + c.extension);
        EXPECT_NEAR(DsrProtCutoff(c.k, c.iteration, c.extension), c.cutoff, 1e-6f);
    }
}

TEST(DsrProtRules, EnvelopeSchedule) {
    struct Case {
        int32_t low, sizeClass, heaviestZ;
        float effectiveResolution;
        std::vector<int32_t> cycles;
    } cases[] = {
        {0, 5, 16, 2.0f, {2, 5, 8, 11, 14}},        // high resolution: 2 mod 3, never the last
        {1, 4, 16, 2.0f, {3, 6, 9, 12, 14, 15}},    // class 4: every third, and cycle 14
        {1, 5, 26, 1.5f, {3, 6, 9, 12, 14, 15}},    // a species above Z 20
        {1, 5, 16, 1.5f, {6, 12, 14}},              // else every sixth
        {1, 6, 16, 2.0f, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.low * 100 + c.sizeClass * 10);
        DsrContext ctx;
        ctx.Settings.LowResolution = c.low;
        ctx.Settings.SizeClass = c.sizeClass;
        ctx.Settings.HeaviestZ = c.heaviestZ;
        ctx.Settings.EffectiveResolution = c.effectiveResolution;
        std::vector<int32_t> due;
        for (int32_t k = 1; k <= 15; ++k)
            if (DsrProtEnvelopeDue(ctx, k)) due.push_back(k);
        EXPECT_EQ(due, c.cycles);
    }
}

class DsrProtCall : public PhasingListingTest {
protected:
    struct Step {
        bool low;
        int32_t nKeep, mapType, iteration;
        float m, percMap, percMapNeg;
    };
    void SetUp() override {
        PhasingListingTest::SetUp();
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight}) {
            if (a->allocated()) a->Release();
            a->Allocate(40, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        Riflessi.phaseCurrent.Allocate(40, 0);
        ctx_ = DsrContext{};
        steps_.clear();
        auto& S = ctx_.Settings;
        S.SizeClass = 5;
        S.nrefl = 40;
        S.nActive = 30;
        S.nstr = 10;
        S.AcentricP1 = 1;
        S.Threshold = 0.5f;
        S.ThresholdDefault = 0.5f;
        auto& V = ctx_.Services;
        V.EdmStep = [this](bool low, int32_t nKeep, float m, float&, int32_t& stop, int32_t& status) {
            steps_.push_back({low, nKeep, ctx_.MapType, ctx_.Cycle.IterationIndex, m, ctx_.PercMap, ctx_.PercMap_Neg});
            // Every step leaves weights on the whole store.
            for (std::size_t i = 1; i <= 40; ++i) Riflessi.phaseWeight(i) = 0.01f * static_cast<float>(i);
            if (static_cast<int32_t>(steps_.size()) == failAt_) status = -1;
            if (static_cast<int32_t>(steps_.size()) == stopAt_) stop = 1;
        };
        V.MapFigures = [this](float& f) {
            f = fom_;
            return true;
        };
        V.BuildEnvelope = [this](int32_t, float) { ++envelopes_; };
        V.DataEnvelopeRadius = [] { return 9.5f; };
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight}) a->Release();
        Riflessi.phaseCurrent.Release();
        PhasingListingTest::TearDown();
    }
    DsrContext ctx_;
    std::vector<Step> steps_;
    int32_t failAt_ = 0, stopAt_ = 0, envelopes_ = 0;
    float fom_ = 0.4f;
};

// Mode flag 1: seven positive steps a cycle, no negative-density steps;
// mode flag 0: five positive and three negative steps (map type 3). The
// share of the map grows with the iteration up to 0.05; the cut-off rises
// by 0.1 a cycle.
TEST_F(DsrProtCall, StepsOfTheCycles) {
    struct Case {
        int32_t mode, positive, negative;
    } cases[] = {{1, 7, 0}, {0, 5, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        SetUp();
        ctx_.Settings.DsrPlanMode = c.mode;
        ctx_.DsrIteration = 2;
        int32_t stop = 0, status = 0;
        float cc = 0;
        DsrProtIteration(ctx_, stop, cc, status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(steps_.size(), static_cast<std::size_t>(15 * (c.positive + c.negative)));
        const int32_t perCycle = c.positive + c.negative;
        for (std::size_t n = 0; n < steps_.size(); ++n) {
            const auto& s = steps_[n];
            const auto cycle = static_cast<int32_t>(n) / perCycle + 1;
            const int32_t within = static_cast<int32_t>(n) % perCycle;
            EXPECT_FALSE(s.low);
            EXPECT_EQ(s.nKeep, 30);
            EXPECT_NEAR(s.m, std::min(2.0f, 0.5f + 0.1f * static_cast<float>(cycle)), 1e-5f) << n;
            if (within < c.positive) {
                EXPECT_EQ(s.mapType, 1) << n;
                EXPECT_FLOAT_EQ(s.percMap, 0.03f) << n;
                EXPECT_EQ(s.iteration, within + 1) << n;
            } else {
                EXPECT_EQ(s.mapType, 3) << n;
                EXPECT_FLOAT_EQ(s.percMap, 0.035f) << n;
                EXPECT_FLOAT_EQ(s.percMapNeg, 0.015f) << n;
                EXPECT_EQ(s.iteration, c.positive - 2 + within - c.positive) << n;
            }
        }
        EXPECT_EQ(ctx_.Settings.nstr, 10);  // max(nstr, 0.15 x 30) for the iteration, then put back
        EXPECT_NE(Listing().find(" End Iteration   2 Final Fom =  0.400"), std::string::npos) << Listing();
        TearDown();
    }
    SetUp();
}

// Before every cycle's steps the weights of the phasing set keep their
// int(1.5 nstr) largest and none beyond the set; the envelope comes after
// the cycles of its schedule.
TEST_F(DsrProtCall, WeightCutAndEnvelope) {
    ctx_.Settings.DsrPlanMode = 1;
    ctx_.Settings.EnvelopeSwitch = 1;
    std::vector<int32_t> kept, beyond;
    ctx_.Services.EdmStep = [&](bool, int32_t, float, float&, int32_t&, int32_t&) {
        int32_t n = 0, b = 0;
        for (std::size_t i = 1; i <= 40; ++i) {
            if (Riflessi.phaseWeight(i) > 0) ++(i > 30 ? b : n);
        }
        kept.push_back(n);
        beyond.push_back(b);
        for (std::size_t i = 1; i <= 40; ++i) Riflessi.phaseWeight(i) = 0.01f * static_cast<float>(i);
    };
    int32_t stop = 0, status = 0;
    float cc = 0;
    DsrProtIteration(ctx_, stop, cc, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(kept.size(), 105u);
    for (std::size_t n = 7; n < kept.size(); n += 7) {  // the store starts without weights
        EXPECT_EQ(kept[n], 15) << n;
        EXPECT_EQ(beyond[n], 0) << n;
    }
    EXPECT_EQ(envelopes_, 5);  // cycles 2, 5, 8, 11, 14
    EXPECT_FLOAT_EQ(ctx_.EnvelopePresent, 0.0f);
    EXPECT_FLOAT_EQ(ctx_.EnvelopeRadius, 0.0f);
}

// A failed EDM step ends the iteration at once, without the figure
// reports; a solved trial too. A complete run writes the end of the DSR,
// raises kWstop above the threshold and puts the least-squares R back.
TEST_F(DsrProtCall, EndsOfTheIteration) {
    struct Case {
        int32_t failAt, stopAt;
        float fom;
        int32_t status, stop, kWstop;
        std::size_t steps;
        bool end;
    } cases[] = {
        {12, 0, 0.4f, -1, 0, 0, 12, false},
        {0, 3, 0.4f, 0, 1, 0, 3, false},
        {0, 0, 0.4f, 0, 0, 0, 105, true},
        {0, 0, 0.6f, 0, 0, 1, 105, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.failAt * 100 + c.stopAt * 10 + c.kWstop);
        SetUp();
        ctx_.Settings.DsrPlanMode = 1;
        failAt_ = c.failAt;
        stopAt_ = c.stopAt;
        fom_ = c.fom;
        LsqCycleState.RFactor = 0.23f;
        int32_t stop = 0, status = 0;
        float cc = 0;
        DsrProtRun(ctx_, stop, cc, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(stop, c.stop);
        EXPECT_EQ(steps_.size(), c.steps);
        EXPECT_EQ(ctx_.State.kWstop, c.kWstop);
        EXPECT_FLOAT_EQ(LsqCycleState.RFactor, 0.23f);
        EXPECT_EQ(Listing().find("End Iteration") != std::string::npos, c.end);
        EXPECT_EQ(Listing().find("End of DSR  -  Final FOM =" + std::string(c.fom > 0.5f ? "  0.600" : "  0.400")) !=
                      std::string::npos,
                  c.end)
            << Listing();
        TearDown();
    }
    SetUp();
    LsqCycleState = LsqCycleStateBlock{};
}

} // namespace
} // namespace vek
