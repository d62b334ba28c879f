// The intensity bar chart's geometry and texts from a model handed over
// by the core: peak heights carried into the atoms, bar heights, species
// lines, widths, tooltips.
#include "core/viewer/ModelTransfer.h"
#include "gui/viewer/BarChart.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerModel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

// n atoms alternately C and O (species 1 and 2); atom k has peak height
// heights[k] when given, else the ZCode of its element.
ViewerModel& LoadPeaks(int n, const std::vector<float>& heights, std::vector<int> elements = {6, 8}) {
    static GlWindow w(400, 300);
    ModelTransfer t;
    t.Cell = {10, 10, 10, 90, 90, 90};
    t.SpeciesElement = elements;
    t.SpeciesSymbol.assign(elements.size(), "X");
    t.SpeciesCount.assign(elements.size(), 1);
    t.BallRadius.assign(elements.size(), 0.7f);
    t.VdwRadius.assign(elements.size(), 1.6f);
    for (int k = 0; k < n; ++k) {
        AtomRecord a;
        a.X = 0.05f * static_cast<float>(k % 20);
        a.Y = 0.1f * static_cast<float>(k / 20);
        a.Z = 0.5f;
        const int species = k % static_cast<int>(elements.size());
        a.SpeciesCode = (species + 1) * 10000;
        a.ZCode = k < static_cast<int>(heights.size()) ? heights[static_cast<std::size_t>(k)]
                                                         : static_cast<float>(elements[static_cast<std::size_t>(species)]) * 10000.0f;
        a.Label = (species == 0 ? "C " : "O ") + std::to_string(k + 1);
        t.Atoms.push_back(a);
        t.Images.push_back(AtomImage{k + 1, 1, 1});
    }
    t.OwnAtomCount = n;
    t.Model = 1;
    ViewerModels[0] = ViewerModel{};
    LoadStructureIntoModel(w, t);
    return ViewerModels[0];
}

TEST(BarChart, WidthHeightAndScrollingFollowTheAtomCountAndTheDialog) {
    struct Case {
        int atoms, dialogWidth, width, height;
        bool scrolls;
    };
    const Case cases[] = {{12, 500, 390, 292, false}, {12, 300, 300, 225, true}, {100, 5000, 2150, 400, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.atoms << " atoms, dialog " << c.dialogWidth);
        const ViewerModel& m = LoadPeaks(c.atoms, {});
        const BarChartLayout l = LayoutBarChart(m, c.dialogWidth);
        EXPECT_EQ(l.neededWidth, 20 * c.atoms + 100);
        EXPECT_EQ(l.width, c.width);
        EXPECT_EQ(l.height, c.height);
        EXPECT_EQ(l.scrolls, c.scrolls);
        EXPECT_EQ(l.baseline, c.height - 5);
        EXPECT_EQ(l.scale, c.height - 15);
        ASSERT_EQ(l.bars.size(), static_cast<std::size_t>(c.atoms));
        EXPECT_EQ(l.bars.back().x, 100 + 20 * (c.atoms - 1));
    }
}

TEST(BarChart, BarsArePeakHeightsRelativeToTheLargestAndLinesAtomicNumbers) {
    // Heights 4, -8 (drawn as 8), 2, 0 and 8: the largest is 8.
    const std::vector<float> heights{4, -8, 2, 0, 8};
    const ViewerModel& m = LoadPeaks(5, heights);
    for (int j = 0; j < 5; ++j) EXPECT_FLOAT_EQ(OwnAtomIntensity(m, j), heights[static_cast<std::size_t>(j)]);
    const BarChartLayout l = LayoutBarChart(m, 500);
    const int s = l.scale;
    ASSERT_EQ(l.bars.size(), 5u);
    for (std::size_t j = 0; j < 5; ++j) {
        SCOPED_TRACE(j);
        const int h = static_cast<int>(s * std::fabs(heights[j] / 8.0f) + 0.5f);
        EXPECT_EQ(l.bars[j].height, h);
        EXPECT_EQ(l.bars[j].y, l.baseline - h);
        EXPECT_EQ(l.bars[j].atomicNumber, j % 2 == 0 ? 6 : 8);
    }
    EXPECT_EQ(l.bars[1].height, l.bars[4].height);
    EXPECT_EQ(l.bars[3].height, 0);
    // O (8) at the top of the scale, C (6) at three quarters.
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].y, l.baseline - static_cast<int>(0.75 * s + 0.5));
    EXPECT_EQ(l.lines[1].y, l.baseline - s);
    EXPECT_EQ(l.lines[0].text, "  6 C ");
    EXPECT_EQ(l.lines[1].text, "  8 O ");
    EXPECT_EQ(l.bars[0].tooltip, "C1 - Height =       4.00");
    EXPECT_EQ(l.bars[1].tooltip, "O2 - Height =      -8.00");
}

TEST(BarChart, AllZeroHeightsUnknownSpeciesAndTooltips) {
    const ViewerModel& flat = LoadPeaks(3, {0, 0, 0});
    for (const BarChartBar& b : LayoutBarChart(flat, 500).bars) EXPECT_EQ(b.height, 0);
    // A species beyond the element table is written "Q"; atoms keep the
    // ZCode of their element, so the bars of atoms meet the species lines.
    const ViewerModel& odd = LoadPeaks(2, {}, {6, 301});
    const BarChartLayout l = LayoutBarChart(odd, 500);
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[1].text, "301 Q ");
    EXPECT_EQ(l.bars[1].y, l.lines[1].y);
    EXPECT_EQ(l.bars[0].y, l.lines[0].y);
    EXPECT_EQ(BarTooltip("C 12", 5.5f), "C12 - Height =       5.50");
    EXPECT_EQ(BarTooltip(" Fe 1 ", 123456.789f), "Fe1 - Height =  123456.79");
    // No species: nothing drawn.
    ViewerModel none;
    EXPECT_TRUE(LayoutBarChart(none, 500).bars.empty());
}

} // namespace
} // namespace vek
