#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"
#include "core/reflections/DataSettings.h"
#include "core/util/Listing.h"
#include "core/util/Timers.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

std::vector<std::string> Statuses, Pngs, Pictures;
std::vector<int32_t> Summaries;

class AbInitioEnd : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("vek_end_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PhasingReport.Reset();
        PhasingReport.BinName = (dir / "proj.bin").string();
        PhasingReport.DerivedStem = (dir / "proj").string();
        AbInitioHooks.Reset();
        AbInitioHooks.ProjectStem = (dir / "proj").string();
        AbInitioHooks.ShowFinalSummary = [](int32_t kind) { Summaries.push_back(kind); };
        saved = GuiHooks;
        GuiHooks.ProgressService = [](int32_t op, int32_t, int32_t, const char* text) {
            if (op == 4) Statuses.emplace_back(text);
            return 0;
        };
        GuiHooks.WritePlotPng = [](const char* name) { Pngs.emplace_back(name); };
        ChartWindowHooks.ImageWindowService = [](int32_t kind, int32_t&, int32_t&, const char* text) {
            if (kind == -100) Pictures.emplace_back(text);
            return 0;
        };
        Statuses.clear();
        Pngs.clear();
        Pictures.clear();
        Summaries.clear();
        RunFlags.GraphicsWanted = 1;
    }
    void TearDown() override {
        GuiHooks = saved;
        ChartWindowHooks.Reset();
        AbInitioHooks.Reset();
        PhasingReport.Reset();
        RunFlags.GuiUp = 0;
        std::filesystem::remove_all(dir);
    }
    bool Trailer() {
        std::ifstream in(dir / "proj_files.log");
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find("href=\"#home\"") != std::string::npos;
    }
    GuiHooksBlock saved;
    std::filesystem::path dir;
};

TEST_F(AbInitioEnd, ByTheRunDisplayMode) {
    // Batch: only the summary and, after an error, the status line.
    RunFlags.GuiUp = 0;
    EndOfSolveRun(-1, 0, 100, 0);
    EXPECT_EQ(Statuses, std::vector<std::string>{"Program stopped because of errors"});
    EXPECT_EQ(Summaries, std::vector<int32_t>{0});
    EXPECT_TRUE(Pngs.empty());
    EXPECT_TRUE(Pictures.empty());
    EXPECT_EQ(PhasingReport.MessageText, "");

    // In the window with the whole window for the run: the chart as a
    // picture, no summary, no saved chart.
    RunFlags.GuiUp = 1;
    Summaries.clear();
    EndOfSolveRun(0, 0, 100, 0);
    EXPECT_EQ(Pictures, std::vector<std::string>{(dir / "proj_Foms.png").string()});
    EXPECT_TRUE(Summaries.empty());
    EXPECT_TRUE(Pngs.empty());
    // One trial or VLD: no picture.
    Pictures.clear();
    EndOfSolveRun(0, 0, 1, 0);
    EndOfSolveRun(0, 0, 100, 1);
    EXPECT_TRUE(Pictures.empty());

    // The message panel shows the run: the summary, the end text, the
    // saved chart and the trailer of the files-produced page.
    PhasingReport.DisplayMode = 1;
    EndOfSolveRun(0, 0, 100, 0);
    EXPECT_EQ(Summaries, std::vector<int32_t>{0});
    EXPECT_EQ(PhasingReport.MessageText, "Ab Initio structure determination finished.");
    EXPECT_EQ(Pngs, std::vector<std::string>{(dir / "proj_fPlot.png").string()});
    EXPECT_TRUE(Trailer());
    EXPECT_TRUE(Pictures.empty());
}

