// Density against distance from a point: every grid point of the sphere,
// also in an oblique cell, farthest first.
#include "MapsTestSupport.h"

#include "core/maps/RadialDistribution.h"

namespace mapstest {
namespace {

class RadialDistributionTest : public MapsTest {};

TEST_F(RadialDistributionTest, TheSphereIsCompleteInAnObliqueCell) {
    struct Case {
        float beta;
        float radius;
    } cases[] = {{90.0f, 2.0f}, {125.0f, 2.0f}, {125.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.beta);
        SetCellEdges(6.0f, 6.0f, 6.0f, 90, c.beta, 90);
        InterpretGroup("P 1");
        MapGrids.MapGrid = {18, 18, 18};
        AllocMappa(2);
        AllocMappa(1);
        for (int64_t k = 0; k < 18; ++k)
            for (int64_t j = 0; j < 18; ++j)
                for (int64_t i = 0; i < 18; ++i) Mappa.MapCurrent(i, j, k) = static_cast<float>(i + 100 * j + 10000 * k);
        const auto table = Radial_Distr(0.5f, 0.5f, 0.5f, 6, c.radius, {1, 1, 1});
        const float r = c.radius > 0 ? c.radius : 5.0f;
        // Every grid point of the cell within r, counted directly.
        std::size_t inside = 0;
        for (int k = 0; k < 18; ++k)
            for (int j = 0; j < 18; ++j)
                for (int i = 0; i < 18; ++i) {
                    Vec3f diff;
                    inside += ShortestDistance(Vec3f(i / 18.0f, j / 18.0f, k / 18.0f), Vec3f(0.5f, 0.5f, 0.5f), diff) <= r;
                }
        if (r < 3.0f) EXPECT_EQ(table.size(), inside);
        else EXPECT_GE(table.size(), inside);
        for (std::size_t p = 1; p < table.size(); ++p) EXPECT_GE(table[p - 1].first, table[p].first);
        ASSERT_FALSE(table.empty());
        EXPECT_FLOAT_EQ(table.back().first, 0.0f);
        EXPECT_FLOAT_EQ(table.back().second, 9.0f + 900.0f + 90000.0f);
    }
    // No axis searched: the grid point (0, 0, 0) alone, inside a radius
    // that reaches it.
    const auto one = Radial_Distr(0.0f, 0.0f, 0.0f, 6, 1.0f, {0, 0, 0});
    ASSERT_EQ(one.size(), 1u);
    EXPECT_FLOAT_EQ(one[0].first, 0.0f);
    EXPECT_NE(Listing().find("XXX"), std::string::npos);
}

} // namespace
} // namespace mapstest
