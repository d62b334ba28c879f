// Small numerical helpers of the core (see MathHelpers.h).
#include "core/util/MathHelpers.h"

#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <cassert>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

namespace vek {

namespace {

constexpr float DegToRad = 0.017453292f; // pi / 180

float SignOf(float x) { return x < 0 ? -1.f : 1.f; }

// Horner evaluation of c0 + c1 t + c2 t^2 + ...
template <std::size_t N> double Horner(const double (&c)[N], double t) {
    double r = c[N - 1];
    for (std::size_t i = N - 1; i-- > 0;) r = r * t + c[i];
    return r;
}

// Abramowitz & Stegun 9.8.1-9.8.4.
constexpr double Q0[] = {1, 3.5156229, 3.0899424, 1.2067492, 0.2659732, 0.0360768, 0.0045813};
constexpr double Q1[] = {0.5, 0.87890595, 0.51498866, 0.15084934, 0.02658733, 0.00301532, 0.00032411};
constexpr double P0[] = {0.39894228, 0.01328592, 0.00225319, -0.00157565, 0.00916281,
                         -0.02057706, 0.02635537, -0.01647633, 0.00392377};
constexpr double P1[] = {0.39894228, -0.03988024, -0.00362018, 0.00163801, -0.01031555,
                         0.02282967, -0.02895312, 0.01787654, -0.00420059};

float HornerF(const double (&c)[7], float t) {
    float r = float(c[6]);
    for (int i = 5; i >= 0; --i) r = r * t + float(c[i]);
    return r;
}
float HornerF(const double (&c)[9], float t) {
    float r = float(c[8]);
    for (int i = 7; i >= 0; --i) r = r * t + float(c[i]);
    return r;
}

// Bisection for the concentration X on [0, hi] with m = ratio(X), ending
// with a linear interpolation inside the last bracket. The step bound only
// matters once the bracket has shrunk to adjacent floats.
template <class Ratio> float ConcentrationBisect(float m, float hi, Ratio ratio) {
    float lo = 0, rlo = 0, rhi = 1;
    for (int step = 0; step < 200; ++step) {
        const float mid = (lo + hi) / 2;
        const float r = ratio(mid);
        if (m > r) {
            lo = mid;
            rlo = r;
        } else {
            hi = mid;
            rhi = r;
        }
        if (std::fabs(r - m) <= 1e-6f) break;
    }
    if (rhi == rlo) return lo;
    return lo + (hi - lo) * (m - rlo) / (rhi - rlo);
}

std::string Field(float v) { return FormatF(double(v), 8, 3); }
std::string Field(int v) { return FormatI(v, 8); }

// Rows of a matrix and of its cofactors on the listing, five blanks first.
template <class T> void WriteSingular(const Mat3<T>& m, const Mat3<T>& cof) {
    for (const Mat3<T>* x : {&m, &cof})
        for (int i = 1; i <= 3; ++i) WriteListing("     " + Field((*x)(i, 1)) + Field((*x)(i, 2)) + Field((*x)(i, 3)));
}

template <class T> Mat3<T> Cofactors(const Mat3<T>& m) {
    Mat3<T> c;
    c(1, 1) = m(2, 2) * m(3, 3) - m(2, 3) * m(3, 2);
    c(1, 2) = m(2, 3) * m(3, 1) - m(2, 1) * m(3, 3);
    c(1, 3) = m(2, 1) * m(3, 2) - m(2, 2) * m(3, 1);
    c(2, 1) = m(1, 3) * m(3, 2) - m(1, 2) * m(3, 3);
    c(2, 2) = m(1, 1) * m(3, 3) - m(1, 3) * m(3, 1);
    c(2, 3) = m(1, 2) * m(3, 1) - m(1, 1) * m(3, 2);
    c(3, 1) = m(1, 2) * m(2, 3) - m(1, 3) * m(2, 2);
    c(3, 2) = m(1, 3) * m(2, 1) - m(1, 1) * m(2, 3);
    c(3, 3) = m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1);
    return c;
}

} // namespace

