#include "core/maps/PeakFits.h"

#include <algorithm>
#include <cmath>

#include "core/maps/UniquePeaks.h"
#include "core/util/Listing.h"

namespace vek {

void SwapPivotRows(int32_t length, std::vector<double>& matrix, std::vector<int32_t>& pivot, int32_t i, int32_t j,
                   int32_t stride) {
    if (i == j) return;
    std::swap(pivot[static_cast<std::size_t>(i - 1)], pivot[static_cast<std::size_t>(j - 1)]);
    for (int32_t k = 0; k < length; ++k)
        std::swap(matrix[static_cast<std::size_t>(i - 1 + k * stride)], matrix[static_cast<std::size_t>(j - 1 + k * stride)]);
}

int32_t InvertMatrixN(int32_t n, std::vector<double>& a) {
    auto at = [&a, n](int32_t i, int32_t j) -> double& { return a[static_cast<std::size_t>((j - 1) * n + (i - 1))]; };
    std::vector<int32_t> pivot(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) pivot[static_cast<std::size_t>(i - 1)] = i;
    auto fail = [] {
        WriteListing(" inverter fails");
        return 1;
    };
    // Crout: L (unit diagonal below) and U in place, rows swapped for the
    // largest pivot of each column.
    for (int32_t j = 1; j <= n; ++j) {
        for (int32_t i = 1; i < j; ++i) {
            double s = at(i, j);
            for (int32_t k = 1; k < i; ++k) s -= at(i, k) * at(k, j);
            at(i, j) = s;
        }
        int32_t best = j;
        double big = -1.0, before = 0.0;
        for (int32_t i = j; i <= n; ++i) {
            const double original = at(i, j);
            double s = original;
            for (int32_t k = 1; k < j; ++k) s -= at(i, k) * at(k, j);
            at(i, j) = s;
            if (std::fabs(s) > big) {
                big = std::fabs(s);
                best = i;
                before = original;
            }
        }
        if (big <= std::ldexp(std::fabs(before), -16) || big <= 1e-30) return fail();
        SwapPivotRows(n, a, pivot, j, best, n);
        for (int32_t i = j + 1; i <= n; ++i) at(i, j) /= at(j, j);
    }
    // Inverse of L U, then the columns put back in the pivot order.
    std::vector<double> inv(static_cast<std::size_t>(n * n), 0.0);
    for (int32_t c = 1; c <= n; ++c) {
        std::vector<double> x(static_cast<std::size_t>(n), 0.0);
        for (int32_t i = 1; i <= n; ++i) x[static_cast<std::size_t>(i - 1)] = pivot[static_cast<std::size_t>(i - 1)] == c ? 1.0 : 0.0;
        for (int32_t i = 1; i <= n; ++i)
            for (int32_t k = 1; k < i; ++k) x[static_cast<std::size_t>(i - 1)] -= at(i, k) * x[static_cast<std::size_t>(k - 1)];
        for (int32_t i = n; i >= 1; --i) {
            for (int32_t k = i + 1; k <= n; ++k) x[static_cast<std::size_t>(i - 1)] -= at(i, k) * x[static_cast<std::size_t>(k - 1)];
            x[static_cast<std::size_t>(i - 1)] /= at(i, i);
        }
        for (int32_t i = 1; i <= n; ++i) inv[static_cast<std::size_t>((c - 1) * n + (i - 1))] = x[static_cast<std::size_t>(i - 1)];
    }
    a = inv;
    return 0;
}

int32_t InvertMatrix3(std::array<double, 9>& a) {
    std::vector<double> m(a.begin(), a.end());
    const int32_t r = InvertMatrixN(3, m);
    if (r == 0) std::copy(m.begin(), m.end(), a.begin());
    return r;
}

void ParabolicPeak3(float p1, float p2, float p3, float y1, float& y2, float y3, float& position, float& value) {
    if (y1 == y2 && y2 == y3) y2 += 1.0f;
    std::array<double, 9> m{static_cast<double>(p1) * p1, static_cast<double>(p2) * p2, static_cast<double>(p3) * p3,
                            p1, p2, p3, 1.0, 1.0, 1.0};
    std::array<double, 3> b{y1, y2, y3};
    double det = 0;
    if (!SolveLinear3(m, b, det) || b[0] == 0.0) {
        position = p2;
        value = y2;
        return;
    }
    const double u = -b[1] / (2.0 * b[0]);
    position = static_cast<float>(u);
    value = static_cast<float>(b[0] * u * u + b[1] * u + b[2]);
}

float CappedCubic(float x) { return std::min(1.0f, ((0.0106f * x - 0.1304f) * x + 0.5658f) * x); }

bool FitPeakLogQuadratic(const std::array<int32_t, 27>& values, std::array<float, 3>& offset, float& height) {
    offset = {0, 0, 0};
    for (int32_t v : values)
        if (v < 1) return false;
    std::array<double, 27> l{};
    for (std::size_t q = 0; q < 27; ++q) l[q] = std::log(static_cast<double>(values[q]));
    for (std::size_t q : {0u, 2u, 6u, 8u, 18u, 20u, 24u, 26u}) l[q] = std::log(1.001);
    l[0] = 0.0009995469;
    double s = 0, sx = 0, sy = 0, sz = 0, bx = 0, by = 0, bz = 0, d12 = 0, d13 = 0, d23 = 0;
    for (int c = -1; c <= 1; ++c)
        for (int b = -1; b <= 1; ++b)
            for (int a = -1; a <= 1; ++a) {
                const double v = l[static_cast<std::size_t>((a + 1) + 3 * (b + 1) + 9 * (c + 1))];
                s += v;
                sx += a * a * v;
                sy += b * b * v;
                sz += c * c * v;
                bx += a * v;
                by += b * v;
                bz += c * v;
                if (c == 0 && a != 0 && b != 0) d12 += a * b * v;
                if (b == 0 && a != 0 && c != 0) d13 += a * c * v;
                if (a == 0 && b != 0 && c != 0) d23 += b * c * v;
            }
    const double m[4][4] = {{18, -10, -10, -10}, {-10, 11, 4, 4}, {-10, 4, 11, 4}, {-10, 4, 4, 11}};
    const double rhs[4] = {s, sx, sy, sz};
    double r[4] = {0, 0, 0, 0};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[i] += m[i][j] * rhs[j] / 42.0;
    const double a0 = r[0], c1 = r[1], c2 = r[2], c3 = r[3];
    bx *= 0.1;
    by *= 0.1;
    bz *= 0.1;
    d12 *= 0.25;
    d13 *= 0.25;
    d23 *= 0.25;
    std::array<double, 9> h{-2 * c1, -d12, -d13, -d12, -2 * c2, -d23, -d13, -d23, -2 * c3};
    if (InvertMatrix3(h) != 0) return false;
    double o[3];
    for (int i = 0; i < 3; ++i)
        o[i] = h[static_cast<std::size_t>(i)] * bx + h[static_cast<std::size_t>(3 + i)] * by + h[static_cast<std::size_t>(6 + i)] * bz;
    for (int i = 0; i < 3; ++i) offset[static_cast<std::size_t>(i)] = static_cast<float>(o[i]);
    height = static_cast<float>(std::exp(a0 + bx * o[0] + by * o[1] + bz * o[2] + c1 * o[0] * o[0] + c2 * o[1] * o[1] +
                                         c3 * o[2] * o[2] + d23 * o[1] * o[2] + d13 * o[0] * o[2] + d12 * o[0] * o[1]));
    return true;
}

} // namespace vek
