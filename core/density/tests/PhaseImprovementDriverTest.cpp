// The phase-improvement driver on sucrose: the true phases of the
// reflections to 1.1 A extended by Free Lunch to 0.8 A.
#include "SucroseExtension.h"

#include "core/density/EdmWorkArrays.h"
#include "core/density/FreeLunch.h"
#include "core/density/PhaseImprovementDriver.h"
#include "core/density/WeightChannelling.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/AbsoluteScale.h"

namespace densitytest {
namespace {

class VldFreeLunchRun : public DensityTest {
protected:
    SucroseExtension set_;
    void SetUp() override {
        DensityTest::SetUp();
        PhaseImprovementInputs.Reset();
        VldFreeLunchState.Reset();
        TargetHistogram.Reset();
        WeightReference.Reset();
        AbsoluteScale.Reset();
    }
    void TearDown() override {
        SaveReflectionArrays(2);
        AllocHistoStuff(2);
        AllocRiflessi(2);
        AllocMaptest(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        PhaseComparisonSwitches.Reset();
        PhaseImprovementInputs.Reset();
        VldFreeLunchState.Reset();
        WeightReference.Reset();
        AbsoluteScale.Reset();
        DensityTest::TearDown();
    }
    void Load() {
        ASSERT_TRUE(LoadSucroseExtension(1.1f, set_));
        ReflectionCounts.ResolutionLimit = 1.1f;
        for (int i = 1; i <= set_.ntot; ++i) Riflessi.sigmaF(i) = 1.0f;
        // K and B as they stand: sigma(Fo) is scaled by sqrt(4).
        AbsoluteScale.Scale = 4.0f;
        AbsoluteScale.B = 0.0f;
        auto& in = PhaseImprovementInputs;
        in.StructureKind = 1, in.FreeLunchSwitch = 1, in.VldSkip = 1;
    }
};

TEST_F(VldFreeLunchRun, FreeLunchExtendsTheTruePhasesOfSucrose) {
    Load();
    const int nobs = set_.nobs, ntot = set_.ntot;
    auto& R = Riflessi;
    const float fc1 = R.fCalc(1);
    float status = -1;
    int32_t s2 = -1, s3 = -1;
    std::array<float, 10> results{};
    results.fill(7.0f);
    VldFreeLunch(status, results, s2, 1, 4, s3);
    EXPECT_EQ(status, 0.0f);
    EXPECT_EQ(s3, 0);
    EXPECT_EQ(results[0], 0.0f);
    EXPECT_NEAR(results[1], 0.0f, 0.5f); // the true phases at the start
    EXPECT_GT(results[3], 0.0f);        // after Free Lunch
    EXPECT_LE(results[3], 30.0f);
    EXPECT_EQ(R.fCalc(1), fc1); // Fc as on entry
    EXPECT_EQ(PhaseImprovementInputs.CyclesRun, 6);
    int weighted = 0;
    for (int i = nobs + 1; i <= ntot; ++i) weighted += R.phaseWeight(i) > 0 ? 1 : 0;
    EXPECT_GT(weighted, (ntot - nobs) / 3);
    EXPECT_GE(WeightedErrorAtFixedOrigin(nobs, ntot), 0.0);
    EXPECT_LE(WeightedErrorAtFixedOrigin(nobs, ntot), 60.0);
    const std::string out = Listing();
    EXPECT_NE(out.find(" Free Lunch: starting conditions for STRUCT, resolution range:  1.10 -  0.80"), std::string::npos);
    EXPECT_NE(out.find("FREELUNCH ENDS   - Mean Phase Error"), std::string::npos);
    EXPECT_NE(out.find("VLD_LOWRES STARTS - Mean Phase Error"), std::string::npos);
    // Without species of Z 2..16 the protein fraction is kept and the run goes on.
    EXPECT_NE(out.find(" No atoms of Z 2-16 in the cell content"), std::string::npos);
    EXPECT_EQ(out.find("PercMap"), std::string::npos) << "map modification refused";
    EXPECT_FLOAT_EQ(R.sigmaF(1), 2.0f);
    // A second call in mode 1 scales the sigmas as read, not its own result.
    VldFreeLunch(status, results, s2, 1, 4, s3);
    EXPECT_FLOAT_EQ(R.sigmaF(1), 2.0f);
    EXPECT_FLOAT_EQ(R.sigmaF(nobs), 2.0f);
}

TEST_F(VldFreeLunchRun, OtherStructureKindsRunOnlyTheSetUpAndTheReports) {
    Load();
    PhaseImprovementInputs.StructureKind = 2;
    const std::vector<int32_t> phases = Riflessi.phaseCurrent.vec();
    const std::vector<float> weights = Riflessi.phaseWeight.vec();
    float status = 0;
    int32_t s2 = 0, s3 = 0;
    std::array<float, 10> results{};
    VldFreeLunch(status, results, s2, 1, 4, s3);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), phases);
    EXPECT_EQ(Riflessi.phaseWeight.vec(), weights);
    EXPECT_EQ(Listing().find("Free Lunch: starting"), std::string::npos);
    EXPECT_EQ(PhaseImprovementInputs.CyclesRun, 0);
}

} // namespace
} // namespace densitytest
