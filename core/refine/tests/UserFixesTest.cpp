// The user's per-atom fixes: the fix lines applied to the masks, written
// back from them, and their effect on the refinement map.
#include "core/refine/UserFixes.h"
#include "core/refine/tests/ListingCapture.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/LsqRun.h"
#include "core/refine/RefineState.h"
#include "core/refine/RefinementInfo.h"
#include "core/refine/Restraints.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace vek {
namespace {

using Z = std::size_t;

std::string Squeezed(std::string s) {
    CollapseBlanks(s);
    return std::string(Trimmed(s));
}

// C1 anisotropic, C2 and O1 isotropic; labels longer than eight
// characters keep their whole text in the lines.
class UserFixes_ : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData.nSpecies = 2;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesSymbol(2) = "O   ";
        AtomCounts.AtomCount = 3;
        AllocAtomi(-1);
        AtomCounts.AtomCount = 3;
        const char* labels[3] = {"C1", "C2", "O1_disorder"};
        for (Z i = 1; i <= 3; ++i) {
            Atomi.AtLabel.Set(i, labels[i - 1]);
            Atomi.AtCode(i) = (i == 3 ? 20000 : 10000) + static_cast<int32_t>(i);
            Atomi.AtThermalKind(i) = i == 1 ? 1 : 2;
        }
        RefinementLists.Reset();
        RestraintList.Reset();
        UserFixes.Reset();
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData.nSpecies = 0;
        RefinementLists.Reset();
        RestraintList.Reset();
        UserFixes.Reset();
    }
    static void UserLines(std::initializer_list<const char*> lines) {
        auto& rl = RefinementLists;
        rl.UserFixLines = {};
        rl.UserFixCodes = {};
        for (const char* l : lines) RefinementListsBlock::Append(rl.UserFixCodes, rl.UserFixLines, 0, l);
    }
    static std::vector<int> Fixed(Z row) {
        std::vector<int> c;
        for (Z k = 1; k <= UserFixesBlock::MaxParams; ++k)
            if (UserFixes.FixMask(k, row) == 1) c.push_back(static_cast<int>(k));
        return c;
    }
};

