// The model scattering fraction: shell means of calculated over observed
// intensities.
#include "DensityTestSupport.h"
#include "core/density/ModelScatteringFraction.h"
#include "core/reflections/Wilson.h"

namespace densitytest {
namespace {

class SigPSigNTest : public DensityTest {
protected:
    int n = 0;
    void Fill(int count) {
        n = count;
        auto& R = Riflessi;
        for (auto* c : {&R.fObs, &R.fCalc, &R.sinTheta2, &R.epsilon}) {
            if (c->allocated()) c->Release();
            c->Allocate(n);
        }
        if (R.phaseCode.allocated()) R.phaseCode.Release();
        R.phaseCode.Allocate(n);
        for (int i = 1; i <= n; ++i) {
            R.sinTheta2(i) = 0.25f * i / n;
            R.epsilon(i) = 1, R.phaseCode(i) = 1;
            // Each shell's calculated intensity is a fixed share of the observed.
            R.fObs(i) = 100.0f / (1 + i % 7), R.fCalc(i) = 0.5f * R.fObs(i);
        }
        ReflectionCounts.nrefl = n;
        SymmetryData.latticeMultiplicity = 1;
    }
    void TearDown() override {
        auto& R = Riflessi;
        for (auto* c : {&R.fObs, &R.fCalc, &R.sinTheta2, &R.epsilon})
            if (c->allocated()) c->Release();
        DensityTest::TearDown();
    }
};

TEST_F(SigPSigNTest, RatioScalesWithTheModelAndIgnoresCentricMarks) {
    Fill(500);
    float r = 0;
    EstimateSigPSigN(r);
    EXPECT_NEAR(r, 0.25f, 1e-5f);
    for (int i = 1; i <= n; ++i) Riflessi.fCalc(i) *= 2;
    EstimateSigPSigN(r);
    EXPECT_NEAR(r, 1.0f, 1e-5f);
    // Only centric reflections: the same ratio.
    for (int i = 1; i <= n; ++i) Riflessi.phaseCode(i) = 3;
    EstimateSigPSigN(r);
    EXPECT_NEAR(r, 1.0f, 1e-5f);
}

TEST_F(SigPSigNTest, EveryShellCountsAlike) {
    // 900 reflections crowd the inner half of the s^2 range with model
    // intensity equal to the observed; 100 fill the outer half with none of
    // it and 100 times the observed intensity. The overall mean would give
    // 900 / (900 + 10000) = 0.083; every shell counting alike gives about
    // half the shells at 1 over half at 100, 1/101.
    Fill(1000);
    for (int i = 1; i <= n; ++i) {
        const bool inner = i <= 900;
        Riflessi.sinTheta2(i) = inner ? 0.125f * i / 901 : 0.125f + 0.125f * (i - 900) / 100;
        Riflessi.fObs(i) = inner ? 1.0f : 10.0f, Riflessi.fCalc(i) = inner ? 1.0f : 0.0f;
    }
    float r = 0;
    EstimateSigPSigN(r);
    EXPECT_GT(r, 0.005f);
    EXPECT_LT(r, 0.02f);
}

TEST_F(SigPSigNTest, NoObservedIntensityGivesZeroAndReports) {
    Fill(50);
    for (int i = 1; i <= n; ++i) Riflessi.fObs(i) = 0;
    float r = -1;
    EstimateSigPSigN(r);
    EXPECT_EQ(r, 0.0f);
    EXPECT_NE(Listing().find("sigPsigN: no observed intensity"), std::string::npos);
    ReflectionCounts.nrefl = 0;
    r = -1;
    EstimateSigPSigN(r);
    EXPECT_EQ(r, 0.0f);
}

TEST_F(SigPSigNTest, NormalisedCalculatedAmplitudes) {
    Fill(200);
    WilsonResults.SumF2Table.fill(50.0f);
    ReflectionCounts.WilsonK = 2, ReflectionCounts.WilsonB = 10;
    auto& R = Riflessi;
    if (R.multiplicity.allocated()) R.multiplicity.Release();
    R.multiplicity.Allocate(n);
    for (int i = 1; i <= n; ++i) R.multiplicity(i) = 1 + i % 3, R.fCalc(i) = 10.0f + i % 5;
    Array1<float> e(static_cast<size_t>(n));
    NormaliseFcalc(e);
    double se = 0, sm = 0;
    for (int i = 1; i <= n; ++i) se += e(i) * R.multiplicity(i), sm += R.multiplicity(i);
    EXPECT_NEAR(se / sm, 0.886, 1e-4);
    // E grows with resolution through exp(B s^2) at equal Fcalc.
    EXPECT_GT(e(200), e(5));
    // One huge amplitude is capped at 5 and pulls the mean below 0.886.
    R.fCalc(7) = 1.0e5f;
    NormaliseFcalc(e);
    EXPECT_EQ(e(7), 5.0f);
    // No calculated amplitudes: zeros and a message, no NaN.
    for (int i = 1; i <= n; ++i) R.fCalc(i) = 0;
    NormaliseFcalc(e);
    EXPECT_EQ(e(3), 0.0f);
    EXPECT_NE(Listing().find("NormaliseFcalc: no calculated amplitudes"), std::string::npos);
    R.multiplicity.Release();
    WilsonResults.Reset();
}

} // namespace
} // namespace densitytest
