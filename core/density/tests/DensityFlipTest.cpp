// The flip of the low densities of the current map.
#include "DensityTestSupport.h"

#include "core/density/DensityFlip.h"
#include "core/maps/MapStatistics.h"

#include <algorithm>
#include <cmath>

namespace densitytest {
namespace {

using DensityFlip = DensityTest;

TEST_F(DensityFlip, ReflectFlattenOrLeaveTheLowDensities) {
    const struct {
        float resolution;
        int cycle, leastSquares;
        float d;
    } cases[] = {{1.0f, 3, 0, 2}, {1.59f, 3, 0, 2}, {2.5f, 3, 0, 1}, {1.0f, 17, 0, 0}, {2.5f, 3, 1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resolution);
        SCOPED_TRACE(c.cycle);
        Grid(8, 8, 8);
        Grid3& m = Mappa.MapCurrent;
        for (std::size_t p = 0; p < m.size(); ++p) m.data()[p] = std::sin(0.37f * static_cast<float>(p)) * 3.0f + 0.5f;
        Grid3 before = m;
        float lo = 0, hi = 0, mean = 0, sigma = 0;
        MapStatisticsByFlag(0, 8, 8, 8, lo, hi, mean, sigma, before.data());
        DensityInputs.EffectiveResolution = c.resolution;
        DensityInputs.DsrMacroCycle = c.cycle;
        DensityInputs.LeastSquaresStage = c.leastSquares;
        DenminFlip();
        for (std::size_t p = 0; p < m.size(); ++p) {
            const float u = before.data()[p] + std::fabs(lo);
            float expect = u;
            if (c.d == 2 && u < 4 * sigma) expect = 4 * sigma - u;
            if (c.d == 1 && u < 2 * sigma) expect = sigma;
            EXPECT_NEAR(m.data()[p] + std::fabs(lo), expect, 1e-4f) << p;
        }
    }
}

// The sign flip: every point below 2 sigma above the minimum changes sign,
// the minimum included; a point at 2 sigma exactly keeps its value.
TEST_F(DensityFlip, SignFlipOfTheLowPart) {
    Grid(4, 4, 4);
    Grid3& m = Mappa.MapCurrent;
    for (std::size_t p = 0; p < m.size(); ++p) m.data()[p] = static_cast<float>(p % 8) - 2.0f;
    Grid3 before = m;
    float lo = 0, hi = 0, mean = 0, sigma = 0;
    MapStatisticsByFlag(0, 4, 4, 4, lo, hi, mean, sigma, before.data());
    DensityInputs.EffectiveResolution = 3.0f; // not read
    DenminSignFlip();
    int flipped = 0;
    for (std::size_t p = 0; p < m.size(); ++p) {
        const float v = before.data()[p], u = v + std::fabs(lo);
        EXPECT_EQ(m.data()[p], u < 2 * sigma ? -v : v) << p;
        flipped += u < 2 * sigma && v != 0 ? 1 : 0;
    }
    EXPECT_GT(flipped, 0);
    EXPECT_EQ(m.data()[0], 2.0f); // the minimum -2 becomes 2
}

} // namespace
} // namespace densitytest
