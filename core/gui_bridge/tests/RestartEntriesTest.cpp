// Solve > Develop new trials on the core side: the data the restart dialog
// starts from (refused without reflections), the dialog's choices turned
// into the plan of the next solve (the VLD default pair written back, the
// block count read by rounding, the reset switch), the solve keeping that
// plan in its dialog mode, and the run around the solve.
#include "core/crystal/CrystalData.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/RestartEntries.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/run/StatusLine.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vek {
namespace {

class RestartEntriesTest : public ::testing::Test {
protected:
    void SetUp() override { Clear(); }
    void TearDown() override {
        Clear();
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
    }
    static void Clear() {
        ResetMessageTexts();
        DialogSolvePlan.Reset();
        SolvePlan.Reset();
        SolveOptions.Reset();
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 0;
        ReflectionDataState = 0;
        RestartRunHooks = {};
        RunProgressHooks.UpdateTrialProgress = nullptr;
    }
    // n reflections in memory with the given |E|, the strongest first.
    static void LoadE(const std::vector<float>& e) {
        const int n = static_cast<int>(e.size());
        ReflectionStoreSize.nreflDim = n;
        ReflectionCounts.nrefl = n;
        ReflectionCounts.NPhasing = 240;
        AllocRiflessi(1);
        for (int i = 1; i <= n; ++i) Riflessi.eObs(static_cast<std::size_t>(i)) = e[static_cast<std::size_t>(i - 1)];
        ReflectionDataState = 2;
    }
};

TEST_F(RestartEntriesTest, RestartDataNeedsReflectionsAndGivesTheStrongEAndThePlan) {
    std::vector<float> e;
    RestartStrategyRecord r{};
    TrialBlockPairs blocks;
    EXPECT_EQ(GetRestartStrategyData(e, r, blocks), -1);
    EXPECT_EQ(Trimmed(MessageText), "No reflections supplied !!!");
    EXPECT_FLOAT_EQ(r[0], -999.0f);

    LoadE({3.1f, 2.4f, 1.7f, 1.2f, 1.19f, 2.9f});
    ReflectionCounts.SizeClass = 2;
    ASSERT_EQ(GetRestartStrategyData(e, r, blocks), 0);
    EXPECT_EQ(e, (std::vector<float>{3.1f, 2.4f, 1.7f, 1.2f})); // up to the first below 1.2
    EXPECT_FLOAT_EQ(r[0], 240.0f);
    EXPECT_FLOAT_EQ(r[1], 4.0f);
    EXPECT_FLOAT_EQ(r[2], 1.2f);
    EXPECT_FLOAT_EQ(r[3], 3.1f);
    EXPECT_FLOAT_EQ(r[4], 2.0f);
    EXPECT_FLOAT_EQ(r[5], 3.0f); // the default plan of a small structure
    EXPECT_FLOAT_EQ(r[6], 10.0f);
    EXPECT_FLOAT_EQ(r[8], 2.0f);
    EXPECT_FLOAT_EQ(r[9], 25.0f); // no threshold chosen yet
    EXPECT_EQ(blocks, (TrialBlockPairs{{100, 10}, {100, 20}, {100, 30}}));

    // A large structure with electron data: no threshold row, weight 1.
    ReflectionCounts.SizeClass = 4;
    ReflectionCounts.RadiationKind = 2;
    ASSERT_EQ(GetRestartStrategyData(e, r, blocks), 0);
    EXPECT_FLOAT_EQ(r[8], 1.0f);
    EXPECT_FLOAT_EQ(r[9], -1.0f);
}

TEST_F(RestartEntriesTest, ChoicesBecomeThePlanOfTheNextSolve) {
    struct Case {
        const char* name;
        RestartChoices v;
        TrialBlockPairs blocks;
        int radiation;
        int route, blockCount, reset;
        TrialBlockPairs blocksAfter;
    };
    const TrialBlockPairs three{{40, 4}, {50, 5}, {60, 6}};
    const Case cases[] = {
        {"VLD without blocks takes the default pair", {5, 0, 0, 20, 3, 0, 0, 0, 1}, three, 0, 3, -1, 0,
         {{20, 300}, {50, 5}, {60, 6}}},
        {"VLD with electron data", {5, 0, 0, 20, 3, 0, 0, 0, 0}, {}, 2, 3, -1, 1, {{5, 300}}},
        {"VLD with blocks uses the first pair only", {5, 3, 0, 20, 3, 0, 0, 0, 0}, three, 0, 3, -1, 1, three},
        {"0.4 blocks is none", {3, 0.4f, 0, 20, 3, 0, 0, 0, 0}, three, 0, 0, -1, 1, three},
        {"0.6 blocks is one", {3, 0.6f, 0, 20, 3, 0, 0, 0, 0}, three, 0, 0, 1, 1, three},
        {"MDM with two blocks", {2, 2, 0, 20, 3, 0, 0, 0, 0}, three, 0, 1, 2, 1, three},
        {"Patterson clears the reset switch", {4, 0, 0, 20, 3, 0, 0, 0, 0}, three, 0, 2, -1, 0, three},
        {"annealing sets no route but takes blocks", {6, 3, 0, 20, 3, 0, 0, 0, 0}, three, 0, -1, 3, 1, three},
        {"no method button active", {0, 0, 0, 20, 3, 0, 0, 0, 0}, three, 0, -1, -1, 1, three},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DialogSolvePlan.Reset();
        ReflectionCounts.RadiationKind = c.radiation;
        TrialBlockPairs blocks = c.blocks;
        ApplyRestartChoices(c.v, blocks);
        EXPECT_EQ(DialogSolvePlan.Route, c.route);
        EXPECT_EQ(DialogSolvePlan.BlockCount, c.blockCount);
        EXPECT_EQ(DialogSolvePlan.ResetStartingTrial, c.reset);
        EXPECT_EQ(blocks, c.blocksAfter);
        EXPECT_EQ(DialogSolvePlan.SizeClass, 3);
        EXPECT_FLOAT_EQ(DialogSolvePlan.ResidualThreshold, 20.0f);
        if (c.route == 3) {
            EXPECT_EQ(DialogSolvePlan.VldTrials, c.blocksAfter[0][0]);
            EXPECT_EQ(DialogSolvePlan.VldCycles, c.blocksAfter[0][1]);
        }
        for (int b = 0; b < c.blockCount; ++b)
            EXPECT_EQ(DialogSolvePlan.Trials[static_cast<std::size_t>(b)], blocks[static_cast<std::size_t>(b)][0]);
    }
}

TEST_F(RestartEntriesTest, TheSolveKeepsTheDialogPlanOnlyInItsDialogMode) {
    ReflectionCounts.SizeClass = 2;
    ReflectionCounts.nrefl = 500;
    TrialBlockPairs blocks{{70, 7}, {80, 8}};
    ApplyRestartChoices({3, 2, 0, 20, 4, 0, 0, 0, 0}, blocks);
    int32_t status = 0;
    CheckPhasingDirectives({}, status, SolveFromDialog);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SolvePlan.SizeClass, 4);
    EXPECT_EQ(SolvePlan.AutomaticRoute, 0);
    EXPECT_EQ(SolvePlan.UseDirectMethods, 1);
    ASSERT_EQ(SolvePlan.BlockCount, 2);
    EXPECT_EQ(SolvePlan.Trials[1], 80);
    EXPECT_EQ(SolvePlan.Explored[1], 8);
    EXPECT_EQ(SolvePlan.TrialTotal, 150);
    // A phase section of a directives file ignores the dialog's plan.
    CheckPhasingDirectives({"dm 30 3"}, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(SolvePlan.SizeClass, 4); // the class the dialog set for the run
    EXPECT_EQ(SolvePlan.BlockCount, 1);
    EXPECT_EQ(SolvePlan.Trials[0], 30);
    // MDM from the dialog with the default blocks of its route.
    ApplyRestartChoices({2, 0, 0, 20, 3, 0, 0, 0, 0}, blocks);
    CheckPhasingDirectives({}, status, SolveFromDialog);
    EXPECT_EQ(SolvePlan.AutomaticRoute, 1);
    EXPECT_EQ(SolvePlan.UseDirectMethods, 0);
    ASSERT_EQ(SolvePlan.BlockCount, 1);
    EXPECT_EQ(SolvePlan.Trials[0], 600);
}

TEST_F(RestartEntriesTest, TheDialogsVldPairAndThresholdReachTheSolve) {
    ReflectionCounts.SizeClass = 2;
    ReflectionCounts.nrefl = 500;
    LsqCycleState.ExpectedR = 25.0f;
    // An earlier dialog's two direct-methods blocks stay in the plan, but
    // VLD runs one block of the first pair's trials and cycles.
    TrialBlockPairs blocks{{70, 7}, {80, 8}};
    ApplyRestartChoices({3, 2, 0, 20, 2, 0, 0, 0, 0}, blocks);
    struct Case {
        const char* name;
        TrialBlockPairs blocks;
        float given;
        int radiation;
        int trials, cycles;
    };
    for (const Case& c : {Case{"the user's first pair", {{12, 150}, {40, 4}}, 2, 0, 12, 150},
                          Case{"the default pair", {}, 0, 0, 20, 300},
                          Case{"the electron default pair", {}, 0, 2, 5, 300}}) {
        SCOPED_TRACE(c.name);
        ReflectionCounts.RadiationKind = c.radiation;
        TrialBlockPairs b = c.blocks;
        ApplyRestartChoices({5, c.given, 0, 12, 2, 0, 0, 0, 0}, b);
        int32_t status = 0;
        CheckPhasingDirectives({}, status, SolveFromDialog);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(SolvePlan.AutomaticRoute, 3);
        EXPECT_EQ(SolvePlan.VldTrials, c.trials);
        EXPECT_EQ(SolvePlan.VldCycles, c.cycles);
        ASSERT_EQ(SolvePlan.BlockCount, 1);
        EXPECT_EQ(SolvePlan.Trials[0], c.trials);
        EXPECT_EQ(SolvePlan.TrialTotal, c.trials);
        EXPECT_FLOAT_EQ(LsqCycleState.ExpectedR, 12.0f);
    }
    // The next dialog's direct methods get their own blocks back.
    ReflectionCounts.RadiationKind = 0;
    ApplyRestartChoices({3, 2, 0, 30, 2, 0, 0, 0, 0}, blocks);
    int32_t status = 0;
    CheckPhasingDirectives({}, status, SolveFromDialog);
    EXPECT_EQ(SolvePlan.VldTrials, 0);
    ASSERT_EQ(SolvePlan.BlockCount, 2);
    EXPECT_EQ(SolvePlan.Trials[1], 80);
    EXPECT_FLOAT_EQ(LsqCycleState.ExpectedR, 30.0f);
    LsqCycleState.Reset();
}

std::vector<std::string> Events;

TEST_F(RestartEntriesTest, ThePhaseRunClearsTheModelRunsTheSolveAndTakesTheStepListDown) {
    RestartRunHooks.Solve = [](int& st) {
        Events.push_back("solve route " + std::to_string(DialogSolvePlan.Route));
        st = 0;
    };
    RestartRunHooks.FinalModelFiles = [](int&) { Events.push_back("final files"); };
    RunProgressHooks.UpdateTrialProgress = [](int32_t k, int32_t, int32_t, int32_t, int32_t, const char*) {
        Events.push_back("progress " + std::to_string(k));
    };
    struct Case {
        int size;
        std::vector<std::string> events;
    };
    for (const Case& c : {Case{2, {"solve route 0", "progress -1"}},
                          Case{3, {"solve route 0", "final files", "progress -1"}}}) {
        SCOPED_TRACE(c.size);
        Events.clear();
        // The solve of the hook leaves the size class the dialog chose.
        SolvePlan.SizeClass = c.size;
        SetStatusFlag(FlagCurrentModel);
        TrialBlockPairs blocks;
        RunPhaseFromDialog({3, 0, 0, 25, static_cast<float>(c.size), 0, 0, 0, 0}, blocks);
        EXPECT_EQ(Events, c.events);
        EXPECT_EQ(DataStatusFlags(FlagCurrentModel), 0);
    }
}

} // namespace
} // namespace vek
