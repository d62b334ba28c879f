// The trial figures across the program defaults and the contents summary
// of a loaded project.
#include "RunTestSupport.h"

#include "core/data/WorkSets.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TrialChartSnapshot.h"
#include "core/run/Defaults.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

class TrialFigures : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        PhasingDriver.Reset();
        RfacMatrix.ntrial = 3;
        RfacMatrix.nblock = 2;
        AllocRfacMatrix(1);
    }
    void TearDown() override {
        PhasingDriver.Reset();
        TempRun::TearDown();
    }
};

// A reset between runs clears the table of the last run and marks its
// figure of merit and residual as not computed, in every block.
TEST_F(TrialFigures, AResetClearsTheTableOfTheLastRun) {
    auto& t = RfacMatrix.TrialChartTable;
    t.fill(7.0f);
    int mode = 1;
    ResetProgramDefaults(mode);
    for (std::size_t j = 1; j <= 3; ++j)
        for (std::size_t k = 1; k <= 2; ++k) {
            SCOPED_TRACE(std::to_string(j) + "," + std::to_string(k));
            EXPECT_EQ(t(1, j, k), 0.0f);
            EXPECT_EQ(t(2, j, k), 0.0f);
            EXPECT_FLOAT_EQ(t(3, j, k), -9999.9f);
            EXPECT_FLOAT_EQ(t(4, j, k), -9999.9f);
            EXPECT_EQ(t(8, j, k), 0.0f);
        }
    EXPECT_FLOAT_EQ(PhasingDriver.ChartBestFom, -9999.9f);
    EXPECT_FLOAT_EQ(PhasingDriver.ChartBestRPercent, 9999.9f);
}

// The summary of a substructure project brings the kept chart back; any
// other project starts with no best figures.
TEST_F(TrialFigures, TheSummaryRestoresTheChartOfASubstructureProject) {
    auto& t = RfacMatrix.TrialChartTable;
    PhasingDriver.ChartRowCount = 2;
    t(1, 1, 1) = 11.0f;
    t(4, 2, 1) = 23.5f;
    PhasingDriver.ChartBestRPercent = 23.5f;
    SaveTrialChartData(1);
    t.fill(0.0f);
    PhasingDriver.ChartRowCount = 0;
    PhasingDriver.ChartBestRPercent = 1.0f;

    for (const bool substructure : {false, true}) {
        SCOPED_TRACE(substructure);
        ResetReflectionBlocks();
        SetStatusFlag(FlagCell);
        if (substructure) SetStatusFlag(FlagSubstructure);
        int status = 0;
        WriteProjectContents(status);
        if (substructure) {
            EXPECT_EQ(PhasingDriver.ChartRowCount, 2);
            EXPECT_EQ(t(1, 1, 1), 11.0f);
            EXPECT_EQ(t(4, 2, 1), 23.5f);
            EXPECT_FLOAT_EQ(PhasingDriver.ChartBestRPercent, 23.5f);
        } else {
            EXPECT_EQ(PhasingDriver.ChartRowCount, 0);
            EXPECT_FLOAT_EQ(PhasingDriver.ChartBestFom, -9999.9f);
            EXPECT_FLOAT_EQ(PhasingDriver.ChartBestRPercent, 9999.9f);
        }
    }
}

} // namespace
} // namespace vek::testing
