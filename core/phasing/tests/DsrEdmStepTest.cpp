// The map power rule of the DSR and the weight rescaling after a map
// inversion, on made-up maps and stores; the sigmaA weights come from a
// stand-in engine that writes the weights the case gives.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/SigmaACycles.h"
#include "core/phasing/DsrEdmStep.h"
#include "core/phasing/DsrMapPower.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/SigmaAWeighting.h"

namespace vek {
namespace {

class DsrMapPowerRule : public PhasingListingTest {};

TEST_F(DsrMapPowerRule, PowerByDataAndProgress) {
    struct Case {
        int32_t cls, mad, low, heavyCount, z, zBefore, supercycle, cyclesPerStage, iteration;
        float fraction;
        float power;
    } cases[] = {
        {3, 0, 0, 0, 8, 7, 1, 2, 2, 0.5f, 1.3f},    // small structures: 1.3, map untouched
        {4, 0, 0, 0, 16, 8, 1, 2, 2, 0.5f, 1.5f},   // light atoms, class 4
        {5, 0, 0, 0, 16, 8, 1, 2, 2, 0.5f, 1.3f},
        {5, 0, 1, 2, 16, 8, 3, 2, 2, 0.5f, 2.0f},   // first cycle of its stage
        {5, 0, 1, 2, 16, 8, 4, 2, 2, 0.5f, 1.3f},
        {5, 0, 1, 2, 16, 8, 1, 0, 2, 0.5f, 1.3f},   // no cycles per stage: the test is not met
        {5, 1, 0, 0, 16, 8, 1, 2, 2, 0.5f, 1.5f},
        {5, 1, 0, 0, 34, 8, 1, 2, 2, 0.5f, 1.3f},
        {5, 1, 1, 0, 16, 8, 3, 2, 2, 0.5f, 2.0f},   // r = 2
        {5, 1, 1, 0, 18, 6, 3, 2, 2, 0.5f, 2.5f},   // r = 3, at most 2.5
        {5, 1, 1, 0, 12, 8, 2, 2, 2, 0.9f, 2.0f},   // r = 1.5 < 2; the protein fraction allows it
        {5, 1, 1, 0, 12, 8, 2, 2, 2, 0.5f, 1.3f},
        {5, 1, 1, 0, 12, 8, 2, 0, 2, 0.5f, 1.3f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cls << c.mad << c.low << " z " << c.z << " sc " << c.supercycle << "/"
                                        << c.cyclesPerStage);
        DsrContext ctx;
        ctx.Settings.SizeClass = c.cls;
        ctx.Settings.MadFlag = c.mad;
        ctx.Settings.LowResolution = c.low;
        ctx.Settings.HeavyAtomCount = c.heavyCount;
        ctx.Settings.HeaviestZ = c.z;
        ctx.Settings.SecondHeaviestZ = c.zBefore;
        ctx.Settings.ProteinFraction = c.fraction;
        ctx.Cycle.SupercycleNumber = c.supercycle;
        ctx.Cycle.CyclesPerStage = c.cyclesPerStage;
        ctx.DsrIteration = c.iteration;
        std::vector<float> map = {0.0f, 4.0f, -1.0f, 1e-9f, 2.0f, 1.0f};
        ChooseMapPower(ctx, map.data(), static_cast<int64_t>(map.size()));
        EXPECT_FLOAT_EQ(ctx.MapPower, c.power);
        if (c.cls <= 3) {
            EXPECT_FLOAT_EQ(map[1], 4.0f);
        } else {
            EXPECT_FLOAT_EQ(map[1], std::pow(4.0f, c.power));
            EXPECT_EQ(map[2], 0.0f);  // below 1e-8: 0
            EXPECT_EQ(map[3], 0.0f);
        }
    }
}

// The clipping of the strongest points never applies before DSR iteration
// k (3 here); a sharp first map asks for the power 0.5.
TEST_F(DsrMapPowerRule, ClippingFromItsIterationOn) {
    std::vector<float> base(1000, 0.01f);
    base[0] = 1000.0f;
    for (int32_t iteration : {2, 3}) {
        SCOPED_TRACE(iteration);
        DsrContext ctx;
        ctx.Settings.SizeClass = 5;
        ctx.Settings.LowResolution = 1;
        ctx.Settings.HeavyAtomCount = 1;
        ctx.Settings.HeaviestZ = 26;
        ctx.Settings.SecondHeaviestZ = 16;
        ctx.Cycle.CyclesPerStage = 2;
        ctx.Cycle.SupercycleNumber = 2;
        ctx.DsrIteration = iteration;
        std::vector<float> map = base;
        ChooseMapPower(ctx, map.data(), static_cast<int64_t>(map.size()));
        EXPECT_EQ(ctx.Cycle.ClipSwitch, 1);
        EXPECT_FLOAT_EQ(ctx.MapPower, 1.3f);
        if (iteration < 3) {
            EXPECT_FLOAT_EQ(map[0], std::pow(1000.0f, 1.3f));
        } else {
            EXPECT_LT(map[0], std::pow(1000.0f, 1.3f));
        }
    }
    DsrContext first;
    first.Settings.SizeClass = 5;
    first.Settings.HeaviestZ = 8;
    first.DsrIteration = 1;
    first.Cycle.SupercycleNumber = 1;
    first.Cycle.CyclesPerStage = 2;
    std::vector<float> map(100000, 0.01f);
    map[0] = 100.0f;
    ChooseMapPower(first, map.data(), static_cast<int64_t>(map.size()));
    EXPECT_FLOAT_EQ(first.MapPower, 0.5f);
    EXPECT_GT(first.Cycle.FirstSigma, 100.0f);
}

class DsrRescaling : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ReflectionCounts.Reset();
        SigmaAServices.Reset();
        SigmaASettings.Reset();
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2})
            if (a->allocated()) a->Release();
        for (auto* a : {&Riflessi.phaseCurrent, &Riflessi.phaseCode})
            if (a->allocated()) a->Release();
        SigmaAServices.Reset();
        SigmaASettings.Reset();
        SigmaAShells.Reset();
        ReflectionCounts.Reset();
        PhasingListingTest::TearDown();
    }
    // A store of n reflections; the stand-in sigmaA engine writes w.
    void Store(int32_t n, std::vector<float> w, float d = 1.0f) {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) a->Allocate(n, 0.0f);
        Riflessi.phaseCurrent.Allocate(n, 0);
        Riflessi.phaseCode.Allocate(n, 1);
        for (int32_t i = 1; i <= n; ++i) {
            Riflessi.eObs(static_cast<std::size_t>(i)) = 1.0f;
            Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.25f / (d * d);
        }
        ReflectionCounts.nrefl = n;
        SigmaAServices.SigmaACycles = [w](int32_t, int32_t) {
            for (std::size_t i = 1; i <= w.size(); ++i) Riflessi.phaseWeight(i) = w[i - 1];
        };
    }
    static std::vector<float> Weights() { return Riflessi.phaseWeight.vec(); }
};

