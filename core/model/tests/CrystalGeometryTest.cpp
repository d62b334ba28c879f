// Geometry of single positions against hand-checkable cases and a brute
// search over lattice translations.
#include "core/model/CrystalGeometry.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

Mat3f CubicMetric(float a) { return Mat3f::FromRows(a * a, 0, 0, 0, a * a, 0, 0, 0, a * a); }

Mat3f MetricOf(float a, float b, float c, float al, float be, float ga) {
    const float r = 3.14159265358979f / 180;
    return Mat3f::FromRows(a * a, a * b * std::cos(ga * r), a * c * std::cos(be * r), a * b * std::cos(ga * r), b * b,
                           b * c * std::cos(al * r), a * c * std::cos(be * r), b * c * std::cos(al * r), c * c);
}

TEST(CrystalGeometry, MinimumImageCases) {
    float d = 0;
    Vec3f v;
    MinimumImageDistance(Vec3f(0.1f, 0.1f, 0.1f), Vec3f(0.9f, 0.1f, 0.1f), CubicMetric(10), d, v);
    EXPECT_NEAR(d, 2.0f, 1e-5f);
    EXPECT_NEAR(v(1), -0.2f, 1e-6f);
    EXPECT_EQ(v(2), 0.0f);
    EXPECT_EQ(v(3), 0.0f);
    MinimumImageDistance(Vec3f(0.3f, 0.4f, 0.5f), Vec3f(0.3f, 0.4f, 0.5f), CubicMetric(10), d, v);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(v, Vec3f(0, 0, 0));
}

TEST(CrystalGeometry, MinimumImageMatchesABruteSearchAlsoInNonReducedCells) {
    // A reduced monoclinic cell and two strongly non-reduced ones (the
    // second is the first with a -> a + 2c, the third triclinic skewed).
    const Mat3f reduced = MetricOf(7.78f, 8.70f, 10.86f, 90, 102.9f, 90);
    Mat3f skew;
    {
        // Basis a' = a + 2c, b' = b, c' = c of the reduced cell.
        const Mat3f t = Mat3f::FromRows(1, 0, 0, 0, 1, 0, 2, 0, 1);
        skew = t.Transposed() * reduced * t;
    }
    const Mat3f tri = MetricOf(5.0f, 6.0f, 25.0f, 20.0f, 25.0f, 30.0f);
    const Mat3f longB = MetricOf(7.78f, 2000.0f, 10.86f, 90, 102.9f, 90);
    const Mat3f metrics[] = {reduced, skew, tri, longB};
    unsigned seed = 12345;
    auto next = [&]() {
        seed = seed * 1103515245u + 12345u;
        return static_cast<float>((seed >> 8) & 0xffff) / 65536.0f * 2.0f - 1.0f;
    };
    for (int m = 0; m < 4; ++m) {
        SCOPED_TRACE(m);
        for (int trial = 0; trial < 200; ++trial) {
            const Vec3f p(next(), next(), next()), q(next() * 2, next() * 2, next() * 2);
            float d = 0;
            Vec3f v;
            MinimumImageDistance(p, q, metrics[m], d, v);
            float best = 1e30f;
            for (int a = -8; a <= 8; ++a)
                for (int b = -8; b <= 8; ++b)
                    for (int c = -8; c <= 8; ++c) {
                        const Vec3f u = q - p + Vec3f(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
                        best = std::min(best, std::sqrt(u.dot(metrics[m] * u)));
                    }
            ASSERT_NEAR(d, best, 1e-3f) << trial;
            // v is a lattice image of q - p with that length.
            const Vec3f w = v - (q - p);
            for (int k = 1; k <= 3; ++k) EXPECT_NEAR(w(k), std::round(w(k)), 1e-4f);
            EXPECT_NEAR(std::sqrt(v.dot(metrics[m] * v)), d, 1e-3f);
        }
    }
}

TEST(CrystalGeometry, MinimumImageInAVeryLongCellKeepsTheHalfEdge) {
    // A b edge of 871 km (a damaged cell line): half of b is the shortest
    // possible, and the search must not sweep the thousands of a and c
    // translations the plain bound allows.
    const Mat3f g = MetricOf(7.772741f, 871032.6f, 10.863736f, 90, 102.9832f, 90);
    float d = 0;
    Vec3f v;
    MinimumImageDistance(Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.15f, 0.7f, 0.35f), g, d, v);
    EXPECT_NEAR(std::fabs(v(2)), 0.5f, 1e-6f);
    EXPECT_NEAR(v(1), 0.05f, 1e-5f);
    EXPECT_NEAR(v(3), 0.05f, 1e-5f);
    EXPECT_NEAR(d, 0.5f * 871032.6f, 1.0f);
}

