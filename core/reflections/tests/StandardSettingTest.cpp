// Standard settings of monoclinic and orthorhombic candidates (cells
// checked against python3-cctbx's change of basis by the matrix texts),
// the symbol of a space-group number from the installation's list, and the
// second space-group report.
#include "ReflTestSupport.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/StandardSetting.h"
#include "core/util/CoreBlocks.h"
#include "core/util/SpaceGroupList.h"
#include "core/util/Text.h"

#include <sstream>

using namespace vek;

namespace {

class StandardSettingTest : public refltest::ListingCapture {
protected:
    void SetUp() override {
        ListingCapture::SetUp();
        SpaceGroupListPath.Path = Padded(refltest::InstalledData("Vek.spg"), 256);
        SettingCandidates.Reset();
        SpaceGroupReportData.Reset();
        ClassStats.Reset();
    }
    void TearDown() override {
        SpaceGroupListPath.Reset();
        SettingCandidates.Reset();
        ListingCapture::TearDown();
    }
    static void Cell(std::array<float, 6> c) {
        float p[13] = {};
        for (int i = 0; i < 6; ++i) p[i] = c[static_cast<std::size_t>(i)];
        SetCell(p);
    }
    // The six numbers of every "New Cell" line, in order.
    std::vector<std::array<float, 6>> NewCells() const {
        std::vector<std::array<float, 6>> cells;
        std::istringstream in(Listing());
        for (std::string line; std::getline(in, line);) {
            if (line.rfind("     New Cell", 0) != 0) continue;
            std::istringstream s(line.substr(13));
            std::array<float, 6> c{};
            for (float& v : c) s >> v;
            cells.push_back(c);
        }
        return cells;
    }
};

} // namespace

TEST_F(StandardSettingTest, SymbolOfANumberFromTheList) {
    SpaceGroupId.SpaceGroupNumber = 4;
    SpaceGroupId.SpaceGroupCode = 7;
    std::string symbol = "unchanged";
    EXPECT_EQ(FindSpaceGroupSymbol(14, symbol), 14);
    EXPECT_EQ(symbol, Padded("p 21/c", 16));
    EXPECT_EQ(FindSpaceGroupSymbol(19, symbol), 19);
    EXPECT_EQ(symbol, Padded("p 21 21 21", 16));
    symbol = "unchanged";
    EXPECT_EQ(FindSpaceGroupSymbol(231, symbol), 0);
    EXPECT_EQ(FindSpaceGroupSymbol(0, symbol), 0);
    EXPECT_EQ(symbol, "unchanged");
    // The run's own group is not disturbed by the look-ups.
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 4);
    EXPECT_EQ(SpaceGroupId.SpaceGroupCode, 7);
    // An unreadable list finds nothing.
    SpaceGroupListPath.Path = Padded("/nonexistent/Vek.spg", 256);
    EXPECT_EQ(FindSpaceGroupSymbol(14, symbol), 0);
}

TEST_F(StandardSettingTest, SixOrthorhombicPermutations) {
    Cell({5.0f, 6.0f, 7.0f, 90, 90, 90});
    SettingCandidates.Count = 6;
    for (int i = 1; i <= 6; ++i) SettingCandidates.SettingCode(i) = i, SettingCandidates.SpaceGroup(i) = 19;
    OrthorhombicStandardSettings();
    const auto cells = NewCells();
    ASSERT_EQ(cells.size(), 5u); // code 1 is standard already: a line of four blanks
    const std::array<std::array<float, 3>, 5> expected{{{6, 5, 7}, {6, 7, 5}, {7, 6, 5}, {7, 5, 6}, {5, 7, 6}}};
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k + 2);
        for (std::size_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(cells[k][i], expected[k][i]);
        for (std::size_t i = 3; i < 6; ++i) EXPECT_FLOAT_EQ(cells[k][i], 90.0f);
    }
    const std::string listing = Listing();
    EXPECT_NE(listing.find("     Standard Space Group  P 21 21 21"), std::string::npos);
    EXPECT_NE(listing.find("    Transformation Matrix  \n0 0 1  1 0 0  0 1 0  0. 0. 0." + std::string(1, ' ')),
              std::string::npos);
    EXPECT_EQ(OrthorhombicMatrixText(4), Padded("0 0 1  0 1 0  -1 0 0  0. 0. 0.", 30));
}

