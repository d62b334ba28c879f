// A run whose data section names the model of the known phases: the final
// model of the solve never writes over that file.
#include "RunTestSupport.h"

namespace vek::testing {
namespace {

using KnownModelKept = Co110Run;

TEST_F(KnownModelKept, FinalModelGoesBesideTheKnownPhaseModel) {
    const std::string known = ReadText(dir_ / "co110.res");
    ASSERT_NE(known.find("FVAR"), std::string::npos);
    WriteText("co110.vek", Job("sdm 10\nnnods\n"));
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
    EXPECT_NE(ReadText(dir_ / trialFile).find("CELL"), std::string::npos) << trialFile;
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
