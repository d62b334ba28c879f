// The weighting from the calculated E² of the DSR iteration with generated
// reflections, on a made-up store: which data go to the plain weighting,
// the rank threshold of the inner cycle, and the generated reflections
// accepted with their calculated amplitude.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/WilsonShells.h"
#include "core/phasing/DsrExtraCycle.h"
#include "core/phasing/DsrWeights.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

class E2Weights : public PhasingListingTest {
protected:
    static constexpr int32_t kStore = 60;
    void SetUp() override {
        PhasingListingTest::SetUp();
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            a->Allocate(kStore, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        Riflessi.phaseCurrent.Allocate(kStore, 0);
        ctx_ = DsrContext{};
        ctx_.FitColumns();
        // Distinct amplitudes, no two products alike.
        for (int32_t i = 1; i <= kStore; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            Riflessi.eObs(ii) = 0.3f + 0.05f * static_cast<float>((i * 37) % kStore);
            Riflessi.sinTheta2(ii) = 0.01f * static_cast<float>(i);
            ctx_.Ecalc(ii) = 0.2f + 0.04f * static_cast<float>((i * 23) % kStore) + 0.001f * static_cast<float>(i);
        }
        auto& S = ctx_.Settings;
        S.SizeClass = 2;
        S.nrefl = 40;
        S.numbgen = 20;
        S.nstr = 30;
        S.nActive = 10;
        S.ExtrapolationStartRun = -1;
        WilsonShells.Reset();
        SetUpResolutionShells(5);
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) a->Release();
        Riflessi.phaseCurrent.Release();
        if (HistoStuff.HistoE.allocated()) HistoStuff.HistoE.Release();
        WilsonShells.Reset();
        ReflectionCounts.RadiationKind = 0;
        ReflectionCounts.DerivativeKind = 0;
        PhasingListingTest::TearDown();
    }
    std::vector<float> Weights() const {
        return {Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + kStore};
    }
    DsrContext ctx_;
};

// Size class 1, electron data and substructures without generated
// reflections get exactly the plain weights.
TEST_F(E2Weights, SmallSetsTakeThePlainWeights) {
    struct Case {
        int32_t sizeClass, radiation, derivative;
    } cases[] = {{1, 0, 0}, {2, 2, 0}, {3, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeClass * 100 + c.radiation * 10 + c.derivative);
        SetUp();
        ctx_.Settings.SizeClass = c.sizeClass;
        ctx_.Settings.numbgen = 0;
        ReflectionCounts.RadiationKind = c.radiation;
        ReflectionCounts.DerivativeKind = c.derivative;
        ctx_.Cycle.IterationIndex = 2;
        ctx_.Cycle.ExtensionStep = 3;
        const Array1<float> ecalc = ctx_.Ecalc;
        E2HistoWeights(ctx_, 10, 40, 1.5f, 0);
        const std::vector<float> got = Weights();
        ctx_.Ecalc = ecalc;
        Riflessi.phaseWeight.fill(0.0f);
        WeightsFromECalc_Direct(ctx_, 10, 40, 1.5f, 0);
        EXPECT_EQ(got, Weights());
        EXPECT_GT(std::count_if(got.begin(), got.end(), [](float w) { return w > 0; }), 0);
        TearDown();
    }
    SetUp();
}

// With generated reflections, the measured reflections 1..n keep a weight
// when their Bessel argument reaches the (nstrong + j s)-th largest; a rank
// beyond n keeps all; mode 1 keeps all whatever the rank. The weakest
// calculated amplitude is matched to 0 and so has weight 0 when all are kept.
TEST_F(E2Weights, RankThresholdOfTheInnerCycle) {
    struct Case {
        int32_t j, s, nstrong, n, mode, kept;
    } cases[] = {
        {1, 3, 10, 40, 0, 13},
        {3, 5, 10, 40, 0, 25},
        {5, 8, 10, 40, 0, 39},  // rank 50 beyond n: all kept
        {2, 0, 1, 30, 0, 1},
        {1, 3, 10, 40, 1, 39},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.j * 1000 + c.s * 100 + c.mode);
        SetUp();
        ctx_.Cycle.IterationIndex = c.j;
        ctx_.Cycle.ExtensionStep = c.s;
        E2HistoWeights(ctx_, c.nstrong, c.n, 1.2f, c.mode);
        int32_t kept = 0;
        for (int32_t i = 1; i <= c.n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const float w = Riflessi.phaseWeight(ii);
            const float x = 1.2f * Riflessi.eObs(ii) * ctx_.Ecalc(ii);
            if (w > 0) {
                ++kept;
                EXPECT_FLOAT_EQ(w, BesselRatio(x)) << i;
            }
        }
        EXPECT_EQ(kept, c.kept);
        // Before the expansion the generated reflections take no weight.
        for (int32_t i = 41; i <= kStore; ++i) EXPECT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(i)), 0.0f) << i;
        TearDown();
    }
    SetUp();
}

