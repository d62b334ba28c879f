// The viewer's vector, matrix, quaternion and colour helpers.
#include "gui/viewer/DrawingPrimitives.h"
#include "gui/viewer/ViewerMath.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

TEST(ViewerMath, CubicCellMatrices) {
    const auto r = CellMatrices({10, 10, 10, 90, 90, 90});
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(r.orth[static_cast<std::size_t>(i)], i % 4 == 0 ? 10 : 0, 1e-12);
        EXPECT_NEAR(r.frac[static_cast<std::size_t>(i)], i % 4 == 0 ? 0.1 : 0, 1e-12);
        EXPECT_NEAR(r.reciprocalMetric[static_cast<std::size_t>(i)], i % 4 == 0 ? 0.01 : 0, 1e-12);
    }
    const std::array<float, 6> expected{0.1f, 0.1f, 0.1f, 0, 0, 0};
    for (int i = 0; i < 6; ++i) EXPECT_NEAR(r.reciprocal[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], 1e-7);
}

// orthᵀ·orth is the metric tensor; the values are gemmi's
// (UnitCell(7.78, 8.70, 10.86, 90, 102.9, 90).metric_tensor() and a
// triclinic cell), computed with /usr/bin/python3; the cell enters in
// single precision, hence the relative 1e-6.
TEST(ViewerMath, OrthogonalisationGivesTheMetricTensor) {
    struct Case {
        std::array<float, 6> cell;
        std::array<double, 6> g; // G11 G22 G33 G12 G13 G23
    };
    const Case cases[] = {
        {{7.78f, 8.70f, 10.86f, 90, 102.9f, 90}, {60.528400, 75.690000, 117.939600, 0, -18.862581, 0}},
        {{5.1f, 6.2f, 7.3f, 80, 95, 105}, {26.010000, 38.440000, 53.290000, -8.183858, -3.244808, 7.859317}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell[0]);
        const auto r = CellMatrices(c.cell);
        auto g = [&](int i, int j) {
            double s = 0;
            for (int k = 0; k < 3; ++k) s += r.orth[static_cast<std::size_t>(3 * k + i)] * r.orth[static_cast<std::size_t>(3 * k + j)];
            return s;
        };
        const double got[6] = {g(0, 0), g(1, 1), g(2, 2), g(0, 1), g(0, 2), g(1, 2)};
        for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], c.g[static_cast<std::size_t>(i)], 1e-6 * std::max(1.0, std::fabs(c.g[static_cast<std::size_t>(i)])));
    }
}

