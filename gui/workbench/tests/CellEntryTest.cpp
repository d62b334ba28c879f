// Crystal families, the cell entries a family fixes, and the check of the
// cell texts.
#include "gui/workbench/CellEntry.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(CellEntry, FamiliesAndFixedEntries) {
    const int b[3] = {-1, 1, -1}; // 2-fold along b: d1 = d3
    const CellEntryPlan p21c = PlanCellEntries(14, b);
    EXPECT_EQ(p21c.uniqueAxis, 'b');
    EXPECT_EQ(p21c.message, "Crystal family: Monoclinic, Spacegroup number: 14, unique axis b");
    EXPECT_EQ(p21c.fixedText[3], "90");
    EXPECT_EQ(p21c.fixedText[4], "");
    EXPECT_EQ(p21c.fixedText[5], "90");
    const int any[3] = {1, 1, 1};
    const CellEntryPlan cubic = PlanCellEntries(230, any);
    EXPECT_EQ(cubic.message, "Crystal family: Cubic, Spacegroup number: 230");
    EXPECT_EQ(cubic.fixedText[1], " = a");
    EXPECT_EQ(cubic.fixedText[2], " = a");
    EXPECT_EQ(PlanCellEntries(168, any).fixedText[5], "120");
    const struct {
        int n;
        const char* family;
    } cases[] = {{1, "Triclinic"}, {2, "Triclinic"}, {3, "Monoclinic"}, {15, "Monoclinic"}, {16, "Orthorombic"},
                 {75, "Tetragonal"}, {143, "Hexagonal"}, {194, "Hexagonal"}, {195, "Cubic"}, {0, ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        EXPECT_EQ(CrystalFamilyOf(c.n), c.family);
    }
}

TEST(CellEntry, TextsAreCheckedBeforeTheyReachTheCore) {
    std::array<float, 6> v{};
    std::string message;
    EXPECT_EQ(ValidateCellTexts({"10.0", " = a", "12.5", "90", "101.2", "90"}, v, message), 0) << message;
    EXPECT_FLOAT_EQ(v[1], 10.0f);
    EXPECT_FLOAT_EQ(v[4], 101.2f);
    const struct {
        std::array<std::string, 6> texts;
        int code;
        const char* says;
    } bad[] = {
        {{"10", "10", "", "90", "90", "90"}, -5, "You must specify a value for c:"},
        {{"ten", "10", "10", "90", "90", "90"}, -6, "a: is not a number"},
        {{"10", "10x", "10", "90", "90", "90"}, -6, "b: is not a number"},
        {{"10", "10", "0", "90", "90", "90"}, -6, "c: must be greater than 0"},
        {{"10", "10", "-3", "90", "90", "90"}, -6, "c: must be greater than 0"},
        {{"10", "10", "10", "180", "90", "90"}, -6, "alpha: must lie between"},
        {{"10", "10", "10", "90", "0", "90"}, -6, "beta: must lie between"},
        {{"10", "10", "10", "90", "90", "1e99"}, -6, "gamma: is not a number"},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.says);
        EXPECT_EQ(ValidateCellTexts(c.texts, v, message), c.code);
        EXPECT_NE(message.find(c.says), std::string::npos) << message;
    }
}
