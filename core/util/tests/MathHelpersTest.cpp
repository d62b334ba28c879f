// Reference values from numpy/scipy (run with /usr/bin/python3) unless the
// comment says the value is analytic.
#include "core/util/Errors.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

using namespace vek;

namespace {

// Non-symmetric, so that any transposition shows.
const Mat3f A = Mat3f::FromRows(2, -1, 0.5f, 1, 3, -2, 0.25f, 4, 1);
const Mat3f B = Mat3f::FromRows(1, 2, 3, 0, -1, 4, 5, 0.5f, -2);

void ExpectMat(const Mat3f& m, const double (&rows)[3][3], double tol) {
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) EXPECT_NEAR(m(i, j), rows[i - 1][j - 1], tol) << "element " << i << ',' << j;
}

// Runs f with the listing unit on a temporary file and returns what it wrote.
template <class F> std::string CaptureListing(F f) {
    std::FILE* tmp = std::tmpfile();
    AttachUnit(6, tmp);
    f();
    AttachUnit(6, nullptr);
    std::rewind(tmp);
    std::string out;
    for (int c; (c = std::fgetc(tmp)) != EOF;) out += char(c);
    std::fclose(tmp);
    return out;
}

} // namespace

TEST(Matrix3, ProductsAgainstNumpy) {
    Mat3f c;
    MatMul3(A, B, c);
    ExpectMat(c, {{4.5, 5.25, 1.0}, {-9.0, -2.0, 19.0}, {5.25, -3.0, 14.75}}, 1e-5);
    Vec3f w;
    MatVec3(A, Vec3f(1, -2, 0.5f), w);
    EXPECT_EQ(w, Vec3f(4.25f, -6, -7.25f));
    MatTVec3(A, Vec3f(1, -2, 0.5f), w);
    EXPECT_EQ(w, Vec3f(0.125f, -5, 5));
    Mat3f t;
    Transpose3(A, t);
    EXPECT_EQ(t(1, 2), A(2, 1));
    EXPECT_EQ(t(3, 2), A(2, 3));
    // Output may alias an input.
    Mat3f a2 = A;
    MatMul3(a2, B, a2);
    EXPECT_EQ(a2, c);
}

TEST(Matrix3, InverseAgainstNumpy) {
    float det = 0;
    Mat3f inv;
    Invert3(A, det, inv);
    EXPECT_NEAR(det, 25.125, 1e-5);
    ExpectMat(inv,
              {{0.43781094527363185, 0.11940298507462688, 0.019900497512437818},
               {-0.05970149253731343, 0.0746268656716418, 0.17910447761194032},
               {0.12935323383084577, -0.3283582089552239, 0.27860696517412936}},
              1e-6);
}

TEST(Matrix3, SingularMatrixWritesItsRowsAndCofactors) {
    const Mat3f s = Mat3f::FromRows(1, 2, 3, 2, 4, 6, 1, 0, 1);
    float det = 1;
    Mat3f inv = Mat3f::Identity();
    const std::string out = CaptureListing([&] { Invert3(s, det, inv); });
    EXPECT_EQ(det, 0.f);
    EXPECT_EQ(out, "        1.000   2.000   3.000\n"
                   "        2.000   4.000   6.000\n"
                   "        1.000   0.000   1.000\n"
                   "        4.000   4.000  -4.000\n"
                   "       -2.000  -2.000   2.000\n"
                   "        0.000   0.000   0.000\n");
    EXPECT_EQ(inv, Mat3f{});
}

