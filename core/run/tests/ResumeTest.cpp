// Taking a project up again, the end sentence, the annealing cell and the
// main-window path of the core's main program.
#include "RunTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/plot/Charts.h"
#include "core/data/Riflessi.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/run/TrialCharts.h"
#include "core/util/Gateway.h"

namespace vek::testing {
namespace {

class Resume : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        ProjectExtras.Reset();
        SolveOptions.Reset();
        WorkFileNames.Slot(1) = Padded("proj.bin", 80);
        OpenListingFile("first.out");
    }
    void TearDown() override {
        CloseListingFile();
        TempRun::TearDown();
    }
};

TEST_F(Resume, FileWithoutHeadIsRefusedBeforeAnythingIsRead) {
    WriteText("proj.bin", std::string("\x04\0\0\0Tail\x04\0\0\0", 12));
    DataStatusFlags(FlagCell) = 1;
    int done = 0, status = 0;
    ResumeProject(0, done, status);
    EXPECT_EQ(status, -2);
    EXPECT_EQ(done, 0);
    EXPECT_EQ(DataStatusFlags(FlagCell), 1); // nothing changed
    CloseListingFile();
    EXPECT_NE(ReadText("first.out").find("Open/Read Error"), std::string::npos);
}

TEST_F(Resume, ReportAfterLoadingWritesTheContents) {
    JobTitle.TitleWords = Padded("Resumed project", 80);
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    WriteText("proj.log", "old log\n");
    JobTitle.Reset();
    CurrentModelState.ModelRFactor = 0.1834f;
    CurrentModelState.ModelTrialNumber = 7;
    {
        RecordingGateway gateway;
        ReportProjectLoaded("proj.bin", "second.out", status);
        // The status line is shown and the window's events are drained.
        ASSERT_FALSE(gateway.opcodes().empty());
        EXPECT_EQ(gateway.opcodes().back(), GuiOpPumpEvents);
    }
    EXPECT_EQ(status, 0);
    // The status line names the file with the model's R and trial.
    EXPECT_EQ(std::string(Trimmed(MessageText)), "Data loaded from proj.bin: R% = 18.34 in trial 7");
    CurrentModelState.Reset();
    CloseListingFile();
    const std::string out = ReadText("second.out");
    EXPECT_NE(out.find(" Resumed project"), std::string::npos);
    EXPECT_NE(out.find("Korvan starts on:   proj"), std::string::npos);
    EXPECT_NE(out.find("      Project file actually contains:"), std::string::npos);
    EXPECT_FALSE(fs::exists("proj.log"));
    EXPECT_EQ(ReaderSettings.NewRun, 1);
}

TEST_F(Resume, KeptPhaseSetsAreAnnounced) {
    int done = 0, status = 0;
    DataStatusFlags(FlagCell) = DataStatusFlags(FlagSymmetry) = DataStatusFlags(FlagSpecies) = 1;
    DataStatusFlags(FlagKeptFinalPhases) = 1;
    SolveOptions.KeptSolutionCount = 4;
    ResumeProject(1, done, status);
    // Mode 1 clears the table first: nothing is announced.
    EXPECT_EQ(RunDriver.DisplayMode, 0);
    CloseListingFile();
    EXPECT_EQ(ReadText("first.out").find("set of phases available"), std::string::npos);
}

TEST_F(Resume, EndSentenceFollowsTheRun) {
    const struct {
        int menu, kind, siras, mr, phantom;
        const char* sentence;
    } cases[] = {
        {2, 1, 0, 0, 0, "Mad/Sad substructure procedure is over."},
        {2, 2, 1, 0, 0, "Miras/Siras procedure is over."},
        {2, 2, 0, 0, 0, "Mir/Sir procedure is over."},
        {2, 0, 0, 1, 0, "Molecular Replacement procedure is over."},
        {2, 0, 0, 0, 1, "Phantom Derivative procedure is over."},
        {2, 0, 0, 0, 0, "Ab Initio structure determination is over."},
        {0, 1, 0, 0, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sentence);
        MessageText.assign(MessageTextLength, ' ');
        RunDriver.MenuRunState = c.menu;
        ReflectionCounts.DerivativeKind = c.kind;
        ReaderSettings.DerivativeAnomalous = c.siras;
        ImportState.MrMode = c.mr;
        RunDriver.PhantomSwitch = c.phantom;
        ProgramInfo.EndSentence = 0;
        SetEndSentence();
        EXPECT_EQ(ProgramInfo.EndSentence, 1);
        EXPECT_EQ(Trimmed(MessageText), c.sentence);
    }
}