TEST(CrystalGeometry, NearestImageAndEquivalentsOverGeneralPositions) {
    UseGroup("P -1");
    const Mat3f g = CubicMetric(10);
    float d = 0;
    Vec3f x;
    // The inversion image of (0.45, 0, 0) lies 1 Å from (0.5, 0, 0) at 0.55.
    NearestSymmetryImage(Vec3f(0.5f, 0, 0), Vec3f(0.45f, 0.0f, 0.0f), g, d, x);
    EXPECT_NEAR(d, 0.5f, 1e-4f);
    NearestSymmetryImage(Vec3f(0.6f, 0.1f, 0.1f), Vec3f(0.35f, 0.95f, 0.9f), g, d, x);
    EXPECT_NEAR(d, std::sqrt(0.05f * 0.05f + 0.05f * 0.05f + 0.0f) * 10, 1e-3f);
    EXPECT_NEAR(x(1), 0.65f, 1e-5f);
    NearestSymmetryImage(Vec3f(0.2f, 0.3f, 0.4f), Vec3f(0.2f, 0.3f, 0.4f), g, d, x);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(x, Vec3f(0.2f, 0.3f, 0.4f));
    std::vector<Vec3f> eq;
    SymmetryEquivalents(Vec3f(0.1f, 0.2f, 0.3f), eq);
    ASSERT_EQ(eq.size(), 2u);
    EXPECT_NEAR(eq[1](1), -0.1f, 1e-6f);
    UseGroup("P 21/c");
    SymmetryEquivalents(Vec3f(0.1f, 0.2f, 0.3f), eq);
    EXPECT_EQ(eq.size(), 4u);
    int count = 0;
    const float p[13] = {10, 10, 10, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    SetCell(p);
    metricMarker = -1;
    SetupCellMetric();
    DistinctEquivalentPositions(Vec3f(0.1f, 0.2f, 0.3f), eq, count);
    EXPECT_EQ(count, 4);
    DistinctEquivalentPositions(Vec3f(0, 0, 0), eq, count); // an inversion centre
    EXPECT_EQ(count, 2);
}

TEST(CrystalGeometry, AnglesTorsionsAndInternalCoordinates) {
    EXPECT_NEAR(CartesianAngle(Vec3f(-1, 0, 0), Vec3f(0, 0, 0), Vec3f(1, 0, 0)), 3.14159265f, 1e-6f);
    EXPECT_NEAR(CartesianAngle(Vec3f(-1e7f, 0, 0), Vec3f(0, 0, 0), Vec3f(3e-7f, 0, 0)), 3.14159265f, 1e-6f);
    EXPECT_NEAR(MetricAngle(Vec3f(1, 0, 0), Vec3f(0, 0, 0), Vec3f(0, 1, 0), MetricOf(5, 5, 7, 90, 90, 120)) * 57.29578f,
                120.0f, 1e-3f);
    EXPECT_NEAR(LatticeVectorAngle({1, 0, 0}, {0, 0, 1}, MetricOf(5, 6, 7, 90, 100, 90)), 100.0f, 1e-3f);
    // Torsion signs: a right-handed turn is positive.
    struct Case {
        Vec3f p4;
        float tau;
    } const cases[] = {{{1, 1, 0}, 0.0f}, {{1, 1, 1}, 45.0f}, {{1, 0, 1}, 90.0f},
                       {{1, -1, 1}, 135.0f}, {{1, -1, -1}, -135.0f}, {{1, 0, -1}, -90.0f}};
    const Vec3f p1(0, 1, 0), p2(0, 0, 0), p3(1, 0, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tau);
        EXPECT_NEAR(TorsionAngle(p1, p2, p3, c.p4), c.tau, 1e-3f);
    }
    EXPECT_EQ(TorsionAngle(Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(2, 0, 0), Vec3f(2, 1, 0)), 0.0f);
    // Anti-periplanar is +180, and placement inverts the internal coordinates.
    Vec3f dtt;
    InternalCoordinates(dtt, Vec3f(0, -1, 0), Vec3f(0, 0, 0), Vec3f(1, 0, 0), Vec3f(1, 1, 0));
    EXPECT_NEAR(dtt(3), 180.0f, 1e-4f);
    const Vec3f a(0.3f, 0.1f, -0.2f), b(1.8f, 0.2f, 0.1f), c(2.4f, 1.5f, 0.3f);
    for (float tau : {-170.0f, -60.0f, 0.0f, 35.0f, 120.0f, 180.0f}) {
        SCOPED_TRACE(tau);
        Vec3f d;
        PlaceAtomByInternalCoordinates(Vec3f(1.54f, 109.5f, tau), d, a, b, c);
        InternalCoordinates(dtt, d, a, b, c);
        EXPECT_NEAR(dtt(1), 1.54f, 1e-4f);
        EXPECT_NEAR(dtt(2), 109.5f, 1e-2f);
        EXPECT_NEAR(std::remainder(dtt(3) - tau, 360.0f), 0.0f, 1e-2f);
    }
    // Syn- and anti-periplanar atoms lie in the plane of the other three
    // (to single precision, not to the 1e-4 Å of a cancelling difference).
    for (float tau : {0.0f, 180.0f}) {
        SCOPED_TRACE(tau);
        const Vec3f p(0, 0, 0), q(1.5f, 0, 0), r(2.0f, 1.4f, 0);
        Vec3f d;
        PlaceAtomByInternalCoordinates(Vec3f(1.54f, 109.5f, tau), d, p, q, r);
        EXPECT_NEAR(d(3), 0.0f, 1e-6f);
    }
    Vec3f d;
    PlaceAtomByInternalCoordinates(Vec3f(1.5f, 180.0f, 77.0f), d, a, b, c);
    const Vec3f ext = a - (b - a) * (1.5f / std::sqrt((b - a).dot(b - a)));
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(d(k), ext(k), 1e-4f);
}