// Each line against the masks it leaves: a bare label fixes every column
// of the atom's type (an anisotropic atom keeps its B free), named columns
// fix those alone, a plus line frees the occupancy, and fixing a
// coordinate leaves the occupancy fixed.
TEST_F(UserFixes_, LinesSetTheMasks) {
    const struct {
        const char* line;
        Z row;
        std::vector<int> fixed;
        int32_t mask;
    } cases[] = {
        {"fixed  c1", 1, {1, 2, 3, 5, 6, 7, 8, 9, 10, 11}, 1015},
        {"fixed  c2", 2, {1, 2, 3, 4, 11}, 15},
        {"fixed  c2  x  y", 2, {1, 2, 11}, 3},
        {"fixed  c1  ii", 1, {5, 8, 10, 11}, (1 << 4) | (1 << 7) | (1 << 9)},
        {"plus   o1_disorder  occ", 3, {}, 0},
        {"fixed  last  b[iso]", 3, {4, 11}, 8},
        {"fixed  first  z  speed  x", 1, {3, 11}, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        UserLines({c.line, "end"});
        int32_t status = 5;
        UserFixedParameters(2, ParamNameTable(), status);
        EXPECT_EQ(status, std::string(c.line).find("speed") != std::string::npos ? 1 : 0);
        EXPECT_EQ(Fixed(c.row), c.fixed);
        EXPECT_EQ(UserFixes.UserMask(c.row), c.mask);
        for (Z r = 1; r <= 3; ++r)
            if (r != c.row) {
                EXPECT_EQ(Fixed(r), std::vector<int>{11}) << "row " << r;
            }
    }
}

// A line that names no atom of the model, a parameter not in the table,
// or a plus line on anything but the occupancy stops the lines with the
// message; the lines before it keep their effect.
TEST_F(UserFixes_, UnknownAtomsAndParametersStopTheLines) {
    const struct {
        const char* line;
        const char* message;
        const char* word;
    } cases[] = {
        {"fixed  c", "Error! Atom not found: ", "c"},
        {"fixed  n5  x", "Error! Atom not found: ", "n5"},
        {"fixed  c2  speed", "Error! Param not found: ", "speed"},
        {"plus   c2  x", "Error! Wrong Param found: ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        UserLines({"plus   c1  occ", c.line, "fixed  o1_disorder", "end"});
        int32_t status = 0;
        const std::string listing = ListingOf([&] { UserFixedParameters(2, ParamNameTable(), status); });
        EXPECT_EQ(status, -1);
        EXPECT_NE(listing.find(std::string(c.message) + "\n" + c.word + "\n"), std::string::npos) << listing;
        EXPECT_EQ(Fixed(1), std::vector<int>{}); // the line before
        EXPECT_EQ(Fixed(3), std::vector<int>{11}); // the line after is not applied
    }
}

// Masks written as lines and applied again give the same masks; a full
// mask writes the label alone, and the lines carry whole labels.
TEST_F(UserFixes_, WrittenLinesReadBackToTheSameMasks) {
    UserLines({"fixed  c1", "fixed  c2  y  b[iso]", "plus   o1_disorder  occ", "end"});
    int32_t status = 0;
    UserFixedParameters(2, ParamNameTable(), status);
    ASSERT_EQ(status, 0);
    const auto fix = UserFixes.FixMask;
    const auto mask = UserFixes.UserMask;
    UserFixedParameters(1, ParamNameTable(), status);
    ASSERT_EQ(RefinementLists.UserFixLines.size(), 4u);
    EXPECT_EQ(Trimmed(RefinementLists.UserFixLines(1)), "fixed  C1");
    EXPECT_EQ(RefinementLists.UserFixCodes(1), 5);
    EXPECT_EQ(Squeezed(RefinementLists.UserFixLines(2)), "fixed C2 y B[iso]");
    EXPECT_EQ(Squeezed(RefinementLists.UserFixLines(3)), "plus O1_disorder occ");
    EXPECT_EQ(RefinementLists.UserFixCodes(3), 4);
    EXPECT_EQ(Trimmed(RefinementLists.UserFixLines(4)), "end");
    UserFixes.Defaults(8);
    UserFixedParameters(2, ParamNameTable(), status);
    ASSERT_EQ(status, 0);
    for (Z r = 1; r <= 3; ++r) {
        EXPECT_EQ(UserFixes.UserMask(r), mask(r));
        for (Z c = 1; c <= UserFixesBlock::MaxParams; ++c) EXPECT_EQ(UserFixes.FixMask(c, r), fix(c, r)) << c << " " << r;
    }
    // Nothing to write: no line at all, and the defaults come back.
    UserFixes.Defaults(8);
    UserFixedParameters(1, ParamNameTable(), status);
    EXPECT_TRUE(RefinementLists.UserFixLines.empty());
    PrepareUserFixes(status);
    EXPECT_EQ(Fixed(2), std::vector<int>{11});
}

// The map of the directive lines honours the fixes: an occupancy named on
// a matrix line is refined once freed, and a fixed column stays out of
// the refinement under full.
TEST(UserFixesMap, FixesWinOverTheMatrixLines) {
    LsqMapInput in;
    for (int a = 0; a < 2; ++a) {
        SfAtom s;
        s.thermal = 2;
        in.atoms.push_back(s);
        in.labels.push_back(a == 0 ? "C1" : "C2");
        in.species.push_back("c");
    }
    SfParamMap map;
    std::vector<LsqSumRestraint> sums;
    std::vector<int> rider;
    std::string error;
    const std::vector<std::string> lines = {"full", "plus c1 occ", "end"};
    ASSERT_TRUE(BuildLsqParamMap(lines, in, map, sums, rider, error)) << error;
    EXPECT_EQ(map.index[0][SfOcc], -1); // fixed by default
    EXPECT_EQ(map.count, 9);
    in.fixed.assign(2, {});
    in.fixed[1][SfZ] = true;
    ASSERT_TRUE(BuildLsqParamMap(lines, in, map, sums, rider, error)) << error;
    EXPECT_GE(map.index[0][SfOcc], 0);
    EXPECT_EQ(map.index[1][SfOcc], -1); // free, but named by no line
    EXPECT_EQ(map.index[1][SfZ], -1);
    EXPECT_EQ(map.count, 9);
    // A fix line with atoms alone fixes their coordinates and B.
    ASSERT_TRUE(BuildLsqParamMap({"full", "fix c2", "end"}, in, map, sums, rider, error)) << error;
    for (int c = SfX; c <= SfB33; ++c) EXPECT_EQ(map.index[1][static_cast<Z>(c)], -1);
    EXPECT_GE(map.index[0][SfB], 0);
}

} // namespace
} // namespace vek
