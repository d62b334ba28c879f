#include "gui/viewer/ViewerMath.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {
int quatCalls = 0;
constexpr double kTiny = 1e-9;
double Dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
std::array<double, 3> Cross3(const double* a, const double* b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
void Normalise3(double* v) {
    const double l = std::sqrt(Dot3(v, v));
    if (l > 0)
        for (int i = 0; i < 3; ++i) v[i] /= l;
}
} // namespace

CellMatricesResult CellMatrices(const std::array<float, 6>& cell) {
    CellMatricesResult r;
    const double a = cell[0], b = cell[1], c = cell[2];
    const double d2r = 0.017453292519943295;
    const double ca = std::cos(cell[3] * d2r), cb = std::cos(cell[4] * d2r), cg = std::cos(cell[5] * d2r);
    const double sa = std::sin(cell[3] * d2r), sb = std::sin(cell[4] * d2r), sg = std::sin(cell[5] * d2r);
    double cgs = (sa * sb != 0) ? (ca * cb - cg) / (sa * sb) : 0;
    cgs = std::clamp(cgs, -1.0, 1.0);
    const double sgs = std::sin(std::acos(cgs));
    Matrix3& m = r.orth;
    m = {a * sb, -b * sa * cgs, 0, 0, b * sa * sgs, 0, a * cb, b * ca, c};
    const double det = m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
                       m[2] * (m[3] * m[7] - m[4] * m[6]);
    if (std::fabs(det) < kTiny) {
        r.frac = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    } else {
        r.frac = {(m[4] * m[8] - m[5] * m[7]) / det, (m[2] * m[7] - m[1] * m[8]) / det, (m[1] * m[5] - m[2] * m[4]) / det,
                  (m[5] * m[6] - m[3] * m[8]) / det, (m[0] * m[8] - m[2] * m[6]) / det, (m[2] * m[3] - m[0] * m[5]) / det,
                  (m[3] * m[7] - m[4] * m[6]) / det, (m[1] * m[6] - m[0] * m[7]) / det, (m[0] * m[4] - m[1] * m[3]) / det};
    }
    const double v2 = a * a * b * b * c * c + 2 * (a * b * cg) * (a * c * cb) * (b * c * ca) -
                      b * b * (a * c * cb) * (a * c * cb) - a * a * (b * c * ca) * (b * c * ca) -
                      c * c * (a * b * cg) * (a * b * cg);
    const double v = std::sqrt(std::max(v2, 0.0));
    if (v > 0) {
        const double as = b * c * sa / v, bs = c * a * sb / v, cs = a * b * sg / v;
        const double cas = (sb * sg != 0) ? (cb * cg - ca) / (sb * sg) : 0;
        const double cbs = (sa * sg != 0) ? (ca * cg - cb) / (sa * sg) : 0;
        const double cgs2 = (sa * sb != 0) ? (ca * cb - cg) / (sa * sb) : 0;
        r.reciprocal = {float(as), float(bs), float(cs), float(cas), float(cbs), float(cgs2)};
        r.reciprocalMetric = {as * as,        as * bs * cgs2, as * cs * cbs, as * bs * cgs2, bs * bs,
                              bs * cs * cas, as * cs * cbs,  bs * cs * cas, cs * cs};
    }
    return r;
}

