// Black-box runs of the korvan program in a temporary home directory, with
// standard input from /dev/null: exit status, listing, status file.
#include "RunTestSupport.h"

#include "platform/Process.h"

namespace vek::testing {
namespace {

class KorvanProcess : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        korvan_ = KorvanProgram();
        if (!fs::exists(korvan_)) GTEST_SKIP() << "korvan is not built in " << VEK_BINARY_DIR;
        data_ = dir_ / "data";
        WritePlaceholderData(data_, "01.12\n");
        // The workbench names the groups file in the configuration directory.
        WriteText(cfg_ / "Vek.gru", "x\n");
    }
    int Korvan(const std::vector<std::string>& args) { return RunKorvanProgram(data_, args); }
    std::string korvan_;
    fs::path data_;
};

TEST_F(KorvanProcess, SettingsOnlyRunEndsOkUnderSub) {
    WriteText(dir_ / "job.vek", "%job Black box\n%structure bb\n%end\n");
    EXPECT_EQ(Korvan({"--sub", "--nocfg", "job.vek", "job.out"}), 0) << console_;
    const std::string out = ReadText(dir_ / "job.out");
    EXPECT_NE(out.find(" Black box"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: bb"), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
    EXPECT_NE(console_.find(" Thanks for using Korvan"), std::string::npos);
}

TEST_F(KorvanProcess, RunEndingInErrorExitsNonZeroAndReportsIt) {
    // The phasing without data in memory.
    WriteText(dir_ / "job.vek", "%structure bb\n%phase\n%end\n");
    EXPECT_NE(Korvan({"--sub", "--nocfg", "job.vek"}), 0);
    EXPECT_NE(ReadText(dir_ / "job.out").find("No reflections in memory"), std::string::npos);
    EXPECT_EQ(StatusFile(), "-1 0\n");
    EXPECT_NE(console_.find("Korvan ends in error: check output file or Korvan.log"), std::string::npos);
}

TEST_F(KorvanProcess, MissingInputFileFails) {
    EXPECT_NE(Korvan({"--sub", "--nocfg", "absent.vek"}), 0);
    // The program's entry may refuse the file before the core runs; when the
    // core ran, its status line says failure.
    if (fs::exists(cfg_ / "qandor1.lock")) {
        EXPECT_EQ(StatusFile(), "-1 0\n");
    }
}

} // namespace
} // namespace vek::testing
