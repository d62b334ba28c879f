// The model scattering fraction: shell means of calculated over observed
// intensities.
#include "DensityTestSupport.h"
#include "core/density/ModelScatteringFraction.h"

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

} // namespace
} // namespace densitytest