TEST_F(AbInitioEnd, EndTextsByProcedureKindAndStatus) {
    RunFlags.GuiUp = 1;
    PhasingReport.DisplayMode = 2;
    struct Case {
        int32_t kind, status;
        const char* text;
        bool summary;
    };
    const Case cases[] = {
        {0, -1, "Ab Initio structure determination finished in error.", false},
        {1, 0, "Anomalous scatterers substructure determination finished.", true},
        {1, -1, "Anomalous scatterers substructure determination finished in error.", false},
        {2, 0, "Derivative substructure determination finished.", true},
        {2, -1, "Derivative substructure determination finished in error.", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        Summaries.clear();
        EndOfSolveRun(c.status, c.kind, 100, 0);
        EXPECT_EQ(PhasingReport.MessageText, c.text);
        EXPECT_EQ(Summaries.size(), c.summary ? 1u : 0u);
    }
}

// A stopped run: the controls reset through their hook, the status bar
// and the listing say so, the report (when begun) gets the line, and the
// atoms of the unfinished trial are dropped; no end text, no summary.
TEST_F(AbInitioEnd, StoppedRunStatesItAndKeepsNoModel) {
    int resets = 0;
    AbInitioHooks.ResetStopControls = [&] { ++resets; };
    for (const bool begun : {false, true}) {
        SCOPED_TRACE(begun ? "report begun" : "no report");
        std::filesystem::remove(dir / "proj.log");
        PhasingReport.OriginKind = 0;
        if (begun) WritePhasingReportHtml(0);
        PhasingReport.ReportLine = "kept";
        AtomCounts.AtomCount = 12;
        Statuses.clear();
        Summaries.clear();
        EndOfStoppedRun();
        EXPECT_EQ(Statuses, std::vector<std::string>{"Program stopped by the user"});
        EXPECT_EQ(AtomCounts.AtomCount, 0);
        EXPECT_TRUE(Summaries.empty());
        EXPECT_EQ(PhasingReport.MessageText, "");
        EXPECT_EQ(PhasingReport.ReportLine, "kept");
        std::ifstream in(dir / "proj.log");
        const std::string report((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(report.find("Program stopped by the user") != std::string::npos, begun);
        EXPECT_EQ(std::filesystem::exists(dir / "proj.log"), begun);
    }
    EXPECT_EQ(resets, 2);
    // The poll answers the installed request, 0 without one.
    EXPECT_EQ(PollRunStop(), 0);
    AbInitioHooks.UserStopCode = [] { return 2; };
    EXPECT_EQ(PollRunStop(), 2);
    AtomCounts.Reset();
}

// The first trial of a VLD or MDM run: the directive's, else the next after
// the session's; the restart dialog's reset starts again from trial 1 on
// the routes that count their trials.
TEST(VldFirstTrial, DirectiveSessionCountAndTheDialogsReset) {
    const struct {
        const char* name;
        int32_t given, done, entry, route, continueTrials, first, doneAfter;
    } cases[] = {
        {"a first run", 0, 0, SolveFromDirectives, -1, 1, 1, 0},
        {"after 20 trials", 0, 20, SolveFromDirectives, -1, 1, 21, 20},
        {"the directive's first trial", 7, 20, SolveFromDirectives, -1, 1, 7, 20},
        {"a directives file leaves the dialog's reset alone", 0, 20, SolveFromDirectives, 3, 0, 21, 20},
        {"dialog VLD continuing", 0, 20, SolveFromDialog, 3, 1, 21, 20},
        {"dialog VLD reset", 0, 20, SolveFromDialog, 3, 0, 1, 0},
        {"dialog MDM reset", 0, 20, SolveFromDialog, 1, 0, 1, 0},
        {"dialog automatic route reset", 0, 20, SolveFromDialog, -1, 0, 1, 0},
        {"dialog tangent formula keeps the count", 0, 20, SolveFromDialog, 0, 0, 21, 20},
        {"dialog Patterson keeps the count", 0, 20, SolveFromDialog, 2, 0, 21, 20},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SolvePlan.Reset();
        SolvePlan.VldStartTrial = c.given;
        SolveOptions.Reset();
        SolveOptions.VldTrialsDone = c.done;
        DialogSolvePlan.Reset();
        DialogSolvePlan.Route = c.route;
        DialogSolvePlan.ResetStartingTrial = c.continueTrials;
        EXPECT_EQ(VldRunFirstTrial(c.entry), c.first);
        EXPECT_EQ(SolvePlan.VldStartTrial, c.first);
        EXPECT_EQ(SolveOptions.VldTrialsDone, c.doneAfter);
    }
    SolvePlan.Reset();
    SolveOptions.Reset();
    DialogSolvePlan.Reset();
}

// The run's CPU time since the program's mark: the report's time text and
// the run-time text under the message panel, the mark kept; without a mark
// no text (and no stop of the program).
TEST_F(AbInitioEnd, RunCpuTimeTextsKeepTheProgramsMark) {
    SetTimerClocks({[] { return 125.5f; }, {}, {}});
    RunFlags.GuiUp = 1;
    PhasingReport.DisplayMode = 1;
    CpuTimeStack.Reset();
    CPUTIME0(" ");
    CpuTimeStack.Start[1] = 0.0f;
    EndOfSolveRun(0, 0, 100, 0);
    EXPECT_EQ(CpuTimeStack.Depth, 1);
    EXPECT_EQ(PhasingReport.ElapsedLine.size(), 60u);
    EXPECT_EQ(PhasingReport.ElapsedLine.rfind("CPU Time   0h  2m  5.50s       126 SecTot", 0), 0u)
        << PhasingReport.ElapsedLine;
    EXPECT_EQ(GraphicsMessages.Footer.size(), 100u);
    EXPECT_EQ(GraphicsMessages.Footer.substr(0, 60), PhasingReport.ElapsedLine);
    CpuTimeStack.Reset();
    PhasingReport.ElapsedLine.clear();
    EndOfSolveRun(0, 0, 100, 0);
    EXPECT_EQ(PhasingReport.ElapsedLine, "");
    SetTimerClocks({});
    GraphicsMessages.Reset();
}

// "phd": the hand-over at the end of the run needs the MTZ file of the
// data; the phantom-derivative procedure itself is said to be missing.
TEST_F(AbInitioEnd, PhantomHandOverNeedsTheMtzFile) {
    const std::string mtz = (dir / "data.mtz").string();
    std::ofstream(mtz) << "MTZ ";
    std::vector<std::string> missing;
    AbInitioHooks.NotAvailable = [&](std::string_view name, int32_t& st) {
        missing.emplace_back(name);
        st = -1;
    };
    const struct {
        const char* name;
        int32_t phd, known;
        std::string file;
        std::vector<std::string> lines;
        size_t notAvailable;
    } cases[] = {
        {"no phd", 0, 0, mtz, {}, 0},
        {"the MTZ file is there", 1, 0, mtz, {}, 1},
        {"known phases name the file first", 1, 1, mtz, {" subr Abi2PhD\n " + mtz + "\n"}, 1},
        {"the MTZ file was deleted", 1, 0, (dir / "gone.mtz").string(),
         {"\n  **************** ERROR ****************\n Phantom Derivative procedure cannot start\n MTZ file " +
          (dir / "gone.mtz").string() + " not found\n\n"},
         0},
        {"no MTZ file in the data", 1, 0, "", {" MTZ file  not found"}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        missing.clear();
        SolvePlan.Reset();
        SolvePlan.PhantomHandOver = c.phd;
        ReflectionCounts.PhasesPresent = c.known;
        DataSettings.MtzFileName = c.file + std::string(256 - c.file.size(), ' ');
        const auto name = dir / "listing.out";
        std::FILE* f = std::fopen(name.c_str(), "w");
        AttachUnit(6, f);
        RunFlags.GuiUp = 0;
        EndOfSolveRun(0, 0, 100, 0);
        AttachUnit(6, nullptr);
        std::fclose(f);
        std::ifstream in(name);
        const std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        for (const auto& line : c.lines) EXPECT_NE(out.find(line), std::string::npos) << line << "\n" << out;
        if (c.known == 1) EXPECT_EQ(out.rfind(" subr Abi2PhD", 0), 0u);
        EXPECT_EQ(missing.size(), c.notAvailable);
        if (!missing.empty()) EXPECT_EQ(missing[0], "Phantom Derivative");
        // The run's own end goes on: its summary follows.
        EXPECT_FALSE(Summaries.empty());
        Summaries.clear();
    }
    SolvePlan.Reset();
    ReflectionCounts.Reset();
    DataSettings.MtzFileName = std::string(256, ' ');
}

} // namespace
} // namespace vek
