// Geometry of single positions.
#include "core/model/CrystalGeometry.h"

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/SymmetryImages.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

constexpr float kDegToRad = 0.017453292519943295f;
constexpr float kRadToDeg = 57.29577951308232f;

float Quadratic(const Vec3f& v, const Mat3f& g) { return v.dot(g * v); }

float Norm(const Vec3f& v) { return std::sqrt(v.dot(v)); }

float ClampedAcos(float c) { return std::acos(std::clamp(c, -1.0f, 1.0f)); }

} // namespace

float MetricDistance(const Vec3f& p, const Vec3f& q, const Mat3f& g) {
    return std::sqrt(std::max(0.0f, Quadratic(p - q, g)));
}

float CartesianDistance(const Vec3f& p, const Vec3f& q) { return Norm(p - q); }

float MatrixDistance(const Vec3f& p, const Vec3f& q, const Mat3f& m) { return Norm(m * (q - p)); }

std::array<float, 6> MetricCoefficients(const std::array<float, 6>& cell) {
    const float a = cell[0], b = cell[1], c = cell[2];
    return {a * a, b * b, c * c, 2 * b * c * std::cos(cell[3] * kDegToRad), 2 * a * c * std::cos(cell[4] * kDegToRad),
            2 * a * b * std::cos(cell[5] * kDegToRad)};
}

float CoefficientDistance(const Vec3f& p, const Vec3f& q, const std::array<float, 6>& k) {
    const Vec3f d = p - q;
    const float s = k[0] * d(1) * d(1) + k[1] * d(2) * d(2) + k[2] * d(3) * d(3) + k[3] * d(2) * d(3) +
                    k[4] * d(1) * d(3) + k[5] * d(1) * d(2);
    return std::sqrt(std::max(0.0f, s));
}

float MetricAngle(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Mat3f& g) {
    const Vec3f u = p1 - p2, v = p3 - p2;
    const float nu = std::sqrt(Quadratic(u, g)), nv = std::sqrt(Quadratic(v, g));
    if (nu == 0 || nv == 0) return 0;
    return ClampedAcos(u.dot(g * v) / (nu * nv));
}

float CartesianAngle(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3) {
    return MetricAngle(p1, p2, p3, Mat3f::Identity());
}

float LatticeVectorAngle(const std::array<int, 3>& u, const std::array<int, 3>& v, const Mat3f& g) {
    const Vec3f fu(static_cast<float>(u[0]), static_cast<float>(u[1]), static_cast<float>(u[2]));
    const Vec3f fv(static_cast<float>(v[0]), static_cast<float>(v[1]), static_cast<float>(v[2]));
    return MetricAngle(fu, Vec3f(0, 0, 0), fv, g) * kRadToDeg;
}

void MinimumImageDistance(const Vec3f& p, const Vec3f& q, const Mat3f& g, float& distance, Vec3f& v) {
    float d[3], e[3];
    for (int i = 0; i < 3; ++i) {
        const float x = q(i + 1) - p(i + 1);
        d[i] = x - std::trunc(x);
        e[i] = d[i] <= 0 ? d[i] + 1.0f : d[i] - 1.0f;
    }
    float best = 0;
    for (int comb = 0; comb < 8; ++comb) {
        const Vec3f u((comb & 4) ? e[0] : d[0], (comb & 2) ? e[1] : d[1], (comb & 1) ? e[2] : d[2]);
        const float s = Quadratic(u, g);
        if (comb == 0 || s < best) {
            best = s;
            v = u;
        }
    }
    // Any shorter image v + n has |(v + n)_i| <= L |a*_i|; when that bound
    // stays below 1/2 on every axis the candidates above held it. In a
    // cell far from reduced it does not: search the translations it allows.
    const float det = g.Determinant();
    if (det > 0) {
        const Mat3f gi = g.Inverse();
        const float l = std::sqrt(std::max(best, 0.0f));
        float reach[3];
        bool sure = true;
        for (int i = 0; i < 3; ++i) {
            reach[i] = l * std::sqrt(std::max(gi(i + 1, i + 1), 0.0f)) + 1e-6f;
            if (reach[i] >= 0.5f) sure = false;
        }
        if (!sure) {
            // Only the translations inside the sphere of radius L count:
            // with g = R^T R taken from the last axis to the first, each
            // axis's range follows from what the outer ones left of L^2, so
            // a long thin cell does not open a search over a whole slab.
            const float h11 = g(3, 3), h12 = g(3, 2), h13 = g(3, 1), h22 = g(2, 2), h23 = g(2, 1), h33 = g(1, 1);
            const float r11 = std::sqrt(h11);
            const float r12 = h12 / r11, r13 = h13 / r11;
            const float r22 = std::sqrt(h22 - r12 * r12);
            const float r23 = (h23 - r12 * r13) / r22;
            const float r33 = std::sqrt(h33 - r13 * r13 - r23 * r23);
            if (r11 > 0 && r22 > 0 && r33 > 0 && std::isfinite(r23) && std::isfinite(r33)) {
                const Vec3f start = v;
                const float limit = best * (1.0f + 1e-5f) + 1e-12f;
                const auto range = [](float centre, float half, float scale, float s, int& lo, int& hi) {
                    lo = static_cast<int>(std::ceil((centre - half) / scale - s - 1e-6f));
                    hi = static_cast<int>(std::floor((centre + half) / scale - s + 1e-6f));
                };
                int lo1 = 0, hi1 = -1;
                range(0, std::sqrt(limit), r33, start(1), lo1, hi1);
                for (int a = lo1; a <= hi1; ++a) {
                    const float u1 = start(1) + static_cast<float>(a);
                    const float left1 = limit - (r33 * u1) * (r33 * u1);
                    if (left1 < 0) continue;
                    int lo2 = 0, hi2 = -1;
                    range(-r23 * u1, std::sqrt(left1), r22, start(2), lo2, hi2);
                    for (int b = lo2; b <= hi2; ++b) {
                        const float u2 = start(2) + static_cast<float>(b);
                        const float row2 = r22 * u2 + r23 * u1;
                        const float left2 = left1 - row2 * row2;
                        if (left2 < 0) continue;
                        int lo3 = 0, hi3 = -1;
                        range(-(r12 * u2 + r13 * u1), std::sqrt(left2), r11, start(3), lo3, hi3);
                        for (int c = lo3; c <= hi3; ++c) {
                            const Vec3f u = start + Vec3f(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c));
                            const float s = Quadratic(u, g);
                            if (s < best) {
                                best = s;
                                v = u;
                            }
                        }
                    }
                }
            }
        }
    }
    distance = std::sqrt(std::max(best, 0.0f));
}

