// Map sections on the plot grid and their iso-line segments.
#include "MapsTestSupport.h"

#include "core/maps/Contouring.h"

namespace mapstest {
namespace {

TEST(ContouringTest, SectionsAreInterpolatedBilinearlyAndWrapAtTheCellEdge) {
    // value = ix + 10 iy + 100 iz (1-based): linear inside each cell.
    const int nx = 4, ny = 5, nz = 3;
    std::vector<float> map(static_cast<std::size_t>(nx * ny * nz));
    for (int k = 1; k <= nz; ++k)
        for (int j = 1; j <= ny; ++j)
            for (int i = 1; i <= nx; ++i) map[static_cast<std::size_t>(((k - 1) * ny + (j - 1)) * nx + i - 1)] = i + 10.0f * j + 100.0f * k;
    Array2<float> out;
    // x across, y up, at z index 2; a step of a quarter cell along x.
    ResampleMapSection(map.data(), nx, ny, nz, 1, 2, {0.0f, 0.0f, 0.5f, 0.4f}, 3, 3, out);
    EXPECT_FLOAT_EQ(out(1, 1), 211.0f);
    EXPECT_FLOAT_EQ(out(2, 1), 212.0f);  // x = 0.25: grid index 2
    EXPECT_FLOAT_EQ(out(3, 3), 233.0f);  // x = 0.5, y = 0.4
    // Section 0 is index 1; past the edge the first column follows the last.
    ResampleMapSection(map.data(), nx, ny, nz, 1, 0, {0.875f, 0.0f, 0.875f, 0.0f}, 1, 1, out);
    EXPECT_FLOAT_EQ(out(1, 1), 0.5f * (114.0f + 111.0f));
    // An orientation that does not exist leaves zeros.
    ResampleMapSection(map.data(), nx, ny, nz, 4, 1, {0, 0, 1, 1}, 2, 2, out);
    EXPECT_FLOAT_EQ(out(2, 2), 0.0f);
}

TEST(ContouringTest, SegmentsFollowTheLevelAndAFullListDropsTheRest) {
    // d = x on a 3 x 3 grid of unit steps: the level 0.5 is the line x = 0.5.
    const std::vector<float> x{0, 1, 2}, y{0, 1, 2};
    std::vector<float> d;
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i) d.push_back(static_cast<float>(i));
    std::vector<std::array<float, 3>> seg;
    int32_t count = 0, overflow = 0;
    ContourSegments(d, 1, 3, 1, 3, x, y, {0.5f}, count, seg, 1000, overflow);
    ASSERT_GT(count, 0);
    EXPECT_EQ(count % 2, 0);
    EXPECT_EQ(overflow, 0);
    for (int p = 0; p < count; ++p) {
        EXPECT_NEAR(seg[static_cast<std::size_t>(p)][0], 0.5f, 1e-6);
        EXPECT_EQ(seg[static_cast<std::size_t>(p)][2], 1.0f);
    }
    // A level on a grid line ends its segments on the corners.
    count = 0;
    ContourSegments(d, 1, 3, 1, 3, x, y, {1.0f}, count, seg, 1000, overflow);
    ASSERT_GT(count, 0);
    for (int p = 0; p < count; ++p) EXPECT_NEAR(seg[static_cast<std::size_t>(p)][0], 1.0f, 1e-6);
    // A constant field has no segment at another level.
    const std::vector<float> flat(9, 3.0f);
    count = 0;
    ContourSegments(flat, 1, 3, 1, 3, x, y, {1.0f, 2.0f}, count, seg, 1000, overflow);
    EXPECT_EQ(count, 0);
    // Room for one segment only.
    count = 0;
    ContourSegments(d, 1, 3, 1, 3, x, y, {0.5f}, count, seg, 2, overflow);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(overflow, -1);
}

} // namespace
} // namespace mapstest
