#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cmath>
#include <cstdio>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

class SigmaAWrapper : public PhasingListingTest {
protected:
    void SetUp() override {
        SigmaASettings.Reset();
        SigmaAServices.Reset();
        FomInputs.Reset();
        ReflectionCounts.Reset();
        if (!Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Allocate(4, 0);
        if (!Riflessi.phaseWeight.allocated()) Riflessi.phaseWeight.Allocate(4, 0.0f);
        Riflessi.phaseCurrent.vec() = {10, 20, 30, 40};
        ReflectionCounts.nrefl = 4;
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        SigmaAServices.Reset();
        Riflessi.phaseCurrent.Release();
        Riflessi.phaseWeight.Release();
        if (Riflessi.sinTheta2.allocated()) Riflessi.sinTheta2.Release();
        ReflectionCounts.Reset();
    }
};

TEST_F(SigmaAWrapper, PhasesComeBackUnlessKept) {
    int32_t seenCount = 0;
    SigmaAServices.SigmaACycles = [&](int32_t, int32_t) {
        Riflessi.phaseCurrent.fill(99);
        seenCount = ReflectionCounts.nrefl;
        FomInputs.VerboseListing = 7;
    };
    SigmaASettings.MrSubsetActive = true;
    SigmaASettings.MrReflectionCount = 2;
    ASSERT_TRUE(ComputeSigmaAWeights(2, 0));
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), (std::vector<int32_t>{10, 20, 30, 40}));
    EXPECT_EQ(seenCount, 2);
    EXPECT_EQ(ReflectionCounts.nrefl, 4);
    EXPECT_EQ(FomInputs.VerboseListing, 0);
    EXPECT_EQ(SigmaASettings.IgnoreSigmas, 1);  // no sigma cut
    SigmaASettings.KeepCombinedPhases = 1;
    ComputeSigmaAWeights(2, 0);
    EXPECT_EQ(Riflessi.phaseCurrent(1), 99);
}

// Without a stand-in the sigmaA engine runs on the store's columns (the
// normalised mode reads |E| and the calculated moduli): a model that
// reproduces the observed moduli and phases earns weights near 1, an
// unrelated one weights near 0. The shells are set up on the way, the
// caller's phases come back, the reference-origin shift sees the full
// count, and the per-reflection results land in the sigmaA columns.
TEST_F(SigmaAWrapper, StoreEngineWeighsTheModel) {
    const int32_t n = 600;
    auto& R = Riflessi;
    for (auto* a : {&R.fObs, &R.sigmaF, &R.eObs, &R.fCalc, &R.epsilon})
        if (!a->allocated()) a->Allocate(n, 0.0f);
    if (!R.phaseCode.allocated()) R.phaseCode.Allocate(n, 1);
    if (!R.phase2.allocated()) R.phase2.Allocate(n, 0);
    if (!Riflessi.sinTheta2.allocated()) Riflessi.sinTheta2.Allocate(n, 0.0f);
    R.phaseCurrent.Release();
    R.phaseWeight.Release();
    R.phaseCurrent.Allocate(n, 0);
    R.phaseWeight.Allocate(n, 1.0f);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return static_cast<float>(seed >> 8) / 16777216.0f;
    };
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float e = std::sqrt(-std::log(std::max(next(), 1e-6f)));  // acentric Wilson |E|
        R.eObs(ii) = e;
        R.fObs(ii) = 10.0f * e;
        R.sigmaF(ii) = 0.1f;
        R.epsilon(ii) = 1.0f;
        R.phaseCode(ii) = 1;
        R.sinTheta2(ii) = 0.01f + 0.2f * static_cast<float>(i) / n;
        R.phase2(ii) = R.phaseCurrent(ii) = 1 + static_cast<int32_t>(next() * 359.0f);
    }
    ReflectionCounts.nrefl = n;
    SymmetryData.latticeMultiplicity = 1;
    int32_t shifted = 0;
    SigmaAServices.ShiftPhasesToReferenceOrigin = [&](int32_t count) {
        shifted = count;
        R.phaseCurrent.fill(7);
    };
    FomInputs.ReferencePhasesFlag = 1;
    const std::vector<int32_t> phases = R.phaseCurrent.vec();
    auto meanWeight = [&] {
        double s = 0;
        for (float w : R.phaseWeight.vec()) s += w;
        return s / n;
    };
    struct Case {
        const char* model;
        bool related;
    } cases[] = {{"model = observation", true}, {"unrelated model", false}};
    double related = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            R.fCalc(ii) = c.related ? R.eObs(ii) : std::sqrt(-std::log(std::max(next(), 1e-6f)));
        }
        ASSERT_TRUE(ComputeSigmaAWeights(-2, 0));
        EXPECT_TRUE(SigmaAShells.Held);
        EXPECT_GE(SigmaAShells.ShellOf.size(), static_cast<std::size_t>(n));
        EXPECT_EQ(shifted, n);
        EXPECT_EQ(R.phaseCurrent.vec(), phases);
        ASSERT_GE(SigmaASettings.SigmaAColumnC.size(), static_cast<std::size_t>(n));
        if (c.related) {
            related = meanWeight();
            EXPECT_GT(related, 0.8);
            EXPECT_GT(SigmaASettings.SigmaAValue(1), 0.8f);
        } else {
            EXPECT_LT(meanWeight(), related - 0.2);
        }
    }
    for (auto* a : {&R.fObs, &R.sigmaF, &R.eObs, &R.fCalc, &R.epsilon}) a->Release();
    R.phaseCode.Release();
    R.phase2.Release();
    SigmaAShells.Reset();
    FomInputs.Reset();
}

TEST_F(SigmaAWrapper, CurveNormalisation) {
    for (std::size_t k = 0; k < 560; ++k) HeavyAtomData.MeanIntensityCurve[k] = 100.0f + static_cast<float>(k);
    if (!Riflessi.sinTheta2.allocated()) Riflessi.sinTheta2.Allocate(2, 0.0f);
    Riflessi.sinTheta2(1) = 0.0025f;   // 100 sin theta / lambda = 5: the curve's value 105
    Riflessi.sinTheta2(2) = 0.00001f;  // 0.3: the parabola through entries 0, 1, 2
    SigmaASettings.CalcAmplitude = {21.0f, 10.0f};
    SigmaASettings.ReflEpsilon = {1.0f, 2.0f};
    SymmetryData.latticeMultiplicity = 1;
    ReflectionCounts.WilsonK = 1.0f;
    ReflectionCounts.WilsonB = 0.0f;
    NormaliseWithCurve(1, 2);
    EXPECT_NEAR(SigmaASettings.CalcNormAmplitude[0], 21.0f / std::sqrt(105.0f), 1e-4);
    EXPECT_NEAR(SigmaASettings.CalcNormAmplitude[1], 10.0f / std::sqrt(2.0f * 100.316f), 1e-3);
    SigmaASettings.CalcNormAmplitude.assign(2, -1.0f);
    NormaliseWithCurve(2, 1);
    EXPECT_FLOAT_EQ(SigmaASettings.CalcNormAmplitude[0], -1.0f);
}

} // namespace
} // namespace vek
