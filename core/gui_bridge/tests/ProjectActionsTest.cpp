// Project close, save, restore and run start on behalf of the main window,
// on a project made by a real data run (sucrose, 1978 independent
// reflections) in a scratch directory.
#include "core/run/tests/RunTestSupport.h"

#include "core/data/WorkSetsLsq.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/data/ModelCounts.h"
#include "core/data/RiflessiNew.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

constexpr const char* kSucroseJob =
    "%job Sucrose C12 H22 O11\n"
    "%structure sucrose\n"
    "%data\n"
    "cell 7.773 8.722 10.86 90 103 90\n"
    "spac P 1 21 1\n"
    "cont C 24 H 44 O 22\n"
    "refl sucrose.hkl\n"
    "fosq\n"
    "%end\n";

class ProjectActions : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        ProjectSession.Reset();
        ProjectActionHooks.Reset();
        ProjectExtras.Reset();
        AtomCounts.Reset();
    }
    void TearDown() override {
        CloseListingFile();
        ProjectActionHooks.Reset();
        SetExtinctionGroupFilePath({});
        TempRun::TearDown();
    }
    // A data run leaves the sucrose reflections in memory under sucrose.bin.
    void RunSucrose() {
        const fs::path data = fs::path(VEK_BINARY_DIR) / "data";
        if (!fs::exists(data / "Vek.egr") || !fs::exists(data / "Vek.xen"))
            GTEST_SKIP() << "the installation data are not in " << data;
        SaveEnv("VEKDATA");
        setenv("VEKDATA", data.c_str(), 1);
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "examples" / "sucrose" / "sucrose.hkl", dir_ / "sucrose.hkl");
        WriteText("sucrose.vek", kSucroseJob);
        ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
        ASSERT_EQ(ReflectionCounts.NStored, 1978);
        ASSERT_EQ(WorkFileNames.Trimmed(1), "sucrose.bin");
        // Messages of the actions go to a listing of their own.
        ASSERT_TRUE(OpenListingFile((dir_ / "actions.out").string()));
    }
    std::string ActionsListing() {
        std::fflush(UnitStream(6));
        return ReadText(dir_ / "actions.out");
    }
};

TEST(ProjectSaveName, TakesTheNameUpToTheDotOfBin) {
    const struct {
        const char* bin;
        const char* sav;
    } cases[] = {{"struct.bin", "struct.sav"}, {"dir/x.y.bin", "dir/x.y.sav"}, {"noext", "sav"}, {"  ", "sav"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(ProjectSaveName(c.bin), c.sav);
    }
}

TEST_F(ProjectActions, SaveRefusesAProjectNameWithoutBin) {
    WorkFileNames.Slot(1) = Padded("noext", 80);
    ASSERT_TRUE(OpenListingFile((dir_ / "actions.out").string()));
    SaveProject();
    EXPECT_FALSE(fs::exists("sav"));
    EXPECT_FALSE(fs::exists("noext"));
    EXPECT_NE(ActionsListing().find("does not end in .bin"), std::string::npos);
}

TEST_F(ProjectActions, NothingOpenNothingClosed) {
    WorkFileNames.Slot(1) = Padded("job.bin", 80);
    int status = 5;
    CloseCurrentProject(status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists("job.bin"));
    EXPECT_FALSE(ProjectIsOpen());
}

TEST_F(ProjectActions, SaveThenRestoreBringsBackTheSavedState) {
    RunSucrose();
    if (IsSkipped()) return;
    const std::string title = JobTitle.TitleWords;
    SaveProject();
    ASSERT_TRUE(fs::exists("sucrose.sav"));
    EXPECT_NE(ActionsListing().find("The project binary file has been saved in sucrose.sav."), std::string::npos);
    const std::string saved = ReadText("sucrose.sav");

    // The open project moves on and is written to its own file.
    JobTitle.TitleWords = Padded("Changed since the save", 80);
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    ASSERT_FALSE(ReadText("sucrose.bin") == saved);

    RestoreProject(1, status);
    ASSERT_EQ(status, 0) << ActionsListing();
    EXPECT_TRUE(ReadText("sucrose.bin") == saved);
    EXPECT_EQ(JobTitle.TitleWords, title);
    EXPECT_EQ(ReflectionCounts.NStored, 1978);
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);
    // A restore from the menu writes its listing beside the project.
    EXPECT_EQ(WorkFileNames.Trimmed(15), "sucrose.out");
    EXPECT_EQ(WorkFileNames.Trimmed(2), "sucrose.hkl");
    EXPECT_EQ(WorkFileNames.Trimmed(14), "sucrose.vek");
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find("Project file actually contains:"), std::string::npos);
    EXPECT_NE(out.find("  1978 normalized reflections"), std::string::npos);
    // A second save replaces the first copy.
    JobTitle.TitleWords = Padded("Second save", 80);
    SaveProject();
    EXPECT_FALSE(ReadText("sucrose.sav") == saved);
}

