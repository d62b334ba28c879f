// The plot styles of the 2D display's items: the most frequent style with
// ties to the lower number, the styles given by species, by selection and
// to all items with the model's style that follows, and the ellipsoid
// matrices rescaled to a new probability.
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/gui_bridge/PlotStyleEntries.h"
#include "core/model/Display2D.h"

#include <gtest/gtest.h>

#include <vector>

namespace vek {
namespace {

class PlotStyleEntriesTest : public ::testing::Test {
protected:
    void SetUp() override {
        AtomCounts.Reset();
        AtomCounts.AtomCapacity = 10;
        AllocAtomi(1);
        Molcom = MolcomSet{};
        AllocMolcom(1);
        ASSERT_TRUE(Molcom.McColour.allocated());
        // Four atoms: C, C, O, N (species 1, 1, 2, 3); items follow the atoms.
        const int species[4] = {1, 1, 2, 3};
        AtomCounts.AtomCount = 4;
        Molcom.MolcomCount = 4;
        for (int i = 1; i <= 4; ++i) {
            Atomi.AtCode(static_cast<std::size_t>(i)) = species[i - 1] * 10000;
            Molcom.McParent(static_cast<std::size_t>(i)) = i;
            Molcom.McColour(static_cast<std::size_t>(i)) = 1;
        }
        Display2D = Display2DBlock{};
        CurrentModelState.CurrentPlotStyle = 1;
    }
    void TearDown() override {
        AllocMolcom(2);
        Molcom = MolcomSet{};
        AllocAtomi(2);
        AtomCounts.Reset();
        Display2D = Display2DBlock{};
        CurrentModelState.CurrentPlotStyle = 1;
    }
    static std::vector<int> Styles() {
        std::vector<int> s;
        for (int i = 1; i <= Molcom.MolcomCount; ++i) s.push_back(Molcom.McColour(static_cast<std::size_t>(i)));
        return s;
    }
};

TEST_F(PlotStyleEntriesTest, StylesBySpeciesSelectionAndAllWithTheModelStyle) {
    // Species 1 (both carbons) in style 5: two items in 1, two in 5 -> 1.
    EXPECT_EQ(ApplyPlotStyle(5, 1, {1, 0, 0}), 1);
    EXPECT_EQ(Styles(), (std::vector<int>{5, 5, 1, 1}));
    // Items 3 and 4 picked: style 3; two in 5 and two in 3 -> 3.
    Display2D.SelectionList = {3, 4};
    EXPECT_EQ(ApplyPlotStyle(3, 2, {}), 3);
    EXPECT_EQ(Styles(), (std::vector<int>{5, 5, 3, 3}));
    EXPECT_EQ(CurrentModelState.CurrentPlotStyle, 3);
    EXPECT_EQ(Display2D.CurrentStyle, 3);
    // One more in 5: the most frequent wins.
    Display2D.SelectionList = {3};
    EXPECT_EQ(ApplyPlotStyle(5, 3, {}), 5);
    // All items.
    EXPECT_EQ(ApplyPlotStyle(8, 4, {}), 8);
    EXPECT_EQ(Styles(), (std::vector<int>{8, 8, 8, 8}));
    // An unknown mode changes nothing.
    EXPECT_EQ(ApplyPlotStyle(2, 9, {}), 8);
    EXPECT_EQ(Styles(), (std::vector<int>{8, 8, 8, 8}));
    Molcom.MolcomCount = 0;
    EXPECT_EQ(MostFrequentPlotStyle(), 1);
}

TEST_F(PlotStyleEntriesTest, EllipsoidsFollowTheNewProbability) {
    auto& D = Display2D;
    D.EllipsoidProbability = 0.5f;
    D.EllipsoidScale = EllipsoidScaleOf(0.5f);
    D.EllipsoidMatrix.assign(1, Mat3f::Identity());
    const float before = D.EllipsoidScale;
    SetEllipsoidProbability(0.9f);
    EXPECT_FLOAT_EQ(D.EllipsoidProbability, 0.9f);
    EXPECT_FLOAT_EQ(D.EllipsoidScale, EllipsoidScaleOf(0.9f));
    EXPECT_GT(D.EllipsoidScale, before);
    const float expected = before * before / (D.EllipsoidScale * D.EllipsoidScale);
    EXPECT_NEAR(D.EllipsoidMatrix[0](1, 1), expected, 1e-6f);
    EXPECT_FLOAT_EQ(D.EllipsoidMatrix[0](1, 2), 0.0f);
    // Back to 0.5: the matrix returns.
    SetEllipsoidProbability(0.5f);
    EXPECT_NEAR(D.EllipsoidMatrix[0](2, 2), 1.0f, 1e-5f);
}

} // namespace
} // namespace vek
