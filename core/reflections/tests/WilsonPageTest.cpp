#include <sstream>

#include "ReflTestSupport.h"
#include "core/reflections/Wilson.h"
#include "core/reflections/WilsonPage.h"

using namespace vek;
using namespace refltest;

namespace {
class WilsonPage : public QuietListing {};
} // namespace

TEST_F(WilsonPage, CubicThroughFourPointsIsExact) {
    auto p = [](float t) { return ((0.5f * t - 2.0f) * t + 1.0f) * t + 3.0f; };
    const float x[4] = {0.0f, 1.0f, 2.5f, 4.0f};
    const float y[4] = {p(x[0]), p(x[1]), p(x[2]), p(x[3])};
    float c[4] = {0, 0, 0, 0};
    CubicThrough4Points(x, y, c);
    EXPECT_NEAR(c[0], 0.5f, 1e-4);
    EXPECT_NEAR(c[1], -2.0f, 1e-4);
    EXPECT_NEAR(c[2], 1.0f, 1e-4);
    EXPECT_NEAR(c[3], 3.0f, 1e-4);
}

TEST_F(WilsonPage, PictureHasItsFrameRowsAndPanel) {
    WilsonResults.Reset();
    WilsonResults.NWilsonRanges = 6;
    WilsonResults.slope = -5.0f;
    WilsonResults.intercept = 2.0f;
    WilsonResults.firstScale = 0.25f;
    for (std::size_t u = 0; u < 6; ++u) {
        WilsonResults.meanRho[u] = 0.05f + 0.1f * static_cast<float>(u);
        WilsonResults.lnWilson[u] = 2.0f - 5.0f * WilsonResults.meanRho[u];
    }
    ReflectionCounts.WilsonB = 2.5f;
    WilsonPlotPage();
    std::istringstream in(Listing());
    std::vector<std::string> lines;
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u + 1 + 1 + 1 + 2 + 26 + 2 + 1 + 1);
    const auto& rows = lines;
    // Row 1 (ρ = 0.05, d = 2.236) carries its resolution and a tick.
    EXPECT_EQ(rows[6].substr(0, 7), " 2.236*");
    EXPECT_EQ(rows[6][9 + 54], '*');
    // The points lie on the line: the two symbols meet as "x".
    EXPECT_NE(rows[6].find('x'), std::string::npos);
    EXPECT_NE(Listing().find("*           b(iso) =     2.50000 *"), std::string::npos) << Listing();
    EXPECT_NE(Listing().find("*            scale =     0.25000 *"), std::string::npos);
}