// ---- matrices and vectors -------------------------------------------------

void MatVec3(const Mat3f& m, const Vec3f& v, Vec3f& w) {
    Vec3f r;
    for (int i = 1; i <= 3; ++i) {
        float s = 0;
        for (int k = 1; k <= 3; ++k) s += m(i, k) * v(k);
        r(i) = s;
    }
    w = r;
}

void MatTVec3(const Mat3f& m, const Vec3f& v, Vec3f& w) {
    Vec3f r;
    for (int i = 1; i <= 3; ++i) {
        float s = 0;
        for (int k = 1; k <= 3; ++k) s += m(k, i) * v(k);
        r(i) = s;
    }
    w = r;
}

void MatMul3(const Mat3f& a, const Mat3f& b, Mat3f& c) { c = a * b; }

void Transpose3(const Mat3f& a, Mat3f& b) { b = a.Transposed(); }

namespace {
// Extents of the last general product, for MatMulStrided.
struct ProductExtents {
    int n = 0, m = 0, l = 0;
} LastProduct;
} // namespace

void MatMul(std::span<const float> a, std::span<const float> b, std::span<float> c, int n, int m, int l) {
    LastProduct = {n, m, l};
    if (n <= 0 || l <= 0) return;
    const std::size_t un = std::size_t(n), ul = std::size_t(l), um = m > 0 ? std::size_t(m) : 0;
    assert(c.size() >= un * ul && a.size() >= un * um && b.size() >= um * ul);
    for (std::size_t j = 0; j < ul; ++j)
        for (std::size_t i = 0; i < un; ++i) {
            float s = 0;
            for (std::size_t k = 0; k < um; ++k) s += a[i + un * k] * b[k + um * j];
            c[i + un * j] = s;
        }
}

void MatMulStrided(std::span<const float> a, std::span<const float> b, std::span<float> c) {
    const auto [n, m, l] = LastProduct;
    if (n <= 0 || l <= 0) return;
    const std::size_t un = std::size_t(n), ul = std::size_t(l), um = m > 0 ? std::size_t(m) : 0;
    if (c.size() < un * ul || a.size() < un * um || b.size() < um * ul) VEK_PROGRAMMING_ERROR("MatMulStrided");
    MatMul(a, b, c, n, m, l);
}

void MatMulABt(std::span<const float> a, std::span<const float> b, std::span<float> c, int n, int m, int l) {
    if (n <= 0 || l <= 0) return;
    const std::size_t un = std::size_t(n), ul = std::size_t(l), um = m > 0 ? std::size_t(m) : 0;
    assert(c.size() >= un * ul && a.size() >= un * um && b.size() >= ul * um);
    for (std::size_t j = 0; j < ul; ++j)
        for (std::size_t i = 0; i < un; ++i) {
            float s = 0;
            for (std::size_t k = 0; k < um; ++k) s += a[i + un * k] * b[j + ul * k];
            c[i + un * j] = s;
        }
}

void MatMulAtB(std::span<const float> a, std::span<const float> b, std::span<float> c, int k, int n, int l) {
    if (k <= 0 || l <= 0) return;
    const std::size_t uk = std::size_t(k), ul = std::size_t(l), un = n > 0 ? std::size_t(n) : 0;
    assert(c.size() >= uk * ul && a.size() >= un * uk && b.size() >= un * ul);
    for (std::size_t j = 0; j < ul; ++j)
        for (std::size_t i = 0; i < uk; ++i) {
            float s = 0;
            for (std::size_t p = 0; p < un; ++p) s += a[p + un * i] * b[p + un * j];
            c[i + uk * j] = s;
        }
}

