// The alternative peak fits and the small-matrix helpers.
#include "MapsTestSupport.h"

#include "core/maps/PeakFits.h"

namespace mapstest {
namespace {

class PeakFitsTest : public MapsTest {};

TEST_F(PeakFitsTest, LogQuadraticFitFollowsAGaussianAndRefusesNonPositiveValues) {
    std::array<int32_t, 27> block{};
    const double cx = 0.2, cy = -0.1, cz = 0.15;
    for (int c = -1; c <= 1; ++c)
        for (int b = -1; b <= 1; ++b)
            for (int a = -1; a <= 1; ++a)
                block[static_cast<std::size_t>((a + 1) + 3 * (b + 1) + 9 * (c + 1))] = static_cast<int32_t>(
                    std::lround(1000.0 * std::exp(-((a - cx) * (a - cx) + (b - cy) * (b - cy) + (c - cz) * (c - cz)) / 2.0)));
    std::array<float, 3> offset{};
    float height = 0;
    ASSERT_TRUE(FitPeakLogQuadratic(block, offset, height));
    EXPECT_NEAR(offset[0], cx, 0.1);
    EXPECT_NEAR(offset[1], cy, 0.1);
    EXPECT_NEAR(offset[2], cz, 0.1);
    EXPECT_GT(height, 900.0f);
    block[13] = 0;
    height = -5;
    EXPECT_FALSE(FitPeakLogQuadratic(block, offset, height));
    EXPECT_EQ(offset, (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(height, -5);
}

TEST_F(PeakFitsTest, ParabolaInverseCubicAndPivots) {
    float y2 = 5, pos = 0, val = 0;
    ParabolicPeak3(1, 2, 3, 5, y2, 5, pos, val);
    EXPECT_EQ(y2, 6);
    EXPECT_NEAR(pos, 2.0f, 1e-5);
    EXPECT_NEAR(val, 6.0f, 1e-5);
    y2 = 4;
    ParabolicPeak3(-1, 0, 1, 1, y2, 3, pos, val); // -2 p^2 + p + 4
    EXPECT_NEAR(pos, 0.25f, 1e-6);
    EXPECT_NEAR(val, 4.125f, 1e-6);
    std::array<double, 9> m{4, 2, 1, 3, 6, 2, 1, 1, 5};
    const std::array<double, 9> keep = m;
    ASSERT_EQ(InvertMatrix3(m), 0);
    for (int i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) {
            double p = 0;
            for (int j = 0; j < 3; ++j) p += keep[static_cast<std::size_t>(j * 3 + i)] * m[static_cast<std::size_t>(k * 3 + j)];
            EXPECT_NEAR(p, i == k ? 1.0 : 0.0, 1e-12);
        }
    std::array<double, 9> singular{1, 1, 0, 2, 2, 0, 3, 3, 1};
    EXPECT_EQ(InvertMatrix3(singular), 1);
    EXPECT_NE(Listing().find(" inverter fails"), std::string::npos);
    EXPECT_EQ(CappedCubic(0.0f), 0.0f);
    EXPECT_EQ(CappedCubic(20.0f), 1.0f);
    std::vector<double> rows{1, 2, 3, 4};
    std::vector<int32_t> pivot{1, 2};
    SwapPivotRows(2, rows, pivot, 1, 2, 2);
    EXPECT_EQ(rows, (std::vector<double>{2, 1, 4, 3}));
    EXPECT_EQ(pivot, (std::vector<int32_t>{2, 1}));
}

} // namespace
} // namespace mapstest
