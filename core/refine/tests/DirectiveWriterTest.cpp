// Directive lines written by other procedures through the scratch file.
#include "core/refine/DirectiveWriter.h"

#include "core/refine/LsqDirectives.h"
#include "core/refine/RefineState.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

class DirectiveWriter : public ::testing::Test {
protected:
    void SetUp() override { RefinementLists.Reset(); }
    void TearDown() override {
        if (UnitConnected(LsqSectionStoreBlock::ScratchUnit)) CloseUnit(LsqSectionStoreBlock::ScratchUnit);
        RefinementLists.Reset();
    }
};

// Lines as the writer formats them, loaded back with their codes: default
// sigmas, the plane's target set to 0, keywords in capitals, "fixed" taken
// as fix, a target too wide for its field; a blank or unknown keyword is
// refused with its message and writes nothing.
TEST_F(DirectiveWriter, LinesAreFormattedCheckedAndLoaded) {
    int32_t count = -1, status = 0;
    OpenLsqScratch(count, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(count, 0);
    const struct {
        const char* keyword;
        float target, sigma;
        const char* atoms;
        const char* extra;
        const char* line;  // empty: refused
        float targetAfter, sigmaAfter;
    } cases[] = {
        {"full", 0, 0, "", "", "full", 0, 0},
        {"DIST", 2.0f, 0, " C1 C2 ", "", "dist    2.000   0.001 C1 C2", 2.0f, 0.001f},
        {"angl", 109.5f, 0, "c1 c2 c3", "", "angl  109.500   0.010 c1 c2 c3", 109.5f, 0.01f},
        {"plan", 5.0f, 0.02f, "c1 c2 c3 c4", "", "plan    0.020 c1 c2 c3 c4", 0, 0.02f},
        {"tors", 12345.678f, 1.0f, "c1 c2 c3 c4", "", "tors ********   1.000 c1 c2 c3 c4", 12345.678f, 1.0f},
        {"fixed", 0, 0, "C1 C2", "x y z ", "fixed C1 C2 x y z", 0, 0},
        {"group", 0, 0, "frag1", "", "group frag1", 0, 0},
        {"bogus", 0, 0, "c1", "", "", 0, 0},
        {"  ", 0, 0, "c1", "", "", 0, 0},
    };
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keyword);
        float target = c.target, sigma = c.sigma;
        MessageText.clear();
        const int32_t before = count;
        WriteDirectiveLine(count, c.keyword, target, sigma, c.atoms, c.extra, status);
        EXPECT_FLOAT_EQ(target, c.targetAfter);
        EXPECT_FLOAT_EQ(sigma, c.sigmaAfter);
        if (*c.line) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(count, before + 1);
            expected.push_back(c.line);
        } else {
            EXPECT_EQ(status, -1);
        }
    }
    EXPECT_NE(MessageText.find(" (List 12) card  8  error: no argument"), std::string::npos) << MessageText;
    LoadDirectiveLines(count);
    // The unknown keyword was counted but not written: one line fewer to read.
    const auto& rl = RefinementLists;
    ASSERT_EQ(rl.DirectiveCount, static_cast<int32_t>(expected.size()) + 1);
    for (std::size_t k = 1; k <= expected.size(); ++k) EXPECT_EQ(std::string(Trimmed(rl.DirectiveLines(k))), expected[k - 1]);
    EXPECT_EQ(std::string(Trimmed(rl.DirectiveLines(expected.size() + 1))), "end");
    EXPECT_EQ(rl.DirectiveCodes(6), 5);  // fixed
    EXPECT_EQ(rl.DirectiveCodes(7), 18); // group
    EXPECT_EQ(rl.MatrixMode, 1);
    EXPECT_EQ(rl.RestraintLineCount, 4);
    EXPECT_EQ(rl.GroupFlag, 1);
    EXPECT_EQ(rl.ConditionsStored, 1);
}

TEST_F(DirectiveWriter, UnknownKeywordIsNamed) {
    int32_t count = 0, status = 0;
    OpenLsqScratch(count, status);
    float t = 0, s = 0;
    WriteDirectiveLine(count, "Bogus", t, s, "c1", "", status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(MessageText.find(" (List 62) card  1 error: Directive bogus not valid!"), 0u) << MessageText;
}

TEST_F(DirectiveWriter, RigidGroupDirectivesOfOneSelection) {
    LoadRigidGroupDirectives("frag1");
    const auto& rl = RefinementLists;
    ASSERT_EQ(rl.DirectiveCount, 3);
    EXPECT_EQ(std::string(Trimmed(rl.DirectiveLines(1))), "full frag1");
    EXPECT_EQ(std::string(Trimmed(rl.DirectiveLines(2))), "group frag1");
    EXPECT_EQ(std::string(Trimmed(rl.DirectiveLines(3))), "end");
    EXPECT_EQ(rl.MatrixMode, 1);
    EXPECT_EQ(rl.GroupFlag, 1);
    EXPECT_EQ(rl.ConditionsStored, 1);
    EXPECT_FALSE(UnitConnected(LsqSectionStoreBlock::ScratchUnit));
}

} // namespace
} // namespace vek