TEST_F(DsrRescaling, SelectionOfTheActiveWeights) {
    const std::vector<float> w = {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0.3f, 0.6f, 0.8f, 0.4f};
    struct Case {
        int32_t nKeep;
        std::vector<float> after;
    } cases[] = {
        {20, {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0.3f, 0.6f, 0, 0}},  // all active kept, 9 and 10 cleared
        {8, {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0.3f, 0.6f, 0, 0}},
        {3, {0.9f, 0, 0, 0, 0.7f, 0, 0, 0.6f, 0, 0}},
        {4, {0.9f, 0, 0.5f, 0.5f, 0.7f, 0, 0, 0.6f, 0, 0}},            // ties at the threshold survive
        {0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nKeep);
        Store(10, w);
        DsrContext ctx;
        ctx.Settings.nrefl = 10;
        ctx.Settings.nActive = 8;
        int32_t count = 0, stop = 0;
        float corr = 0;
        ASSERT_EQ(RescaleWeights_Low(ctx, c.nKeep, count, 2.0f, corr, stop), 0);
        EXPECT_EQ(Weights(), c.after);
        EXPECT_FLOAT_EQ(corr, -99.9f);
        TearDown();
        SetUp();
    }
}

// The boost raises the weights towards the resolution limit, never above 1,
// and never in the first DSR iteration; the high variant has none.
TEST_F(DsrRescaling, HighResolutionBoost) {
    for (int32_t iteration : {1, 2}) {
        for (bool high : {false, true}) {
            SCOPED_TRACE(iteration * 10 + high);
            Store(4, {0.5f, 0.95f, 0.2f, 1.0f}, 0.8f);
            DsrContext ctx;
            ctx.Settings.nrefl = ctx.Settings.nActive = 4;
            ctx.Settings.ResolutionLimit = 0.8f;
            ctx.Settings.soglia = 0.5f;
            ctx.FFom = 0.6f;  // above soglia: c = 0.4
            ctx.DsrIteration = iteration;
            int32_t count = 0, stop = 0;
            float corr = 0;
            high ? RescaleWeights_High(ctx, 4, count, 2.0f, corr, stop) : RescaleWeights_Low(ctx, 4, count, 2.0f, corr, stop);
            const float f = (iteration > 1 && !high) ? std::exp(0.4f * 0.5f) : 1.0f;
            EXPECT_FLOAT_EQ(Riflessi.phaseWeight(1), 0.5f * f);
            EXPECT_FLOAT_EQ(Riflessi.phaseWeight(2), std::min(0.95f * f, 1.0f));
            EXPECT_LE(Riflessi.phaseWeight(4), 1.0f);
            EXPECT_FLOAT_EQ(ctx.MeanWeight, (0.5f + 0.95f + 0.2f + 1.0f) / 4);
            TearDown();
            SetUp();
        }
    }
}

