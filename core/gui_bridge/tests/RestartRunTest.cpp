// Develop new trials with the real core after a data run: the restart
// data reload the reflections the run released, and the phase run of the
// dialog solves with the plan chosen there (direct methods, one block of
// its trials), reading no phase-section directive.
#include "core/run/tests/RunTestSupport.h"

#include "core/gui_bridge/RestartEntries.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/gui_bridge/TrialMapActions.h"
#include "core/phasing/VldProcedure.h"

namespace vek::testing {
namespace {

class RestartRun : public Co110Run {
protected:
    // The data run of co110 that the dialogs start from.
    void DataRun() {
        WriteText("co110.vek",
                  "%job co110\n%structure co110\n%data\ncell 7.9999 9.3718 14.7362 82.625 81.527 81.726\nspac P -1\n"
                  "cont C 32 H 32 N 8 O 8 F 12 S 4 Co 2\nrefl co110.hkl\nfosq\nknow co110.res\n%end\n");
        ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    }
};

TEST_F(RestartRun, TheDialogsPlanIsTheSolvesPlan) {
    DataRun();
    if (HasFatalFailure()) return;
    std::vector<float> e;
    RestartStrategyRecord record{};
    TrialBlockPairs blocks;
    ASSERT_EQ(GetRestartStrategyData(e, record, blocks), 0);
    EXPECT_FLOAT_EQ(record[4], 2.0f); // a small structure
    EXPECT_GT(e.size(), 100u);
    EXPECT_GE(e.front(), e.back());
    EXPECT_GE(e.back(), 1.2f);
    blocks = {{12, 3}};
    std::FILE* listing = std::fopen((dir_ / "dialog.out").c_str(), "w");
    AttachUnit(6, listing);
    RunPhaseFromDialog({3, 1, 0, 25, 2, 0, 0, 0, 0}, blocks);
    AttachUnit(6, nullptr);
    std::fclose(listing);
    DialogSolvePlan.Reset();
    const std::string out = ReadText(dir_ / "dialog.out");
    for (const char* line : {"Korvan : Phase routine", " Number of blocks to be used:  1",
                             "                 1          12           3        Direct Methods",
                             "   Summary for Block #    1/   1 from trial     1 to trial    12"})
        EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out.substr(0, 4000);
    EXPECT_EQ(SolvePlan.TrialTotal, 12);
}

// The dialog's VLD run goes on after the VLD trials of the session, or,
// with "Reset Starting Trial" ticked, starts again from trial 1.
TEST_F(RestartRun, VldTrialsGoOnAfterTheSessionsUnlessReset) {
    WriteText("co110.vek",
              "%job co110\n%structure co110\n%data\ncell 7.9999 9.3718 14.7362 82.625 81.527 81.726\nspac P -1\n"
              "cont C 32 H 32 N 8 O 8 F 12 S 4 Co 2\nrefl co110.hkl\nfosq\n%end\n");
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const struct {
        float toggle;
        const char* announced;
        int32_t doneAfter;
    } cases[] = {{0.0f, "change random model   4", 4}, {1.0f, nullptr, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.toggle);
        // The dialog's data reload the reflections the run released.
        std::vector<float> e;
        RestartStrategyRecord record{};
        TrialBlockPairs blocks;
        ASSERT_EQ(GetRestartStrategyData(e, record, blocks), 0);
        SolveOptions.VldTrialsDone = 3;
        blocks = {{1, 1}};
        std::FILE* listing = std::fopen((dir_ / "dialog.out").c_str(), "w");
        AttachUnit(6, listing);
        RunPhaseFromDialog({5, 1, 0, 25, 2, 0, 0, 0, c.toggle}, blocks);
        AttachUnit(6, nullptr);
        std::fclose(listing);
        DialogSolvePlan.Reset();
        const std::string out = ReadText(dir_ / "dialog.out");
        ASSERT_NE(out.find("the VLD procedure starts"), std::string::npos) << out.substr(0, 4000);
        if (c.announced) EXPECT_NE(out.find(c.announced), std::string::npos);
        else EXPECT_EQ(out.find("change random model"), std::string::npos);
        EXPECT_EQ(SolveOptions.VldTrialsDone, c.doneAfter);
    }
    SolveOptions.VldTrialsDone = 0;
}

// Re-compute trial of the trial dialogs: trial 7 of a block of 12 runs
// again alone, from the seed it had, to the figure it had.
TEST_F(RestartRun, ARecomputedTrialRunsAloneFromItsOwnSeed) {
    DataRun();
    if (HasFatalFailure()) return;
    std::vector<float> e;
    RestartStrategyRecord record{};
    TrialBlockPairs blocks;
    ASSERT_EQ(GetRestartStrategyData(e, record, blocks), 0);
    blocks = {{12, 3}};
    std::FILE* listing = std::fopen((dir_ / "dialog.out").c_str(), "w");
    AttachUnit(6, listing);
    RunPhaseFromDialog({3, 1, 0, 25, 2, 0, 0, 0, 0}, blocks);
    const auto first = SolveResults.Trials;
    ASSERT_GE(first.size(), 7u);
    ASSERT_EQ(first[6].Trial, 7);
    TrialMapValues v{};
    v[4] = 700;  // trial 7
    v[6] = 3;    // complete refinement
    v[7] = 2;    // the tangent formula (SDM)
    EXPECT_EQ(RunStoredTrialAction(5, v, blocks), 0);
    AttachUnit(6, nullptr);
    std::fclose(listing);
    const auto again = SolveResults.Trials;
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].Trial, 7);
    EXPECT_EQ(again[0].Seed, first[6].Seed);
    EXPECT_FLOAT_EQ(again[0].Fom, first[6].Fom);
    EXPECT_EQ(SolvePlan.TrialTotal, 1);
    const std::string out = ReadText(dir_ / "dialog.out");
    for (const char* line : {" Recomputing phases for trial no.    7",
                             "   Summary for Block #    1/   1 from trial     7 to trial     7"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The restart dialog's plan is back for its next run.
    EXPECT_EQ(DialogSolvePlan.SingleTrial, 0);
    EXPECT_EQ(VldControl.SingleTrial, 0);
    DialogSolvePlan.Reset();
}

} // namespace
} // namespace vek::testing