void MatMulAtBt(std::span<const float> a, std::span<const float> b, std::span<float> c, int k, int n, int l) {
    if (k <= 0 || l <= 0) return;
    const std::size_t uk = std::size_t(k), ul = std::size_t(l), un = n > 0 ? std::size_t(n) : 0;
    assert(c.size() >= uk * ul && a.size() >= un * uk && b.size() >= ul * un);
    for (std::size_t j = 0; j < ul; ++j)
        for (std::size_t i = 0; i < uk; ++i) {
            float s = 0;
            for (std::size_t p = 0; p < un; ++p) s += a[p + un * i] * b[j + ul * p];
            c[i + uk * j] = s;
        }
}

void Invert3(const Mat3f& a, float& det, Mat3f& ainv) {
    const Mat3f cof = Cofactors(a);
    det = a(1, 1) * cof(1, 1) + a(1, 2) * cof(1, 2) + a(1, 3) * cof(1, 3);
    if (det == 0) {
        WriteSingular(a, cof);
        ainv = Mat3f{};
        return;
    }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) ainv(i, j) = cof(j, i) / det;
}

void IntegerInverse3(const Mat3i& m, int& det, Mat3i& minv) {
    const Mat3i cof = Cofactors(m);
    det = m(1, 1) * cof(1, 1) + m(1, 2) * cof(1, 2) + m(1, 3) * cof(1, 3);
    if (det == 0) {
        WriteSingular(m, cof);
        minv = Mat3i{};
        return;
    }
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) minv(i, j) = cof(j, i) / det;
}

float MetricLength(const Mat3f& g, const Vec3f& v, float& q) {
    const float x = v(1), y = v(2), z = v(3);
    q = g(1, 1) * x * x + g(2, 2) * y * y + g(3, 3) * z * z + 2 * g(2, 1) * x * y + 2 * g(3, 1) * x * z +
        2 * g(3, 2) * y * z;
    return std::sqrt(q);
}

void JacobiEigen3(Mat3f& a, Vec3f& d, Mat3f& v, int& ok) {
    v = Mat3f::Identity();
    double s = 0;
    for (int i = 1; i <= 3; ++i) s += double(a(i, i)) * double(a(i, i));
    constexpr int pairs[3][2] = {{1, 2}, {1, 3}, {2, 3}};
    ok = 0;
    for (int sweep = 0; sweep < 50; ++sweep) {
        for (const auto& pq : pairs) {
            const int p = pq[0], q = pq[1];
            const double delta = double(a(p, p)) - double(a(q, q));
            double c, sn;
            if (std::fabs(delta) > 1e-11) {
                if (std::fabs(double(a(p, q))) <= 1e-11) {
                    a(p, q) = a(q, p) = 0;
                    continue;
                }
                const double e = 2 * double(a(p, q)) * (delta < 0 ? -1 : 1);
                const double g = std::sqrt(e * e + delta * delta);
                c = std::sqrt((std::fabs(delta) / g + 1) / 2);
                sn = e / (2 * c * g);
            } else {
                c = sn = 0.7071067811865475;
            }
            // New column p = c e_p + s e_q, new column q = s e_p - c e_q.
            for (int i = 1; i <= 3; ++i) {
                const double vp = v(i, p), vq = v(i, q);
                v(i, p) = float(c * vp + sn * vq);
                v(i, q) = float(sn * vp - c * vq);
            }
            for (int i = 1; i <= 3; ++i) { // columns of A
                const double ap = a(i, p), aq = a(i, q);
                a(i, p) = float(c * ap + sn * aq);
                a(i, q) = float(sn * ap - c * aq);
            }
            for (int j = 1; j <= 3; ++j) { // rows of A
                const double ap = a(p, j), aq = a(q, j);
                a(p, j) = float(c * ap + sn * aq);
                a(q, j) = float(sn * ap - c * aq);
            }
            a(p, q) = a(q, p) = 0;
        }
        d = Vec3f(a(1, 1), a(2, 2), a(3, 3));
        double s2 = 0;
        for (int i = 1; i <= 3; ++i) s2 += double(d(i)) * double(d(i));
        if (std::fabs(s2) <= 1e-7) return;
        if (float(1 - s / s2) < 1e-10f) {
            ok = 1;
            return;
        }
        s = s2;
    }
}

