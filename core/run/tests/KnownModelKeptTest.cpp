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
    EXPECT_NE(out.find(" The model file co110.res of the known phases is kept: the final model is written to "
                       "co110_final.res"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("   SHELX         co110_final.res"), std::string::npos);
    // The peak interpretation reads the radii of the data section's
    // content (cobalt 1.26 A, carbon 0.73 A in the element file).
    EXPECT_NE(out.find("\n  Co    1.260 "), std::string::npos) << out;
    EXPECT_NE(out.find("\n  C     0.730 "), std::string::npos);
    const std::string final = ReadText(dir_ / "co110_final.res");
    EXPECT_NE(final.find("CELL"), std::string::npos);
    // A second run reads the known phases again from the kept file.
    ASSERT_EQ(Run({"co110.vek"}, true), 0) << ReadText(dir_ / "co110.out");
    EXPECT_EQ(ReadText(dir_ / "co110.res"), known);
}

} // namespace
} // namespace vek::testing
