// The difference-phase passes of the EDM/DEDM cycles: centric snap, normal
// deviates, the set-up pass and the phase mixing with its amplitude rule.
#include <cmath>

#include "DensityTestSupport.h"
#include "core/density/EdmCyclePasses.h"

namespace densitytest {
namespace {

TEST(EdmCyclePasses, CentricSnapTable) {
    struct Case {
        int code;
        float psi;
        float expected;
    };
    const Case cases[] = {
        {2, 105.0f, 195.0f}, // 90 degrees from both allowed phases: the tie goes to phi0 + 180
        {2, 20.0f, 15.0f},   {2, 350.0f, 15.0f}, {2, 200.0f, 195.0f}, {13, 10.0f, 0.0f}, {13, 100.0f, 180.0f},
        {7, 250.0f, 270.0f}, {1, -30.0f, 330.0f}, {1, 370.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " psi " << c.psi);
        EXPECT_FLOAT_EQ(CycleCentricSnap(c.code, c.psi), c.expected);
    }
}

TEST(EdmCyclePasses, NormalDeviatesAreStandardAndRepeatable) {
    ResetCycleDeviates(67543);
    // Drain a kept deviate of an earlier request so that both runs start alike.
    double s = 0, s2 = 0;
    const int n = 20000;
    std::vector<float> first;
    for (int i = 0; i < n; ++i) {
        const float g = CycleNormalDeviate();
        if (i < 10) first.push_back(g);
        s += g, s2 += g * g;
    }
    EXPECT_NEAR(s / n, 0.0, 0.03);
    EXPECT_NEAR(s2 / n, 1.0, 0.05);
    // n is even: no deviate is kept, so the same seed repeats the sequence.
    ResetCycleDeviates(67543);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(CycleNormalDeviate(), first[static_cast<size_t>(i)]);
}

class CyclePassTest : public ::testing::Test {
protected:
    static constexpr int n = 4;
    EdmCycleArraysSet a;
    Array1<float> Fobs{n}, D{n};
    Array1<int32_t> centric{n}, phaseNew{n};
    CyclePassData d;
    void SetUp() override {
        AllocEdmCycleArrays(a, 1, n);
        d.Fobs = &Fobs, d.dWeight = &D, d.centric = &centric, d.n = n;
        for (int i = 1; i <= n; ++i) centric(i) = 1, D(i) = 1, a.FomCycle(i) = 1;
    }
    void TearDown() override { AllocEdmCycleArrays(a, 0, n); }
};

TEST_F(CyclePassTest, SetupPassMovesNegativeDifferencesTowardsTheModelSide) {
    // 1: negative difference, small error: moves from the flipped model
    //    phase (190) towards DiffPhase (250) by at most asin(4/10) = 23.6.
    // 2: positive difference: unchanged.
    // 3: centric, Fcalc > Fobs: the flipped model phase.
    // 4: centric, Fobs >= Fcalc: the snap of the current difference phase.
    a.PhaseCalc(1) = 10, a.DiffCoef(1) = -2, a.ErrScaled(1) = 0.5f, a.DiffPhase(1) = 250, Fobs(1) = 4, a.FcalcScaled(1) = 10;
    a.PhaseCalc(2) = 10, a.DiffCoef(2) = 3, a.DiffPhase(2) = 77, Fobs(2) = 10, a.FcalcScaled(2) = 7;
    centric(3) = 2, a.PhaseCalc(3) = 15, Fobs(3) = 3, a.FcalcScaled(3) = 8, a.DiffPhase(3) = 15;
    centric(4) = 2, a.PhaseCalc(4) = 15, Fobs(4) = 9, a.FcalcScaled(4) = 8, a.DiffPhase(4) = 100;
    DifferencePhaseSetupPass(a, d);
    EXPECT_GE(a.DiffPhase(1), 190);
    EXPECT_LE(a.DiffPhase(1), 190 + 24 * 4); // |0.6 g| below 4 in practice
    EXPECT_EQ(a.DiffPhase(2), 77);
    EXPECT_EQ(a.DiffPhase(3), 195);
    EXPECT_EQ(a.DiffPhase(4), 15);
    // A zero model term leaves the phase on the flipped model phase, no NaN.
    a.DiffPhase(1) = 250, a.FcalcScaled(1) = 0;
    DifferencePhaseSetupPass(a, d);
    EXPECT_EQ(a.DiffPhase(1), 190);
}

TEST_F(CyclePassTest, MixingAndAmplitudeConsistency) {
    // 1: equal weights between 0 and 90 give 45; the amplitudes allow it.
    // 2: m Fobs = 1 cannot reach a phase 90 degrees off D Fcalc = 10: the
    //    phase is put opposite the model (Q < 3).
    // 3: as 2 with Q = 3 and from the other side: R - (180 - asin(0.03)).
    a.DiffPhase(1) = 0, phaseNew(1) = 90, Fobs(1) = 10, a.FcalcScaled(1) = 1, a.PhaseCalc(1) = 0;
    a.DiffPhase(2) = 90, phaseNew(2) = 90, Fobs(2) = 1, a.FcalcScaled(2) = 10, a.PhaseCalc(2) = 0;
    a.DiffPhase(3) = 270, phaseNew(3) = 270, Fobs(3) = 1, a.FcalcScaled(3) = 10, a.PhaseCalc(3) = 0;
    a.DiffPhase(4) = 350, phaseNew(4) = 10, Fobs(4) = 10, a.FcalcScaled(4) = 1, a.PhaseCalc(4) = 0;
    MixDifferencePhases(a, d, phaseNew, 0.5f, 1);
    EXPECT_EQ(a.DiffPhase(1), 45);
    EXPECT_EQ(a.DiffPhase(2), 180);
    EXPECT_EQ(a.DiffPhase(3), 180);
    EXPECT_EQ(a.DiffPhase(4), 0); // across 0 the mean is 0, not 180
    a.DiffPhase(3) = 270, phaseNew(3) = 270;
    MixDifferencePhases(a, d, phaseNew, 0.5f, 3);
    const float t = 180.0f - static_cast<float>(std::asin(0.03) * 180.0 / 3.14159265358979);
    EXPECT_EQ(a.DiffPhase(3), static_cast<int>(360.0f - t));
}

} // namespace
} // namespace densitytest
