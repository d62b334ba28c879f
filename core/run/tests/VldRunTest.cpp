// A whole VLD run of the phase section after the data section: a small
// random structure in P 21 21 21 from random phases to the solution record.
#include "RunTestSupport.h"

#include <regex>

namespace vek::testing {
namespace {

class VldRun : public InstalledDataRun {
protected:
    void SetUp() override {
        InstalledDataRun::SetUp();
        if (IsSkipped()) return;
        const fs::path fixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";
        fs::copy_file(fixtures / "vld_p212121.hkl", dir_ / "syn.hkl");
        fs::copy_file(fixtures / "vld_p212121.res", dir_ / "syn.res");
    }
};

TEST_F(VldRun, RandomPhasesReachTheSolutionRecord) {
    WriteText("syn.vek", "%job syn\n%structure syn\n%data\ncell 8.6694 11.2702 14.738 90 90 90\nspac P 21 21 21\n"
                         "cont C 56 N 12 O 12\nrefl syn.hkl\nfosq\nknow syn.res\n%phase\nvld\n%end\n");
    ASSERT_EQ(Run({"syn.vek"}, true), 0) << ReadText(dir_ / "syn.out");
    const std::string out = ReadText(dir_ / "syn.out");
    for (const char* line : {"the VLD procedure starts ", " Cycle    2 Trial    1", "            EDM recycling",
                             "            Final FOM indicates a candidate solution.",
                             "            EDM recycling: Final Fom =", "syn             ; soluzione ;",
                             "  Final results  ", "1 set of phases available.", "Korvan ends OK on: syn"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    // The solved trial's phases against the model's.
    const std::regex solution(" Solution of trial +1  MPE +([0-9.]+)");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, solution)) << out.substr(out.size() > 4000 ? out.size() - 4000 : 0);
    EXPECT_LT(std::stof(m[1]), 20.0f);
    // The least squares of the solution refine the peaks of its map to a
    // low R; the result record carries it.
    const std::regex refined("            Final R value is +([0-9.]+)%\n\n\n +0 matches found");
    ASSERT_TRUE(std::regex_search(out, m, refined));
    EXPECT_LT(std::stof(m[1]), 10.0f);
    const float r = std::stof(m[1]);
    const std::regex record("; soluzione ; +[0-9]+ ; +1 ; +([0-9.]+) ;");
    ASSERT_TRUE(std::regex_search(out, m, record));
    EXPECT_FLOAT_EQ(std::stof(m[1]), r);
    EXPECT_EQ(out.find("The VLD procedure is not available in this build."), std::string::npos);
}

} // namespace
} // namespace vek::testing
