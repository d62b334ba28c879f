#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include "core/data/CurrentModel.h"
#include "core/data/ZubiModel.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/BestTrialRecovery.h"

namespace vek {
namespace {

class BestTrialRecoveryTest : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        BestTrialRecovery.Reset();
        PhasingReport.Reset();
        restores = 0;
        auto& B = BestTrialRecovery;
        B.RestoreBestTrial = [this] {
            ++restores;
            CurrentModelState.ModelRFactor = 0.1834f;
            CurrentModelState.ModelTrialNumber = 7;
        };
        B.RThresholdPercent = 25.0f;
        B.TotalTrials = 10;
    }
    void TearDown() override {
        BestTrialRecovery.Reset();
        PhasingReport.Reset();
        AllocZubiModel(2);
        PhasingListingTest::TearDown();
    }
    int restores = 0;
};

TEST_F(BestTrialRecoveryTest, TheReportLineNamesTheRecoveredTrial) {
    RecoverBestTrial();
    EXPECT_EQ(PhasingReport.ReportLine, " Best trial #7 recovered, R% = " + std::string(7, ' ') + "18.34");
    EXPECT_EQ(BestTrialRecovery.Restored, 1);
    EXPECT_FLOAT_EQ(BestTrialRecovery.BestRPercent, 18.34f);
    EXPECT_EQ(BestTrialRecovery.BestTrialNumber, 7.0f);
    EXPECT_EQ(CurrentModel, 1);
    // The substructure search leaves the line alone.
    PhasingReport.ReportLine = "kept";
    BestTrialRecovery.SubstructureMode = 1;
    RecoverBestTrial();
    EXPECT_EQ(PhasingReport.ReportLine, "kept");
}

TEST_F(BestTrialRecoveryTest, TheFinalInterpretationRestoresOnlyWhenItMust) {
    struct Case {
        float r;
        int32_t trials, scan, scanned, restored;
    } cases[] = {
        {0.24f, 10, 0, 0, 0}, {0.26f, 10, 0, 0, 1}, {0.25f, 10, 0, 0, 0}, {0.10f, 1, 0, 0, 1},
        {0.90f, 10, 1, 3, 0}, {0.90f, 10, 2, 3, 0}, {0.10f, 10, 3, 3, 1},
    };
    int interpretations = 0;
    BestTrialRecovery.InterpretPeaks = [&] { ++interpretations; };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << " " << c.trials << " " << c.scan);
        restores = 0;
        auto& B = BestTrialRecovery;
        B.CurrentR = c.r;
        B.TotalTrials = c.trials;
        B.ScanIndex = c.scan;
        B.ScannedGroups = c.scanned;
        FinalInterpretation();
        EXPECT_EQ(restores, c.restored);
        EXPECT_EQ(B.Restored, c.restored);
    }
    EXPECT_EQ(interpretations, 7);
    EXPECT_NE(Listing().find("***   Final interpretation  ***"), std::string::npos);
    // SAD/MAD state 1 writes no banner.
    SetUp();
    BestTrialRecovery.SadMadState = 1;
    FinalInterpretation();
    EXPECT_EQ(Listing().find("Final interpretation"), std::string::npos);
}

} // namespace
} // namespace vek
