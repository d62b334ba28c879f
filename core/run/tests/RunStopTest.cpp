// The run toolbar's Stop reaching a phasing run: the request is read at the
// next trial boundary, the run ends with the trials it has (listing and
// report written), says that the user stopped it, ends with status 0 and is
// never reported as a solved structure; the request is withdrawn for the
// next run. The VLD and MDM trials of a session are counted, and the next
// run of those procedures starts after them.
#include "RunTestSupport.h"

#include "core/gui_bridge/RunStopControls.h"
#include "core/crystal/SymmetryData.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/util/Gateway.h"

#include <functional>
#include <regex>

namespace vek::testing {
namespace {

class RunStop : public Co110Run {
protected:
    void SetUp() override {
        Co110Run::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "vld_p212121.hkl", dir_ / "syn.hkl");
        fs::copy_file(fixtures / "vld_p212121.res", dir_ / "syn.res");
        SolveOptions.Reset();
    }
    void TearDown() override {
        ResetRunStopControls();
        Co110Run::TearDown();
    }
    static std::string VldJob(const std::string& phase) {
        return "%job syn\n%structure syn\n%data\ncell 8.6694 11.2702 14.738 90 90 90\nspac P 21 21 21\n"
               "cont C 56 N 12 O 12\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\n" +
               phase + "%end\n";
    }
};

// A Stop (or a Skip) pressed before the first trial ends: the run keeps
// that trial only, whatever the route.
TEST_F(RunStop, TheRunEndsAtTheNextTrialBoundaryWithWhatItHas) {
    const struct {
        const char* name;
        bool vld;
        const char* phase;
        int32_t request;
        std::vector<const char*> present, absent;
    } cases[] = {
        {"tangent formula, Stop",
         false,
         "sdm 10\nnnods\n",
         RunStopRequested,
         {"    **** SDM procedure stopped at trial #     1 ****",
          "   Summary for Block #    1/   1 from trial     1 to trial     1"},
         {" Trial #     2 - Mean Phase Error", " Extending phases for Block #"}},
        {"tangent formula, Skip", false, "sdm 10\nnnods\n", RunSkipRequest,
         {"    **** SDM procedure stopped at trial #     1 ****"}, {" Trial #     2 - Mean Phase Error"}},
        {"Patterson, Stop",
         false,
         "patt 3\nnnods\n",
         RunStopRequested,
         {"    **** SDM procedure stopped at trial #     1 ****",
          "   Summary for Block #    1/   2 from trial     1 to trial     1"},
         {"  PEAK    2", "   Summary for Block #    2/   2"}},
        {"MDM", false, "mdm 3\n", RunStopRequested, {" Trial #     1 - Mean Phase Error"},
         {" Trial #     2 - Mean Phase Error"}},
        {"VLD", true, "vld 2 3\nunre\n", RunStopRequested, {" Cycle    1 Trial    1"},
         {" Cycle    2 Trial    1", "change random model   2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stem = c.vld ? "syn" : "co110";
        WriteText(stem + ".vek", c.vld ? VldJob(c.phase) : Job(c.phase));
        SolveOptions.Reset();
        RequestRunStop(c.request);
        ASSERT_EQ(Run({stem + ".vek"}, true), 0) << ReadText(dir_ / (stem + ".out"));
        const std::string out = ReadText(dir_ / (stem + ".out"));
        for (const char* line : c.present) EXPECT_NE(out.find(line), std::string::npos) << line;
        for (const char* line : c.absent) EXPECT_EQ(out.find(line), std::string::npos) << line;
        // Stated as the user's stop, never as a structure found.
        EXPECT_NE(out.find("\n Program stopped by the user\n"), std::string::npos);
        for (const char* line : {"Ab Initio structure determination finished", "Candidate solution found.",
                                 "Program stopped because of errors"})
            EXPECT_EQ(out.find(line), std::string::npos) << line;
        EXPECT_NE(out.find("Korvan ends OK on: " + stem), std::string::npos);
        EXPECT_EQ(AtomCounts.AtomCount, 0);
        // The request is withdrawn: the next run is not stopped by it.
        EXPECT_EQ(RunStopRequest(), 0);
        EXPECT_EQ(GuiState.RunActionCode, 0);
        const bool procedure = c.vld || std::string(c.name) == "MDM";
        if (!procedure) {
            const std::string report = ReadText(dir_ / "co110.log");
            for (const char* piece : {"+++++++++++++  Figures  of  merit  ++++++++++++", "Program stopped by the user",
                                      "Korvan ends"})
                EXPECT_NE(report.find(piece), std::string::npos) << piece;
        } else {
            // The trial the VLD or MDM procedure began counts as run.
            EXPECT_EQ(SolveOptions.VldTrialsDone, 1);
        }
    }
}

// Without a request the run goes on to its end as before.
TEST_F(RunStop, NoRequestNoStop) {
    WriteText("co110.vek", Job("sdm 3\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_EQ(out.find("SDM procedure stopped"), std::string::npos);
    EXPECT_EQ(out.find("Program stopped by the user"), std::string::npos);
    EXPECT_NE(out.find(" Extending phases for Block # 1"), std::string::npos);
}

// The run with its window: every call of the gateway answered, and the run
// toolbar's button pressed while the window's events are pumped, once the
// run has come to the given point.
class PressedDuringRun {
public:
    PressedDuringRun(int32_t code, std::function<bool()> when) {
        previous_ = SetDrawCommandHandler([this, code, when](GuiCallArgs& a) {
            if (a.opcode == GuiOpPumpEvents && !pressed && when()) {
                RequestRunStop(code);
                pressed = true;
            }
            return 0;
        });
    }
    ~PressedDuringRun() {
        SetDrawCommandHandler(previous_);
        RunFlags.GraphicsWanted = 1;
        RunFlags.GuiUp = 0;
    }
    PressedDuringRun(const PressedDuringRun&) = delete;
    PressedDuringRun& operator=(const PressedDuringRun&) = delete;
    bool pressed = false;

private:
    DrawCommandHandler previous_;
};

// The stopped run is told as the user's stop, never as a structure found,
// and leaves no request behind.
void ExpectStoppedByTheUser(const std::string& out) {
    EXPECT_NE(out.find("\n Program stopped by the user\n"), std::string::npos);
    for (const char* line : {"Ab Initio structure determination finished", "Candidate solution found.",
                             "Program stopped because of errors"})
        EXPECT_EQ(out.find(line), std::string::npos) << line;
    EXPECT_NE(out.find("Korvan ends OK on: co110"), std::string::npos);
    EXPECT_EQ(RunStopRequest(), 0);
}

// Skip pressed during the second Patterson trial (the first of block 2):
// the trial ends and is filed, the third pivot is never tried; block 1
// and its refined set stand.
TEST_F(RunStop, ThePattersonRouteStopsAfterTheTrialInHand) {
    WriteText("co110.vek", Job("patt 3\nnnods\n"));
    PressedDuringRun button(RunSkipRequest, [] { return PattersonData.RunningTrial == 2; });
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    ASSERT_TRUE(button.pressed);
    const std::string out = ReadText(dir_ / "co110.out");
    for (const char* line : {"  PEAK    2", "    **** SDM procedure stopped at trial #     2 ****",
                             "   Summary for Block #    2/   2 from trial     2 to trial     2"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("  PEAK    3"), std::string::npos);
    EXPECT_LT(out.find(" Trial #     2 - Mean Phase Error"), out.find("SDM procedure stopped"));
    EXPECT_LT(out.find("Final results for block  1"), out.find("  PEAK    2"));
    ExpectStoppedByTheUser(out);
}

// Stop pressed in the refinement of the block's first kept set, as its DSR
// begins or in the second step of its least squares: the step in hand ends
// at its next poll, no later set, test line or final stage runs, and the
// block's trials stand in the listing and the report.
TEST_F(RunStop, AStopDuringTheRefinementStageEndsItWithTheTrialsKept) {
    const struct {
        const char* name;
        const char* phase;
        std::function<bool()> when;
        const char* begun;  // the refinement step that was running
    } cases[] = {
        {"DSR", "sdm 3\n", [] { return PhaseRefinement.SetCounter >= 1; }, "nIterazioni ="},
        {"least squares", "sdm 3\nnnods\n",
         [] { return PhaseRefinement.SetCounter >= 1 && LsqCycleState.StepCount >= 2; }, " -111)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteText("co110.vek", Job(c.phase));
        SolveOptions.Reset();
        LsqCycleState.StepCount = 0;
        std::string out;
        {
            PressedDuringRun button(RunStopRequested, c.when);
            ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
            ASSERT_TRUE(button.pressed);
            out = ReadText(dir_ / "co110.out");
        }
        for (const char* line : {" Trial #     3 - Mean Phase Error",
                                 "   Summary for Block #    1/   1 from trial     1 to trial     3",
                                 " Extending phases for Block # 1", " Set     1  Trial", c.begun})
            EXPECT_NE(out.find(line), std::string::npos) << line;
        for (const char* line : {"SDM procedure stopped", "End of DSR", " End DSR - STOPFINALFOM", " Set     2",
                                 " SET      1 TRIAL", "Start of RELAX", "***   Final interpretation  ***"})
            EXPECT_EQ(out.find(line), std::string::npos) << line;
        ExpectStoppedByTheUser(out);
        // The set being refined is no model of the structure.
        EXPECT_EQ(AtomCounts.AtomCount, 0);
        const std::string report = ReadText(dir_ / "co110.log");
        for (const char* piece : {"+++++++++++++  Figures  of  merit  ++++++++++++", "Program stopped by the user"})
            EXPECT_NE(report.find(piece), std::string::npos) << piece;
    }
}

// Stop pressed while RELAX refines the first set in P 1 (its DSR polls):
// RELAX ends there, the data are back in P -1, and the run ends as a
// user's stop with the block's trials.
TEST_F(RunStop, AStopDuringTheRefinementInP1BringsTheDataBack) {
    WriteText("co110.vek", Job("sdm 3\n"));
    std::string out;
    {
        PressedDuringRun button(RunStopRequested, [] { return DsrProgress.RelaxRunning == 1; });
        ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
        ASSERT_TRUE(button.pressed);
        out = ReadText(dir_ / "co110.out");
    }
    for (const char* line : {"   Summary for Block #    1/   1 from trial     1 to trial     3",
                             " Start of RELAX procedure for trial", "fine relax"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    for (const char* line : {" SET      1 TRIAL", " Set     2", "***   Final interpretation  ***"})
        EXPECT_EQ(out.find(line), std::string::npos) << line;
    ExpectStoppedByTheUser(out);
    EXPECT_EQ(SymmetryData.centro, 1);
    EXPECT_EQ(SymmetryData.generalPositionCount, 2);
}

// The trials a VLD run began after trial 1, as its listing announces them
// (a trial that solves the structure ends the run).
std::vector<int> LaterVldTrials(const std::string& out) {
    std::vector<int> trials;
    const std::regex change("change random model +([0-9]+)");
    for (std::sregex_iterator it(out.begin(), out.end(), change), end; it != end; ++it) trials.push_back(std::stoi((*it)[1]));
    return trials;
}

// Three VLD runs in one session (three phase sections of one directives
// file): the second takes up after the trials of the first; the
// directive's first trial holds over the count, and its trials still
// count. A new program run starts from trial 1.
TEST_F(RunStop, TheNextVldRunStartsAfterTheTrialsOfTheSession) {
    WriteText("syn.vek", VldJob("vld 1 2\nunre\n%phase\nvld 1 2\nunre\n%phase\nvld 1 1 2\nunre\n"));
    ASSERT_EQ(Run({"syn.vek"}, true), 0) << ReadText(dir_ / "syn.out");
    const std::string out = ReadText(dir_ / "syn.out");
    const auto second = out.find("Korvan : Phase routine", out.find("Korvan : Phase routine") + 1);
    const auto third = out.find("Korvan : Phase routine", second + 1);
    ASSERT_NE(third, std::string::npos);
    // The first run begins at trial 1, which is not announced.
    const auto a = LaterVldTrials(out.substr(0, second)), b = LaterVldTrials(out.substr(second, third - second)),
               c = LaterVldTrials(out.substr(third));
    const std::size_t firstRun = a.size() + 1;
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.front(), static_cast<int>(firstRun) + 1);
    EXPECT_EQ(c, std::vector<int>{2});
    EXPECT_EQ(SolveOptions.VldTrialsRun, 1);
    EXPECT_EQ(SolveOptions.VldTrialsDone, static_cast<int32_t>(firstRun + b.size() + 1));
    WriteText("syn.vek", VldJob("vld 1 1\nunre\n"));
    ASSERT_EQ(Run({"syn.vek"}, true), 0);
    EXPECT_TRUE(LaterVldTrials(ReadText(dir_ / "syn.out")).empty());
    EXPECT_NE(ReadText(dir_ / "syn.out").find(" Trial    1"), std::string::npos);
    EXPECT_EQ(SolveOptions.VldTrialsDone, 1);
}

} // namespace
} // namespace vek::testing