float MinimumImageLength(const Vec3f& p, const Vec3f& q, const Mat3f& g) {
    float d = 0;
    Vec3f v;
    MinimumImageDistance(p, q, g, d, v);
    return d;
}

void NearestSymmetryImage(const Vec3f& p, const Vec3f& q, const Mat3f& g, float& distance, Vec3f& position) {
    const auto& s = SymmetryData;
    const int n = std::max(1, std::min(s.generalPositionCount, kMaxGeneralPositions));
    distance = 0;
    position = p;
    bool first = true;
    for (int k = 1; k <= n; ++k) {
        const Vec3f qk = SymmetryImageOfPoint(k, q);
        float d = 0;
        Vec3f v;
        MinimumImageDistance(p, qk, g, d, v);
        if (first || d < distance) {
            first = false;
            distance = d;
            position = p + v;
        }
    }
}

void SymmetryEquivalents(const Vec3f& p, std::vector<Vec3f>& positions) {
    const auto& s = SymmetryData;
    const int n = std::min(s.generalPositionCount, kMaxGeneralPositions);
    positions.clear();
    for (int k = 1; k <= n; ++k) positions.push_back(SymmetryImageOfPoint(k, p));
}

void DistinctEquivalentPositions(const Vec3f& p, std::vector<Vec3f>& positions, int& count) {
    const auto& s = SymmetryData;
    positions.clear();
    const int centrings = std::max(1, s.latticePointCount);
    const int ops = std::min(s.opCount, kMaxGeneralPositions);
    for (int m = 1; m <= centrings; ++m)
        for (int sign = 1; sign >= -1; sign -= 2) {
            if (sign == -1 && s.centro != 1) continue;
            for (int k = 1; k <= ops; ++k) {
                const Vec3f x = ApplySymmetry(p, k, static_cast<float>(sign), m);
                bool seen = false;
                for (const Vec3f& y : positions) {
                    Vec3f diff;
                    if (ShortestDistance(y, x, diff) < 0.3f) {
                        seen = true;
                        break;
                    }
                }
                if (!seen) positions.push_back(x);
            }
        }
    count = static_cast<int>(positions.size());
}

void FitMeanPlane(std::vector<Vec3f>& points, Plane4f& plane) {
    Vec3f c(0, 0, 0);
    if (points.empty()) {
        plane = {0, 0, 1, 0};
        return;
    }
    for (const Vec3f& x : points) c = c + x;
    c = c * (1.0f / static_cast<float>(points.size()));
    Mat3f s;
    for (Vec3f& x : points) {
        x = x - c;
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j) s(i, j) += x(i) * x(j);
    }
    Vec3f values;
    Mat3f vectors;
    int ok = 0;
    JacobiEigen3(s, values, vectors, ok);
    int low = 1;
    for (int k = 2; k <= 3; ++k)
        if (values(k) < values(low)) low = k;
    const Vec3f n(vectors(1, low), vectors(2, low), vectors(3, low));
    plane = {n(1), n(2), n(3), -n.dot(c)};
}

