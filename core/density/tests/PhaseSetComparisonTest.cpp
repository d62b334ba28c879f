// The test-mode tables of the density procedures: phase differences and
// amplitude agreement in bins of a key, and the difference-weighting
// tables of the EDM cycles with their direction count.
#include "DensityTestSupport.h"

#include "core/data/Riflessi.h"
#include "core/density/EdmCycleState.h"
#include "core/density/FoFcScaling.h"
#include "core/density/OriginShift.h"
#include "core/density/PhaseSetComparison.h"

namespace densitytest {
namespace {

class PhaseSetTables : public DensityTest {
protected:
    int n_ = 40;
    Array2<int32_t> hkl_;
    Array1<int32_t> ref_, phase_;
    Array1<float> key_, w_;
    void SetUp() override {
        DensityTest::SetUp();
        hkl_ = Array2<int32_t>(3, static_cast<std::size_t>(n_), 0);
        ref_ = Array1<int32_t>(static_cast<std::size_t>(n_));
        phase_ = Array1<int32_t>(static_cast<std::size_t>(n_));
        key_ = Array1<float>(static_cast<std::size_t>(n_));
        w_ = Array1<float>(static_cast<std::size_t>(n_), 1.0f);
        for (int i = 1; i <= n_; ++i) {
            const auto u = static_cast<std::size_t>(i);
            hkl_(1, u) = i % 2;  // odd h: a half-cell shift along x turns the phase by 180
            ref_(u) = 100, phase_(u) = 100 + i, key_(u) = static_cast<float>(i);
        }
    }
};

TEST_F(PhaseSetTables, BinsOfEqualCountListedFromTheTop) {
    ComparePhaseSets("errors", 1, key_, hkl_, n_, 1, ref_, phase_, OriginShiftRecord{}, w_, nullptr, -4, 0.0f);
    const std::string out = Listing();
    // Top bin 31..40 (mean error 35.5), cumulated down to all 40 (20.5).
    EXPECT_NE(out.find("   31.0000   40.0000      10   35.50   35.50    0.00 |      10   35.50   35.50"), std::string::npos) << out;
    EXPECT_NE(out.find("    1.0000   10.0000      10    5.50    5.50    0.00 |      40   20.50   20.50"), std::string::npos) << out;
    // Zero keys and weights below 1e-8 stay out; a half-cell origin shift
    // turns the odd-h reference phases by 180.
    key_(1) = 0, w_(2) = 0;
    ComparePhaseSets("shifted", 1, key_, hkl_, n_, 1, ref_, phase_, OriginShiftRecord{0.5f, 0, 0, 1}, w_, nullptr, 1, 0.0f);
    const std::string shifted = Listing();
    EXPECT_NE(shifted.find("      38"), std::string::npos);
}

TEST_F(PhaseSetTables, AmplitudeAgreementByShell) {
    Array1<float> o(static_cast<std::size_t>(n_)), c(static_cast<std::size_t>(n_));
    for (int i = 1; i <= n_; ++i) o(static_cast<std::size_t>(i)) = static_cast<float>(i), c(static_cast<std::size_t>(i)) = 2.0f * i;
    CorrelateByShell("newmod", key_, o, c, n_, 1, w_, -2, 0.0f);
    // C = 2 O: R = 1, the scaled R 0, correlation 1.
    EXPECT_NE(Listing().find("      20   1.000   0.000   1.000 |      40   1.000   0.000   1.000"), std::string::npos) << Listing();
}

TEST_F(PhaseSetTables, DifferencePhasesThatMovedTowardsTheTrueOnes) {
    const int n = 4;
    EdmCycleArraysSet a;
    AllocEdmCycleArrays(a, 1, n);
    auto& R = Riflessi;
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    AllocEdmCycleColumns(1);
    struct Row {
        int code, phaseCalc, diff, trueDiff;
    } rows[] = {
        {1, 10, 40, 60},    // both ahead of phi: right
        {1, 10, 340, 60},   // behind and ahead: counted, wrong
        {1, 10, 10, 60},    // on phi: left out
        {3, 0, 120, 200},   // centric: 120 lies 90 from 30 and from 210, goes to 210; both behind phi = 0: right
    };
    for (int i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        const Row& r = rows[i - 1];
        R.phaseCode(u) = r.code, R.fObs(u) = 1, R.phaseWeight(u) = 1, R.sinTheta2(u) = 0.01f * i;
        a.FomCycle(u) = 1, a.FcalcScaled(u) = 0.5f, a.PhaseCalc(u) = r.phaseCalc;
        a.DiffPhase(u) = r.diff, a.TrueDiffPhase(u) = r.trueDiff, a.DiffCoef(u) = 1, a.ErrScaled(u) = 0.5f;
    }
    NewmodWeightTables(a, n, 1);
    EXPECT_EQ(a.DiffPhase(4), 210);
    const std::string out = Listing();
    EXPECT_NE(out.find("riflessi totali"), std::string::npos);
    EXPECT_NE(out.find(" w_var*|Fqe|"), std::string::npos);
    EXPECT_NE(out.find(" newmod w"), std::string::npos);
    EXPECT_NE(out.find("   3.00000000     giusto=  0.666666687"), std::string::npos) << out;
    AllocEdmCycleColumns(0);
    AllocEdmCycleArrays(a, 0, n);
    AllocRiflessi(2);
    ReflectionStoreSize.Reset();
}

} // namespace
} // namespace densitytest