TEST(CrystalGeometry, PlanesAndRotations) {
    std::vector<Vec3f> pts{{1, 1, 2}, {3, 1, 2}, {1, 4, 2}, {2, 2, 2}};
    Plane4f plane;
    FitMeanPlane(pts, plane);
    EXPECT_NEAR(std::fabs(plane[2]), 1.0f, 1e-5f);
    EXPECT_NEAR(plane[3] / plane[2], -2.0f, 1e-5f);
    Vec3f sum(0, 0, 0);
    for (const Vec3f& p : pts) sum = sum + p;
    for (int k = 1; k <= 3; ++k) EXPECT_NEAR(sum(k), 0.0f, 1e-5f);
    const Plane4f p3 = PlaneThroughThreePoints(Vec3f(0, 0, 1), Vec3f(1, 0, 1), Vec3f(0, 1, 1));
    EXPECT_EQ(p3, (Plane4f{0, 0, 1, -1}));
    for (const Mat3f& r : {RotationFromUniform(0.1f, 0.7f, 0.3f), AxisAngleRotation(Vec3f(0.6f, 0, 0.8f), 0.9f)}) {
        const Mat3f id = r * r.Transposed();
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) EXPECT_NEAR(id(i, j), i == j ? 1.0f : 0.0f, 1e-5f);
        EXPECT_NEAR(r.Determinant(), 1.0f, 1e-5f);
    }
    // A turn about z by 90° takes x to -y in this convention's element (1,2) = +uz s.
    const Mat3f rz = AxisAngleRotation(Vec3f(0, 0, 1), 1.5707963f);
    EXPECT_NEAR(rz(1, 2), 1.0f, 1e-6f);
}

} // namespace
} // namespace vek