TEST_F(ProjectActions, MissingOrBrokenSaveCopyLeavesTheProjectAsItWas) {
    RunSucrose();
    if (IsSkipped()) return;
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    const std::string bin = ReadText("sucrose.bin");
    for (const bool broken : {false, true}) {
        SCOPED_TRACE(broken ? "broken copy" : "no copy");
        if (broken) WriteText("sucrose.sav", bin.substr(0, bin.size() / 3));
        status = 0;
        RestoreProject(1, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(ActionsListing().find("Impossible to restore sucrose.sav !!!"), std::string::npos);
        EXPECT_TRUE(ReadText("sucrose.bin") == bin);
        EXPECT_EQ(ReflectionCounts.NStored, 1978);
        EXPECT_TRUE(RiflessiNew.Exists());
        EXPECT_TRUE(ProjectIsOpen());
    }
}

// The close is stopped by the user keeping atoms without a species, and by
// a project file that cannot be written; in both cases nothing is released.
TEST_F(ProjectActions, StoppedCloseKeepsEverything) {
    RunSucrose();
    if (IsSkipped()) return;
    SaveProject();
    ASSERT_TRUE(fs::exists("sucrose.sav"));
    fs::remove("sucrose.bin");
    struct Case {
        const char* name;
        void (*ghosts)(int&);
        const char* bin;
    };
    const Case cases[] = {
        {"ghost atoms kept", [](int& s) { s = -1; }, "sucrose.bin"},
        {"project file not writable", nullptr, "nodir/sucrose.bin"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProjectActionHooks.CheckGhostAtoms = c.ghosts;
        WorkFileNames.Slot(1) = Padded(c.bin, 80);
        int status = 0;
        CloseCurrentProject(status);
        EXPECT_LT(status, 0);
        status = 0;
        NewProjectReset(2, status);
        EXPECT_LT(status, 0);
        if (c.ghosts) {
            // The save copy is there: the restore stops at the close.
            status = 0;
            RestoreProject(1, status);
            EXPECT_LT(status, 0);
        }
        EXPECT_FALSE(fs::exists("sucrose.bin"));
        EXPECT_TRUE(RiflessiNew.Exists());
        EXPECT_EQ(ReflectionCounts.NStored, 1978);
        EXPECT_TRUE(ProjectIsOpen());
    }
}

TEST_F(ProjectActions, NewProjectSavesAndReleases) {
    RunSucrose();
    if (IsSkipped()) return;
    ProjectSession.ProjectOpen = 1;
    // Work sets of earlier procedures go with the project.
    AllocHistoStuff(1);
    AllocPhaseStuff(1);
    AllocLsqStuff(1);
    ASSERT_TRUE(HistoStuff.HistoE.allocated() && PhaseStuff.iph.allocated() && LsqStuff.ParamCode.allocated());
    int status = 0;
    NewProjectReset(2, status);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(fs::exists("sucrose.bin"));
    EXPECT_FALSE(RiflessiNew.Exists());
    EXPECT_FALSE(HistoStuff.HistoE.allocated());
    EXPECT_FALSE(PhaseStuff.iph.allocated());
    EXPECT_FALSE(LsqStuff.ParamCode.allocated());
    EXPECT_EQ(ProjectSession.ProjectOpen, 0);
    EXPECT_EQ(ProjectSession.RunToolbarMode, 1);
    // The file holds what was open.
    std::string error;
    EXPECT_TRUE(CheckProjectFile("sucrose.bin", error)) << error;
}

TEST_F(ProjectActions, StartOnProjectFileLoadsIt) {
    RunSucrose();
    if (IsSkipped()) return;
    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0);
    fs::create_directories("other");
    fs::rename("sucrose.bin", "other/sucrose.bin");
    // No project open: nothing is written before the load.
    AllocRiflessiNew(2);
    ReflectionCounts.NStored = 0;
    fs::current_path(dir_ / "other");
    RunStartRecord r;
    r.InputName = Padded("sucrose.bin", 256);
    r.OutputName = Padded("sucrose.out", 256);
    r.Stem = Padded("sucrose", 256);
    r.Kind = "bin";
    StartRunCore(r, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReflectionCounts.NStored, 1978);
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);
    EXPECT_EQ(WorkFileNames.Trimmed(3), "sucrose.res");
    EXPECT_EQ(Trimmed(ProjectSession.ProjectDirectory), (dir_ / "other").string());
    EXPECT_NE(ReadText(dir_ / "other" / "sucrose.out").find("Project file actually contains:"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir_ / "sucrose.bin"));
}

