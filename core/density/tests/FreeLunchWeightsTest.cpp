// The weights of a Free Lunch cycle from the calculated amplitudes.
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/DensityInputs.h"
#include "core/density/FreeLunchWeights.h"
#include "core/density/SigmaACycles.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WilsonShells.h"
#include "core/util/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

namespace vek {
namespace {

class FreeLunchWeightsTest : public ::testing::Test {
protected:
    static constexpr int nobs = 400, ngen = 120;
    void SetUp() override {
        ReflectionStoreSize.nreflDim = nobs + ngen;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = nobs;
        ReflectionCounts.numbgen = ngen;
        AllocHistoStuff(1);
        TargetHistogram.Reset();
        std::mt19937 gen(5);
        std::uniform_real_distribution<float> u(0.01f, 0.25f);
        std::normal_distribution<float> g(0.0f, std::sqrt(0.5f));
        auto& R = Riflessi;
        for (int i = 1; i <= nobs + ngen; ++i) {
            const std::complex<float> c(g(gen), g(gen)), b(g(gen), g(gen));
            const std::complex<float> o = 0.8f * c + 0.6f * b;
            R.sinTheta2(i) = i <= nobs ? u(gen) : 0.26f + 0.0005f * static_cast<float>(i - nobs);
            R.eObs(i) = i <= nobs ? std::abs(o) : 0.0f;
            R.fObs(i) = R.eObs(i);
            R.epsilon(i) = 1;
            R.phaseCode(i) = 1;
            R.fCalc(i) = std::abs(c);
        }
        R.fCalc(7) = 0.001f;  // below a tenth of the mean: cut
        SetUpResolutionShells(10);
    }
    void TearDown() override {
        AllocHistoStuff(2);
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        TargetHistogram.Reset();
        SigmaALine.Reset();
        WilsonShells.Reset();
    }
};

// Second pass: the measured weights follow I1/I0(chope E Fc) (a cut
// amplitude weighs 0), the internal generated ones I1/I0(chope Fc^2), the
// external ones 1.5 times that (at most 1), sigma(Fo) of a generated
// reflection holds chope Fc^2 / D; sumInt and sumExt are the weighted mean
// amplitudes of the measured and the external reflections. The matched
// amplitudes keep their order.
TEST_F(FreeLunchWeightsTest, WeightsOfMeasuredAndGeneratedReflections) {
    auto& R = Riflessi;
    const float fc3 = R.fCalc(3), fc4 = R.fCalc(4);
    const float chope = 0.5f;
    FreeLunchWeights(nobs + ngen, chope, 2, 3, 40);
    EXPECT_EQ(R.fCalc(7), 0.0f);
    EXPECT_EQ(R.phaseWeight(7), 0.0f);
    EXPECT_EQ(fc3 < fc4, R.fCalc(3) < R.fCalc(4));
    double sw = 0, swf = 0;
    for (int i = 1; i <= nobs; ++i) {
        const float w = BesselRatio(chope * R.eObs(i) * R.fCalc(i));
        ASSERT_FLOAT_EQ(R.phaseWeight(i), w < 0.001f ? 0.0f : w) << i;
        sw += R.phaseWeight(i), swf += R.phaseWeight(i) * R.fCalc(i);
    }
    EXPECT_NEAR(TargetHistogram.sumInt, swf / sw, 1e-4);
    double ew = 0, ewf = 0;
    for (int i = nobs + 1; i <= nobs + ngen; ++i) {
        const float u = chope * R.fCalc(i) * R.fCalc(i);
        const bool external = i > nobs + 40;
        const float w = external ? std::min(1.0f, 1.5f * BesselRatio(u)) : BesselRatio(u);
        ASSERT_FLOAT_EQ(R.phaseWeight(i), w) << i;
        if (R.fCalc(i) > 0) EXPECT_GT(R.sigmaF(i), 0.0f) << i;
        if (external) ew += w, ewf += w * R.fCalc(i);
    }
    EXPECT_NEAR(TargetHistogram.sumExt, ewf / ew, 1e-4);
}

// First pass: one group without the factor; no generated reflections: their
// weights and sumExt stay.
TEST_F(FreeLunchWeightsTest, FirstPassAndNoGeneratedReflections) {
    auto& R = Riflessi;
    FreeLunchWeights(nobs + ngen, 0.5f, 2, 1, 40);
    for (int i = nobs + 1; i <= nobs + ngen; ++i)
        ASSERT_FLOAT_EQ(R.phaseWeight(i), BesselRatio(0.5f * R.fCalc(i) * R.fCalc(i))) << i;
    ReflectionCounts.numbgen = 0;
    TargetHistogram.sumExt = -5.0f;
    for (int i = nobs + 1; i <= nobs + ngen; ++i) R.phaseWeight(i) = 0.25f;
    FreeLunchWeights(nobs + ngen, 0.5f, 2, 1, 40);
    EXPECT_EQ(TargetHistogram.sumExt, -5.0f);
    EXPECT_EQ(R.phaseWeight(nobs + 1), 0.25f);
    FreeLunchWeights(0, 0.5f, 2, 1, 40);  // nothing to weigh
}

} // namespace
} // namespace vek
