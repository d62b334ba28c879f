// The final results tables of a block: trial order with skipped empty
// rows and "n.a." fields, the VLD layout, and the ranking by R%/fFom.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <array>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/FinalResultsTables.h"
#include "core/phasing/PhasingState.h"

namespace vek {
namespace {

class FinalResultsTablesTest : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        SolvePlan.Reset();
        PhasingDriver.Reset();
        TrialFilingInputs.Reset();
        ReflectionCounts.Reset();
        SolvePlan.UseDirectMethods = 1;
        SolvePlan.Trials[0] = 10;
    }
    void TearDown() override {
        if (RfacMatrix.TrialChartTable.allocated()) AllocRfacMatrix(2);
        PhasingListingTest::TearDown();
    }
    // Rows of block 1: trial, eFom, fFom, R.
    void Rows(const std::vector<std::array<float, 4>>& rows) {
        RfacMatrix.ntrial = 8;
        RfacMatrix.nblock = 1;
        AllocRfacMatrix(1);
        PhasingDriver.CurrentBlock = 1;
        PhasingDriver.KeptTrialCapacity = static_cast<int32_t>(rows.size());
        for (std::size_t i = 1; i <= rows.size(); ++i)
            for (std::size_t c = 1; c <= 4; ++c) RfacMatrix.TrialChartTable(c, i, 1) = rows[i - 1][c - 1];
    }
    std::vector<std::string> Lines() {
        std::vector<std::string> out;
        std::string s = Listing(), line;
        for (char ch : s) {
            if (ch == '\n') {
                out.push_back(line);
                line.clear();
            } else {
                line += ch;
            }
        }
        return out;
    }
};

TEST_F(FinalResultsTablesTest, TrialOrderTwoEntriesPerLine) {
    Rows({{3, 0.812f, 0.512f, 21.5f},
          {0, 0, 0, 0},
          {7, 0.790f, -9999.0f, -99.0f},
          {9, 0.700f, 0.400f, 250.0f},
          {12, 0.650f, 0.380f, 30.25f},
          {15, 0.600f, 0.300f, 45.0f}});
    WriteFinalResultsTable(6, 0);
    const auto l = Lines();
    ASSERT_EQ(l.size(), 8u);
    EXPECT_EQ(l[1], "          +++++++++++++  Final results for block  1  ++++++++++++");
    EXPECT_EQ(l[3], " Set  (Trial)   eFom    fFom    R%           Set  (Trial)   eFom    fFom    R%           ");
    // The empty row 2 is skipped; the entries after it move up.
    EXPECT_EQ(l[5], "   1  (    3)  0.812   0.512   21.50           3  (    7)  0.790    n.a.    n.a.");
    EXPECT_EQ(l[6], "   4  (    9)  0.700   0.400    n.a.           5  (   12)  0.650   0.380   30.25");
    EXPECT_EQ(l[7], "   6  (   15)  0.600   0.300   45.00");
}

TEST_F(FinalResultsTablesTest, PattersonRouteWithoutEFom) {
    SolvePlan.UseDirectMethods = 0;
    SolvePlan.AutomaticRoute = 2;
    Rows({{3, 0.812f, 0.512f, 21.5f}, {7, 0.790f, 0.4f, 30.0f}});
    WriteFinalResultsTable(6, 1);
    const auto l = Lines();
    ASSERT_EQ(l.size(), 6u);
    EXPECT_EQ(l[1], " +++++++++++++++++++++++  Final results  +++++++++++++++++++++++");
    EXPECT_EQ(l[3], " <b>Set  (Trial)   fFom    R%           Set  (Trial)   fFom    R%           </b>");
    EXPECT_EQ(l[5], "   1  (    3)  0.512   21.50           2  (    7)  0.400   30.00");
}

TEST_F(FinalResultsTablesTest, NothingForAnEmptyBlockOrARecycleFile) {
    Rows({{3, 0.8f, 0.5f, 21.5f}});
    SolvePlan.Trials[0] = 0;
    WriteFinalResultsTable(6, 0);
    WriteDsrResultsTable(6, 0);
    SolvePlan.Trials[0] = 10;
    TrialFilingInputs.RecycleUnit = -1;
    WriteFinalResultsTable(6, 0);
    EXPECT_EQ(Listing(), "");
}

TEST_F(FinalResultsTablesTest, VldRouteThreeEntriesAndTheTestModePhaseError) {
    PhasingDriver.VldStrategy = 1;
    SolvePlan.UseDirectMethods = 0;
    Rows({{1, 45.5f, 0.5f, 20.0f}, {2, 50.0f, 0.4f, 30.0f}, {3, 60.0f, 0.3f, 40.0f}, {4, 70.0f, 0.2f, 50.0f}});
    for (int test = 0; test <= 1; ++test) {
        SCOPED_TRACE(test);
        SetUp();
        PhasingDriver.VldStrategy = 1;
        SolvePlan.UseDirectMethods = 0;
        PhasingDriver.CurrentBlock = 1;
        PhasingDriver.KeptTrialCapacity = 4;
        ReflectionCounts.PhasesPresent = test;
        WriteFinalResultsTable(6, 0);
        const auto l = Lines();
        ASSERT_EQ(l.size(), 8u);
        EXPECT_EQ(l[1], " +++++++++++++++++++++++  Final results  +++++++++++++++++++++++");
        if (test == 1) {
            EXPECT_EQ(l[3], "    Trial  Fom    R%    MPE   Trial  Fom    R%    MPE   Trial  Fom    R%    MPE");
            EXPECT_EQ(l[5], "     1   0.500  20.00  45.50   2   0.400  30.00  50.00   3   0.300  40.00  60.00");
        } else {
            EXPECT_EQ(l[3], "    Trial  Fom    R%          Trial  Fom    R%          Trial  Fom    R%");
            EXPECT_EQ(l[5], "     1   0.500  20.00          2   0.400  30.00          3   0.300  40.00");
        }
        EXPECT_EQ(l[7], " ");
    }
}

TEST_F(FinalResultsTablesTest, RankedTableByRatioOfRToFom) {
    Rows({{4, 0.8f, 0.5f, 25.0f}, {6, 0.7f, 0.5f, 20.0f}, {8, 0.6f, 0.25f, 25.0f}});
    WriteDsrResultsTable(6, 1);
    const auto l = Lines();
    ASSERT_EQ(l.size(), 11u);
    EXPECT_EQ(l[1], " <u>Direct Space Refinement Section</u>");
    EXPECT_EQ(l[5], "                +++++++++++++  Final results for block  1  ++++++++++++");
    EXPECT_EQ(l[7].substr(0, 3), "<b>");
    // 100 times the stored R: trial 6 (4000) before trial 4 (5000) and 8.
    EXPECT_EQ(l[9], "    6  2000.000     0.500  4000.000              4  2500.000     0.500  5000.000");
    EXPECT_EQ(l[10], "    8  2500.000     0.250 10000.000");
}

} // namespace
} // namespace vek