void CholeskySolveInvert(std::span<double> packed, int n, std::span<double> b, int& status) {
    status = 0;
    if (n <= 0) return;
    assert(packed.size() >= std::size_t(n) * std::size_t(n + 1) / 2 && b.size() >= std::size_t(n));
    // Element (i, j), i <= j, of the packed upper triangle.
    auto p = [&](int i, int j) -> double& {
        return packed[std::size_t((i - 1) * n - (i - 1) * (i - 2) / 2 + (j - i))];
    };
    auto v = [&](int i) -> double& { return b[std::size_t(i - 1)]; };
    for (int i = 1; i <= n; ++i) {
        double s = p(i, i);
        for (int k = 1; k < i; ++k) s -= p(k, i) * p(k, i);
        if (s <= 0) {
            status = -1;
            return;
        }
        p(i, i) = std::sqrt(s);
        for (int j = i + 1; j <= n; ++j) {
            double t = p(i, j);
            for (int k = 1; k < i; ++k) t -= p(k, i) * p(k, j);
            p(i, j) = t / p(i, i);
        }
    }
    for (int i = 1; i <= n; ++i) { // U^T y = b
        if (p(i, i) == 0) {
            status = -1;
            return;
        }
        double s = v(i);
        for (int k = 1; k < i; ++k) s -= p(k, i) * v(k);
        v(i) = s / p(i, i);
    }
    for (int i = n; i >= 1; --i) { // U x = y
        double s = v(i);
        for (int k = i + 1; k <= n; ++k) s -= p(i, k) * v(k);
        v(i) = s / p(i, i);
    }
    // R = U^-1, row by row from the top (rows below are still U).
    for (int i = 1; i <= n; ++i) {
        const double rii = 1 / p(i, i);
        for (int j = i + 1; j <= n; ++j) {
            double s = rii * p(i, j);
            for (int k = i + 1; k < j; ++k) s += p(i, k) * p(k, j);
            p(i, j) = -s / p(j, j);
        }
        p(i, i) = rii;
    }
    // A^-1 = R R^T: element (i, j), j >= i, needs only columns k >= j.
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) {
            double s = 0;
            for (int k = j; k <= n; ++k) s += p(i, k) * p(j, k);
            p(i, j) = s;
        }
}

bool RealArraysEqual(std::span<const float> a, std::span<const float> b) {
    if (b.size() < a.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(std::fabs(a[i] - b[i]) < 1e-5f)) return false;
    return true;
}

// ---- scattering --------------------------------------------------------------

float ScatteringFactor(const FormFactorCoefficients& sp, float s2) {
    if (sp.electron > 0 && s2 == 0) {
        float slope = 0;
        for (int k = 0; k < 4; ++k) slope += sp.a[k] * sp.b[k];
        return 0.023934f * slope;
    }
    float f = sp.c;
    for (int k = 0; k < 4; ++k) f += sp.a[k] * std::exp(-sp.b[k] * s2);
    if (sp.electron > 0) return 0.023934f * (float(sp.z) - f) / s2;
    return f;
}

// ---- Bessel ratio and phase probabilities ----------------------------------