bool InvertMatrix4(const Matrix4& m, Matrix4& inv) {
    Matrix4 t{};
    t[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    t[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    t[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    t[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    t[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    t[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    t[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    t[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    t[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    t[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    t[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    t[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    t[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    t[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    t[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    t[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const double det = m[0] * t[0] + m[1] * t[4] + m[2] * t[8] + m[3] * t[12];
    if (std::fabs(det) < kTiny) {
        inv = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        return false;
    }
    for (int i = 0; i < 16; ++i) inv[static_cast<std::size_t>(i)] = t[static_cast<std::size_t>(i)] / det;
    return true;
}

Quat MatrixToQuaternion(const Matrix4& m) {
    Quat q{};
    const double t = m[0] + m[5] + m[10] + 1;
    if (t > 0) {
        const double b = 0.5 / std::sqrt(t);
        q = {(m[9] - m[6]) * b, (m[2] - m[8]) * b, (m[4] - m[1]) * b, 0.25 / b};
    } else if (m[0] > m[5] && m[0] > m[10]) {
        const double s = 2 * std::sqrt(1 + m[0] - m[5] - m[10]);
        q = {s / 4, (m[1] + m[4]) / s, (m[2] + m[8]) / s, (m[9] - m[6]) / s};
    } else if (m[5] > m[10]) {
        const double s = 2 * std::sqrt(1 + m[5] - m[0] - m[10]);
        q = {(m[1] + m[4]) / s, s / 4, (m[6] + m[9]) / s, (m[2] - m[8]) / s};
    } else {
        const double s = 2 * std::sqrt(1 + m[10] - m[0] - m[5]);
        q = {(m[2] + m[8]) / s, (m[6] + m[9]) / s, s / 4, (m[4] - m[1]) / s};
    }
    const double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
    if (n > 0)
        for (double& c : q) c /= n;
    return q;
}

Quat MultiplyQuats(const Quat& a, const Quat& b) {
    Quat r{a[3] * b[0] + b[3] * a[0] + (b[1] * a[2] - b[2] * a[1]), a[3] * b[1] + b[3] * a[1] + (b[2] * a[0] - b[0] * a[2]),
           a[3] * b[2] + b[3] * a[2] + (b[0] * a[1] - b[1] * a[0]), a[3] * b[3] - (a[0] * b[0] + a[1] * b[1] + a[2] * b[2])};
    if (++quatCalls > 97) {
        quatCalls = 0;
        const double n = r[0] * r[0] + r[1] * r[1] + r[2] * r[2] + r[3] * r[3];
        if (n > 0)
            for (double& c : r) c /= n;
    }
    return r;
}

Quat TrackballQuat(double x1, double y1, double x2, double y2) {
    if (x1 == x2 && y1 == y2) return {0, 0, 0, 1};
    auto lift = [](double x, double y) {
        const double d = std::sqrt(x * x + y * y);
        std::array<double, 3> p{x, y, d < 0.5656854249492381 ? std::sqrt(0.64 - d * d) : 0.64 / (2 * d)};
        Normalise3(p.data());
        return p;
    };
    const auto p1 = lift(x1, y1), p2 = lift(x2, y2);
    auto axis = Cross3(p2.data(), p1.data());
    Normalise3(axis.data());
    const double theta = std::acos(std::clamp(Dot3(p1.data(), p2.data()), -1.0, 1.0));
    const double s = std::sin(theta / 2);
    return {axis[0] * s, axis[1] * s, axis[2] * s, std::cos(theta / 2)};
}

Matrix4 QuatToMatrix(const Quat& q0) {
    Quat q = q0;
    const double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0)
        for (double& c : q) c /= n;
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    return {1 - 2 * (y * y + z * z), 2 * (x * y - z * w),     2 * (x * z + y * w),     0,
            2 * (x * y + z * w),     1 - 2 * (x * x + z * z), 2 * (y * z - x * w),     0,
            2 * (x * z - y * w),     2 * (y * z + x * w),     1 - 2 * (x * x + y * y), 0,
            0,                       0,                       0,                       1};
}

std::array<double, 3> PerpendicularVector(double a, double b, double c) {
    auto zero = [](double v) { return std::fabs(v) < kTiny; };
    if (!zero(a)) {
        if (!zero(b) && !zero(c)) {
            std::array<double, 3> p{c, c, -(a + b)};
            Normalise3(p.data());
            return p;
        }
        if (zero(b)) return {0, 1, 0};
        return {0, 0, 1};
    }
    if (!zero(c)) return {1, 0, 0};
    return {0, 0, 1};
}

bool BondFrameMatrix(const std::array<double, 3>& from, const std::array<double, 3>& to,
                     const std::array<double, 3>& ref, Matrix4& m, double& length) {
    std::array<double, 3> n{to[0] - from[0], to[1] - from[1], to[2] - from[2]};
    length = std::sqrt(Dot3(n.data(), n.data()));
    m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    if (length < kTiny) return false; // coincident atoms: nothing to draw
    for (double& c : n) c /= length;
    std::array<double, 3> q;
    if (std::sqrt(Dot3(ref.data(), ref.data())) < kTiny) {
        q = PerpendicularVector(n[0], n[1], n[2]);
    } else {
        const std::array<double, 3> d{ref[0] - from[0], ref[1] - from[1], ref[2] - from[2]};
        q = Cross3(n.data(), d.data());
        if (std::sqrt(Dot3(q.data(), q.data())) < kTiny) q = PerpendicularVector(n[0], n[1], n[2]);
    }
    Normalise3(q.data());
    auto r = Cross3(n.data(), q.data());
    Normalise3(r.data());
    m = {q[0], q[1], q[2], 0, r[0], r[1], r[2], 0, n[0], n[1], n[2], 0, 0, 0, 0, 1};
    return true;
}

float GeometryOfPoints(int n, const float* p) {
    auto sub = [&](int i, int j) {
        return std::array<float, 3>{p[3 * i] - p[3 * j], p[3 * i + 1] - p[3 * j + 1], p[3 * i + 2] - p[3 * j + 2]};
    };
    auto dot = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
    };
    auto cross = [](const std::array<float, 3>& a, const std::array<float, 3>& b) {
        return std::array<float, 3>{a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
    };
    auto len = [&](const std::array<float, 3>& a) { return std::sqrt(dot(a, a)); };
    const float deg = 360.0f / 6.283185307179586f;
    auto clampCos = [](float c) { return std::clamp(c, -0.999999f, 0.999999f); };
    if (n == 2) return len(sub(1, 0));
    if (n == 3) {
        const auto u = sub(0, 1), v = sub(2, 1);
        const float l = len(u) * len(v);
        if (l <= 0) return 0; // coincident points
        return std::acos(clampCos(dot(u, v) / l)) * deg;
    }
    if (n == 4) {
        const auto b1 = sub(1, 0), b2 = sub(2, 1), b3 = sub(3, 2);
        const float l1 = len(b1), l2 = len(b2), l3 = len(b3);
        if (l1 <= 0 || l2 <= 0 || l3 <= 0) return 0;
        const float t1 = std::acos(clampCos(dot(b1, b2) / (l1 * l2)));
        const float t2 = std::acos(clampCos(dot(b2, b3) / (l2 * l3)));
        const float denom = l1 * l2 * std::sin(t1) * l2 * l3 * std::sin(t2);
        if (denom == 0) return 0;
        float phi = std::acos(clampCos(dot(cross(b1, b2), cross(b2, b3)) / denom)) * deg;
        if (dot(b1, cross(b2, b3)) < 0) phi = -phi;
        return phi;
    }
    return 0;
}

double DihedralAngle(const double* p) {
    const double b1[3] = {p[3] - p[0], p[4] - p[1], p[5] - p[2]};
    const double b2[3] = {p[6] - p[3], p[7] - p[4], p[8] - p[5]};
    const double b3[3] = {p[9] - p[6], p[10] - p[7], p[11] - p[8]};
    const auto n1 = Cross3(b1, b2), n2 = Cross3(b2, b3);
    return std::atan2(std::sqrt(Dot3(b2, b2)) * Dot3(n1.data(), b3), Dot3(n1.data(), n2.data())) * 57.2958;
}

std::array<float, 3> RgbToHsv(float r, float g, float b) {
    const float mx = std::max({r, g, b}), mn = std::min({r, g, b});
    if (mx == mn || mx == 0) return {0, 0, mx};
    const float d = mx - mn;
    float h = (r == mx) ? (g - b) / d : (g == mx) ? (b - r) / d + 2 : (r - g) / d + 4;
    if (h < 0) h += 6;
    return {h, d / mx, mx};
}

std::array<float, 3> HsvToRgb(float h, float s, float v) {
    if (s == 0) return {v, v, v};
    const int i = static_cast<int>(std::floor(h));
    const float f = h - static_cast<float>(i), p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
    switch (i) {
    case 0: return {v, t, p};
    case 1: return {q, v, p};
    case 2: return {p, v, t};
    case 3: return {p, q, v};
    case 4: return {t, p, v};
    default: return {v, p, q};
    }
}

namespace {
template <class F> void ThroughHsv(float* rgb, F change) {
    auto hsv = RgbToHsv(rgb[0], rgb[1], rgb[2]);
    change(hsv);
    const auto c = HsvToRgb(hsv[0], hsv[1], hsv[2]);
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}
} // namespace

void AnaglyphColour(float* rgb) {
    ThroughHsv(rgb, [](std::array<float, 3>& h) { h[1] = std::min(h[1], 0.25f); });
}
void HueColour(float* rgb, float range, float value) {
    if (std::fabs(range) < 1e-6f) return;
    const auto c = HsvToRgb(4 * value / range, 1, 1);
    rgb[0] = c[0];
    rgb[1] = c[1];
    rgb[2] = c[2];
}
void SetColourValue(float* rgb, float value) {
    ThroughHsv(rgb, [&](std::array<float, 3>& h) { h[2] = value < 0.3f ? 0.3f : value; });
}
void DarkenColour(float* rgb) {
    ThroughHsv(rgb, [](std::array<float, 3>& h) { h[2] *= 0.65f; });
}

} // namespace vek
