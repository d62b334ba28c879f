#include <gtest/gtest.h>

#include "PeaksTestSupport.h"

#include <sstream>

#include "core/peaks/ProjectionPlots.h"

using namespace vek;
using namespace vek::peaks_test;

namespace {

class ProjectionPlotsTest : public PeaksTest {};

// A 4 x 2 A rectangle of peaks 1-4 with peak 5 at its centre (fragment 1,
// in the plane z = 0.5 of a 10 A cube) and peak 6 elsewhere (fragment 2).
std::vector<PlotPoint> Rectangle() {
    return {{0.3f, 0.4f, 0.5f, 1, 1}, {0.7f, 0.4f, 0.5f, 2, 1}, {0.3f, 0.6f, 0.5f, 3, 1},
            {0.7f, 0.6f, 0.5f, 4, 1}, {0.5f, 0.5f, 0.5f, 5, 1}, {0.1f, 0.9f, 0.2f, 6, 2}};
}

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

} // namespace

TEST_F(ProjectionPlotsTest, PartialPlotOnTheLeastSquaresPlane) {
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 6, 0.77f}});
    int32_t selector = 1, plotted = 0;
    PlotProjections(Rectangle(), selector, plotted, 6);
    EXPECT_EQ(selector, 1);
    EXPECT_EQ(plotted, 5);
    const std::vector<std::string> lines = Lines(Listing());
    ASSERT_GE(lines.size(), 9u);
    EXPECT_EQ(lines[2], " ---------------------  partial plot for fragment   1 -------------------------");
    EXPECT_EQ(lines[3], " ------------ projection on l.s.q. plane ---- scale :  2.50 cms/a  ------------");
    // The long side runs across the page (9.84 characters per A), the short
    // one down: two corners, the centre, two corners, gaps closed up.
    std::vector<std::string> picture(lines.begin() + 7, lines.end());
    ASSERT_EQ(picture.size(), 3u);
    for (const std::size_t k : {0u, 2u}) {
        SCOPED_TRACE(k);
        const std::string& l = picture[k];
        EXPECT_NE(l[19], ' ');
        EXPECT_NE(l[58], ' ');
        EXPECT_EQ(std::count(l.begin(), l.end(), ' '), 78);
    }
    EXPECT_EQ(picture[1].find('5'), picture[1].find_first_not_of(' '));
    EXPECT_NEAR(static_cast<int>(picture[1].find('5')), 39, 1);
}

TEST_F(ProjectionPlotsTest, WhenNothingIsDrawn) {
    Crystal("p 1", {10, 10, 10, 90, 90, 90}, {{"c", 6, 6, 0.77f}});
    struct Case {
        int32_t Selector;
        int PeakCount;
    };
    for (const Case& c : {Case{-1, 6}, Case{1, 3}, Case{1, 101}, Case{7, 6}}) {
        SCOPED_TRACE(c.Selector * 1000 + c.PeakCount);
        int32_t selector = c.Selector, plotted = -5;
        PlotProjections(Rectangle(), selector, plotted, c.PeakCount);
        EXPECT_EQ(selector, c.Selector);
        EXPECT_EQ(plotted, 0);
    }
    EXPECT_EQ(Listing(), "");
    // A compact overall plot (more than 2 cm per A) stops the partial plots.
    int32_t selector = 0, plotted = 0;
    std::vector<PlotPoint> compact = Rectangle();
    compact.pop_back();
    PlotProjections(compact, selector, plotted, 5);
    EXPECT_EQ(selector, -1);
    EXPECT_EQ(plotted, 5);
    EXPECT_NE(Listing().find("overall plot of the structure"), std::string::npos);
}

// The labelling of sucrose at a detail level above 0 draws the overall
// picture with two marker points on every bond; the molecule is compact
// (2.5 cm per A), so no partial picture follows. Given a selector that
// allows them, the report draws the partial picture of its one large
// fragment before the fragment's section.
TEST_F(ProjectionPlotsTest, LabellingDrawsTheStructureAndItsFragment) {
    const SucroseFixture f = ReadSucrose();
    Crystal("p 1 21 1", f.Cell, {{"h", 1, 44, 0.37f}, {"c", 6, 24, 0.77f}, {"o", 8, 22, 0.73f}});
    PeakList peaks;
    peaks.Resize(static_cast<int>(f.Position.size()));
    for (std::size_t i = 0; i < f.Position.size(); ++i) {
        peaks.Position[i] = f.Position[i];
        peaks.Height[i] = 500.0f - static_cast<float>(i);
        peaks.SpeciesCode[i] = (f.Element[i] == "C" ? 2 : 3) * 10000 + static_cast<int32_t>(i + 1);
    }
    ASSERT_EQ(Maincl(peaks, 4, 2), 0);
    std::string text = Listing();
    const std::size_t overall = text.find(" overall plot of the structure  ");
    const std::size_t section = text.find("fragment number   1 ,   23 peaks included");
    ASSERT_NE(overall, std::string::npos);
    ASSERT_NE(section, std::string::npos);
    EXPECT_LT(overall, section);
    EXPECT_EQ(text.find("partial plot for fragment"), std::string::npos);
    const std::string picture = text.substr(overall, section - overall);
    EXPECT_NE(picture.find(":  2.50 cms/a"), std::string::npos);
    EXPECT_GE(std::count(picture.begin(), picture.end(), '*'), 2 * static_cast<long>(f.Pairs.size()) - 10);

    std::vector<PlotPoint> points;
    for (std::size_t i = 0; i < f.Position.size(); ++i)
        points.push_back({peaks.Position[i](1), peaks.Position[i](2), peaks.Position[i](3),
                          static_cast<float>(i + 1), 1.0f});
    const std::size_t before = text.size();
    ReportFragments(&points, 0);
    text = Listing().substr(before);
    const std::size_t partial = text.find("  partial plot for fragment   1 ");
    ASSERT_NE(partial, std::string::npos);
    EXPECT_LT(partial, text.find("fragment number   1 ,   23 peaks included"));
}