TEST_F(StandardSettingTest, MonoclinicCellsAgreeWithTheChangeOfBasis) {
    // Reference cells: python3-cctbx unit_cell.change_basis by each code's
    // matrix (new axes as rows of the matrix text).
    struct Case {
        int code;
        std::array<float, 6> cell;
        std::array<float, 4> expected; // a' b' c' beta'
    };
    const Case cases[] = {{2, {5.1f, 6.2f, 7.3f, 90, 104.5f, 90}, {7.3f, 6.2f, 7.788241f, 140.655972f}},
                          {3, {5.1f, 6.2f, 7.3f, 90, 104.5f, 90}, {7.788241f, 6.2f, 5.1f, 114.844028f}},
                          {4, {5.1f, 6.2f, 7.3f, 98.0f, 90, 90}, {8.895620f, 5.1f, 7.3f, 136.354901f}},
                          {7, {5.1f, 6.2f, 7.3f, 90, 90, 111.0f}, {6.464272f, 7.3f, 6.2f, 132.561639f}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        Cell(c.cell);
        SettingCandidates.Reset();
        SettingCandidates.Count = 1;
        SettingCandidates.SettingCode(1) = c.code;
        SettingCandidates.SpaceGroup(1) = 14;
        const std::size_t before = NewCells().size();
        MonoclinicStandardSetting(1);
        const auto cells = NewCells();
        // Codes 2 and 3 first write the cell with a and c exchanged.
        ASSERT_EQ(cells.size() - before, c.code <= 3 ? 2u : 1u);
        const auto& got = cells.back();
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c.expected[i], 1e-3f);
        EXPECT_NEAR(got[4], c.expected[3], 0.01f);
        EXPECT_FLOAT_EQ(got[3], 90.0f);
        EXPECT_FLOAT_EQ(got[5], 90.0f);
        if (c.code <= 3) {
            EXPECT_NEAR(cells[before][0], c.cell[2], 1e-3f);
            EXPECT_NEAR(cells[before][2], c.cell[0], 1e-3f);
            EXPECT_NEAR(cells[before][4], c.cell[4], 0.01f);
        }
    }
    const std::string listing = Listing();
    EXPECT_NE(listing.find("     Standard Space Group  P 21/c"), std::string::npos);
    EXPECT_NE(listing.find(MonoclinicMatrixText(7)), std::string::npos);
    // A standard candidate writes four blanks only.
    SettingCandidates.SettingCode(1) = 1;
    const std::size_t before = NewCells().size();
    MonoclinicStandardSetting(1);
    EXPECT_EQ(NewCells().size(), before);
    int shown = 0;
    PrintSettingLegend(shown);
    EXPECT_EQ(shown, 1);
    EXPECT_NE(Listing().find("     Transformation Matrix to apply to the indicies"), std::string::npos);
}

TEST_F(StandardSettingTest, VectorAngleAndLength) {
    Cell({4.0f, 5.0f, 6.0f, 90, 120.0f, 90});
    Vec3f a, c, ac;
    a(1) = 1, a(2) = 0, a(3) = 0;
    c(1) = 0, c(2) = 0, c(3) = 1;
    ac(1) = 1, ac(2) = 0, ac(3) = 1;
    EXPECT_NEAR(VectorLength(a), 4.0f, 1e-5f);
    EXPECT_NEAR(VectorAngle(a, c), 120.0f, 1e-3f);
    EXPECT_NEAR(VectorLength(ac), std::sqrt(16.0f + 36.0f - 24.0f), 1e-4f);
    Vec3f zero;
    zero(1) = zero(2) = zero(3) = 0;
    EXPECT_NEAR(VectorAngle(zero, a), 90.0f, 1e-3f); // no length: the cosine is 0
}

TEST_F(StandardSettingTest, ReportListsTheConditionsOfTheClasses) {
    FillReflectionConditionTables();
    auto& r = SpaceGroupReportData;
    r.Independent = 1200, r.Considered = 1100, r.Above3Sigma = 900;
    r.MeanFo = 35.5f, r.MeanFoOverSigma = 12.25f;
    // Class 3 (h 0 0) with one condition (h=2n, 21 along a).
    ClassStats.CondCount(3) = 1;
    ClassStats.OperatorIndex(3)(1) = 1;
    r.ClassTotal(3) = 14;
    r.CountAll(3)(1) = 7, r.CountAbove3Sigma(3)(1) = 1;
    r.MeanFoCondition(3)(1) = 2.5f, r.MeanFoSigmaCondition(3)(1) = 1.25f;
    SpaceGroupReport(4);
    const std::string listing = Listing();
    EXPECT_NE(listing.find("                        ORTHORHOMBIC  \n"), std::string::npos);
    EXPECT_NE(listing.find("Total number of reflections greater than 3s:     900"), std::string::npos);
    EXPECT_NE(listing.find("< fo/sfo >Total :"), std::string::npos);
    EXPECT_NE(listing.find("  Note: Symbol # means not equal  "), std::string::npos);
    EXPECT_NE(listing.find("   h  0  0    14\n"), std::string::npos);
    EXPECT_NE(listing.find(std::string(17, ' ') + Padded("h#2n", 18) + "     7     1     2.5    1.3   21 _ _"),
              std::string::npos)
        << listing;
    // The table keeps its own "=".
    EXPECT_EQ(ReflectionConditionTables.Condition(3, 1).substr(0, 4), "h=2n");
    EXPECT_EQ(listing.find(" h  k  l"), std::string::npos); // classes without conditions are not listed
}