float BesselRatio(float x) {
    if (std::fabs(x) < 1e-6f) return 0;
    const float b = std::fabs(x);
    float p;
    if (b <= 2.9f)
        p = 0.5668f * b - 0.00718f - 0.12287f * b * b + 0.008f * b * b * b;
    else if (b <= 7.5f)
        p = 0.19096f * b + 0.444f - 0.02697f * b * b + 0.00135f * b * b * b;
    else if (b <= 20)
        p = 0.02189f * b + 0.82227f - 0.00114f * b * b + 0.00002f * b * b * b;
    else if (b <= 39)
        p = 0.00187f * b + 0.9459f - 0.00002f * b * b;
    else if (b <= 45)
        p = 0.0000666f * b + 0.9858026f;
    else if (b <= 55)
        p = 0.00021f * b + 0.97935f;
    else if (b <= 65)
        p = 0.00014f * b + 0.9832f;
    else if (b <= 80)
        p = 0.0000933f * b + 0.9862355f;
    else if (b <= 99)
        p = 0.0000631f * b + 0.988652f;
    else
        p = 1;
    return SignOf(x) * std::fabs(p);
}

float BesselRatioExtended(float x) {
    const float b = std::fabs(x);
    if (b > 99) return SignOf(x) * (7.234873271821541e-6f * b + 0.9942213462513814f);
    return BesselRatio(x);
}

float InverseBesselRatio(float m) {
    if (std::fabs(m) < 1e-6f) return 0;
    if (m <= 0.6989f) return 2.1065f * m - 0.00252f - 1.12674f * m * m + 3.09414f * m * m * m;
    if (m <= 0.8666f) return 344.25644f * m - 82.06253f - 478.71057f * m * m + 226.35886f * m * m * m;
    if (m <= 0.9259f) return 486.69736f - 1127.7574f * m + 658.806f * m * m;
    if (m <= 0.9553f) return 3117.1584f - 6767.5825f * m + 3681.641f * m * m;
    if (m <= 0.9635f) return 77576.41f - 162332.53f * m + 84935.625f * m * m;
    if (m <= 0.9884f) return 49773.47f - 102737.234f * m + 53033.832f * m * m;
    if (m <= 0.9888f) return 15000 * m - 14787;
    if (m <= 0.9909f) return 4761.905f * m - 4663.5713f;
    if (m <= 0.9923f) return 7142.857f * m - 7022.857f;
    if (m <= 0.9937f) return 10714.285f * m - 10566.785f;
    if (m <= 0.9949f) return 15833.333f * m - 15653.583f;
    return 100;
}

float InverseBesselRatioExtended(float m) {
    if (m > 0.9949f) return 138219.42174091845f * m - 137420.6995613434f;
    return InverseBesselRatio(m);
}

float BesselRatioPoly(float x) {
    const float ax = std::fabs(x);
    if (ax <= 1e-4f) return 0;
    const float t = ax / 3.75f;
    if (t > 1) {
        const float u = 1 / t;
        return SignOf(x) * HornerF(P1, u) / HornerF(P0, u);
    }
    const float s = t * t;
    return x * HornerF(Q1, s) / HornerF(Q0, s);
}

float InverseBesselRatioPoly(float m) {
    float lo = 0, hi = 1;
    bool bracketed = false;
    for (int i = 0; i < 8; ++i) {
        if (m < BesselRatioPoly(hi)) {
            bracketed = true;
            break;
        }
        lo = hi;
        hi = 2 * hi;
    }
    if (!bracketed) return hi;
    for (int i = 0; i < 11; ++i) {
        const float mid = (lo + hi) / 2;
        if (m < BesselRatioPoly(mid))
            hi = mid;
        else
            lo = mid;
    }
    return (lo + hi) / 2;
}

float BesselI0Split(float x) {
    const float ax = std::fabs(x);
    const double t = double(ax) / 3.75;
    if (ax < 3.75f) return float(Horner(Q0, t * t));
    return HornerF(P0, float(1 / t));
}

float BesselI0(float x) {
    const float ax = std::fabs(x);
    const float v = BesselI0Split(x);
    if (ax < 3.75f) return v;
    return v * std::exp(ax) / std::sqrt(ax);
}

float ClampedAtanh(float x) {
    if (x > 0.99999f) return 54;
    if (x < -0.99999f) return -54;
    return 0.5f * std::log((1 + x) / (1 - x));
}

