#include "core/reflections/WilsonPage.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

void CubicThrough4Points(const float x[4], const float y[4], float c[4]) {
    const float h = (y[3] - y[0]) / (x[3] - x[0]);
    const float l = (y[1] - y[0]) / (x[1] - x[0]) - h;
    const float g = (x[0] + x[1]) * x[1] - (x[0] + x[3]) * x[3];
    const float f = (x[2] - x[3]) * g - ((x[0] + x[2]) * x[2] - (x[0] + x[3]) * x[3]) * (x[1] - x[3]);
    if (std::fabs(f) >= 1e-8f) c[0] = ((x[2] - x[3]) * l - ((y[2] - y[0]) / (x[2] - x[0]) - h) * (x[1] - x[3])) / f;
    c[1] = (l - g * c[0]) / (x[1] - x[3]);
    c[2] = h - (x[3] * x[3] + x[0] * x[0] + x[3] * x[0]) * c[0] - (x[3] + x[0]) * c[1];
    c[3] = y[0] - x[0] * ((c[0] * x[0] + c[1]) * x[0] + c[2]);
}

namespace {

// The moving four-point window of the curves.
struct Window {
    int candidate = 1;
    int first = 1; // 1-based first point of the current window
    void Step(float t, const std::vector<float>& x) {
        const int n = static_cast<int>(x.size());
        if (candidate == 1 || (candidate <= n - 3 && x[static_cast<std::size_t>(candidate)] <= t)) {
            first = candidate;
            ++candidate;
        }
    }
};

float Evaluate(const Window& w, const std::vector<float>& x, const std::vector<float>& y, float t, float& fallback) {
    const int n = static_cast<int>(x.size());
    if (n < 4) {
        // Too few points for a cubic: straight segments.
        for (int i = 0; i + 1 < n; ++i)
            if (t <= x[static_cast<std::size_t>(i + 1)] || i + 2 == n) {
                const float x0 = x[static_cast<std::size_t>(i)], x1 = x[static_cast<std::size_t>(i + 1)];
                const float u = x1 != x0 ? (t - x0) / (x1 - x0) : 0.0f;
                return y[static_cast<std::size_t>(i)] + u * (y[static_cast<std::size_t>(i + 1)] - y[static_cast<std::size_t>(i)]);
            }
        return n > 0 ? y[0] : 0.0f;
    }
    const auto f = static_cast<std::size_t>(std::min(w.first, n - 3) - 1);
    float c[4] = {fallback, 0, 0, 0};
    CubicThrough4Points(&x[f], &y[f], c);
    fallback = c[0];
    return ((c[0] * t + c[1]) * t + c[2]) * t + c[3];
}

} // namespace

void WilsonPlotPage() {
    const auto& W = WilsonResults;
    const int n = W.NWilsonRanges;
    if (n < 2) return;
    std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n)), fit(static_cast<std::size_t>(n));
    for (int u = 0; u < n; ++u) {
        x[static_cast<std::size_t>(u)] = W.meanRho[static_cast<std::size_t>(u)];
        y[static_cast<std::size_t>(u)] = W.lnWilson[static_cast<std::size_t>(u)];
        fit[static_cast<std::size_t>(u)] = W.slope * x[static_cast<std::size_t>(u)] + W.intercept;
    }
    const float b = ReflectionCounts.WilsonB;
    const double eightPi2 = 8.0 * 3.1415927 * 3.1415927;
    const std::string panel[13][2] = {
        {"********************", "**************"},
        {"*   y   = Res (Ang.)", "             *"},
        {"*   x   = ln <i>    ", "/ sigfsq     *"},
        {"* ( w ) = wilson    ", "             *"},
        {"* ( * ) = calc      ", "             *"},
        {"********************", "**************"},
        {"*        intercept =", FormatF(W.intercept, 12, 5) + " *"},
        {"*            slope =", FormatF(W.slope, 12, 5) + " *"},
        {"*           b(iso) =", FormatF(b, 12, 5) + " *"},
        {"*           u(iso) =", FormatF(b / eightPi2, 12, 5) + " *"},
        {"*            scale =", FormatF(W.firstScale, 12, 5) + " *"},
        {"* scale*f(obs.)**2 =", "  f(abs.)**2 *"},
        {"********************", "**************"}};
    float vlo = 1e30f, vhi = -1e30f, rlo = 1e30f, rhi = -1e30f;
    for (int u = 0; u < n; ++u) {
        const auto uu = static_cast<std::size_t>(u);
        vlo = std::min({vlo, y[uu], fit[uu]});
        vhi = std::max({vhi, y[uu], fit[uu]});
        rlo = std::min(rlo, x[uu]);
        rhi = std::max(rhi, x[uu]);
    }
    if (vhi <= vlo) vhi = vlo + 1.0f;
    const float a = 50.0f / (vhi - vlo);
    const float step = (rhi - rlo) / 25.0f;
    std::string axis = " ";
    for (int k = 0; k <= 5; ++k) axis += FormatF(vlo + static_cast<float>(k) * (vhi - vlo) / 5.0f, 10, 3);
    std::string ticks;
    for (int k = 0; k < 6; ++k) ticks += std::string(9, ' ') + "*";
    const std::string border = std::string(6, ' ') + std::string(57, '*');
    const std::string sides = std::string(6, ' ') + "*" + std::string(55, ' ') + "*";
    WriteListing("");
    WriteListing(axis);
    WriteListing(ticks);
    WriteListing(border);
    WriteListing(sides);
    WriteListing(sides);
    Window win;
    float fallback = 1e-5f;
    for (int r = 1; r <= 26; ++r) {
        const float rho = rlo + static_cast<float>(r - 1) * step;
        std::string buf(56, ' ');
        buf[53] = '*';
        win.Step(rho, x);
        auto put = [&](float p, char sym) {
            int pos = static_cast<int>(std::min(a * (p - vlo), 52.0f) + 1.0f);
            pos = std::clamp(pos, 1, 51);
            char& cell = buf[static_cast<std::size_t>(pos - 1)];
            cell = cell == ' ' ? sym : 'x';
        };
        put(Evaluate(win, x, y, rho, fallback), 'w');
        put(Evaluate(win, x, fit, rho, fallback), '*');
        const bool labelled = r % 5 == 1;
        std::string head(6, ' ');
        if (labelled) {
            head = FormatF(rho > 0 ? 0.5f / std::sqrt(rho) : 0.0f, 6, 3);
            buf[54] = '*';
        }
        // The panel lies over the border and the ticks.
        std::string value(14, ' ');
        if (r >= 13 && r <= 25) {
            buf.replace(36, 20, panel[r - 13][0]);
            value = panel[r - 13][1];
        }
        WriteListing(head + "*  " + buf + value);
    }
    WriteListing(sides);
    WriteListing(sides);
    WriteListing(border);
    WriteListing(ticks);
}

} // namespace vek