Plane4f PlaneThroughThreePoints(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, int flag) {
    Vec3f n = CrossProduct(p2 - p1, p3 - p1);
    Plane4f plane{n(1), n(2), n(3), -n.dot(p1)};
    const float len = Norm(n);
    if (flag == 1 && len > 0)
        for (float& x : plane) x /= len;
    return plane;
}

float TorsionAngle(const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4) {
    const Vec3f b1 = p2 - p1, b2 = p3 - p2, b3 = p4 - p3;
    const Vec3f m1 = CrossProduct(b1, b2), m2 = CrossProduct(b2, b3);
    const float n1 = Norm(m1), n2 = Norm(m2);
    if (n1 < 1e-5f || n2 < 1e-5f) return 0;
    const float tau = ClampedAcos(m1.dot(m2) / (n1 * n2)) * kRadToDeg;
    return CrossProduct(m1, m2).dot(b2) < 0 ? -tau : tau;
}

Vec3f CrossProduct(const Vec3f& a, const Vec3f& b) {
    return {a(2) * b(3) - a(3) * b(2), a(3) * b(1) - a(1) * b(3), a(1) * b(2) - a(2) * b(1)};
}

Vec3f UnitVectorBetween(const Vec3f& p1, const Vec3f& p2) {
    const Vec3f d = p2 - p1;
    const float len = Norm(d);
    return len > 0 ? d * (1.0f / len) : Vec3f(0, 0, 0);
}

Mat3f RotationFromUniform(float u1, float u2, float u3) {
    const float twoPi = 6.283185307179586f;
    const float theta = twoPi * u1, phi = twoPi * u2, z = u3;
    const float l = std::cos(phi) * std::sqrt(2 * z), o = std::sin(phi) * std::sqrt(2 * z);
    const float w = std::sqrt(std::max(0.0f, 2 - 2 * z));
    const float s = std::sin(theta), c = std::cos(theta);
    const float t = l * s + c * o, v = l * c - o * s;
    return Mat3f::FromRows(l * v - c, l * t - s, l * w, o * v + s, o * t - c, o * w, v * w, t * w, 1 - 2 * z);
}

Mat3f AxisAngleRotation(const Vec3f& u, float angle) {
    const float c = std::cos(angle), s = std::sin(angle), k = 1 - c;
    Mat3f r;
    r(1, 1) = u(1) * u(1) * k + c;
    r(2, 2) = u(2) * u(2) * k + c;
    r(3, 3) = u(3) * u(3) * k + c;
    r(1, 2) = u(1) * u(2) * k + u(3) * s;
    r(2, 1) = u(1) * u(2) * k - u(3) * s;
    r(1, 3) = u(1) * u(3) * k - u(2) * s;
    r(3, 1) = u(1) * u(3) * k + u(2) * s;
    r(2, 3) = u(2) * u(3) * k + u(1) * s;
    r(3, 2) = u(2) * u(3) * k - u(1) * s;
    return r;
}

void PlaceAtomByInternalCoordinates(const Vec3f& dtt, Vec3f& position, const Vec3f& a, const Vec3f& b, const Vec3f& c) {
    const float d = dtt(1), theta = dtt(2) * kDegToRad, tau = dtt(3) * kDegToRad;
    const Vec3f e1 = UnitVectorBetween(a, b);
    Vec3f n = CrossProduct(b - a, c - b);
    const float nl = Norm(n);
    if (nl > 0) n = n * (1.0f / nl);
    const Vec3f e2 = CrossProduct(n, e1);
    const float ct = std::cos(theta), cp = std::cos(tau);
    const float st = std::sqrt(std::fabs(1 - ct * ct));
    // The component along n carries the torsion's sign so that the torsion
    // D-A-B-C measured by TorsionAngle is tau again: a positive tau lies on
    // the side of -n.
    // d sqrt(1 - cos²θ - sin²θ cos²τ) = d sin θ |sin τ|, without the
    // cancellation of the difference near τ = 0 or 180.
    float last = d * st * std::fabs(std::sin(tau));
    if (dtt(3) > 0) last = -last;
    position = a + e1 * (d * ct) + e2 * (d * st * cp) + n * last;
}

void InternalCoordinates(Vec3f& dtt, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3, const Vec3f& p4) {
    dtt(1) = CartesianDistance(p1, p2);
    dtt(2) = CartesianAngle(p1, p2, p3) * kRadToDeg;
    float tau = TorsionAngle(p1, p2, p3, p4);
    if (std::fabs(tau + 180.0f) < 0.001f) tau = 180.0f;
    dtt(3) = tau;
}

} // namespace vek