TEST(ViewerMath, QuaternionsAndTrackball) {
    const Matrix4 identity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    EXPECT_EQ(MatrixToQuaternion(identity), (Quat{0, 0, 0, 1}));
    const Matrix4 halfTurnZ{-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Quat q = MatrixToQuaternion(halfTurnZ);
    EXPECT_NEAR(q[2], 1, 1e-12);
    EXPECT_NEAR(q[3], 0, 1e-12);
    EXPECT_EQ(QuatToMatrix({0, 0, 0, 1}), identity);
    // (0, 0, 1, 1) normalised: 90 degrees about z.
    const Matrix4 r = QuatToMatrix({0, 0, 1, 1});
    EXPECT_NEAR(r[0], 0, 1e-12);
    EXPECT_NEAR(r[1], -1, 1e-12);
    EXPECT_NEAR(r[4], 1, 1e-12);
    EXPECT_EQ(TrackballQuat(0.2, 0.3, 0.2, 0.3), (Quat{0, 0, 0, 1}));
    // A drag along x turns about y (scipy: Rotation.from_quat gives the y axis).
    const Quat t = TrackballQuat(0, 0, 0.5, 0);
    EXPECT_NEAR(t[0], 0, 1e-12);
    EXPECT_NEAR(t[2], 0, 1e-12);
    EXPECT_GT(std::fabs(t[1]), 0.1);
    // Rotation about z by 90 followed by itself: 180 about z.
    const double s = std::sqrt(0.5);
    Quat p = MultiplyQuats({0, 0, s, s}, {0, 0, s, s});
    EXPECT_NEAR(p[2], 1, 1e-12);
    EXPECT_NEAR(p[3], 0, 1e-12);
    Matrix4 inv;
    EXPECT_FALSE(InvertMatrix4({1, 2, 3, 4, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1, 0, 1}, inv));
    EXPECT_EQ(inv, identity);
}

// References from scipy.spatial.transform.Rotation (/usr/bin/python3):
// from_euler('zyx', [30, 20, 10], degrees=True) as quaternion and matrix,
// and the rotation of the trackball drag (0, 0) -> (0.5, 0) from the two
// lifted points, as_quat() of the rotation vector axis x angle.
TEST(ViewerMath, QuaternionsAgainstScipy) {
    const Quat q{0.12767944, 0.14487813, 0.26853582, 0.94371436};
    const double r[3][3] = {{0.8137976813493737, -0.46984631039295416, 0.34202014332566866},
                            {0.5438381424823255, 0.8231729446455008, -0.1631759111665348},
                            {-0.20487412870286215, 0.3187957775971678, 0.9254165783983233}};
    const Matrix4 m = QuatToMatrix(q);
    Matrix4 rowMajor{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            EXPECT_NEAR(m[static_cast<std::size_t>(4 * i + j)], r[i][j], 1e-7);
            rowMajor[static_cast<std::size_t>(4 * i + j)] = r[i][j];
        }
    rowMajor[15] = 1;
    const Quat back = MatrixToQuaternion(rowMajor);
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(back[static_cast<std::size_t>(k)], q[static_cast<std::size_t>(k)], 1e-7);
    const Quat t = TrackballQuat(0, 0, 0.5, 0);
    const Quat expected{0, -0.33119122, 0, 0.94356366};
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(t[static_cast<std::size_t>(k)], expected[static_cast<std::size_t>(k)], 1e-7);
}

TEST(ViewerMath, GeometryAndDegenerateInputs) {
    const float collinear[9] = {0, 0, 0, 1, 0, 0, 2, 0, 0};
    EXPECT_NEAR(GeometryOfPoints(3, collinear), 180.0f, 0.2f);
    const float zigzag[12] = {0, 1, 0, 0, 0, 0, 1, 0, 0, 1, -1, 0};
    EXPECT_NEAR(GeometryOfPoints(4, zigzag), 180.0f, 0.2f);
    const float same[9] = {1, 1, 1, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(GeometryOfPoints(3, same), 0.0f);
    Matrix4 m;
    double length = -1;
    EXPECT_FALSE(BondFrameMatrix({1, 2, 3}, {1, 2, 3}, {0, 0, 0}, m, length));
    EXPECT_EQ(length, 0);
    ASSERT_TRUE(BondFrameMatrix({0, 0, 0}, {0, 0, 2}, {0, 0, 0}, m, length));
    EXPECT_EQ(length, 2);
    EXPECT_EQ(PerpendicularVector(1, 0, 0), (std::array<double, 3>{0, 1, 0}));
}

TEST(ViewerMath, TessellationLimits) {
    EXPECT_EQ(SphereSlices(1), 0);   // nothing drawn
    EXPECT_EQ(SphereSlices(2), 2);
    EXPECT_EQ(SphereSlices(500), 239);
    EXPECT_EQ(CylinderAngleStep(8), 5);
    EXPECT_EQ(CylinderAngleStep(180), 5);
    EXPECT_EQ(CylinderAngleStep(300), 3);
    EXPECT_EQ(CylinderAngleStep(1000), 1); // 900 / 1000 rounds to 0, raised to 1
}

TEST(ViewerMath, ColourExamples) {
    EXPECT_EQ(RgbToHsv(0, 0, 0), (std::array<float, 3>{0, 0, 0}));
    EXPECT_EQ(RgbToHsv(0, 0, 1)[0], 4.0f);
    float c[3] = {0.2f, 0.4f, 0.6f};
    HueColour(c, 0, 1);
    EXPECT_EQ(c[1], 0.4f);
    SetColourValue(c, 0.1f);
    EXPECT_NEAR(RgbToHsv(c[0], c[1], c[2])[2], 0.3f, 1e-6);
}

} // namespace
} // namespace vek