TEST(Matrix3, IntegerInverse) {
    struct Case { Mat3i m; int det; Mat3i inv; } cases[] = {
        {Mat3i::FromRows(1, 2, 0, 0, 1, 3, 0, 0, 1), 1, Mat3i::FromRows(1, -2, 6, 0, 1, -3, 0, 0, 1)},
        {Mat3i::FromRows(0, 1, 0, 1, 0, 0, 0, 0, -1), 1, Mat3i::FromRows(0, 1, 0, 1, 0, 0, 0, 0, -1)},
        {Mat3i::FromRows(0, 1, 0, 0, 0, 1, 1, 0, 0), 1, Mat3i::FromRows(0, 0, 1, 1, 0, 0, 0, 1, 0)},
        // det -4: the adjugate divided with truncation toward zero.
        {Mat3i::FromRows(2, 1, 0, 1, 1, 1, 0, 3, 2), -4, Mat3i::FromRows(0, 0, 0, 0, -1, 0, 0, 1, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.det);
        int det = 0;
        Mat3i inv;
        IntegerInverse3(c.m, det, inv);
        EXPECT_EQ(det, c.det);
        EXPECT_EQ(inv, c.inv);
    }
    int det = 5;
    Mat3i inv;
    const std::string out = CaptureListing([&] { IntegerInverse3(Mat3i::FromRows(1, 2, 3, 2, 4, 6, 0, 0, 1), det, inv); });
    EXPECT_EQ(det, 0);
    EXPECT_EQ(out.substr(0, 30), "            1       2       3\n");
}

TEST(MatrixGeneral, RectangularProductsAgainstNumpy) {
    // A is 2 x 3, stored by columns.
    const std::vector<float> a = {1, 3, -2, 0.25f, 0.5f, 2};
    const std::vector<float> b = {2, 0.5f, 4, 1, -3, 0, 0, 1, -2, -1, 2, 1}; // 3 x 4
    const std::vector<float> cT = {1, 0, 2, 1, 2, 3, -1, 1, -1, 1, 0.5f, 1};  // 4 x 3
    const std::vector<float> d = {1, 2, 0.5f, 0, -1, 3};                      // 3 x 2
    const std::vector<float> e = {1, -1, 0.5f, 2, 2, 0, 1, 2, 3, 2, -2, 2};    // 4 x 3
    struct Case { const char* name; std::vector<float> got; std::vector<double> want; };
    std::vector<float> r1(8), r2(8), r3(8), r4(8);
    MatMul(a, b, r1, 2, 3, 4);
    MatMulABt(a, cT, r2, 2, 3, 4);
    MatMulAtB(d, b, r3, 2, 3, 4);
    MatMulAtBt(d, e, r4, 2, 3, 4);
    const Case cases[] = {
        {"AB", r1, {3.0, 14.125, 7.0, 2.25, -3.0, -3.75, -4.5, -0.5}},
        {"ABt", r2, {-3.5, 1.5, -5.5, 2.75, 4.25, 6.75, -0.5, 5.25}},
        {"AtB", r3, {5.0, 11.5, -5.0, 3.0, 1.0, -7.0, 3.5, 1.0}},
        {"AtBt", r4, {6.5, 7.0, 0.0, 6.0, 1.5, -7.0, 7.0, 4.0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(c.got[i], c.want[i], 1e-5) << i;
    }
    std::vector<float> z(4, 9.f);
    MatMul(a, b, z, 2, 0, 2);
    EXPECT_EQ(z, std::vector<float>(4, 0.f));
    std::vector<float> untouched(4, 9.f);
    MatMul(a, b, untouched, 0, 3, 2);
    EXPECT_EQ(untouched, std::vector<float>(4, 9.f));
}

TEST(MatrixGeneral, StridedProductUsesTheLastExtents) {
    const std::vector<float> a = {1, 3, -2, 0.25f, 0.5f, 2};                   // 2 x 3
    const std::vector<float> b = {2, 0.5f, 4, 1, -3, 0, 0, 1, -2, -1, 2, 1};   // 3 x 4
    std::vector<float> direct(8), strided(8, 7.f);
    MatMul(a, b, direct, 2, 3, 4);
    MatMulStrided(a, b, strided);
    EXPECT_EQ(strided, direct);

    // Other matrices of the same shapes: the extents, not the data, are kept.
    const std::vector<float> a2 = {0, 1, 1, 0, 2, 2};
    std::vector<float> want(8), got(8);
    MatMul(a2, b, want, 2, 3, 4);
    MatMulStrided(a2, b, got);
    EXPECT_EQ(got, want);

    // The extents follow the last call: 3 x 2 times 2 x 4 now reads the
    // same arrays another way.
    std::vector<float> want3(12), got3(12);
    MatMul(a, b, want3, 3, 2, 4);
    MatMulStrided(a, b, got3);
    EXPECT_EQ(got3, want3);

    // After a product with nothing to do, nothing is done.
    std::vector<float> untouched(8, 9.f);
    MatMul(a, b, untouched, 0, 3, 4);
    MatMulStrided(a, b, untouched);
    EXPECT_EQ(untouched, std::vector<float>(8, 9.f));
}

TEST(MatrixGeneral, StridedProductRefusesArraysTooShort) {
    const std::vector<float> a(12, 1.f), b(12, 1.f);
    std::vector<float> c(12);
    MatMul(a, b, c, 3, 4, 3);
    std::vector<float> shortC(4);
    std::string out = CaptureListing([&] { EXPECT_THROW(MatMulStrided(a, b, shortC), ProcedureError); });
    EXPECT_NE(out.find("MatMulStrided"), std::string::npos) << out;
    const std::vector<float> shortA(6, 1.f);
    out = CaptureListing([&] { EXPECT_THROW(MatMulStrided(shortA, b, c), ProcedureError); });
    EXPECT_NE(out.find("MatMulStrided"), std::string::npos) << out;
}

TEST(MetricLength, ReadsTheLowerTriangle) {
    // Upper triangle poisoned: only G11, G22, G33, G21, G31, G32 count.
    Mat3f g = Mat3f::FromRows(25, 99, 99, 0, 36, 99, -3, 0, 49);
    float q = 0;
    const float len = MetricLength(g, Vec3f(0.1f, 0.2f, -0.3f), q);
    EXPECT_NEAR(q, 6.28, 1e-5);
    EXPECT_NEAR(len, std::sqrt(6.28), 1e-6);
}

TEST(JacobiEigen3, SymmetricMatrixAgainstNumpy) {
    const Mat3f s = Mat3f::FromRows(4, 1, -2, 1, 3, 0.5f, -2, 0.5f, 5);
    Mat3f work = s, v;
    Vec3f d;
    int ok = 0;
    JacobiEigen3(work, d, v, ok);
    ASSERT_EQ(ok, 1);
    std::vector<float> sorted = {d(1), d(2), d(3)};
    std::sort(sorted.begin(), sorted.end());
    EXPECT_NEAR(sorted[0], 1.5842066930926224, 1e-5);
    EXPECT_NEAR(sorted[1], 3.8393364524664815, 1e-5);
    EXPECT_NEAR(sorted[2], 6.576456854440894, 1e-5);
    // S v_i = d_i v_i and V orthonormal.
    for (int i = 1; i <= 3; ++i) {
        const Vec3f col(v(1, i), v(2, i), v(3, i));
        const Vec3f sv = s * col;
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(sv(k), d(i) * col(k), 1e-5);
        for (int j = 1; j <= 3; ++j) {
            const Vec3f cj(v(1, j), v(2, j), v(3, j));
            EXPECT_NEAR(col.dot(cj), i == j ? 1 : 0, 1e-6);
        }
    }
}

TEST(JacobiEigen3, SpecialMatrices) {
    {
        SCOPED_TRACE("distinct diagonal: untouched, one sweep");
        Mat3f a = Mat3f::FromRows(3, 0, 0, 0, -1, 0, 0, 0, 2), v;
        Vec3f d;
        int ok = 0;
        JacobiEigen3(a, d, v, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_EQ(d, Vec3f(3, -1, 2));
        EXPECT_EQ(v, Mat3f::Identity());
    }
    {
        SCOPED_TRACE("equal diagonal elements: a 45 degree turn in their plane");
        Mat3f a = Mat3f::FromRows(2, 0, 0, 0, 2, 0, 0, 0, 5), v;
        Vec3f d;
        int ok = 0;
        JacobiEigen3(a, d, v, ok);
        EXPECT_EQ(ok, 1);
        EXPECT_NEAR(std::fabs(v(1, 1)), std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(std::fabs(v(2, 1)), std::sqrt(0.5), 1e-6);
        EXPECT_NEAR(d(1), 2, 1e-6);
        EXPECT_NEAR(d(3), 5, 1e-6);
    }
    {
        SCOPED_TRACE("zero matrix");
        Mat3f a{}, v;
        Vec3f d;
        int ok = 1;
        JacobiEigen3(a, d, v, ok);
        EXPECT_EQ(ok, 0);
    }
}

TEST(RealArraysEqual, ToleranceAndLengths) {
    struct Case { std::vector<float> a, b; bool equal; } cases[] = {
        {{1, 2}, {1.000001f, 2}, true},
        {{1, 2}, {1.0001f, 2}, false},
        {{}, {5}, true},
        {{1}, {1, 7}, true},
        {{1, 2}, {1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.a) + " vs " + testing::PrintToString(c.b));
        EXPECT_EQ(RealArraysEqual(c.a, c.b), c.equal);
    }
}

TEST(ScatteringFactor, GaussianSumAndElectronConversion) {
    // Carbon, International Tables Vol. C Table 6.1.1.4.
    FormFactorCoefficients c{{2.31f, 1.02f, 1.5886f, 0.865f}, {20.8439f, 10.2075f, 0.5687f, 51.6512f}, 0.2156f, 0, 6};
    EXPECT_NEAR(ScatteringFactor(c, 0), 5.9992, 1e-5);
    const double s2 = 0.0625;
    double f = 0.2156;
    for (int k = 0; k < 4; ++k) f += c.a[k] * std::exp(-c.b[k] * s2);
    EXPECT_NEAR(ScatteringFactor(c, float(s2)), f, 1e-5);
    c.electron = 1;
    EXPECT_NEAR(ScatteringFactor(c, float(s2)), 0.023934 * (6 - f) / s2, 1e-5);
    // For a neutral atom (f(0) = Z) the s2 = 0 value continues the curve.
    c.c = 0.2164f;
    EXPECT_NEAR(ScatteringFactor(c, 0), ScatteringFactor(c, 1e-4f), 0.01);
}

TEST(BesselRatio, PiecewiseFitEdges) {
    EXPECT_FLOAT_EQ(BesselRatio(-3), -(0.19096f * 3 + 0.444f - 0.02697f * 9 + 0.00135f * 27));
    EXPECT_EQ(BesselRatio(150), 1.f);
    EXPECT_EQ(BesselRatio(1e-7f), 0.f);
    EXPECT_NEAR(BesselRatioExtended(150), 7.234873271821541e-6 * 150 + 0.9942213462513814, 1e-6);
    EXPECT_FLOAT_EQ(InverseBesselRatio(0.5f), 2.1065f * 0.5f - 0.00252f - 1.12674f * 0.25f + 3.09414f * 0.125f);
    EXPECT_EQ(InverseBesselRatio(0.999f), 100.f);
    EXPECT_EQ(InverseBesselRatio(0), 0.f);
    EXPECT_NEAR(InverseBesselRatioExtended(0.999f), 138219.42174091845 * 0.999 - 137420.6995613434, 0.1);
    // The fit and its inverse agree with the true ratio within their accuracy.
    for (float m : {0.2f, 0.5f, 0.8f, 0.9f, 0.95f, 0.96f, 0.98f}) {
        SCOPED_TRACE(m);
        EXPECT_NEAR(BesselRatioPoly(InverseBesselRatio(m)), m, 0.01);
    }
}

TEST(BesselRatio, PolynomialsAgainstScipy) {
    struct Case { float x; double ratio; } cases[] = {
        {0.5f, 0.24249961258080202}, {2, 0.6977746579640083}, {3.75f, 0.8531704594530685},
        {3.76f, 0.8536149787355455}, {10, 0.9485998259548463}, {50, 0.9899489673784979},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(BesselRatioPoly(c.x), c.ratio, 2e-6);
        EXPECT_NEAR(BesselRatioPoly(-c.x), -c.ratio, 2e-6);
    }
    EXPECT_EQ(BesselRatioPoly(1e-4f), 0.f);
    EXPECT_NEAR(BesselI0Split(4), 0.41400384244797345, 1e-6); // scaled above 3.75
    EXPECT_NEAR(BesselI0Split(3), 4.880792585865024, 1e-5);
    EXPECT_NEAR(BesselI0(5), 27.239871823604442, 1e-4);
    EXPECT_NEAR(InverseBesselRatioPoly(0.6977746579640083f), 2, 1e-3);
    EXPECT_EQ(InverseBesselRatioPoly(0.9999f), 256.f); // never bracketed
}

TEST(HLCoefficientsFromFom, Cases) {
    struct Case { int acentric; float fom, phase; double x; } cases[] = {
        {1, 0.6f, 30, 1.515739266289573},  // scipy: I1/I0(X) = 0.6
        {0, 0.6f, 30, 0.6931471805599453}, // atanh(0.6)
        {1, 0.9995f, 120, 998.04},
        {0, 1, 200, 6.06},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.acentric << ' ' << c.fom);
        float fom = c.fom, a, b, cc, d;
        HLCoefficientsFromFom(c.acentric, fom, c.phase, a, b, cc, d);
        const double phi = c.phase * 3.14159265358979 / 180;
        const double tol = 2e-4 * c.x;
        EXPECT_NEAR(a, c.x * std::cos(phi), tol);
        EXPECT_NEAR(b, c.x * std::sin(phi), tol);
        EXPECT_NEAR(cc, c.x * std::cos(2 * phi), tol);
        EXPECT_NEAR(d, c.x * std::sin(2 * phi), tol);
        EXPECT_EQ(fom, c.fom);
    }
    float fom = 0.0005f, a = 1, b = 1, c = 1, d = 1;
    HLCoefficientsFromFom(1, fom, 45, a, b, c, d);
    EXPECT_EQ(fom, 0.f);
    EXPECT_EQ(a + b + c + d, 0.f);
}

TEST(ScalarFunctions, Table) {
    float y = 0;
    RationalSaturation(-2, y);
    EXPECT_FLOAT_EQ(y, -(0.4807f + 2) * 2 / ((0.8636f + 2) * 2 + 1.3943f));
    RationalSaturation(1e6f, y);
    EXPECT_NEAR(y, 1, 1e-6);
    EXPECT_EQ(ClampedAtanh(0.999995f), 54.f);
    EXPECT_EQ(ClampedAtanh(-0.999995f), -54.f);
    EXPECT_NEAR(ClampedAtanh(0.6f), 0.6931471805599453, 1e-6);
    EXPECT_EQ(AngleDifference(10, 350), 20);
    EXPECT_EQ(AngleDifference(90, 10), 80);
}

TEST(CorrelationCoefficient, Cases) {
    const std::vector<float> x = {1, 2, 4, 7, 11};
    struct Case { std::vector<float> y; int n; double r; } cases[] = {
        {{2, 1, 5, 6, 13}, 5, 0.9644446865797639}, // numpy corrcoef
        {{3, 5, 9, 15, 23}, 5, 1},
        {{-1, -2, -4, -7, -11}, 5, -1},
        {{5, 5, 5, 5, 5}, 5, 0}, // no variance
        {{2, 1, 5, 6, 13}, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.y));
        float r = 9;
        CorrelationCoefficient(x, c.y, c.n, r);
        EXPECT_NEAR(r, c.r, 1e-5);
    }
}

TEST(Integers, BinomialAndPartialProductsIn64Bits) {
    struct Case { int n, k; std::int64_t c; } cases[] = {
        {5, 2, 10}, {5, 0, 1}, {5, 5, 1}, {1, 1, 1}, {0, 0, 1}, {5, 6, 0},
        {34, 17, 2333606220},                // overflows 32 bits
        {40, 20, 137846528820},              // numerator overflows 64 bits
        {66, 33, 7219428434016265740},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " over " << c.k);
        EXPECT_EQ(BinomialCoefficient(c.n, c.k), c.c);
    }
    EXPECT_EQ(PartialProduct(20, -1), 2432902008176640000);
    EXPECT_EQ(PartialProduct(13, -1), 6227020800); // beyond 32 bits
    EXPECT_EQ(PartialProduct(5, 3), 60);
    EXPECT_EQ(PartialProduct(2, 5), 1);
    EXPECT_EQ(PartialProduct(1, -1), 1);
}

TEST(RanduStep, ClassicSequenceFoldedInto31Bits) {
    std::int32_t seed = 1;
    const std::int32_t expect[] = {65539, 393225, 1769499, 7077969};
    for (std::int32_t e : expect) {
        std::int32_t next = 0;
        float r = -1;
        RanduStep(seed, next, r);
        EXPECT_EQ(next, e);
        EXPECT_FLOAT_EQ(r, float(e / 2147483648.0));
        seed = next;
    }
    // A product past 2^31 (negative in 32 bits) and one past 2^32 wrap the same way.
    struct Case { std::int32_t seed, next; } wraps[] = {
        {2147483647, std::int32_t((2147483647ull * 65539ull) % 2147483648ull)},
        {40000, std::int32_t((40000ull * 65539ull) % 2147483648ull)},
        {32768, std::int32_t((32768ull * 65539ull) % 2147483648ull)},
    };
    for (const auto& w : wraps) {
        SCOPED_TRACE(w.seed);
        std::int32_t next = 0;
        float r = -1;
        RanduStep(w.seed, next, r);
        EXPECT_EQ(next, w.next);
        EXPECT_GE(r, 0.f);
        EXPECT_LT(r, 1.f);
    }
}

TEST(PackedIndices, Unpack) {
    int a, b, c;
    UnpackIndexCode(-((5 + 4096) * 262144 + (-3 + 4096) * 32 + 8), a, b, c);
    EXPECT_EQ(a, 5);
    EXPECT_EQ(b, -3);
    EXPECT_EQ(c, 7);
    struct Case { int a, b, c; } trips[] = {{-4096, -4096, -1}, {0, 0, 0}, {3000, 4095, 30}, {-17, 22, 5}};
    for (const auto& t : trips) {
        SCOPED_TRACE(testing::Message() << t.a << ' ' << t.b << ' ' << t.c);
        UnpackIndexCode((t.a + 4096) * 262144 + (t.b + 4096) * 32 + (t.c + 1), a, b, c);
        EXPECT_EQ(a, t.a);
        EXPECT_EQ(b, t.b);
        EXPECT_EQ(c, t.c);
    }
    int h, k, l;
    UnpackHkl(3 * 262144 + 256 * 512 + 255, h, k, l);
    EXPECT_EQ(h, 3);
    EXPECT_EQ(k, 0);
    EXPECT_EQ(l, -1);
    struct Hkl { int h, k, l; } hkls[] = {{0, -256, -256}, {0, 255, 255}, {57, -12, 40}, {1000, 3, -200}};
    for (const auto& t : hkls) {
        SCOPED_TRACE(testing::Message() << t.h << ' ' << t.k << ' ' << t.l);
        UnpackHkl(t.h * 262144 + (t.k + 256) * 512 + (t.l + 256), h, k, l);
        EXPECT_EQ(h, t.h);
        EXPECT_EQ(k, t.k);
        EXPECT_EQ(l, t.l);
    }
}

TEST(CholeskySolveInvert, PackedUpperTriangleAgainstNumpy) {
    // Rows of the upper triangle of a symmetric positive-definite matrix.
    std::vector<double> packed = {6, 2, -1, 0.5, 5, 1, 0, 4, 1, 3};
    std::vector<double> b = {1, -2, 3, 0.5};
    int status = 9;
    CholeskySolveInvert(packed, 4, b, status);
    ASSERT_EQ(status, 0);
    const double x[] = {0.7208287895310797, -0.940021810250818, 1.25845147219193, -0.3729552889858233};
    for (std::size_t i = 0; i < 4; ++i) EXPECT_NEAR(b[i], x[i], 1e-13) << i;
    const double inv[] = {0.2268266085059978,   -0.11123227917121048, 0.1025081788440567,  -0.07197382769901853,
                          0.26608505997818976,  -0.10796074154852779, 0.054525627044711006, 0.3347873500545256,
                          -0.12868047982551797, 0.3882224645583424};
    for (std::size_t i = 0; i < 10; ++i) EXPECT_NEAR(packed[i], inv[i], 1e-13) << i;

    std::vector<double> indefinite = {1, 2, 1}; // [[1, 2], [2, 1]]
    std::vector<double> rhs = {1, 1};
    CholeskySolveInvert(indefinite, 2, rhs, status);
    EXPECT_EQ(status, -1);
}
