// %saved: a directives file that takes up a saved project. The project is
// made by a data run on sucrose and the main window's Save action; the
// korvan program then restores it as the launcher would start it.
#include "RunTestSupport.h"

#include "core/gui_bridge/ProjectActions.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

class SavedRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        if (!fs::exists(KorvanProgram())) GTEST_SKIP() << "korvan is not built in " << VEK_BINARY_DIR;
        ProjectSession.Reset();
    }
    void TearDown() override {
        CloseListingFile();
        InstalledDataRun::TearDown();
    }
};

TEST_F(SavedRun, SavedSectionRestoresTheSaveCopyAndGoesOn) {
    CopySucroseFile("sucrose.hkl");
    CopySucroseFile("sucrose.vek");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    ASSERT_TRUE(OpenListingFile((dir_ / "save.out").string()));
    SaveProject();
    CloseListingFile();
    ASSERT_TRUE(fs::exists(dir_ / "sucrose.sav"));
    const std::string saved = ReadText(dir_ / "sucrose.sav");
    // Whatever the project file holds now gives way to the save copy.
    WriteText(dir_ / "sucrose.bin", "not a project file");

    WriteText(dir_ / "restore.vek", "%job Restored run\n%saved sucrose\n%end\n");
    EXPECT_EQ(RunKorvanProgram(data_, {"--sub", "--nocfg", "restore.vek", "restore.out"}), 0) << console_;
    EXPECT_TRUE(ReadText(dir_ / "sucrose.bin") == saved);
    const std::string out = ReadText(dir_ / "restore.out");
    // The run's own listing receives the project's contents.
    EXPECT_NE(out.find("Project file actually contains:"), std::string::npos) << out;
    EXPECT_NE(out.find("  1978 normalized reflections"), std::string::npos) << out;
    EXPECT_NE(out.find(" symmetry operators"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos) << out;
    EXPECT_EQ(StatusFile(), "0 0\n");
}

// A save copy whose space-group symbol cannot be interpreted is refused
// before anything is replaced: the run ends in error, the good project
// file stays.
TEST_F(SavedRun, SaveCopyWithABadSymbolLeavesTheProjectFile) {
    CopySucroseFile("sucrose.hkl");
    CopySucroseFile("sucrose.vek");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    ASSERT_TRUE(OpenListingFile((dir_ / "save.out").string()));
    SaveProject();
    CloseListingFile();
    const std::string good = ReadText(dir_ / "sucrose.bin");
    std::string saved = ReadText(dir_ / "sucrose.sav");
    // Record 1: length word, "Head", the title (80), 13 cell values, then the symbol, one character a word.
    constexpr std::size_t kSymbolAt = 4 + 4 + 80 + 13 * 4;
    for (std::size_t i = 0; i < 16; ++i) saved[kSymbolAt + 4 * i] = "q 9 zz          "[i];
    WriteText(dir_ / "sucrose.sav", saved);

    WriteText(dir_ / "restore.vek", "%job Restored run\n%saved sucrose\n%end\n");
    EXPECT_NE(RunKorvanProgram(data_, {"--sub", "--nocfg", "restore.vek", "restore.out"}), 0) << console_;
    EXPECT_TRUE(ReadText(dir_ / "sucrose.bin") == good);
    const std::string out = ReadText(dir_ / "restore.out");
    EXPECT_NE(out.find("Impossible to restore sucrose.sav !!!"), std::string::npos) << out;
    EXPECT_NE(out.find("record 1 holds the space group \"q 9 zz\", which cannot be"), std::string::npos) << out;
}

TEST_F(SavedRun, MissingSaveCopyEndsTheRunInError) {
    WriteText(dir_ / "restore.vek", "%saved nothere\n%end\n");
    EXPECT_NE(RunKorvanProgram(data_, {"--sub", "--nocfg", "restore.vek", "restore.out"}), 0) << console_;
    const std::string out = ReadText(dir_ / "restore.out");
    EXPECT_NE(out.find("Impossible to restore nothere.sav !!!"), std::string::npos) << out;
    EXPECT_FALSE(fs::exists(dir_ / "nothere.bin"));
    EXPECT_EQ(StatusFile(), "-1 0\n");
}

} // namespace
} // namespace vek::testing