void RationalSaturation(float x, float& y) {
    const float ax = std::fabs(x);
    const float v = (0.4807f + ax) * ax / ((0.8636f + ax) * ax + 1.3943f);
    y = SignOf(x) * std::min(1.f, v);
}

void CorrelationCoefficient(std::span<const float> x, std::span<const float> y, int n, float& r) {
    r = 0;
    if (n < 2) return;
    assert(x.size() >= std::size_t(n) && y.size() >= std::size_t(n));
    float sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (std::size_t i = 0; i < std::size_t(n); ++i) {
        sx += x[i];
        sy += y[i];
        sxx += x[i] * x[i];
        syy += y[i] * y[i];
        sxy += x[i] * y[i];
    }
    const float fn = float(n);
    const float mx = sx / fn, my = sy / fn;
    const float vx = sxx / fn - mx * mx, vy = syy / fn - my * my;
    if (!(vx > 0) || !(vy > 0)) return;
    r = (sxy / fn - mx * my) / (std::sqrt(vx) * std::sqrt(vy));
}

float InverseBesselRatioBisect(float m) {
    if (m >= 0.9995f) return 998.04f;
    return ConcentrationBisect(m, 999.99f, [](float v) { return BesselRatioPoly(v); });
}

float InverseTanhBisect(float m) {
    if (m >= 0.99999f) return 6.06f;
    return ConcentrationBisect(m, 6.06f, [](float v) { return std::tanh(v); });
}

void HLCoefficientsFromFom(int acentric, float& fom, float phase, float& a, float& b, float& c, float& d) {
    if (fom < 0.001f) {
        fom = 0;
        a = b = c = d = 0;
        return;
    }
    const float x = acentric == 1 ? InverseBesselRatioBisect(fom) : InverseTanhBisect(fom);
    const float phi = phase * DegToRad;
    a = x * std::cos(phi);
    b = x * std::sin(phi);
    c = x * std::cos(2 * phi);
    d = x * std::sin(2 * phi);
}

// ---- integers ---------------------------------------------------------------

std::int64_t PartialProduct(int n, int m) {
    if (m == -1) m = 2;
    std::int64_t p = 1;
    for (int i = m; i <= n; ++i) p *= i;
    return p;
}

// Built up as C(n - k + i, i) = C(n - k + i - 1, i - 1) (n - k + i) / i, exact
// at every step, so the result is right whenever it fits in 64 bits.
std::int64_t BinomialCoefficient(int n, int k) {
    if (k < 0 || k > n) return 0;
    __int128 r = 1;
    for (int i = 1; i <= k; ++i) r = r * (n - k + i) / i;
    return static_cast<std::int64_t>(r);
}

void RanduStep(std::int32_t seed, std::int32_t& newSeed, float& r) {
    const std::uint32_t product = static_cast<std::uint32_t>(seed) * 65539u;
    newSeed = static_cast<std::int32_t>(product & 0x7fffffffu);
    r = float(double(newSeed) / 2147483648.0);
    // Seeds within 64 of 2^31 would round to 1 in single precision.
    if (r >= 1) r = std::nextafter(1.f, 0.f);
}

int AngleDifference(int a, int b) {
    const int d = std::abs(a - b);
    return std::min(d, 360 - d);
}

void UnpackIndexCode(std::int32_t code, int& a, int& b, int& c) {
    const std::int64_t v = std::llabs(std::int64_t(code));
    a = int(v / 262144 - 4096);
    b = int((v / 32) % 8192 - 4096);
    c = int(v % 32 - 1);
}

void UnpackHkl(std::int32_t code, int& h, int& k, int& l) {
    h = code / 262144;
    const std::int32_t rest = code % 262144;
    k = rest / 512 - 256;
    l = rest % 512 - 256;
}

} // namespace vek