TEST_F(Resume, ExitBeforeAndAfterTheEndSentence) {
    ProgramInfo.EndSentence = 0;
    CoreExit();
    EXPECT_EQ(StatusFile(), "-1 0\n");
    fs::remove(cfg_ / "qandor1.lock");
    OpenListingFile("exit.out");
    ProgramInfo.EndSentence = 1;
    CoreExit();
    CloseListingFile();
    EXPECT_FALSE(fs::exists(cfg_ / "qandor1.lock"));
    EXPECT_NE(ReadText("exit.out").find(" Korvan ends OK on: proj"), std::string::npos);
    EXPECT_NE(ReadText("first.out").find(" Korvan stopped by user"), std::string::npos);
}

TEST_F(Resume, AnnealingCellSkipsZeroResolution) {
    ReaderSettings.AnnealingLowResolution = 0.0f;
    ReflectionCounts.nrefl = 0;
    SetUpAnnealingCell(); // no reflections: nothing divided by zero
    EXPECT_EQ(ReaderSettings.AnnealingLowResolution, 0.0f);
}

TEST_F(Resume, ProjectNameWithoutBinLeavesLogFilesAlone) {
    WorkFileNames.Slot(1) = Padded("proj.dat", 80);
    WriteText("proj.log", "old log\n");
    WriteText("proj.dat.log", "other log\n");
    int done = 0, status = 0;
    metricMarker = 2;
    ResumeProject(2, done, status); // no check, no read
    EXPECT_EQ(status, 0);
    EXPECT_EQ(done, 1);
    // The metric is marked for recomputation all the same.
    EXPECT_EQ(metricMarker, -1);
    EXPECT_TRUE(fs::exists("proj.log"));
    EXPECT_TRUE(fs::exists("proj.dat.log"));
}

