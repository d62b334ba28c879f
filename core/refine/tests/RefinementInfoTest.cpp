// The directive lines and the data limits in the refinement listing.
#include "core/refine/RefinementInfo.h"
#include "core/refine/RefineState.h"
#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vek {
namespace {

class RefinementInfoTest : public ::testing::Test {
protected:
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    void SetUp() override {
        out_ = std::tmpfile();
        err_ = std::tmpfile();
        AttachUnit(6, out_);
        AttachUnit(0, err_);
        RefinementLists.Reset();
        DataLimits.Reset();
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        AttachUnit(0, nullptr);
        std::fclose(out_);
        std::fclose(err_);
        RefinementLists.Reset();
        DataLimits.Reset();
    }
    static std::vector<std::string> Lines(std::FILE* f) {
        std::fflush(f);
        std::rewind(f);
        std::vector<std::string> lines;
        std::string cur;
        for (int c; (c = std::fgetc(f)) != EOF;) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += static_cast<char>(c);
            }
        }
        if (!cur.empty()) lines.push_back(cur);
        return lines;
    }
};

TEST_F(RefinementInfoTest, DirectiveLinesAreNumberedLeftJustifiedAndCut) {
    auto& RL = RefinementLists;
    for (const char* l : {"full", "   fix c1 xyz", "", "end"})
        RefinementListsBlock::Append(RL.DirectiveCodes, RL.DirectiveLines, 0, l);
    RL.DirectiveCount = 4;
    RL.MatrixMode = 1;
    RL.RestraintLineCount = 2;
    ListRefinementDirectives();
    const std::vector<std::string> want = {" Conditions for the refinement    4",
                                           " No. of block(s)                  1",
                                           " No. di restraint(s)              2",
                                           "   1) full",
                                           "   2) fix c1 xyz",
                                           "   3) ",
                                           "   4) end",
                                           " "};
    EXPECT_EQ(Lines(out_), want);
    EXPECT_TRUE(Lines(err_).empty());
}

TEST_F(RefinementInfoTest, BlockPerAtomAndNoDirectives) {
    auto& RL = RefinementLists;
    RefinementListsBlock::Append(RL.DirectiveCodes, RL.DirectiveLines, 0, "bloc");
    RL.DirectiveCount = 1;
    RL.MatrixMode = -1;
    ListRefinementDirectives();
    EXPECT_EQ(Lines(out_).at(1), " No. of block(s) equal no. of atom(s) plus one");
    // Without lines the warning goes to the standard error unit only.
    RL.Reset();
    std::FILE* fresh = std::tmpfile();
    AttachUnit(6, fresh);
    ListRefinementDirectives();
    EXPECT_TRUE(Lines(fresh).empty());
    AttachUnit(6, out_);
    std::fclose(fresh);
    const std::vector<std::string> warn = {"", " Warning!: No Conditions for the refinement provided!"};
    EXPECT_EQ(Lines(err_), warn);
}

TEST_F(RefinementInfoTest, LimitsTableWithCodesAndOmissions) {
    ListDataLimits(); // before the first initialisation
    EXPECT_EQ(Lines(out_), std::vector<std::string>{" General conditions :"});
    std::rewind(out_);
    auto& D = DataLimits;
    D.LimitsInitialised = 1;
    D.EquivIndexMax(1) = 12;
    D.EquivIndexMax(2) = 7;
    D.EquivIndexMax(3) = 20;
    for (std::size_t n = 1; n <= LimitRangeSet::Quantities; ++n) {
        D.Observed.Min(n) = 0.5f;
        D.Observed.Max(n) = 2.25f;
        D.User.Min(n) = 1.0f;
        D.User.Max(n) = 2.0f;
    }
    D.Observed.Min(8) = -12;
    D.Observed.Max(8) = 11;
    D.LimitCode(3) = 0;
    D.LimitCode(4) = 1;
    D.OmitClass(9) = 1;  // h00
    D.OmitClass(33) = 1; // 0ku
    D.OmitCount = 1;
    D.OmitList.assign(3, 1);
    D.OmitList(1, 1) = 1;
    D.OmitList(2, 1) = -2;
    D.OmitList(3, 1) = 3;
    ListDataLimits();
    const std::vector<std::string> lines = Lines(out_);
    ASSERT_EQ(lines.size(), 25u);
    const struct {
        std::size_t at;
        std::string text;
    } cases[] = {
        {0, ""},
        {1, " Limit values of the data"},
        {3, " Max of equivalent indicies :   12   7  20"},
        {4, " General conditions :"},
        {5, "                                  observed                    user defined           code"},
        {6, "                             min.           max.           min.           max."},
        {7, " [Sin(Theta)/Lambda]^2        0.50000        2.25000        1.00000        2.00000  not used"},
        {9, "       Resolution             0.50           2.25           1.00           2.00     internal"},
        {10, "           Fo                 0.50000        2.25000        1.00000        2.00000  external"},
        {14, "            h                 -12             11              1              2      not used"},
        {21, " Omit the reflection class: h00 "},
        {22, " Omit the reflection class: 0ku "},
        {23, " Omit the reflection :     1   -2    3"},
        {24, " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.at);
        EXPECT_EQ(lines.at(c.at), c.text);
    }
}

TEST_F(RefinementInfoTest, ParameterNamesHaveTwoLeadingBlanks) {
    const auto& t = ParamNameTable();
    ASSERT_EQ(t.size(), 17u);
    EXPECT_EQ(t(1), "  x         ");
    EXPECT_EQ(t(4), "  B[iso]    ");
    EXPECT_EQ(t(17), "  bm        ");
}

} // namespace
} // namespace vek
