// RELAX in whole runs on the centrosymmetric co110 set (P -1, size class 1,
// where RELAX is on by default): the kept trial refined in P 1, its origin
// found back by the translation search, the data back in P -1.
#include "RunTestSupport.h"

#include <cmath>
#include <regex>

#include "core/crystal/SymmetryData.h"
#include "core/phasing/P1Switch.h"

namespace vek::testing {
namespace {

using RelaxRun = Co110Run;

// Between the two least-squares passes of the trial model: RELAX moves the
// first trial (a wrong set in P -1, R near 37 %) to a phase set whose model
// refines below the R threshold of the run.
TEST_F(RelaxRun, TheModelOfTheFirstTrialRefinesAfterRelax) {
    WriteText("co110.vek", Job("sdm 2\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_EQ(out.find("(RELAX) is not available"), std::string::npos);
    for (const char* line : {"         Start of RELAX procedure for trial     1", "            Back in P -1. Translation applied:",
                             "R% smaller than threshold 25.00 - Program stops", "Korvan ends OK on: co110"})
        EXPECT_NE(out.find(line), std::string::npos) << line;
    const std::regex improved("Final Fom +([0-9.]+) improved by RELAX \\(previous value +([0-9.]+)\\)\\.");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, improved)) << out;
    EXPECT_GT(std::stof(m[1]), std::stof(m[2]));
    // The R history of the second pass (nine values a line, continuation
    // lines indented by 16) ends near 10 %.
    const auto after = out.find("            R% =", out.find("improved by RELAX"));
    ASSERT_NE(after, std::string::npos) << out;
    std::istringstream lines(out.substr(after));
    std::string line;
    float last = 100;
    for (bool first = true; std::getline(lines, line); first = false) {
        if (!first && (line.size() < 17 || line.compare(0, 16, std::string(16, ' ')) != 0 ||
                       line.find_first_not_of(" 0123456789.") != std::string::npos))
            break;
        std::istringstream values(first ? line.substr(16) : line);
        float r = 0;
        while (values >> r) last = r;
    }
    EXPECT_LT(last, 15.0f);
    EXPECT_EQ(P1State.P1Working, 0);
    EXPECT_EQ(SymmetryData.centro, 1);
}

// Phases only (nols): RELAX runs on each kept set and takes both, wrong
// sets of about 89 degrees, to solutions; the phasing ends with status 0
// and its MTZ file.
TEST_F(RelaxRun, PhasesOnlySetsAreRelaxedAndWrittenBack) {
    WriteText("co110.vek", Job("sdm 2\nnols\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    const std::regex set(" SET +([0-9]+) TRIAL +([0-9]+) FFom = +([0-9.]+) MPE \\(MPEw\\) +([0-9.]+) +([0-9.]+) CC = "
                         "+[-0-9.]+ RES = +[0-9.]+ \\(Relax\\)");
    std::vector<float> errors;
    for (std::sregex_iterator it(out.begin(), out.end(), set), end; it != end; ++it) errors.push_back(std::stof((*it)[4]));
    ASSERT_EQ(errors.size(), 2u) << out;
    // Before RELAX both sets are wrong ones (about 89 degrees); RELAX
    // brings both below 35 degrees (the listing's own phase error over the
    // phased reflections).
    const std::regex before(" End Iteration   1 - Mean Phase Error +([0-9.]+)");
    for (std::sregex_iterator it(out.begin(), out.end(), before), end; it != end; ++it) EXPECT_GT(std::stof((*it)[1]), 80.0f);
    EXPECT_LT(errors[0], 35.0f);
    EXPECT_LT(errors[1], 35.0f);
    EXPECT_NE(out.find("MTZ file produced:"), std::string::npos);
    EXPECT_NE(out.find("Korvan ends OK on: co110"), std::string::npos);
    EXPECT_EQ(P1State.P1Working, 0);
}

// Sucrose (P 21, no centre of symmetry: t and -t are both examined), a
// solved first trial: the P 1 refinement leaves the set at an origin of the
// group, the highest peak of the translation function. Below size class 3
// an origin is no candidate; the next peak (under half as high, in the
// permitted region, on the section y = 0 of the polar axis) gives a lower
// figure than the trial's, so RELAX ends in a fault and the trial keeps its
// own phases, still solved.
TEST_F(RelaxRun, ASolvedNoncentrosymmetricSetStaysSolved) {
    CopySucroseFile("sucrose.hkl");
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures" / "sucrose.res", dir_ / "sucrose.res");
    WriteText("sucrose.vek", "%job sucrose\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                             "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\nknow sucrose.res\n"
                             "%phase\nsdm 1\nrela\nnols\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find("NTRASLAS =    2"), std::string::npos);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(out, m, std::regex("Back in P 1 21 1\\. Translation applied: +([-0-9.]+) +([-0-9.]+) +([-0-9.]+)")))
        << out;
    EXPECT_FLOAT_EQ(std::stof(m[2]), 0.0f);
    EXPECT_GT(std::fabs(std::stof(m[1])) + std::fabs(std::stof(m[3])), 0.05f);
    EXPECT_NE(out.find(" RELAX fault (previous value "), std::string::npos) << out;
    const std::regex set(" SET +1 TRIAL +1 FFom = +[0-9.]+ MPE \\(MPEw\\) +([0-9.]+) +([0-9.]+) [^\n]*");
    ASSERT_TRUE(std::regex_search(out, m, set)) << out;
    EXPECT_EQ(m[0].str().find("(Relax)"), std::string::npos) << m[0];
    EXPECT_LT(std::stof(m[1]), 16.0f);
}

} // namespace
} // namespace vek::testing
