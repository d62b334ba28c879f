#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cmath>
#include <cstdio>

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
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
    SigmaAServices.Reset();
    EXPECT_FALSE(ComputeSigmaAWeights(2, 0));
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
