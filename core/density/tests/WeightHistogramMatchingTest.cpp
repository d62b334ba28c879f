// Histogram matching of the figures of merit onto a stored reference.
#include "DensityTestSupport.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/WeightHistogramMatching.h"

#include <algorithm>
#include <random>

namespace densitytest {
namespace {

class WeightMatching : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        WeightReference.Reset();
        ReflectionStoreSize.nreflDim = 2000;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = 2000;
    }
    void TearDown() override {
        AllocRiflessi(2);
        WeightReference.Reset();
        DensityTest::TearDown();
    }
};

TEST_F(WeightMatching, DriftedWeightsComeBackToTheReference) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    auto& w = Riflessi.phaseWeight;
    // Mode 2 before any reference: nothing happens.
    for (int i = 1; i <= 2000; ++i) w(i) = 0.5f;
    MatchWeightHistogram(2);
    EXPECT_EQ(w(7), 0.5f);
    EXPECT_EQ(Listing().find("prima di HM"), std::string::npos);
    // A reference spread over 0..1, then weights squeezed towards 0.2 with
    // the same order, some of them zero.
    for (int i = 1; i <= 2000; ++i) w(i) = u(gen);
    MatchWeightHistogram(1);
    EXPECT_EQ(WeightReference.stored, 1);
    double meanRef = 0;
    for (float v : WeightReference.reference) meanRef += v;
    meanRef /= 2000;
    for (int i = 1; i <= 2000; ++i) w(i) = i % 50 == 0 ? 0.0f : 0.2f * WeightReference.reference[static_cast<std::size_t>(i - 1)];
    MatchWeightHistogram(2);
    EXPECT_NE(Listing().find("prima di HM"), std::string::npos);
    double mean = 0;
    for (int i = 1; i <= 2000; ++i) mean += w(i);
    mean /= 2000;
    EXPECT_NEAR(mean, meanRef, 0.05);
    // The zero weights stay zero.
    EXPECT_EQ(w(50), 0.0f);
}

} // namespace
} // namespace densitytest
