#include "core/maps/Contouring.h"

#include <algorithm>
#include <cmath>

#include "core/util/Plotting.h"

namespace vek {

void ResampleMapSection(const float* map, int32_t nx, int32_t ny, int32_t nz, int32_t o, int32_t s,
                        const std::array<float, 4>& window, int32_t p, int32_t q, Array2<float>& out) {
    out.assign(static_cast<std::size_t>(std::max(0, p)), static_cast<std::size_t>(std::max(0, q)), 0.0f);
    int32_t nh = 0, nv = 0, ns = 0;
    switch (o) {
    case 1: nh = nx; nv = ny; ns = nz; break;
    case 2: nh = ny; nv = nz; ns = nx; break;
    case 3: nh = nz; nv = nx; ns = ny; break;
    default: return;
    }
    if (nh < 1 || nv < 1 || ns < 1 || map == nullptr) return;
    int32_t c = s % (ns + 1);
    if (c == 0) c = 1;
    // The value at horizontal index k, vertical index l (1-based) of the section.
    auto at = [&](int32_t k, int32_t l) {
        int32_t ix = 0, iy = 0, iz = 0;
        switch (o) {
        case 1: ix = k; iy = l; iz = c; break;
        case 2: iy = k; iz = l; ix = c; break;
        default: iz = k; ix = l; iy = c; break;
        }
        ix = std::min(ix, nx);
        iy = std::min(iy, ny);
        iz = std::min(iz, nz);
        return map[(static_cast<std::size_t>(iz - 1) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(iy - 1)) *
                       static_cast<std::size_t>(nx) +
                   static_cast<std::size_t>(ix - 1)];
    };
    const double dh = 1.0 / nh, dv = 1.0 / nv;
    auto cell = [](double u, double step, int32_t n, int32_t& k, double& frac) {
        k = n;
        for (int32_t t = 1; t <= n; ++t) {
            const double lo = (t - 1) * step;
            if (std::fabs(lo - u) <= 1e-4 || (lo < u && u <= t * step)) {
                k = t;
                break;
            }
        }
        frac = (u - (k - 1) * step) / step;
    };
    const auto [hs, vs, he, ve] = window;
    for (int32_t i = 1; i <= p; ++i)
        for (int32_t j = 1; j <= q; ++j) {
            // One point along an axis sits at the window's start.
            const double fu = p > 1 ? (he - hs) / (p - 1) * (i - 1) : 0.0, fv = q > 1 ? (ve - vs) / (q - 1) * (j - 1) : 0.0;
            const double u = std::fmod(fu + hs + 10.0, 1.0), v = std::fmod(fv + vs + 10.0, 1.0);
            int32_t k = 1, l = 1;
            double a = 0, b = 0;
            cell(u, dh, nh, k, a);
            cell(v, dv, nv, l, b);
            const int32_t k1 = k + 1 > nh ? 1 : k + 1, l1 = l + 1 > nv ? 1 : l + 1;
            const double c00 = at(k, l), c10 = at(k1, l), c01 = at(k, l1), c11 = at(k1, l1);
            out(static_cast<std::size_t>(i), static_cast<std::size_t>(j)) =
                static_cast<float>(c00 + (c10 - c00) * a + (c01 - c00) * b + a * b * (c11 - c10 - c01 + c00));
        }
}

void ContourSegments(const std::vector<float>& d, int32_t ilb, int32_t iub, int32_t jlb, int32_t jub,
                     const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& z,
                     int32_t& count, std::vector<std::array<float, 3>>& segments, int32_t capacity, int32_t& overflow) {
    if (jlb >= jub) return;
    const int32_t nc = static_cast<int32_t>(z.size());
    const int32_t width = iub - ilb + 1;
    auto value = [&](int32_t i, int32_t j) {
        return d[static_cast<std::size_t>(j - jlb) * static_cast<std::size_t>(width) + static_cast<std::size_t>(i - ilb)];
    };
    auto add = [&](float x1, float y1, float x2, float y2, int32_t k) {
        if (count + 2 > capacity) {
            overflow = -1;
            return;
        }
        if (static_cast<int64_t>(segments.size()) < count + 2) segments.resize(static_cast<std::size_t>(count + 2));
        segments[static_cast<std::size_t>(count)] = {x1, y1, static_cast<float>(k)};
        segments[static_cast<std::size_t>(count + 1)] = {x2, y2, static_cast<float>(k)};
        count += 2;
    };
    for (int32_t j = jub - 1; j >= jlb; --j)
        for (int32_t i = ilb; i <= iub - 1; ++i) {
            PumpGuiEvents();
            const double corner[5] = {0, value(i, j), value(i + 1, j), value(i + 1, j + 1), value(i, j + 1)};
            const double lo = std::min({corner[1], corner[2], corner[3], corner[4]});
            const double hi = std::max({corner[1], corner[2], corner[3], corner[4]});
            if (nc <= 0 || hi < z[0] || lo > z[static_cast<std::size_t>(nc - 1)]) continue;
            const double xs[5] = {(x[static_cast<std::size_t>(i - ilb)] + x[static_cast<std::size_t>(i + 1 - ilb)]) / 2.0,
                                  x[static_cast<std::size_t>(i - ilb)], x[static_cast<std::size_t>(i + 1 - ilb)],
                                  x[static_cast<std::size_t>(i + 1 - ilb)], x[static_cast<std::size_t>(i - ilb)]};
            const double ys[5] = {(y[static_cast<std::size_t>(j - jlb)] + y[static_cast<std::size_t>(j + 1 - jlb)]) / 2.0,
                                  y[static_cast<std::size_t>(j - jlb)], y[static_cast<std::size_t>(j - jlb)],
                                  y[static_cast<std::size_t>(j + 1 - jlb)], y[static_cast<std::size_t>(j + 1 - jlb)]};
            for (int32_t k = 1; k <= nc; ++k) {
                const double level = z[static_cast<std::size_t>(k - 1)];
                if (level < lo || level > hi) continue;
                double h[5];
                int sh[5];
                for (int m = 1; m <= 4; ++m) h[m] = corner[m] - level;
                h[0] = (h[1] + h[2] + h[3] + h[4]) / 4.0;
                for (int m = 0; m <= 4; ++m) sh[m] = h[m] > 0 ? 1 : h[m] < 0 ? -1 : 0;
                auto cross = [&](int p1, int p2, double& cx, double& cy) {
                    cx = (h[p2] * xs[p1] - h[p1] * xs[p2]) / (h[p2] - h[p1]);
                    cy = (h[p2] * ys[p1] - h[p1] * ys[p2]) / (h[p2] - h[p1]);
                };
                for (int m1 = 1; m1 <= 4; ++m1) {
                    const int m3 = m1 == 4 ? 1 : m1 + 1;
                    const int v[3] = {m1, 0, m3};
                    const int s[3] = {sh[m1], sh[0], sh[m3]};
                    const int zeros = (s[0] == 0) + (s[1] == 0) + (s[2] == 0);
                    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
                    if (zeros == 0) {
                        if (s[0] == s[1] && s[1] == s[2]) continue;
                        // The two sides of the cyclic order m1-0, 0-m3, m3-m1 whose ends differ.
                        const int sides[3][2] = {{v[0], v[1]}, {v[1], v[2]}, {v[2], v[0]}};
                        const bool differ[3] = {s[0] != s[1], s[1] != s[2], s[2] != s[0]};
                        int first = -1, second = -1;
                        if (differ[0] && differ[1]) first = 0, second = 1;
                        else if (differ[1] && differ[2]) first = 1, second = 2;
                        else first = 2, second = 0;
                        cross(sides[first][0], sides[first][1], x1, y1);
                        cross(sides[second][0], sides[second][1], x2, y2);
                    } else if (zeros == 3) {
                        x1 = xs[m3], y1 = ys[m3], x2 = xs[m1], y2 = ys[m1];
                    } else if (zeros == 2) {
                        int a = -1, b = -1;
                        if (s[0] == 0 && s[1] == 0) a = v[0], b = v[1];
                        else if (s[1] == 0 && s[2] == 0) a = v[1], b = v[2];
                        else a = v[2], b = v[0];
                        x1 = xs[a], y1 = ys[a], x2 = xs[b], y2 = ys[b];
                    } else {
                        // One vertex on the level: a segment only when the other two lie on opposite sides.
                        const int z0 = s[0] == 0 ? 0 : s[1] == 0 ? 1 : 2;
                        const int o1 = (z0 + 1) % 3, o2 = (z0 + 2) % 3;
                        if (s[o1] == s[o2]) continue;
                        x1 = xs[v[z0]], y1 = ys[v[z0]];
                        cross(v[o1], v[o2], x2, y2);
                    }
                    add(static_cast<float>(x1), static_cast<float>(y1), static_cast<float>(x2), static_cast<float>(y2), k);
                }
            }
        }
}

} // namespace vek
