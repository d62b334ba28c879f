#include "FinalEdmFixture.h"

#include "core/density/EdmVldLowRes.h"
#include "core/density/FreeLunch.h"
#include "core/density/WeightHistogramMatching.h"

namespace densitytest {
namespace {

class EdmVldTest : public FinalEdmTest {
protected:
    void SetUp() override {
        FinalEdmTest::SetUp();
        EdmVldState.Reset();
        PhaseImprovementInputs.Reset();
        WeightReference.Reset();
    }
    void TearDown() override {
        PhaseImprovementInputs.Reset();
        WeightReference.Reset();
        FinalEdmTest::TearDown();
    }
};

TEST_F(EdmVldTest, TwoPassesWithTheVldStepLowerThePhaseError) {
    Prepare(50.0, 7);
    EdmControl.MacrocycleCycles[1] = 6;
    // Weights of 0.4: the starting set of the sigmaA combination is the
    // current one, and unit weights would hold the phases where they are.
    for (int i = 1; i <= n_; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.4f;
    const double before = MeanPhaseError();
    const float vp = EdmControl.ProteinFraction;
    EdmVldLowRes(4, 1);
    const double after = MeanPhaseError();
    EXPECT_EQ(EdmVldState.passesRun, 2); // pass 3 leaves the loop
    EXPECT_EQ(EdmVldState.vldStepsRun, 1);
    EXPECT_EQ(EdmControl.ProteinFraction, vp);
    EXPECT_LE(EdmControl.EnvelopeSphereRadius, 10.0f);
    EXPECT_EQ(EdmControl.SigmaAMode, 1);
    EXPECT_LT(after, before - 5.0) << before << " -> " << after;
    for (int i = 1; i <= n_; ++i) {
        const auto u = static_cast<std::size_t>(i);
        ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(u)) && std::isfinite(Riflessi.fCalc(u))) << i;
        ASSERT_GE(Riflessi.phaseWeight(u), 0.0f);
        ASSERT_LE(Riflessi.phaseWeight(u), 1.0f);
    }
}

// Test mode with the phase-error report switch: the pass rows, the Q
// reports and the phase-set tables, without a value that is not a number.
TEST_F(EdmVldTest, TestModeReportsOfThePasses) {
    Prepare(50.0, 9);
    EdmControl.MacrocycleCycles[1] = 2;
    for (int i = 1; i <= n_; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.4f;
    ReflectionCounts.PhasesPresent = 1;
    PhaseImprovementInputs.PhaseErrorReport = 1;
    EdmVldLowRes(2, 1);
    EXPECT_EQ(EdmVldState.vldStepsRun, 1);
    const std::string out = Listing();
    for (const char* text : {"INIZIO VLD_LowRes", "  1  0 FOMs ", " -2 -1 FOMs ", "MPE PhiQ", "CC_VET:", " |Fqe|", " |Eq|",
                             " m prima", " m comb", "Comb P + Q", "CC comb", "FINE  VLD_LowRes"})
        EXPECT_NE(out.find(text), std::string::npos) << text;
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
}

TEST_F(EdmVldTest, OnePassRunsOneEdmStepOnly) {
    struct Case {
        int passes, stage;
    };
    for (const Case& k : {Case{1, 0}, Case{4, 7}}) {
        SCOPED_TRACE(k.passes);
        Prepare(40.0, 3);
        EdmControl.MacrocycleCycles[1] = 2;
        PhaseImprovementInputs.MrStageCode = k.stage;
        PhaseImprovementInputs.SigPSigNForced = 1;
        EdmVldLowRes(k.passes, 1);
        EXPECT_EQ(EdmVldState.passesRun, 1);
        EXPECT_EQ(EdmVldState.vldStepsRun, 0);
        EXPECT_EQ(EdmVldState.sigPsigN, 1.0f);
        EXPECT_EQ(WeightReference.stored, 0); // no histogram matching without a second pass
        TearDown();
        SetUp();
    }
}

TEST_F(EdmVldTest, CentricSnapAndTheCombinationOfOneReflection) {
    Prepare(40.0, 5);
    auto& R = Riflessi;
    auto& W = EdmWork;
    // A reflection with w a = b: q = 0 counts as negative, phi_q = phi + 180.
    for (int i = 1; i <= n_; ++i) {
        const auto u = static_cast<std::size_t>(i);
        W.VldObsTerm(u) = 1.0f, W.VldModelTerm(u) = 0.5f;
        W.SigmaAFom(u) = 0.5f, W.SigmaAVariance(u) = 1.0f;
    }
    R.phaseWeight(1) = 0.5f, R.phaseCurrent(1) = 40, R.phaseCode(1) = 1;
    // A centric reflection at p0 + 90 (p0 = 30) goes to p0 + 180.
    R.phaseCode(2) = 3, R.phaseCurrent(2) = 120, R.phaseWeight(2) = 1.0f;
    R.phaseCode(3) = 1;
    W.SigmaAFom(3) = 1.0f; // Aq = 0: the P phase stays
    ReflectionCounts.PhasesPresent = 0;
    Grid3 entry;
    entry.Allocate(Mappa.MapCurrent.extent(1), Mappa.MapCurrent.extent(2), Mappa.MapCurrent.extent(3));
    for (std::size_t p = 0; p < entry.size(); ++p) entry.data()[p] = 100.0f;
    const int32_t p3 = R.phaseCurrent(3);
    VldLowResStep(2, entry);
    EXPECT_EQ(W.PPhases(2), 210);
    EXPECT_EQ(W.StartPhasesCopy(1), 220);
    EXPECT_EQ(R.phaseCurrent(3), p3 == 360 ? 360 : p3);
    EXPECT_FLOAT_EQ(R.fCalc(3), 0.5f); // |C| = b
}

} // namespace
} // namespace densitytest
