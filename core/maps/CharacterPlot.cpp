#include "core/maps/CharacterPlot.h"

#include <algorithm>
#include <cmath>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

namespace {

// The cubic through four points at x.
double Cubic4(const double* xs, const double* ys, double x) {
    double sum = 0;
    for (int i = 0; i < 4; ++i) {
        double term = ys[i];
        for (int j = 0; j < 4; ++j)
            if (j != i && xs[i] != xs[j]) term *= (x - xs[j]) / (xs[i] - xs[j]);
        sum += term;
    }
    return sum;
}

} // namespace

void PrintCharacterPlot(const std::vector<float>& d, int32_t unit, int32_t i0, int32_t n, int32_t m, int32_t s,
                        const std::vector<std::string>& symbols, const std::vector<std::array<std::string, 3>>& legend,
                        int32_t interpolate) {
    if (n < 1 || m < 1) return;
    auto point = [&](int32_t c, int32_t k, double& x, double& y) {
        const int64_t p = i0 + (static_cast<int64_t>(c - 1) * n + k - 1) * s;
        x = (p - 2 >= 0 && static_cast<std::size_t>(p - 2) < d.size()) ? d[static_cast<std::size_t>(p - 2)] : 0.0;
        y = (p - 1 >= 0 && static_cast<std::size_t>(p - 1) < d.size()) ? d[static_cast<std::size_t>(p - 1)] : 0.0;
    };
    double xmin = 1e30, xmax = -1e30, ymin = 1e30, ymax = -1e30;
    for (int32_t c = 1; c <= m; ++c)
        for (int32_t k = 1; k <= n; ++k) {
            double x, y;
            point(c, k, x, y);
            xmin = std::min(xmin, x);
            xmax = std::max(xmax, x);
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
    const double dx = (xmax - xmin) / 25.0;
    const double f = ymax > ymin ? 50.0 / (ymax - ymin) : 0.0;
    auto out = [unit](const std::string& line) { WriteRecord(unit, line); };
    const std::string ticks = "  " + [] {
        std::string t;
        for (int j = 0; j < 6; ++j) t += std::string(9, ' ') + "*";
        return t;
    }();
    const std::string framed = std::string(8, ' ') + "*" + std::string(55, ' ') + "*";
    out("");
    std::string head(4, ' ');
    for (int j = 0; j <= 5; ++j) head += FormatF(f > 0 ? ymin + 10.0 * j / f : ymin, 10, 3);
    out(head);
    out(ticks);
    out(std::string(8, ' ') + std::string(57, '*'));
    out(framed);
    out(framed);
    const std::string sym[7] = {"  ", "x ", "y ", "x ", " =", ")=", "( "};
    int32_t window = 1;
    for (int32_t r = 1; r <= 26; ++r) {
        const double xr = xmin + (r - 1) * dx;
        std::string cells(51, ' ');
        double rowX = xr;
        if (interpolate != 0) {
            while (window + 4 <= n) {
                double xn, yn;
                point(1, window + 4, xn, yn);
                if (xn > xr) break;
                ++window;
            }
        }
        for (int32_t c = 1; c <= m; ++c) {
            double y = 0;
            if (interpolate == 0) {
                if (r > n) continue;
                double x;
                point(c, r, x, y);
                if (c == 1) rowX = x;
            } else {
                double xs[4], ys[4];
                for (int q = 0; q < 4; ++q) point(c, std::min(n, window + q), xs[q], ys[q]);
                y = Cubic4(xs, ys, xr);
            }
            const int col = std::clamp(static_cast<int>(std::trunc(std::min((y - ymin) * f, 52.0) + 1)), 1, 51);
            const std::string symbol = Padded(static_cast<std::size_t>(c - 1) < symbols.size() ? symbols[static_cast<std::size_t>(c - 1)] : "*", 2);
            char& cell = cells[static_cast<std::size_t>(col - 1)];
            cell = cell == ' ' ? symbol[0] : sym[1][0];
        }
        std::string legendCells;
        auto words = [&legend](std::size_t i) {
            std::string w;
            if (i < legend.size())
                for (const std::string& x : legend[i]) w += Padded(x, 4).substr(0, 4);
            return w;
        };
        if (r <= 2) legendCells = sym[0] + sym[r == 1 ? 2 : 3] + sym[4] + words(static_cast<std::size_t>(r - 1));
        else if (r <= m + 2) {
            const std::size_t c = static_cast<std::size_t>(r - 3);
            legendCells = sym[6] + Padded(c < symbols.size() ? symbols[c] : "*", 2) + sym[5] + words(c + 2);
        }
        if (r % 5 == 1)
            out(" " + FormatF(rowX, 6, 2) + "**" + "  " + cells + "  " + "**" + " " + legendCells);
        else
            out(std::string(8, ' ') + "*" + "  " + cells + "  " + "*" + "  " + legendCells);
    }
    out(framed);
    out(framed);
    out(std::string(8, ' ') + std::string(57, '*'));
    out(ticks);
    out("");
}

} // namespace vek