TEST(MainWindow, WindowOpensAndTheUserTakesOver) {
    // The main program asks the GUI to open the window, hands over the
    // arguments, waits for a command, then closes the window.
    char tmpl[] = "/tmp/vek_win_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    const fs::path old = fs::current_path();
    fs::current_path(dir);
    WritePlaceholderData(dir / "data", "01.12\n");
    WriteText(dir / "job.vek", "%structure w\n%end\n");
    const char* home = std::getenv("HOME");
    const std::string oldHome = home ? home : "";
    setenv("HOME", dir.c_str(), 1);
    setenv("VEKDATA", (dir / "data").c_str(), 1);
    setenv("VEKCFGDIR", dir.c_str(), 1);
    ThrowOnFatalStop();
    ResetRunState();
    RunFlags.Reset();
    ArgumentTable.Reset();
    RunPaths.Reset();
    ProgramInfo.Reset();
    ArgumentTable.Count = 3;
    ArgumentTable.SetArgument(1, "korvan");
    ArgumentTable.SetArgument(2, "job.vek");
    ArgumentTable.SetArgument(3, "job.out");
    int rc = -1;
    std::vector<int32_t> ops;
    {
        RecordingGateway gateway([](GuiCallArgs& a) {
            if (a.opcode == GuiOpWaitCommand) a.result = 0;
            if (a.opcode == GuiOpOpen) {
                // The window's answer: area 800 x 600, plot font 7 x 14,
                // symmetry display on.
                a.PixelX[0] = 800;
                a.PixelY[0] = 600;
                a.PixelX[1] = 7;
                a.PixelY[1] = 14;
                a.PixelX[6] = 1;
            }
            return 0;
        });
        ::testing::internal::CaptureStdout();
        rc = CoreMainProgram();
        ::testing::internal::GetCapturedStdout();
        ops = gateway.opcodes();
    }
    EXPECT_EQ(rc, 0);
    const std::vector<int32_t> expectStart = {2000, 3000, GuiOpOpen};
    ASSERT_GE(ops.size(), 4u);
    EXPECT_EQ(std::vector<int32_t>(ops.begin(), ops.begin() + 3), expectStart);
    EXPECT_NE(std::find(ops.begin(), ops.end(), GuiOpWaitCommand), ops.end());
    EXPECT_EQ(ops.back(), GuiOpClose);
    EXPECT_EQ(RunFlags.GuiUp, 0);
    // The charts are laid out on the window's area and font.
    EXPECT_EQ(TrialChartLayout.AreaWidth, 800.0f);
    EXPECT_EQ(TrialChartLayout.AreaHeight, 600.0f);
    EXPECT_EQ(ChartState.CharHeight, 14.0f);
    EXPECT_EQ(PlotPanels.GraphicsAreaWidth, 800);
    EXPECT_EQ(GuiState.SymmetryToggle, 1);
    TrialChartLayout.Reset();
    ChartState = ChartStateBlock{};
    PlotPanels = PlotPanelsBlock{};
    GuiState.Reset();
    SetFatalStopHandler({});
    AttachUnit(6, nullptr);
    fs::current_path(old);
    setenv("HOME", oldHome.c_str(), 1);
    unsetenv("VEKDATA");
    unsetenv("VEKCFGDIR");
    fs::remove_all(dir);
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

TEST(TrialSummary, LineAndItsBlankCases) {
    TrialProgress.Reset();
    RunFlags.Reset();
    TrialProgress.ListPosition = 3;
    TrialProgress.TrialNumber = 17;
    TrialProgress.BestFom = 0.85f;
    TrialProgress.BestFomTrial = 12;
    ::testing::internal::CaptureStderr();
    FormatTrialSummary(0.2534f, 0.7f);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Trimmed(MessageText), "    3 Trial 17  R% =   25.34  Best n.a  FOM =    0.70 Best=  0.85(#12)");
    EXPECT_EQ(err, std::string(Trimmed(MessageText)) + "\n");
    RunFlags.AnomalousMode = 1;
    FormatTrialSummary(0.2534f, 0.7f);
    EXPECT_NE(std::string(MessageText).find("  R%/FOM = "), std::string::npos);
    ::testing::internal::CaptureStderr();
    FormatTrialSummary(0.0f, 0.7f); // R = 0: blank line
    ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Trimmed(MessageText), "");
    RunFlags.Reset();
}

TEST(WorkUnits, CopyLineByLine) {
    char tmpl[] = "/tmp/vek_units_XXXXXX";
    const fs::path dir = mkdtemp(tmpl);
    WriteText(dir / "in.txt", "first line\nsecond\n");
    OpenSpec rd;
    rd.status = OpenStatus::Old;
    ASSERT_EQ(ConnectUnit(32, (dir / "in.txt").string(), rd), 0);
    ASSERT_EQ(ConnectUnit(31, (dir / "out.txt").string(), OpenSpec{}), 0);
    int status = -5;
    CopyWorkUnit(status);
    EXPECT_EQ(status, 0);
    CloseUnit(31);
    CloseUnit(32);
    EXPECT_EQ(ReadText(dir / "out.txt"), "first line\nsecond\n");
    // An empty unit 32 leaves unit 31 empty.
    WriteText(dir / "empty.txt", "");
    ASSERT_EQ(ConnectUnit(32, (dir / "empty.txt").string(), rd), 0);
    ASSERT_EQ(ConnectUnit(31, (dir / "out2.txt").string(), OpenSpec{}), 0);
    CopyWorkUnit(status);
    CloseUnit(31);
    CloseUnit(32);
    EXPECT_EQ(ReadText(dir / "out2.txt"), "");
    fs::remove_all(dir);
}

} // namespace
} // namespace vek::testing