// The engine sees the DSR iteration as its cycle and the mean weight of the
// previous weighting as the weight its power adapts to, with the fixed
// power of the ab-initio blocks off; the high variant puts back the power
// of a call whose moduli were matched, the low variant keeps the engine's.
TEST_F(DsrRescaling, WhatTheSigmaAEngineReads) {
    for (bool high : {false, true}) {
        for (int32_t match : {0, 1}) {
            SCOPED_TRACE(testing::Message() << high << match);
            Store(4, {0.2f, 0.4f, 0.6f, 0.8f});
            SigmaAInputs.Reset();
            SigmaAInputs.P1 = 1;
            SigmaAControl.Power = 1.7f;
            SigmaAInputsBlock seen;
            SigmaAServices.SigmaACycles = [&seen](int32_t, int32_t) {
                seen = SigmaAInputs;
                SigmaAControl.Power -= 0.1f;
                for (std::size_t i = 1; i <= 4; ++i) Riflessi.phaseWeight(i) = 0.1f * static_cast<float>(i);
            };
            DsrContext ctx;
            ctx.Settings.nrefl = ctx.Settings.nActive = 4;
            ctx.Settings.SizeClass = 4;
            ctx.Settings.HeaviestZ = 16;
            ctx.Settings.EquivalentAtoms = 5200.4f;
            ctx.Settings.Completeness = 0.85f;
            ctx.Settings.LowResolution = 1;
            ctx.DsrIteration = 3;
            ctx.MeanWeight = 0.42f;
            ctx.MatchEcalcRequest = match;
            int32_t count = 0, stop = 0;
            float corr = 0;
            ASSERT_EQ(high ? RescaleWeights_High(ctx, 4, count, 2.0f, corr, stop)
                           : RescaleWeights_Low(ctx, 4, count, 2.0f, corr, stop),
                      0);
            EXPECT_EQ(seen.Cycle, 3);
            EXPECT_FLOAT_EQ(seen.PreviousWeight, 0.42f);
            EXPECT_EQ(seen.P1, 0);
            EXPECT_EQ(seen.SizeClass, 4);
            EXPECT_EQ(seen.HeaviestZ, 16);
            EXPECT_EQ(seen.EquivalentAtoms, 5200);
            EXPECT_FLOAT_EQ(seen.Coverage, 0.85f);
            EXPECT_EQ(seen.LowResolution, 1);
            // The next call adapts to the mean weight of this one.
            EXPECT_FLOAT_EQ(ctx.MeanWeight, 0.25f);
            EXPECT_FLOAT_EQ(SigmaAControl.Power, high && match == 1 ? 1.7f : 1.6f);
            TearDown();
            SetUp();
        }
    }
    SigmaAInputs.Reset();
    SigmaAControl.Reset();
}

// Extrapolated reflections: Bessel weights from their own moduli, kept in
// proportion to nKeep (none when the proportional count is 0), none of
// lower resolution than 1.8 Å.
TEST_F(DsrRescaling, ExtrapolatedReflections) {
    struct Case {
        int32_t nKeep;
        int32_t kept;
    } cases[] = {{10, 3}, {5, 1}, {2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nKeep);
        Store(14, std::vector<float>(10, 0.5f));
        for (int32_t j = 11; j <= 14; ++j) Riflessi.eObs(static_cast<std::size_t>(j)) = 0.5f * (j - 9);
        Riflessi.sinTheta2(13) = 0.25f / (2.0f * 2.0f);  // d = 2 Å
        DsrContext ctx;
        ctx.Settings.nrefl = ctx.Settings.nActive = 10;
        ctx.Settings.nExtrap = 4;
        ctx.Settings.SigmaA = 0.5f;
        int32_t count = 0, stop = 0;
        float corr = 0;
        RescaleWeights_Low(ctx, c.nKeep, count, 2.0f, corr, stop);
        int32_t kept = 0;
        for (int32_t j = 11; j <= 14; ++j) kept += Riflessi.phaseWeight(static_cast<std::size_t>(j)) > 0 ? 1 : 0;
        EXPECT_EQ(Riflessi.phaseWeight(13), 0.0f);
        EXPECT_EQ(kept, c.kept);  // K' = 4, 2, 0; the largest are reflections 14 and 13
        if (c.kept == 1) {
            EXPECT_GT(Riflessi.phaseWeight(14), 0.0f);
        }
        TearDown();
        SetUp();
    }
}

