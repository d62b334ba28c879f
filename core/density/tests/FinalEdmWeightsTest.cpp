#include <gtest/gtest.h>

#include <cmath>

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/FinalEdmWeights.h"

namespace vek {
namespace {

struct Cycle {
    Array1<float> P, E, Fc, W, WPrev, S2, Eo, Ec;
    Array1<int32_t> Ph, PhPrev;
    explicit Cycle(int n) {
        for (auto* a : {&P, &E, &Fc, &W, &WPrev, &S2, &Eo, &Ec}) a->assign(static_cast<size_t>(n), 1.0f);
        for (auto* a : {&Ph, &PhPrev}) a->assign(static_cast<size_t>(n), 0);
    }
    FinalEdmCycleArrays Arrays() {
        FinalEdmCycleArrays a;
        a.P = &P, a.E = &E, a.Fc = &Fc, a.Phase = &Ph, a.PhasePrev = &PhPrev, a.W = &W, a.WPrev = &WPrev, a.S2 = &S2;
        a.EoUsed = &Eo, a.EcUsed = &Ec, a.n = static_cast<int32_t>(P.size());
        return a;
    }
};

TEST(FinalEdmWeights, PhaseChangeRAndAmplitudeCorrelation) {
    EdmControl.Reset();
    Cycle c(4);
    // 359 against 1 is a change of 2 degrees; reflection 3 was not phased before.
    c.Ph(1) = 359, c.PhPrev(1) = 1;
    c.Ph(2) = 90, c.PhPrev(2) = 80;
    c.WPrev(3) = 0, c.Ph(3) = 180;
    c.W(4) = 0;
    c.P(1) = 10, c.P(2) = 20, c.P(3) = 30, c.P(4) = 40;
    c.Fc(1) = 5, c.Fc(2) = 10, c.Fc(3) = 15, c.Fc(4) = 20; // k = 2: R = 0
    for (int i = 1; i <= 4; ++i) c.S2(i) = 0.01f;           // d = 5 Å
    EdmControl.EdmCycleIndex = 1;
    FinalEdmWeightsStep(c.Arrays());
    EXPECT_NEAR(EdmControl.PhaseShiftMean, 6.0f, 1e-4f);
    EXPECT_EQ(EdmControl.PhaseShiftCount, 2);
    EXPECT_NEAR(EdmControl.Rt, 0.0f, 1e-6f);
    EXPECT_NEAR(EdmControl.CCAmp, 1.0f, 1e-5f);
    EXPECT_EQ(EdmControl.QualityIndex, 0.0f);
    EXPECT_FALSE(std::isnan(EdmControl.QualityRatio));
    EXPECT_FALSE(std::isnan(EdmControl.QualityProduct)); // Rt = 0: the product is 0, not infinite
    EXPECT_EQ(EdmControl.QualityProduct, 0.0f);

    // Nothing phased: every quotient is 0.
    Cycle e(3);
    for (int i = 1; i <= 3; ++i) e.W(i) = 0;
    EdmControl.EdmCycleIndex = 2;
    FinalEdmWeightsStep(e.Arrays());
    for (float v : {EdmControl.PhaseShiftMean, EdmControl.Rt, EdmControl.CCAmp, EdmControl.QualityIndex})
        EXPECT_EQ(v, 0.0f);
}

TEST(EdmWorkArrays, AllocatedAtTheStoreCapacityAndReleased) {
    ReflectionStoreSize.Reset();
    ReflectionStoreSize.nreflDim = 12;
    ASSERT_EQ(SaveReflectionArrays(1), 0);
    EXPECT_EQ(EdmWork.StartPhases.size(), 12u);
    EXPECT_EQ(EdmWork.VldObsTerm.size(), 12u); // never only the reflection count
    EdmWork.StartWeights(3) = 0.5f;
    ReflectionStoreSize.nreflDim = 20; // a second set-up clears and follows the capacity
    ASSERT_EQ(SaveReflectionArrays(1), 0);
    EXPECT_EQ(EdmWork.StartWeights.size(), 20u);
    EXPECT_EQ(EdmWork.StartWeights(3), 0.0f);
    EXPECT_EQ(SaveReflectionArrays(2), 0);
    EXPECT_FALSE(EdmWork.FinalEdmRealWork.allocated());
    ReflectionStoreSize.nreflDim = -5; // a negative capacity gives empty arrays
    ASSERT_EQ(SaveReflectionArrays(1), 0);
    EXPECT_TRUE(EdmWork.PTerm.allocated());
    EXPECT_EQ(EdmWork.PTerm.size(), 0u);
    EXPECT_EQ(SaveReflectionArrays(2), 0);
}

} // namespace
} // namespace vek
