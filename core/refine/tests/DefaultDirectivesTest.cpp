// Special-position cards and the default directive lines.
#include "core/refine/DefaultDirectives.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/refine/RefineState.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <cstdio>

#include <gtest/gtest.h>

#include <algorithm>

namespace vek {
namespace {

void Atoms(const std::vector<std::pair<std::string, int>>& atoms) {
    AtomCounts.AtomCount = std::max<int32_t>(static_cast<int32_t>(atoms.size()), 1);
    AllocAtomi(-1);
    AtomCounts.AtomCount = static_cast<int32_t>(atoms.size());
    for (std::size_t i = 1; i <= atoms.size(); ++i) {
        Atomi.AtLabel.Set(i, atoms[i - 1].first);
        Atomi.AtCode(i) = atoms[i - 1].second * 10000 + static_cast<int32_t>(i);
        Atomi.AtOccupancy(i) = 1.0f;
        Atomi.AtThermalKind(i) = 2;
        for (std::size_t a = 1; a <= 3; ++a) Atomi.AtPosition(a, i) = 0.1f * static_cast<float>(i + a);
    }
}

std::vector<std::string> Trim(const std::vector<std::string>& lines) {
    std::vector<std::string> t;
    for (const auto& l : lines) t.emplace_back(Trimmed(l));
    return t;
}

TEST(SpecialPositionCards, CardsFollowTheSiteCodes) {
    Atoms({{"  O1", 1}});
    using V = std::vector<std::string>;
    const struct {
        const char* name;
        std::array<int, 10> codes;
        bool aniso;
        V cards;
    } cases[] = {
        {"general position", {1, 2, 3, 4, 5, 6, 7, 8, 9, 1}, true, {}},
        {"0, 0, z", {0, 0, 3, 4, 5, 6, 7, 8, 9, 4}, false, {"fix  O1 x y"}},
        {"x, x, x", {1, 1, 1, 4, 5, 6, 7, 8, 9, 3}, false, {"equi O1 x y", "equi O1 x z"}},
        {"x, -x, z", {1, -1, 3, 4, 5, 6, 7, 8, 9, 2}, false, {"equi O1 x y", "fact O1 y -1"}},
        {"x, 2x, z", {1, 21, 3, 4, 5, 6, 7, 8, 9, 2}, false, {"equi O1 x y", "fact O1 y 2"}},
        {"fixed x, anisotropic terms tied and fixed",
         {0, 2, 3, 4, 4, 6, 0, 0, -9, 2},
         true,
         {"fix  O1 x", "fix  O1 23", "fix  O1 13", "equi O1 11  22"}},
        {"cubic: off-diagonal terms tied to U23",
         {1, 1, 1, 4, 4, 4, 7, -7, 7, 3},
         true,
         {"equi O1 x y", "equi O1 x z", "equi O1 11  22", "equi O1 11  33", "equi O1 12  23", "equi O1 12  13",
          "fact O1 13 -1"}},
        {"hexagonal: U12 half of U22", {1, 2, 3, 4, 5, 6, 7, 8, 25, 1}, true, {"equi O1 22  12", "fact O1 12 2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::array<int, 10> codes = c.codes;
        std::vector<std::string> cards;
        int32_t count = 0, status = -1;
        WriteSpecialPositionCards(1, 0, codes, c.aniso, {1, 1, 1}, cards, count, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(Trim(cards), c.cards);
        EXPECT_EQ(count, static_cast<int32_t>(c.cards.size()));
        for (const auto& card : cards) EXPECT_EQ(card.size(), 80u);
    }
    EXPECT_EQ(std::string(Atomi.AtLabel.Get(1)).substr(0, 2), "O1"); // left-justified in place

    // The cubic rewrite stays in the record.
    std::array<int, 10> cubic{1, 1, 1, 4, 4, 4, 7, 7, -7, 3};
    std::vector<std::string> cards;
    int32_t count = 0, status = 0;
    WriteSpecialPositionCards(1, 0, cubic, true, {1, 1, 1}, cards, count, status);
    EXPECT_EQ(cubic[6], -9);
    EXPECT_EQ(cubic[7], -9);
    EXPECT_EQ(cubic[8], 9);

    // Mode 1 leaves out the coordinates that are not refined.
    std::array<int, 10> z00{0, 0, 3, 4, 5, 6, 7, 8, 9, 4};
    cards.clear();
    WriteSpecialPositionCards(1, 1, z00, false, {0, 1, 1}, cards, count, status);
    EXPECT_EQ(Trim(cards), std::vector<std::string>{"fix  O1 y"});
}

class DefaultDirectives : public ::testing::Test {
protected:
    void SetUp() override {
        SymmetryData.Reset();
        RefinementLists.Reset();
        ReflectionCounts.Reset();
        LsqDefaultsInput.Reset();
        CrystalData.nSpecies = 4;
        const char* symbols[4] = {"C", "N", "H", "O"};
        const int z[4] = {6, 7, 1, 8};
        for (std::size_t s = 1; s <= 4; ++s) {
            CrystalData.speciesSymbol(s) = Padded(symbols[s - 1], 4);
            CrystalData.speciesZ(s) = z[s - 1];
        }
        Atoms({});
    }
    void TearDown() override { CrystalData.nSpecies = 0; }
    static std::vector<std::string> Built(int mode) {
        int32_t status = -1;
        BuildDefaultLsqDirectives(mode, status);
        EXPECT_EQ(status, 0);
        std::vector<std::string> lines;
        for (std::size_t i = 1; i <= RefinementLists.DirectiveLines.size(); ++i)
            lines.emplace_back(Trimmed(RefinementLists.DirectiveLines(i)));
        return lines;
    }
};

TEST_F(DefaultDirectives, LinesFollowTheModelTheSymmetryAndTheRadiation) {
    using V = std::vector<std::string>;
    const std::vector<std::pair<std::string, int>> withHydrogen = {{"C1", 1}, {"N1", 2}, {"H1", 3}, {"C2", 1}};
    const struct {
        const char* name;
        int mode, polar, origin, radiation;
        std::vector<std::pair<std::string, int>> atoms;
        V lines;
    } cases[] = {
        {"no atoms", 2, 0, 0, 0, {}, {"full", "end"}},
        {"diagonal", 1, 0, 0, 0, {}, {"diag", "end"}},
        {"structure factors only", 3, 0, 0, 0, {}, {"full", "end"}},
        {"P1", 2, 111, 0, 0, {}, {"full", "sum  0.00001  x", "sum  0.00001  y", "sum  0.00001  z", "end"}},
        {"polar y, origin on z", 2, 10, 3, 0, {}, {"full", "sum  0.00001  y", "fix z", "end"}},
        {"riding on the species present", 2, 0, 0, 0, withHydrogen, {"full", "ride  c h", "ride  n h", "fix h b[iso]", "end"}},
        {"oxygen listed but carried by no atom", 2, 0, 0, 0, {{"C1", 1}, {"H1", 3}}, {"full", "ride  c h", "fix h b[iso]", "end"}},
        {"no hydrogen", 2, 0, 0, 0, {{"C1", 1}, {"O1", 4}}, {"full", "end"}},
        {"neutron data", 2, 0, 0, 1, withHydrogen, {"full", "end"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        SymmetryData.polarCode = c.polar;
        LsqDefaultsInput.OriginAxisCode = c.origin;
        ReflectionCounts.RadiationKind = c.radiation;
        Atoms(c.atoms);
        EXPECT_EQ(Built(c.mode), c.lines);
    }
}

TEST_F(DefaultDirectives, LoadedLinesAreCodedAndCounted) {
    SymmetryData.polarCode = 1;
    Atoms({{"C1", 1}, {"H1", 3}});
    Built(1);
    const RefinementListsBlock& rl = RefinementLists;
    EXPECT_EQ(rl.DirectiveCount, 5);
    EXPECT_EQ(rl.ConditionsStored, 1);
    EXPECT_EQ(rl.DirectiveCountSaved, 5);
    EXPECT_EQ(rl.MatrixMode, -1);
    EXPECT_EQ(rl.RestraintLineCount, 1); // the sum line
    std::vector<int32_t> codes;
    for (std::size_t i = 1; i <= rl.DirectiveCodes.size(); ++i) codes.push_back(rl.DirectiveCodes(i));
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 15, 8, 5, 9}));
    EXPECT_EQ(DirectiveKeywordCode("fixed c1"), 5);
    EXPECT_EQ(DirectiveKeywordCode("o"), 0);
    // Species names are lower-cased in place.
    EXPECT_EQ(CrystalData.speciesSymbol(1), "c   ");
}

TEST_F(DefaultDirectives, FullSitesTakeTheShareOfTheirSite) {
    Atoms({{"C1", 1}, {"C2", 1}, {"N1", 2}});
    Atomi.AtOccupancy(1) = 0.99f;
    Atomi.AtOccupancy(2) = 0.5f;
    Built(2);
    // Without symmetry every position is general: order 1.
    EXPECT_EQ(Atomi.AtOccupancy(1), 1.0f);
    EXPECT_EQ(Atomi.AtOccupancy(2), 0.5f);
    EXPECT_EQ(Atomi.AtOccupancy(3), 1.0f);
}

TEST_F(DefaultDirectives, AtomsOnASpecialPositionGetTheirCardsAndShare) {
    std::FILE* quiet = std::tmpfile();
    AttachUnit(6, quiet);
    SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/../../../data/Vek.spg");
    SpecialPositionTolerance = 0.6f;
    float cell[13] = {10, 10, 12, 90, 90, 90};
    SetCell(cell);
    SymmetryData.SetSymbol("p 4");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0);
    Atoms({{"C1", 1}, {"N1", 2}, {"C2", 1}});
    // C1 near the fourfold axis, N1 half occupied on it, C2 general.
    Atomi.AtPosition(1, 1) = 0.001f;
    Atomi.AtPosition(2, 1) = -0.001f;
    Atomi.AtPosition(3, 1) = 0.3f;
    Atomi.AtPosition(1, 2) = 0.0f;
    Atomi.AtPosition(2, 2) = 0.0f;
    Atomi.AtOccupancy(2) = 0.5f;
    Atomi.AtPosition(1, 3) = 0.2f;
    Atomi.AtPosition(2, 3) = 0.1f;
    const std::vector<std::string> lines = Built(2);
    // P4 is polar along z.
    EXPECT_EQ(lines, (std::vector<std::string>{"full", "fix  C1 x y", "fix  N1 x y", "sum  0.00001  z", "end"}));
    EXPECT_EQ(Atomi.AtPosition(1, 1), 0.0f);
    EXPECT_EQ(Atomi.AtPosition(2, 1), 0.0f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(3, 1), 0.3f);
    EXPECT_EQ(Atomi.AtOccupancy(1), 0.25f);
    EXPECT_EQ(Atomi.AtOccupancy(2), 0.5f);
    EXPECT_EQ(Atomi.AtOccupancy(3), 1.0f);
    SetSpaceGroupTablePath("");
    AttachUnit(6, nullptr);
    std::fclose(quiet);
}


// On a threefold axis the stored terms keep b12 = b11 = b22 (U12 = U11/2):
// the ties of the site codes hold between the stored terms, so a model that
// obeys its site symmetry comes out of the default directives unchanged.
TEST_F(DefaultDirectives, AnisotropicTermsOnAThreefoldAxisKeepTheirValues) {
    std::FILE* quiet = std::tmpfile();
    AttachUnit(6, quiet);
    SetSpaceGroupTablePath(std::string(VEK_TEST_DIR) + "/../../../data/Vek.spg");
    SpecialPositionTolerance = 0.6f;
    float cell[13] = {10, 10, 12, 90, 90, 120};
    SetCell(cell);
    SymmetryData.SetSymbol("p 3");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0);
    Atoms({{"O1", 4}});
    Atomi.AtPosition(1, 1) = 0.0f;
    Atomi.AtPosition(2, 1) = 0.0f;
    Atomi.AtPosition(3, 1) = 0.3f;
    Atomi.AtThermalKind(1) = 1;
    const float beta[6] = {0.01f, 0.01f, 0.0f, 0.01f, 0.0f, 0.005f}; // 11 12 13 22 23 33
    for (std::size_t k = 1; k <= 6; ++k) Atomi.AtAniso(k, 1) = beta[k - 1];
    const std::vector<std::string> lines = Built(2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "equi O1 11  12"), lines.end());
    for (std::size_t k = 1; k <= 6; ++k) EXPECT_FLOAT_EQ(Atomi.AtAniso(k, 1), beta[k - 1]) << k;
    SetSpaceGroupTablePath("");
    AttachUnit(6, nullptr);
    std::fclose(quiet);
}

} // namespace
} // namespace vek