// After the expansion the generated reflections are ranked by kappa Ec²:
// those at or above the int(0.85 rank)-th largest take the weight I1/I0 and
// their calculated amplitude as observed; the others keep their amplitude
// and no weight.
TEST_F(E2Weights, GeneratedReflectionsAcceptedAfterTheExpansion) {
    ctx_.ExpansionDone = 1;
    ctx_.Cycle.IterationIndex = 2;
    ctx_.Cycle.ExtensionStep = 2;
    const std::vector<float> eo(Riflessi.eObs.data(), Riflessi.eObs.data() + kStore);
    E2HistoWeights(ctx_, 6, 40, 1.5f, 0);  // rank 10, 8 generated accepted
    int32_t accepted = 0;
    for (int32_t i = 41; i <= kStore; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float e = ctx_.Ecalc(ii);
        if (Riflessi.phaseWeight(ii) > 0) {
            ++accepted;
            EXPECT_FLOAT_EQ(Riflessi.phaseWeight(ii), BesselRatio(1.5f * e * e)) << i;
            EXPECT_EQ(Riflessi.eObs(ii), e) << i;
        } else {
            EXPECT_EQ(Riflessi.eObs(ii), eo[ii - 1]) << i;
        }
    }
    EXPECT_EQ(accepted, 8);
    // The accepted ones are the largest Ec.
    std::vector<float> ec(ctx_.Ecalc.data() + 40, ctx_.Ecalc.data() + kStore);
    std::sort(ec.begin(), ec.end(), std::greater<float>());
    for (int32_t i = 41; i <= kStore; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        EXPECT_EQ(Riflessi.phaseWeight(ii) > 0, ctx_.Ecalc(ii) >= ec[7]) << i;
    }
}

// Size class 1 with generated reflections: every measured reflection is
// weighted from kappa Eo Ec and every generated one from kappa Ec², with no
// threshold.
TEST_F(E2Weights, SmallestStructuresWeightEveryReflection) {
    ctx_.Settings.SizeClass = 1;
    E2HistoWeights(ctx_, 10, 20, 0.8f, 0);
    for (int32_t i = 1; i <= kStore; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float e = ctx_.Ecalc(ii);
        const float x = i <= 40 ? 0.8f * Riflessi.eObs(ii) * e : 0.8f * e * e;
        EXPECT_FLOAT_EQ(Riflessi.phaseWeight(ii), BesselRatio(x)) << i;
        EXPECT_TRUE(std::isfinite(e)) << i;
    }
}

// The DSR weighting of a larger store with generated reflections: while
// the phase extension's first counter is below the second, the measured and
// generated reflections are weighted together (WeightsForExtendedSet on the
// trial's columns); otherwise the measured ones alone, the generated ones
// left as they are.
TEST_F(E2Weights, ExtendedSetWeightingDuringThePhaseExtension) {
    constexpr int32_t n = 200, gen = 40;
    auto fill = [&] {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2, &Riflessi.fObs, &Riflessi.sigmaF,
                        &Riflessi.epsilon}) {
            if (a->allocated()) a->Release();
            a->Allocate(n, 0.0f);
        }
        for (auto* a : {&Riflessi.phaseCurrent, &Riflessi.phaseCode}) {
            if (a->allocated()) a->Release();
            a->Allocate(n, 0);
        }
        ctx_.FitColumns();
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            Riflessi.eObs(ii) = 0.2f + 0.02f * static_cast<float>((i * 37) % n);
            Riflessi.sinTheta2(ii) = 0.001f * static_cast<float>(i);
            Riflessi.fObs(ii) = 10.0f * Riflessi.eObs(ii);
            Riflessi.sigmaF(ii) = 0.5f;
            Riflessi.epsilon(ii) = 1.0f;
            Riflessi.phaseCode(ii) = 2;
            ctx_.Ecalc(ii) = 0.1f + 0.015f * static_cast<float>((i * 23) % n) + 1e-4f * static_cast<float>(i);
        }
    };
    auto& S = ctx_.Settings;
    S.nrefl = n - gen;
    S.numbgen = gen;
    S.nstr = 60;
    S.ExtendedSetSwitch = 1;
    ctx_.Cycle.IterationIndex = 1;
    ctx_.Cycle.ExtensionStep = 20;
    for (int32_t steps : {1, 0}) {
        SCOPED_TRACE(steps);
        fill();
        S.PhaseExtensionSteps = steps;
        WeightsFromECalc(ctx_, 60, n - gen, 1.5f, 0);
        int32_t generatedWeighted = 0;
        for (int32_t i = n - gen + 1; i <= n; ++i)
            if (Riflessi.phaseWeight(static_cast<std::size_t>(i)) > 0) ++generatedWeighted;
        int32_t measured = 0;
        for (int32_t i = 1; i <= n - gen; ++i)
            if (Riflessi.phaseWeight(static_cast<std::size_t>(i)) > 0) ++measured;
        EXPECT_GT(measured, 0);
        if (steps == 1) {
            // K2 = int(0.5 (1 x 20 + 60)) = 40: every generated one.
            EXPECT_EQ(generatedWeighted, gen);
        } else {
            EXPECT_EQ(generatedWeighted, 0);
        }
        EXPECT_EQ(Listing().find("not available"), std::string::npos);
    }
    for (auto* a : {&Riflessi.fObs, &Riflessi.sigmaF, &Riflessi.epsilon}) a->Release();
    Riflessi.phaseCode.Release();
}

} // namespace
} // namespace vek
