#include "DensityTestSupport.h"

#include "core/data/ReflectionBlocks.h"
#include "core/density/OriginEquivalentPositions.h"

namespace densitytest {
namespace {

float& At(int i, int j, int k) {
    const auto& g = MapGrids.MapGrid;
    return Mappa.MapCurrent.data()[(static_cast<std::size_t>(k) * g[1] + j) * g[0] + i];
}

// Around the origin of a P 1 map of ones: positive values within R = 5 grid
// steps scaled by d / R, negative ones and those at R or beyond kept; mode
// 1 damps the centre too and then sets it to half of its neighbour along x,
// mode 0 keeps the points within one step. Size classes 4 to 7 take R = 15,
// cut to half the smallest grid dimension.
TEST_F(DensityTest, MapDampedAroundTheOrigin) {
    struct Case {
        int mode, sizeClass, grid;
        float origin, x1, x3, x5, far;
    } cases[] = {
        {1, 2, 20, 0.1f, 0.2f, 0.6f, 1.0f, 1.0f},
        {0, 2, 20, 1.0f, 1.0f, 0.6f, 1.0f, 1.0f},
        {1, 5, 8, 0.125f, 0.25f, 0.75f, 1.0f, 1.0f},  // R = 4
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode * 100 + c.sizeClass * 10 + c.grid);
        Grid(c.grid, c.grid, c.grid);
        ReflectionCounts.SizeClass = c.sizeClass;
        for (std::size_t p = 0; p < Points(); ++p) Mappa.MapCurrent.data()[p] = 1.0f;
        At(0, 2, 0) = -1.0f;
        OriginEquivalentPositions(c.mode);
        EXPECT_FLOAT_EQ(At(0, 0, 0), c.origin);
        EXPECT_FLOAT_EQ(At(1, 0, 0), c.x1);
        EXPECT_FLOAT_EQ(At(3, 0, 0), c.x3);
        EXPECT_FLOAT_EQ(At(c.grid - 3, 0, 0), c.x3);  // the image across the cell edge
        EXPECT_FLOAT_EQ(At(c.grid == 8 ? 4 : 5, 0, 0), c.x5);
        EXPECT_FLOAT_EQ(At(0, 2, 0), -1.0f);
        EXPECT_FLOAT_EQ(At(c.grid / 2, c.grid / 2, c.grid / 2), c.far);
    }
    ReflectionCounts.SizeClass = 0;
}

} // namespace
} // namespace densitytest
