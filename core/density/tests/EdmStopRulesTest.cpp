// Model-quality code, weighting scheme and cycle count, and the stop rules
// of the EDM/DEDM cycles.
#include "DensityTestSupport.h"
#include "core/density/EdmStopRules.h"

namespace densitytest {
namespace {

class StopRulesTest : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        EdmStopState.Reset();
    }
};

TEST_F(StopRulesTest, QualityCodeByMeanWeight) {
    struct Case {
        float mean;
        int mode;
        bool afterCycle;
        int setupCode;
        int expected;
    };
    const Case cases[] = {
        {0.56f, 0, false, 0, 3}, {0.55f, 0, false, 0, 2}, {0.45f, 0, false, 0, 1}, {0.30f, 0, false, 0, 0},
        {0.31f, 0, false, 0, 1}, {0.10f, 1, false, 0, 2}, {0.60f, 1, false, 0, 3}, {0.60f, 0, true, 2, 2},
        {0.10f, 0, true, 3, 0},
    };
    Array1<float> fom(4), rho(4);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.mean << " mode " << c.mode << " after " << c.afterCycle);
        // Three reflections of lower resolution than 1.4 Å and one beyond.
        for (int i = 1; i <= 3; ++i) {
            fom(static_cast<std::size_t>(i)) = c.mean;
            rho(static_cast<std::size_t>(i)) = 0.01f * i;
        }
        fom(4) = 0.0f;
        rho(4) = 0.25f / (1.2f * 1.2f);
        float mean = 0;
        EXPECT_EQ(ModelQualityCode(fom, rho, 4, c.mode, c.afterCycle, c.setupCode, mean), c.expected);
        EXPECT_FLOAT_EQ(mean, c.mean);
    }
    // No reflection below 1.4 Å: the mean is 0.
    rho(1) = rho(2) = rho(3) = rho(4);
    float mean = 1;
    EXPECT_EQ(ModelQualityCode(fom, rho, 4, 1, false, 0, mean), 2);
    EXPECT_EQ(mean, 0.0f);
    EXPECT_NE(Listing().find(" modelQuality "), std::string::npos);
}

TEST_F(StopRulesTest, SchemeAndCycleCount) {
    struct Case {
        float d, sigPsigN;
        int userCycles, userScheme, sizeClass;
        int scheme, cycles;
    };
    const Case cases[] = {
        {2.0f, 0.5f, 0, 0, 5, 1, 10}, {1.78f, 1.2f, 0, 0, 5, 1, 10}, {1.78f, 0.9f, 0, 0, 5, 0, 10},
        {1.5f, 2.0f, 0, 0, 5, 0, 10}, {1.5f, 0.0f, 15, 3, 6, 2, 15}, {2.5f, 0.0f, 4, 0, 3, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.d << " " << c.sigPsigN << " " << c.userCycles);
        int scheme = -1, cycles = -1;
        ChooseWeightScheme(0.25f / (c.d * c.d), c.sigPsigN, c.userCycles, c.userScheme, c.sizeClass, scheme, cycles);
        EXPECT_EQ(scheme, c.scheme);
        EXPECT_EQ(cycles, c.cycles);
    }
    EXPECT_NE(Listing().find(" dmin"), std::string::npos);
}

TEST_F(StopRulesTest, PassAndRejectionRules) {
    const int n = 2;
    Array1<float> fobs(n);
    Array1<int32_t> cur(n), calc(n);
    fobs(1) = fobs(2) = 10.0f;
    calc(1) = calc(2) = 0;
    auto pass = [&](int shift, int step, int cycle) {
        cur(1) = cur(2) = shift;
        return PassStopRule(fobs, cur, calc, n, step, cycle);
    };
    // More cycles than ten: the table follows the cycle count.
    ClearStopRules(12);
    EXPECT_EQ(pass(30, 0, 1), 0);  // first pass: nothing to compare with
    EXPECT_EQ(pass(30, 1, 1), 1);  // unchanged measure: the loop ends
    EXPECT_EQ(pass(40, 2, 2), 0);
    EXPECT_EQ(pass(40, 1, 11), 1); // cycle 11 compares with cycle 10 (0): rejected
    EXPECT_EQ(EdmStopState.stopFlag, 1);
    EXPECT_NE(Listing().find("stop cycle   6.428   0.000   1.000"), std::string::npos) << Listing();
    EXPECT_EQ(pass(50, 1, 12), 1); // stopped: every pass ends at once
    // A zero previous measure does not settle the pass.
    ClearStopRules(3);
    EdmStopState.rmsPrev = 0.0f;
    EXPECT_EQ(pass(0, 1, 1), 0);
    // Cycle 3 within 1 % of cycle 2's largest measure goes on.
    EXPECT_EQ(pass(40, 0, 2), 0);
    EXPECT_EQ(pass(40, 0, 3), 0);
    EXPECT_EQ(EdmStopState.stopFlag, 0);
}

TEST_F(StopRulesTest, ConvergenceRule) {
    const int n = 4;
    Array1<float> fobs(n), fcalc(n);
    for (int i = 1; i <= n; ++i) fobs(static_cast<std::size_t>(i)) = static_cast<float>(i);
    auto cc = [&](float noise) {
        for (int i = 1; i <= n; ++i) fcalc(static_cast<std::size_t>(i)) = static_cast<float>(i) + (i % 2 ? noise : -noise);
    };
    ClearStopRules(5);
    cc(1.0f);
    EXPECT_FALSE(ConvergenceRule(fobs, fcalc, n, 1, 5)); // a first cycle never converges
    cc(0.2f);
    EXPECT_FALSE(ConvergenceRule(fobs, fcalc, n, 2, 5)); // gain above 2 %
    EXPECT_FALSE(ConvergenceRule(fobs, fcalc, n, 5, 5)); // the last cycle ends normally
    EXPECT_TRUE(ConvergenceRule(fobs, fcalc, n, 3, 5));
    EXPECT_EQ(EdmStopState.stopFlag, 2);
    EXPECT_NE(Listing().find("stop condition"), std::string::npos);
}

} // namespace
} // namespace densitytest

#include "core/density/EdmCycleState.h"

namespace densitytest {
namespace {

TEST_F(StopRulesTest, CycleArraysTakeTheAllocationFailurePath) {
    EdmCycleArraysSet a;
    AllocEdmCycleArrays(a, 1, 7);
    EXPECT_EQ(a.DiffPhase.size(), 7u);
    EXPECT_EQ(a.FomKeep.size(), 7u);
    AllocEdmCycleArrays(a, 2, 0);
    EXPECT_FALSE(a.TrueDiffAmp.allocated());
    AllocationFaults.FailAllocationAt = 5;
    EXPECT_THROW(AllocEdmCycleArrays(a, 1, 7), FatalStopCalled);
    AllocationFaults.Reset();
    EXPECT_NE(Listing().find("EdmCycleArrays Allocation Error"), std::string::npos);
    AllocEdmCycleArrays(a, 2, 0);
}

} // namespace
} // namespace densitytest
