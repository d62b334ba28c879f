// Phase weights of the measured and generated reflections of an extended set.
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ExtendedSetWeights.h"
#include "core/density/SigmaACycles.h"
#include "core/util/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

class ExtendedWeights : public ::testing::Test {
protected:
    void SetUp() override {
        ReflectionCounts.Reset();
        for (auto* a : {&eo_, &ec_, &w_, &x1_, &x2_}) *a = Array1<float>(10);
        for (int i = 1; i <= 10; ++i) eo_(i) = 1.0f + 0.1f * static_cast<float>(i), ec_(i) = 1.0f, w_(i) = -1;
    }
    void TearDown() override {
        ReflectionCounts.Reset();
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        SigmaALine.Reset();
    }
    ExtendedSetColumns Columns() { return {eo_, ec_, w_, x1_, x2_}; }
    Array1<float> eo_, ec_, w_, x1_, x2_;
};

TEST_F(ExtendedWeights, MeasuredReflectionsOfLargestArgument) {
    ReflectionCounts.nrefl = 10;
    ExtendedWeightInputs in;
    in.iterations = 4, in.iteration = 1, in.increment = 2, in.heavySpecies = 1, in.lastSpeciesZ = 30;
    auto c = Columns();
    // K = 1 x 2 + 3 = 5: the five largest arguments (reflections 6..10).
    WeightsForExtendedSet(3, 10, 2.0f, 0, in, c);
    for (int i = 1; i <= 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(x1_(i), 2.0f * eo_(i));
        EXPECT_FLOAT_EQ(w_(i), i >= 6 ? BesselRatio(2.0f * eo_(i)) : 0.0f);
    }
    // Ties at the threshold are all weighted.
    eo_(5) = eo_(6);
    WeightsForExtendedSet(3, 10, 2.0f, 0, in, c);
    EXPECT_GT(w_(5), 0.0f);
    // K beyond n: every argument at least 0 is weighted.
    WeightsForExtendedSet(10, 10, 2.0f, 0, in, c);
    for (int i = 1; i <= 10; ++i) EXPECT_GT(w_(i), 0.0f);
    // The middle iteration of a structure without heavy atoms: one argument,
    // the scale, for all.
    in.iteration = 3, in.heavySpecies = 0;
    WeightsForExtendedSet(1, 10, 1.5f, 0, in, c);
    for (int i = 1; i <= 10; ++i) EXPECT_FLOAT_EQ(w_(i), BesselRatio(1.5f));
    // allWeights: every reflection its own weight, the generated ones untouched.
    in.iteration = 1, in.heavySpecies = 1, in.extendedSet = 1;
    w_(10) = -1;
    WeightsForExtendedSet(1, 9, 2.0f, 1, in, c);
    for (int i = 1; i <= 9; ++i) EXPECT_FLOAT_EQ(w_(i), BesselRatio(2.0f * eo_(i)));
    EXPECT_EQ(w_(10), -1.0f);
}

TEST_F(ExtendedWeights, GeneratedReflectionsAboveTheThreshold) {
    // 8 measured reflections over a range of resolution and 2 generated.
    ReflectionStoreSize.nreflDim = 10;
    AllocRiflessi(1);
    // Measured amplitudes spread within each shell and calculated equal to
    // them: sigmaA above 0, so the generated amplitudes stay apart.
    for (int i = 1; i <= 8; ++i) eo_(i) = i % 2 == 0 ? 2.5f : 0.3f, ec_(i) = eo_(i);
    for (int i = 1; i <= 10; ++i) {
        Riflessi.sinTheta2(i) = 0.01f * static_cast<float>(i);
        Riflessi.eObs(i) = eo_(i);
        Riflessi.fObs(i) = eo_(i);
        Riflessi.epsilon(i) = 1;
        Riflessi.phaseCode(i) = 1;
    }
    ReflectionCounts.nrefl = 8;
    ReflectionCounts.numbgen = 2;
    ReflectionCounts.NPhasing = 2;
    ec_(9) = 3.0f, ec_(10) = 0.5f;
    eo_(9) = eo_(10) = 0.25f;
    ExtendedWeightInputs in;
    in.iterations = 2, in.iteration = 1, in.increment = 0, in.heavySpecies = 1, in.lastSpeciesZ = 30, in.extendedSet = 1;
    auto c = Columns();
    WeightsForExtendedSet(8, 8, 1.0f, 0, in, c);
    // K2 = trunc(0.5 x 2) = 1: only the stronger generated reflection.
    EXPECT_GT(w_(9), 0.0f);
    EXPECT_EQ(eo_(9), ec_(9));
    EXPECT_EQ(w_(10), 0.0f);
    EXPECT_EQ(eo_(10), 0.25f);
    EXPECT_FLOAT_EQ(w_(9), BesselRatio(x1_(1)));
    EXPECT_GT(SigmaALine.MeanSigmaA, 0.0f);
}

} // namespace
} // namespace vek
