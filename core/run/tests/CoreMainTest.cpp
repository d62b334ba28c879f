// Runs of the core's main program in a temporary directory: listing texts,
// the launcher's status file and the exit status.
#include "core/reflections/Sequence.h"
#include "RunTestSupport.h"

#include "core/data/PlotSets.h"
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"
#include "core/reflections/DataSection.h"
#include "core/run/RunDriver.h"
#include "core/run/StatusLine.h"
#include "core/run/TrialCharts.h"
#include "core/util/Gateway.h"

#include <algorithm>

namespace vek::testing {
namespace {

class CoreMainRun : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        data_ = dir_ / "data";
        WritePlaceholderData(data_, "01.12 element data\n");
        SaveEnv("VEKDATA");
        setenv("VEKDATA", data_.c_str(), 1);
        RunPaths.ConfigFile = std::string((cfg_ / "korvan.cfg").string());
        RunPaths.ConfigFile.resize(256, ' ');
    }
    std::string Listing(const std::string& name) { return ReadText(dir_ / name); }
    fs::path data_;
};

constexpr const char* kMinimal =
    "> a run made of settings only\n"
    "%job Sucrose test run\n"
    "%structure sucrose\n"
    "%set dir /tmp/data/\n"
    "%end\n";

TEST_F(CoreMainRun, SettingsOnlyFileRunsToItsEnd) {
    WriteText("job.vek", kMinimal);
    EXPECT_EQ(Run({"job.vek"}, true), 0);
    const std::string out = Listing("job.out");
    EXPECT_NE(out.find(" Sucrose test run"), std::string::npos);
    EXPECT_NE(out.find("Korvan starts on:   sucrose"), std::string::npos);
    EXPECT_NE(out.find(" Used commands & directives:"), std::string::npos);
    EXPECT_NE(out.find("           %end"), std::string::npos);
    EXPECT_NE(out.find(" Files used in Korvan:"), std::string::npos);
    EXPECT_NE(out.find("     5    instruction input file           job.vek"), std::string::npos);
    EXPECT_NE(out.find("    30    project file                     sucrose.bin"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos);
    EXPECT_NE(out.find("Elapsed time: "), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
    // No display reaches the core here: the run goes on without graphics.
    EXPECT_NE(console_.find(" *    The Display cannot be accessed !!!   *"), std::string::npos);
    EXPECT_NE(console_.find(" Thanks for using Korvan"), std::string::npos);
    // The start-up log keeps what was written before the listing opened.
    EXPECT_TRUE(fs::exists(home_ / "Korvan.log"));
}

TEST_F(CoreMainRun, UseFileIsReadUntilReturn) {
    WriteText("part.inc", "%job From the use file\n%return\n");
    WriteText("job.vek", "%use part.inc\n%structure abc\n%end\n");
    EXPECT_EQ(Run({"job.vek", "listing.lst"}), 0);
    const std::string out = Listing("listing.lst");
    EXPECT_NE(out.find(" From the use file"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: abc"), std::string::npos);
    // Without --sub and without anomalous data no final status line.
    EXPECT_FALSE(fs::exists(cfg_ / "qandor1.lock"));
}

TEST_F(CoreMainRun, ProcedureNotInThisBuildEndsInError) {
    WriteText("job.vek", "%structure sucrose\n%helix\n%end\n");
    EXPECT_NE(Run({"job.vek"}, true), 0);
    const std::string out = Listing("job.out");
    EXPECT_NE(out.find("The Helices search procedure is not available in this build."), std::string::npos);
    EXPECT_NE(out.find("Korvan ends in error"), std::string::npos);
    EXPECT_EQ(StatusFile(), "-1 0\n");
    EXPECT_NE(console_.find("ends in error: check output file or Korvan.log"), std::string::npos);
}

TEST_F(CoreMainRun, MissingDirectivesFileFailsWithStatusLine) {
    EXPECT_NE(Run({"nothere.vek"}), 0);
    EXPECT_EQ(StatusFile(), "-1 0\n");
    EXPECT_NE(console_.find("Open error, code ="), std::string::npos);
    EXPECT_NE(ReadText(home_ / "Korvan.log").find(" *** error ***  open error, code ="), std::string::npos);
}

TEST_F(CoreMainRun, NameWithoutExtensionGetsVek) {
    WriteText("job.vek", kMinimal);
    EXPECT_EQ(Run({"job"}), 0);
    EXPECT_TRUE(fs::exists(dir_ / "job.out"));
    EXPECT_EQ(WorkFileNames.Trimmed(14), "job.vek");
}

TEST_F(CoreMainRun, PrescanFailureWithoutEnd) {
    WriteText("job.vek", "%job no end\n%structure x\n");
    EXPECT_NE(Run({"job.vek"}, true), 0);
    const std::string out = Listing("job.out");
    EXPECT_NE(out.find(" No   %end or %continue   command specified!"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends in error"), std::string::npos);
    EXPECT_EQ(StatusFile(), "-1 0\n");
}

TEST_F(CoreMainRun, StructureNameWithPathSeparatorIsRefused) {
    for (const char* name : {"../evil", "a/b", "/etc/x"}) {
        SCOPED_TRACE(name);
        WriteText("job.vek", std::string("%structure ") + name + "\n%end\n");
        EXPECT_NE(Run({"job.vek"}), 0);
        EXPECT_NE(Listing("job.out").find("refused"), std::string::npos);
        EXPECT_FALSE(fs::exists(dir_ / "evil.bin"));
    }
}

TEST_F(CoreMainRun, MissingInstallationFileIsAnError) {
    fs::remove(data_ / "hist.lib");
    WriteText("job.vek", kMinimal);
    EXPECT_NE(Run({"job.vek"}, true), 0);
    EXPECT_NE(console_.find(" Missing files:"), std::string::npos);
    EXPECT_NE(console_.find((data_ / "hist.lib").string()), std::string::npos);
    EXPECT_NE(Listing("job.out").find("hist.lib does not exist."), std::string::npos);
    EXPECT_EQ(StatusFile(), "-1 0\n");
}

TEST_F(CoreMainRun, ResidueFilesComeFromTheInstallationTable) {
    ResidueFiles.Reset();
    WriteText("job.vek", kMinimal);
    EXPECT_EQ(Run({"job.vek"}, true), 0);
    EXPECT_EQ(ResidueFiles.HeteroFile, (data_ / "hetero.txt").string());
}

TEST_F(CoreMainRun, ReleaseOfElementDataIsChecked) {
    const struct {
        const char* first;
        bool ok;
    } cases[] = {{"01.12\n", true}, {"01.12 anything after\n", true}, {"01.1 \n", false}, {"", false}, {"02.00\n", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        WriteText(data_ / "Vek.xen", c.first);
        WriteText("job.vek", kMinimal);
        EXPECT_EQ(Run({"job.vek"}) == 0, c.ok);
        if (!c.ok) {
            EXPECT_NE(Listing("job.out").find("In Vek.xen file the release should be 01.12 !!"), std::string::npos);
        }
    }
}

TEST_F(CoreMainRun, ShelxInputIsConvertedAndRun) {
    for (const char* f : {"Vek.cnv", "Vek.spg", "Vek.xen", "Vek.egr"})
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "data" / f, data_ / f, fs::copy_options::overwrite_existing);
    WriteText("sucrose.ins", "CELL 0.71073 7.765 8.709 10.867 90 102.95 90\nLATT -1\nSYMM -X, 1/2+Y, -Z\n"
                             "SFAC C H O\nUNIT 24 44 22\nHKLF 4\n");
    CopySucroseFile("sucrose.hkl");
    EXPECT_EQ(Run({"sucrose.ins"}, true), 0); // the automatic route: MDM
    EXPECT_TRUE(fs::exists("sucrose_vek.vek"));
    const std::string out = Listing("sucrose.out");
    EXPECT_NE(out.find(" Created Vek input file: sucrose_vek.vek"), std::string::npos);
    EXPECT_NE(out.find("    34    reflections input file           sucrose.hkl"), std::string::npos);
    EXPECT_NE(out.find("    41    scattering factors file"), std::string::npos);
    // The converted job runs its data section on the SHELX reflections,
    // then the MDM procedure of the empty phasing section.
    EXPECT_NE(out.find("           1978  independent input reflections"), std::string::npos) << out;
    EXPECT_NE(out.find("set of phases available."), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
}

// The invariants section after the data: triplets, psi-zero triplets and
// negative quartets with their statistics against the known phases of the
// model, and the table of relationships.
TEST_F(CoreMainRun, InvariantsAfterDataPrintTheirListing) {
    for (const char* f : {"Vek.cnv", "Vek.spg", "Vek.xen", "Vek.egr"})
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "data" / f, data_ / f, fs::copy_options::overwrite_existing);
    CopySucroseFile("sucrose.hkl");
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res", dir_ / "sucrose.res");
    WriteText("job.vek", "%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\n"
                         "cont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow sucrose.res\n%invariants\n%end\n");
    EXPECT_EQ(Run({"job.vek"}, true), 0);
    const std::string out = Listing("job.out");
    for (const char* line : {"triplets found among  254 strongest reflections (E-min =",
                             "                       strengthned by  52 free vectors using P-10 formula",
                             " Used  10 triplets per reflection.  Gmin = 0.15", "Triplets statistic ",
                             "Psi-zero triplets found among   254 strongest reflections", "Quartets statistic ",
                             " quartets found ( 4000 stored ) among   3913 psi-zero relationships",
                             "                                         number of relationships",
                             "              positive estimated triplets    2570       2570"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos);
    }
    // Four rows in the table, none for the enantiomorph-sensitive or psi-e kinds.
    EXPECT_EQ(out.find("psi-e triplets"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK"), std::string::npos);
}

// A "sannel" section anneals the imported model in a run without a window: the glycosidic bond made a restraint, the fructose half
// fixed, the glucose half turned about its place; a wrong directive names
// its line, runs nothing and ends the job in error.
TEST_F(CoreMainRun, AnnealingSectionRunsFromItsDirectives) {
    for (const char* f : {"Vek.cnv", "Vek.spg", "Vek.xen", "Vek.egr"})
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "data" / f, data_ / f, fs::copy_options::overwrite_existing);
    CopySucroseFile("sucrose.hkl");
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res", dir_ / "sucrose.res");
    const std::string head = "%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                             "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n%invariants\n%import sucrose.res\n%sannel\n";
    WriteText("job.vek", head + "BOND_TO_RES C11 O1 1.43\nFFTR O1 O10\nFFRO O1\nNRUN 1\nNITE 2\nTEMP 0.5\nRESM 1.5\n%end\n");
    EXPECT_EQ(Run({"job.vek"}, true), 0);
    std::string out = Listing("job.out");
    for (const char* line : {" Geometry restraints: 1", "   DOF(ext):                   3", "Best run: 1"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos);
    }
    EXPECT_TRUE(fs::exists(dir_ / "sucrose_best1.cif"));
    EXPECT_NE(out.find("Korvan ends OK"), std::string::npos);
    WriteText("job.vek", head + "NRUN 1\nFIXR C11\nNITE 2\n%end\n");
    EXPECT_NE(Run({"job.vek"}, true), 0);
    out = Listing("job.out");
    // The line of the directives file, not of the section.
    EXPECT_NE(out.find(" job.vek, line 12: Error in directive fixrotation"), std::string::npos);
    EXPECT_EQ(out.find("Best run"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends in error"), std::string::npos);
}

TEST_F(CoreMainRun, ImportSections) {
    const struct {
        const char* file;
        const char* message;
    } cases[] = {{"model.txt", "Unrecognized file type"},
                 {"model.pdb", "Cannot open: model.pdb"},
                 {"scene.pov", "Unknown file format. File scene.pov"}};
    // A scene file exists but is no structure file to read.
    WriteText("scene.pov", "camera { location <0, 0, -10> }\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        WriteText("job.vek", std::string("%import ") + c.file + "\n%end\n");
        EXPECT_NE(Run({"job.vek"}), 0);
        EXPECT_NE(Listing("job.out").find(c.message), std::string::npos);
    }
    WriteText("job.vek", "%import\n%end\n");
    EXPECT_NE(Run({"job.vek"}), 0);
    EXPECT_NE(Listing("job.out").find("Expected a file name."), std::string::npos);
}

TEST_F(CoreMainRun, NoDirectivesFileEndsOk) {
    EXPECT_EQ(Run({}), 0);
    EXPECT_NE(console_.find("Korvan ends OK on:"), std::string::npos);
}

TEST_F(CoreMainRun, NowindowGivesTheNoGraphicsNotice) {
    WriteText("job.vek", "%nowindow\n%end\n");
    EXPECT_EQ(Run({"job.vek"}), 0);
    EXPECT_NE(console_.find(" Korvan will go on without graphics.  "), std::string::npos);
    EXPECT_NE(console_.find("         job.out"), std::string::npos);
    EXPECT_EQ(console_.find("The Display cannot be accessed"), std::string::npos);
}

TEST_F(CoreMainRun, RecentProjectsRecordedInConfiguration) {
    std::string cfg;
    for (int i = 1; i <= 13; ++i) cfg += "line" + std::to_string(i) + "\n";
    cfg += "/old/a.bin\n/old/b.bin\n";
    WriteText(cfg_ / "korvan.cfg", cfg);
    WriteText("job.vek", kMinimal);
    EXPECT_EQ(Run({"job.vek"}), 0);
    const std::string after = ReadText(cfg_ / "korvan.cfg");
    EXPECT_NE(after.find(fs::current_path().string() + "/sucrose.bin\n/old/a.bin\n/old/b.bin\n"), std::string::npos);
    EXPECT_NE(after.find("\njob\njob.out\n"), std::string::npos);
    EXPECT_EQ(RunPaths.RecentCount, 3);

    // --nocfg: nothing is written.
    WriteText(cfg_ / "korvan.cfg", cfg);
    ProgramInfo.NoConfig = 1;
    EXPECT_EQ(Run({"job.vek"}), 0);
    EXPECT_EQ(ReadText(cfg_ / "korvan.cfg"), cfg);
}

} // namespace
} // namespace vek::testing

namespace vek::testing {
namespace {

class RunFiles : public TempRun {};

TEST_F(RunFiles, NamesFromTheArguments) {
    fs::create_directories("sub");
    WriteText("sub/x.ins", "CELL\n");
    WriteText("job.vek", "%end\n");
    const struct {
        std::vector<std::string> args;
        int status;
        const char* input;
        const char* listing;
        const char* stem;
        bool listingFile;
    } cases[] = {
        {{"job"}, 0, "job.vek", "job.out", "job", true},
        {{"sub/x.ins", "out.lst"}, 0, "sub/x.ins", "out.lst", "x", true},
        {{"job.vek", "%test"}, 0, "job.vek", "", "job", false},
        {{"newproj"}, 0, "newproj", "", "", false},
        {{"job.vek", "a.out", "extra"}, 0, "", "", "", false},
        {{"absent.vek"}, -2, "absent.vek", "absent.out", "absent", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        for (const char* f : {"job.out", "out.lst", "absent.out"}) fs::remove(f);
        ResetRunState();
        ArgumentTable.Reset();
        ArgumentTable.Count = static_cast<int32_t>(c.args.size()) + 1;
        ArgumentTable.SetArgument(1, "korvan");
        for (std::size_t i = 0; i < c.args.size(); ++i) ArgumentTable.SetArgument(static_cast<int>(i) + 2, c.args[i]);
        ProgramInfo.NoConfig = 1;
        int status = 0;
        ::testing::internal::CaptureStdout();
        ResolveRunFileNames(status);
        ::testing::internal::GetCapturedStdout();
        CloseListingFile();
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(Trimmed(RunDriver.InputName), c.input);
        EXPECT_EQ(Trimmed(RunDriver.JobStem), c.stem);
        if (c.status == 0) {
            EXPECT_EQ(Trimmed(RunDriver.ListingName), c.listing);
        }
        if (c.listingFile) {
            EXPECT_TRUE(fs::exists(c.listing));
        }
        EXPECT_FALSE(fs::exists("absent.out"));
    }
}


// Runs with a window: the gateway answers as a window that opens, the
// run-status and trial-panel services of the main window are recorded.
std::vector<std::pair<int, std::string>>& StatusCalls() {
    static std::vector<std::pair<int, std::string>> c;
    return c;
}
std::vector<int>& PanelModes() {
    static std::vector<int> m;
    return m;
}
void RecordStatus(int32_t code, const char* text) { StatusCalls().push_back({code, text ? text : ""}); }
void RecordPanel(int32_t mode, int32_t, int32_t, int32_t, int32_t, const char*) { PanelModes().push_back(mode); }

class WindowRun : public CoreMainRun {
protected:
    void SetUp() override {
        CoreMainRun::SetUp();
        StatusCalls().clear();
        PanelModes().clear();
        RunStatusHooks.SetRunStatus = RecordStatus;
        RunProgressHooks.UpdateTrialProgress = RecordPanel;
    }
    void TearDown() override {
        RunStatusHooks.SetRunStatus = nullptr;
        RunProgressHooks.Reset();
        TrialChartLayout.Reset();
        ChartState = ChartStateBlock{};
        PlotPanels = PlotPanelsBlock{};
        GuiState.Reset();
        GraphicsArea.GraphicsInUse = 0;
        CoreMainRun::TearDown();
    }
    int RunWithWindow(const std::vector<std::string>& args) {
        RecordingGateway gateway([](GuiCallArgs& a) {
            if (a.opcode == GuiOpWaitCommand) a.result = 0;
            if (a.opcode == GuiOpOpen) {
                a.PixelX[0] = 800;
                a.PixelY[0] = 600;
            }
            return 0;
        });
        const int rc = Run(args);
        calls_ = gateway.calls();
        return rc;
    }
    std::ptrdiff_t First(int32_t opcode) const {
        const auto it = std::find_if(calls_.begin(), calls_.end(), [&](const auto& c) { return c.opcode == opcode; });
        return it == calls_.end() ? -1 : it - calls_.begin();
    }
    std::vector<RecordingGateway::Call> calls_;
};

TEST_F(WindowRun, TitleRunToolbarAndTrialPanel) {
    WriteText("job.vek", kMinimal);
    ReflectionStoreSize.ProgramKind = 2; // left by an earlier density-modification step
    ::testing::internal::CaptureStderr();
    const int rc = RunWithWindow({"job.vek"});
    const std::string errors = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, 0);
    // A run started on the command line echoes its start line to the error
    // output, also with the window open.
    EXPECT_NE(errors.find("   " + std::string(Trimmed(RunDriver.StartLine))), std::string::npos) << errors;
    EXPECT_EQ(ReflectionStoreSize.ProgramKind, 1);
    const auto open = First(GuiOpOpen), title = First(GuiOpWindowTitle), wait = First(GuiOpWaitCommand);
    ASSERT_GE(open, 0);
    ASSERT_GE(title, 0);
    ASSERT_GE(wait, 0);
    EXPECT_LT(open, title);
    EXPECT_LT(title, wait);
    // The window takes the job name of the file as its title.
    EXPECT_EQ(Trimmed(calls_[static_cast<std::size_t>(title)].textView()), "Sucrose test run");
    // The run toolbar comes up with the run header and goes before the wait.
    const std::vector<std::pair<int, std::string>> expect = {{0, ""}, {-1, ""}};
    EXPECT_EQ(StatusCalls(), expect);
    // The finished program takes the trial panel out of the window.
    ASSERT_FALSE(PanelModes().empty());
    EXPECT_EQ(PanelModes().back(), -1);
}

TEST_F(WindowRun, FailedRunEndsWithoutWaitingAndTakesTheToolbarDown) {
    const struct {
        const char* text;
        bool readError;
    } cases[] = {{"%structure sucrose\n%invariants\n%end\n", false}, {"%structure sucrose\n%bogus\n%end\n", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        StatusCalls().clear();
        PanelModes().clear();
        WriteText("job.vek", c.text);
        EXPECT_NE(RunWithWindow({"job.vek"}), 0);
        EXPECT_LT(First(GuiOpWaitCommand), 0);
        ASSERT_FALSE(StatusCalls().empty());
        EXPECT_EQ(StatusCalls().back().first, -1);
        EXPECT_EQ(std::count(PanelModes().begin(), PanelModes().end(), -1), 0);
        EXPECT_NE(Listing("job.out").find("Korvan ends in error"), std::string::npos);
    }
}

TEST_F(CoreMainRun, ImportFileNamedInTheEcho) {
    WriteText("scene.pov", "camera { location <0, 0, -10> }\n");
    WriteText("job.vek", "%import scene.pov\n%end\n");
    EXPECT_NE(Run({"job.vek"}), 0);
    EXPECT_NE(Listing("job.out").find("\n" + std::string(11, ' ') + "%import" + std::string(10, ' ') + "scene.pov\n"),
              std::string::npos);
}


std::vector<int>& ConsoleOps() {
    static std::vector<int> ops;
    return ops;
}

TEST_F(CoreMainRun, RunWithoutGraphicsOpensAConsoleForItsNotice) {
    WriteText("job.vek", kMinimal);
    ProgramInfo.GraphicsAvailable = 0;
    ConsoleOps().clear();
    GuiHooks.ConsoleControl = [](int32_t op) { ConsoleOps().push_back(op); };
    const int rc = Run({"job.vek"});
    GuiHooks.ConsoleControl = nullptr;
    EXPECT_EQ(rc, 0);
    // The installation check opens and closes one; the notice opens another.
    EXPECT_EQ(ConsoleOps(), (std::vector<int>{1, 2, 1}));
    EXPECT_NE(console_.find(" Korvan will go on without graphics.  "), std::string::npos);
    EXPECT_EQ(console_.find("The Display cannot be accessed"), std::string::npos);
}

class Banner : public TempRun {};

TEST_F(Banner, RoutineBannerLines) {
    ProgramInfo.VersionText = Padded("qandor 17.10", 256);
    ProgramInfo.VersionTextLength = 12;
    JobTitle.JobName = Padded("Sucrose test run", 80);
    const struct {
        const char* name;
        const char* title;
    } cases[] = {
        {"Data", " Korvan : Data routine                               Release : qandor 17.10"},
        // A long name reaches column 54, where the release is written over it.
        {"A very long name of a procedure step", " Korvan : A very long name of a procedure step routinRelease : qandor 17.10"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(OpenListingFile("banner.out"));
        WriteRoutineBanner(c.name);
        CloseListingFile();
        const std::string row = " " + std::string(78, '+');
        EXPECT_EQ(ReadText("banner.out"),
                  "\n\n\n" + row + "\n\n" + c.title + "\n\n Sucrose test run\n" + row + "\n\n\n");
    }
}

TEST_F(Banner, ExitWritesTheCpuTimeAndClosesTheListing) {
    WorkFileNames.Slot(1) = Padded("proj.bin", 80);
    ASSERT_TRUE(OpenListingFile("exit.out"));
    ProgramInfo.EndSentence = 1;
    CoreExit();
    EXPECT_EQ(RunDriver.ListingOpen, 0);
    const std::string out = ReadText("exit.out");
    const auto cpu = out.find("\nKorvan CPU Time");
    const auto end = out.find(" Korvan ends OK on: proj");
    ASSERT_NE(cpu, std::string::npos) << out;
    ASSERT_NE(end, std::string::npos);
    EXPECT_LT(cpu, end);
}

} // namespace
} // namespace vek::testing
