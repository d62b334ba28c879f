// Several runs in one process, as the window makes them: a run starts from
// the same state as in a process of its own, whatever ran before it.
#include "RunTestSupport.h"

#include <regex>
#include <sstream>

namespace vek::testing {
namespace {

class SuccessiveRuns : public Co110Run {
protected:
    void SetUp() override {
        Co110Run::SetUp();
        if (IsSkipped()) return;
        // The recent-projects list of the configuration, as the window has it.
        WriteText(cfg_ / "korvan.cfg", "");
        RunPaths.ConfigFile = std::string((cfg_ / "korvan.cfg").string());
        RunPaths.ConfigFile.resize(256, ' ');
    }
};

// The listing without the lines that tell the clock: dates and times of
// day, CPU and elapsed times.
std::string WithoutClockLines(const std::string& text) {
    static const std::regex clock(R"(\d\d:\d\d:\d\d|CPU Time|Elapsed time)");
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (!std::regex_search(line, clock)) out += line + "\n";
    return out;
}

// The Patterson solve of the copper complex zzuli2 after a direct-methods
// solve of the cobalt complex in the same process lists the same figures,
// line for line, as the same job run by a program of its own: the trial
// table (mabs from the relations of zzuli2 alone), the heavy-atom
// refinement and RELAX (the Fourier set-up of zzuli2's cell and group) and
// the best trial (none of the cobalt complex's kept phase sets).
TEST_F(SuccessiveRuns, PattersonSolveAfterAnotherPhasingMatchesAFreshProcess) {
    const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
    for (const char* f : {"zzuli2.hkl", "zzuli2.res"}) fs::copy_file(fixtures / f, dir_ / f);
    WriteText("zzuli2.vek", "%job zzuli2\n%structure zzuli2\n%data\ncell 6.8953 16.4266 8.6791 90 108.814 90\n"
                            "cont C 24 H 40 N 16 Cl 8 Cu 4\nrefl zzuli2.hkl\nfosq\nknow zzuli2.res\n%phase\npatt\n%end\n");
    ASSERT_EQ(RunKorvanProgram(data_, {"zzuli2.vek"}), 0) << console_;
    const std::string fresh = ReadText(dir_ / "zzuli2.out");
    ASSERT_NE(fresh.find("Korvan ends OK on: zzuli2"), std::string::npos) << fresh;
    fs::remove(dir_ / "zzuli2.out");

    WriteText("co110.vek", Job("sdm 3\nnnods\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    ASSERT_EQ(Run({"zzuli2.vek"}, true), 0) << ReadText(dir_ / "zzuli2.out");
    const std::string after = ReadText(dir_ / "zzuli2.out");
    EXPECT_NE(after.find("Korvan ends OK on: zzuli2"), std::string::npos);
    EXPECT_EQ(WithoutClockLines(after), WithoutClockLines(fresh));
}

} // namespace
} // namespace vek::testing
