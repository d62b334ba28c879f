// Weights of the batch extension.
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/BatchWeights.h"
#include "core/density/EdmWorkArrays.h"
#include "core/reflections/Wilson.h"
#include "core/density/SigmaACycles.h"
#include "core/util/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

class BatchWeights : public ::testing::Test {
protected:
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        SigmaALine.Reset();
        BatchMeans.Reset();
    }
    // nobs measured reflections with spread amplitudes and ngen generated.
    void Make(int nobs, int ngen) {
        const int n = nobs + ngen;
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = nobs;
        ReflectionCounts.numbgen = ngen;
        for (auto* a : {&eo_, &ec_, &w_, &x1_, &x2_, &sig_}) *a = Array1<float>(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            Riflessi.sinTheta2(i) = 0.002f * static_cast<float>(i % 97 + 1);
            Riflessi.epsilon(i) = 1;
            Riflessi.phaseCode(i) = 1;
            const float e = i % 2 == 0 ? 2.0f : 0.5f;
            eo_(i) = e, ec_(i) = i <= nobs ? e : 0.5f + 0.001f * static_cast<float>(i), w_(i) = -1;
            Riflessi.eObs(i) = e;
            Riflessi.fObs(i) = e;
        }
    }
    BatchColumns Cols() { return {eo_, ec_, w_, x1_, x2_, sig_}; }
    Array1<float> eo_, ec_, w_, x1_, x2_, sig_;
};

TEST_F(BatchWeights, EveryMeasuredReflectionAndABatchOfTheGenerated) {
    Make(400, 1000);
    ec_(3) = 0.0001f; // below a tenth of the mean: zero
    auto c = Cols();
    WeightsForBatch(1400, 0.5f, 0.05f, 0, c);
    EXPECT_EQ(ec_(3), 0.0f);
    EXPECT_EQ(w_(3), 0.0f);
    for (int i = 1; i <= 400; ++i)
        if (i != 3) EXPECT_GT(w_(i), 0.0f) << i;
    // 50 of the 1000 generated reflections, those of largest q / D.
    EXPECT_EQ(BatchMeans.batchCount, 50);
    float lowestIn = 1e30f, highestOut = -1e30f;
    for (int k = 1; k <= 1000; ++k) {
        const int i = 400 + k;
        EXPECT_EQ(sig_(i), x2_(k));
        if (w_(i) > 0) lowestIn = std::min(lowestIn, sig_(i));
        else highestOut = std::max(highestOut, sig_(i));
        EXPECT_EQ(eo_(i), i % 2 == 0 ? 2.0f : 0.5f); // observed amplitudes unchanged
    }
    EXPECT_GT(lowestIn, highestOut);
    EXPECT_GT(BatchMeans.meanEcMeasured, 0.0f);
    EXPECT_GT(BatchMeans.meanEcGenerated, 0.0f);
}

TEST_F(BatchWeights, FewOrNoGeneratedReflections) {
    // A fraction that would give no reflection still takes one.
    Make(200, 5);
    auto c = Cols();
    WeightsForBatch(205, 0.5f, 0.05f, 0, c);
    EXPECT_EQ(BatchMeans.batchCount, 1);
    // None generated: no batch, the means stay numbers.
    AllocRiflessi(2);
    Make(200, 0);
    auto d = Cols();
    WeightsForBatch(200, 0.5f, 0.05f, 0, d);
    EXPECT_EQ(BatchMeans.batchCount, 0);
    EXPECT_EQ(BatchMeans.meanEcGenerated, 0.0f);
    Array1<float> fo(200);
    EXPECT_EQ(DenormaliseGenerated(ec_, fo), 1.0f);
}

// The sigmaA mode: mode 1 is the plain batch weighting; another mode gives
// the measured reflections calculated amplitudes on the observed scale and
// weights from the sigmaA estimation, and leaves the work arrays as it found
// them.
TEST_F(BatchWeights, SigmaAModeOfTheMeasuredWeights) {
    Make(400, 600);
    auto c = Cols();
    WeightsForBatch(1000, 0.5f, 0.1f, 0, c);
    const std::vector<float> plain = w_.vec();
    AllocRiflessi(2);
    Make(400, 600);
    auto d = Cols();
    WeightsForBatchSigmaA(1, 1000, 0.5f, 0.1f, 0, d);
    EXPECT_EQ(w_.vec(), plain);
    AllocRiflessi(2);
    Make(400, 600);
    ReflectionCounts.WilsonK = 1.0f;
    WilsonResults.SumF2Table.fill(100.0f); // a flat mean-intensity curve
    for (int i = 1; i <= 1000; ++i) Riflessi.phase2(i) = 90, Riflessi.phaseCurrent(i) = 90;
    auto e = Cols();
    WeightsForBatchSigmaA(2, 1000, 0.5f, 0.1f, 0, e);
    double so = 0, sc = 0;
    for (int i = 1; i <= 400; ++i) {
        so += Riflessi.fObs(i), sc += ec_(i);
        ASSERT_TRUE(std::isfinite(w_(i)) && w_(i) >= 0.0f && w_(i) <= 1.0f) << i;
    }
    EXPECT_NEAR(sc, so, 1e-3 * so);
    EXPECT_FALSE(EdmWork.StartPhases.allocated());
    EXPECT_GT(BatchMeans.batchCount, 0);
    WilsonResults.Reset();
}

} // namespace
} // namespace vek
