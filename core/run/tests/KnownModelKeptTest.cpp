// A run whose data section names the model of the known phases: the final
// model of the solve never writes over that file.
#include "RunTestSupport.h"

#include <cmath>
#include <sstream>

namespace vek::testing {
namespace {

using KnownModelKept = Co110Run;

TEST_F(KnownModelKept, FinalModelGoesBesideTheKnownPhaseModel) {
    const std::string known = ReadText(dir_ / "co110.res");
    ASSERT_NE(known.find("FVAR"), std::string::npos);
    WriteText("co110.vek", Job("sdm 10\n"));
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    const std::string out = ReadText(dir_ / "co110.out");
    EXPECT_EQ(ReadText(dir_ / "co110.res"), known);
    // The best kept trial is the final model: its coordinate file goes
    // beside the known model and is named in the table of the best trials.
    const auto table = out.find("  Results of the best  1 trial(s)");
    ASSERT_NE(table, std::string::npos) << out;
    const auto file = out.find("co110_", table);
    ASSERT_NE(file, std::string::npos);
    const std::string trialFile = out.substr(file, out.find_first_of(" \n", file) - file);
    const std::string trialText = ReadText(dir_ / trialFile);
    EXPECT_NE(trialText.find("CELL"), std::string::npos) << trialFile;
    // It holds the trial's own atoms: the cobalt away from the origin.
    const auto co = trialText.find("\nCO1 ");
    ASSERT_NE(co, std::string::npos) << trialText;
    std::istringstream coLine(trialText.substr(co + 1, 80));
    std::string label;
    int sfac = 0;
    float x = 0, y = 0, z = 0;
    coLine >> label >> sfac >> x >> y >> z;
    EXPECT_GT(std::fabs(x) + std::fabs(y) + std::fabs(z), 0.1f) << trialText;
    EXPECT_EQ(out.find("   SHELX         co110.res"), std::string::npos);
    // The peak interpretation reads the radii of the data section's
    // content (cobalt 1.26 A, carbon 0.73 A in the element file).
    EXPECT_NE(out.find("\n  Co    1.260 "), std::string::npos) << out;
    EXPECT_NE(out.find("\n  C     0.730 "), std::string::npos);
    // A second run reads the known phases again from the kept file.
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    EXPECT_EQ(ReadText(dir_ / "co110.res"), known);
}

} // namespace
} // namespace vek::testing