// Generated reflections after the observed ones are weighted from their
// calculated amplitudes, then cut in proportion to the count in force:
// K'' = trunc(nKeep x 4 / 10) of the four; none without a calculated one,
// none when the matching of Ecalc was asked for in that call.
TEST_F(DsrRescaling, GeneratedReflections) {
    struct Case {
        int32_t nKeep, match, kept;
    } cases[] = {{10, 0, 4}, {5, 0, 2}, {2, 0, 0}, {10, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nKeep * 10 + c.match);
        Store(14, std::vector<float>(10, 0.5f));
        DsrContext ctx;
        ctx.Settings.nrefl = ctx.Settings.nActive = 10;
        ctx.Settings.numbgen = 4;
        ctx.FitColumns();
        for (std::size_t i = 1; i <= 14; ++i) ctx.Ecalc(i) = 0.5f + 0.1f * static_cast<float>(i);
        ctx.MatchEcalcRequest = c.match;
        SigmaALine.MeanSigmaA = 0.5f;  // the sigmaA line of the expansion
        int32_t count = 0, stop = 0;
        float corr = 0;
        RescaleWeights_High(ctx, c.nKeep, count, 2.0f, corr, stop);
        SigmaALine = SigmaALineBlock{};
        EXPECT_EQ(count, 14);
        int32_t kept = 0;
        for (std::size_t j = 11; j <= 14; ++j) {
            const float w = Riflessi.phaseWeight(j);
            EXPECT_TRUE(w >= 0.0f && w <= 1.0f) << j;
            kept += w > 0 ? 1 : 0;
        }
        EXPECT_EQ(kept, c.kept);
        EXPECT_EQ(Listing().find("not available"), std::string::npos) << Listing();
        TearDown();
        SetUp();
    }
}

// MapPower just below 1.1 skips the redistribution, 1.1 performs it; the
// store's engine without calculated moduli; no active reflection: mean 0.
TEST_F(DsrRescaling, RedistributionAndEmptyModel) {
    std::vector<float> w(300);
    for (std::size_t i = 0; i < w.size(); ++i) w[i] = 0.2f + 0.7f * static_cast<float>(i) / 300.0f;
    for (float power : {1.09f, 1.1f}) {
        SCOPED_TRACE(power);
        Store(300, w);
        DsrContext ctx;
        ctx.Settings.nrefl = ctx.Settings.nActive = 300;
        ctx.Settings.TestMode = 1;
        ctx.MapPower = power;
        int32_t count = 0, stop = 0;
        float corr = 0;
        RescaleWeights_Low(ctx, 300, count, 2.0f, corr, stop);
        const bool rescaled = Listing().find("Weights rescaled") != std::string::npos;
        EXPECT_EQ(rescaled, power >= 1.1f);
        EXPECT_EQ(Weights() == w, power < 1.1f);
        TearDown();
        SetUp();
    }
    Store(5, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
    // Without a stand-in the engine of the store runs: without calculated
    // moduli the weights stay figures of merit and the step carries on.
    SigmaAServices.Reset();
    for (std::size_t i = 1; i <= 5; ++i) Riflessi.phaseWeight(i) = 0.3f;
    DsrContext ctx;
    ctx.Settings.nrefl = 5;
    ctx.Settings.nActive = 0;
    int32_t count = 0, stop = 0;
    float corr = 0;
    EXPECT_EQ(RescaleWeights_Low(ctx, 5, count, 2.0f, corr, stop), 0);
    for (float x : Weights()) EXPECT_TRUE(x >= 0.0f && x <= 1.0f) << x;
    EXPECT_EQ(ctx.MeanWeight, 0.0f);
}

} // namespace
} // namespace vek