// A new input chosen in another directory: the open project is saved in
// its own directory first, and the new run's names come from its stem.
TEST_F(ProjectActions, StartOnDirectivesSavesTheOpenProjectWhereItLives) {
    RunSucrose();
    if (IsSkipped()) return;
    ProjectSession.ProjectDirectory = Padded(dir_.string(), 256);
    ProjectSession.ProjectOpen = 1;
    fs::create_directories(dir_ / "next");
    fs::current_path(dir_ / "next");
    WriteText("my job.vek", "%job Next\n%structure next\n%end\n");
    RunStartRecord r;
    r.InputName = Padded("my job.vek", 256);
    r.OutputName = Padded("my job.out", 256);
    r.Stem = Padded("my job", 256);
    r.Kind = "vek";
    int status = 0;
    StartRunCore(r, status);
    CloseListingFile();
    EXPECT_EQ(status, 0) << ReadText(dir_ / "next" / "my job.out");
    EXPECT_TRUE(fs::exists(dir_ / "sucrose.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "next" / "sucrose.bin"));
    // The project is named by its %structure line; the input and output
    // keep their names.
    EXPECT_EQ(WorkFileNames.Trimmed(1), "next.bin");
    EXPECT_EQ(WorkFileNames.Trimmed(2), "next.hkl");
    EXPECT_EQ(WorkFileNames.Trimmed(14), "my job.vek");
    EXPECT_EQ(WorkFileNames.Trimmed(15), "my job.out");
    EXPECT_EQ(RunFlags.ShelxInput, 0);
    EXPECT_EQ(r.Stem.substr(0, 5), std::string("next") + '\0');
    EXPECT_NE(ReadText(dir_ / "next" / "my job.out").find(" Next"), std::string::npos);
    EXPECT_FALSE(RiflessiNew.Exists());
}

// A SHELX input is named from its stem, whose blanks are dropped.
TEST_F(ProjectActions, UpperCaseInsNameIsShelxInputWhateverTheKind) {
    WriteText("FOO.INS", "TITL x\nCELL 0.71073 5 6 7 90 90 90\nLATT 1\nSFAC C\nUNIT 4\nHKLF 4\nEND\n");
    RunStartRecord r;
    r.InputName = Padded("FOO.INS", 256);
    r.OutputName = Padded("foo.out", 256);
    r.Stem = Padded("F OO", 256);
    r.Kind = "vek";
    int status = 0;
    StartRunCore(r, status);
    CloseListingFile();
    EXPECT_EQ(RunFlags.ShelxInput, 1);
    EXPECT_EQ(WorkFileNames.Trimmed(14), "FOO.INS");
    EXPECT_EQ(WorkFileNames.Trimmed(2), "FOO.hkl");
}

TEST_F(ProjectActions, CopyFileIfExistsCopiesOnlyAnExistingOtherFile) {
    CopyFileIfExists("absent.txt", "copy.txt");
    EXPECT_FALSE(fs::exists("copy.txt"));
    WriteText("a.txt", "abc");
    CopyFileIfExists(Padded("a.txt", 80), Padded("copy.txt", 80));
    EXPECT_EQ(ReadText("copy.txt"), "abc");
    CopyFileIfExists("a.txt", "a.txt");
    EXPECT_EQ(ReadText("a.txt"), "abc");
}

} // namespace
} // namespace vek::testing
