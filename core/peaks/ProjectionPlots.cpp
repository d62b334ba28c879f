#include "core/peaks/ProjectionPlots.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/peaks/PlotLabels.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Sorting.h"

namespace vek {

namespace {

Vec3f Cartesian(const Vec3f& x) {
    const Mat3f& a = CrystalData.orthMatrix;
    Vec3f c;
    for (int i = 1; i <= 3; ++i)
        c(i) = a(i, 1) * x(1) + a(i, 2) * x(2) + a(i, 3) * x(3);
    return c;
}

} // namespace

Mat3f LeastSquaresPlaneOrientation(const std::vector<Vec3f>& points, bool& ok) {
    ok = points.size() >= 3;
    Mat3f m = Mat3f::Identity();
    if (!ok)
        return m;
    Vec3f mean;
    std::vector<Vec3f> c;
    for (const Vec3f& x : points) {
        c.push_back(Cartesian(x));
        for (int i = 1; i <= 3; ++i)
            mean(i) += c.back()(i) / static_cast<float>(points.size());
    }
    Mat3f s;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            double sum = 0;
            for (const Vec3f& p : c)
                sum += static_cast<double>(p(i) - mean(i)) * static_cast<double>(p(j) - mean(j));
            s(i, j) = static_cast<float>(sum);
        }
    Vec3f d;
    Mat3f v;
    int converged = 0;
    JacobiEigen3(s, d, v, converged);
    if (converged == 0) {
        ok = false;
        return m;
    }
    // Eigenvectors by increasing spread: the normal first.
    int order[3] = {1, 2, 3};
    std::sort(order, order + 3, [&](int a, int b) { return d(a) < d(b) || (d(a) == d(b) && a < b); });
    const Mat3f& orth = CrystalData.orthMatrix;
    for (int r = 1; r <= 3; ++r) {
        const int e = order[r - 1];
        for (int j = 1; j <= 3; ++j) {
            float sum = 0;
            for (int k = 1; k <= 3; ++k)
                sum += v(k, e) * orth(k, j);
            m(r, j) = sum;
        }
    }
    return m;
}

void PlotProjections(const std::vector<PlotPoint>& points, int32_t& selector, int32_t& plotted,
                     int peakCount, int32_t orientation, const Mat3f& fixed) {
    plotted = 0;
    if (selector == -1 || peakCount < 4 || peakCount > 100)
        return;
    if (orientation < 0 || orientation > 3)
        return; // no axes are defined for other orientations
    std::vector<PlotPoint> chosen;
    for (const PlotPoint& p : points)
        if (selector == 0 || static_cast<int32_t>(p[4]) == selector) {
            chosen.push_back(p);
            if (p[3] >= 1.0f && static_cast<int>(p[3]) <= peakCount)
                ++plotted;
        }
    if (chosen.empty())
        return;

    Mat3f m = fixed;
    if (orientation == 0) {
        std::vector<Vec3f> x;
        for (const PlotPoint& p : chosen)
            x.push_back(Vec3f{p[0], p[1], p[2]});
        bool ok = false;
        m = LeastSquaresPlaneOrientation(x, ok);
        if (!ok)
            m = CrystalData.orthMatrix;
    }
    // Per point: u1, u2, u3 and the serial.
    std::vector<std::array<float, 4>> u;
    float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
    for (const PlotPoint& p : chosen) {
        float r[3];
        for (int i = 1; i <= 3; ++i)
            r[i - 1] = m(i, 1) * p[0] + m(i, 2) * p[1] + m(i, 3) * p[2];
        const std::array<float, 4> v = orientation == 0 ? std::array<float, 4>{r[2], r[1], r[0], p[3]}
                                                        : std::array<float, 4>{r[0], r[1], r[2], p[3]};
        for (int i = 0; i < 3; ++i) {
            lo[i] = std::min(lo[i], v[static_cast<std::size_t>(i)]);
            hi[i] = std::max(hi[i], v[static_cast<std::size_t>(i)]);
        }
        u.push_back(v);
    }
    const float r1 = hi[0] - lo[0], r2 = hi[1] - lo[1], r3 = hi[2] - lo[2];
    const auto large = [](float r) { return r > 0.0f && 78.0f / r < 7.8740153f; };
    int rows = 0, cols = 1;
    float extent = 0;
    switch (orientation) {
    case 0:
        if (large(r1))
            rows = 0, cols = 1, extent = std::max(r2, r3);
        else
            rows = 1, cols = 0, extent = std::max(r1, r2);
        break;
    case 1:
        if (large(r3))
            rows = 2, cols = 1, extent = std::max(r2, r3);
        else
            rows = 1, cols = 2, extent = std::max(r2, r3);
        break;
    case 2:
        if (large(r3))
            rows = 2, cols = 0, extent = std::max(r1, r3);
        else
            rows = 0, cols = 2, extent = std::max(r1, r3);
        break;
    default:
        if (large(r1))
            rows = 0, cols = 1, extent = std::max(r1, r2);
        else
            rows = 1, cols = 0, extent = std::max(r1, r2);
        break;
    }
    const float s = extent > 0.0f ? std::min(78.0f / extent, 9.84252f) : 9.84252f;
    const float cm = 0.254f * s;
    if (selector == 0 && cm > 2.0f)
        selector = -1;

    // Highest row coordinate first.
    std::vector<float> table;
    for (const auto& v : u)
        table.insert(table.end(), {v[static_cast<std::size_t>(rows)], v[static_cast<std::size_t>(cols)], v[3]});
    const int n = static_cast<int>(u.size());
    SortRowsByColumn(std::span<float>(table), 1, n, 3, -1);

    const int unit = UnitNumbers.Output;
    if (selector > 0)
        WriteFormatted(unit, "(/,/,' ',21('-'),'  partial plot for fragment ',I3,1X,25('-'))", {selector});
    else
        WriteFormatted(unit, "(/,/,' ',21('-'),' overall plot of the structure  ',25('-'))", {});
    WriteFormatted(unit, "(' ',12('-'),' projection on l.s.q. plane ---- scale :',F6.2,' cms/a  ',12('-'))",
                   {cm});
    for (int k = 0; k < 3; ++k)
        WriteFormatted(unit, "('  ')", {});

    const float colMin = lo[cols], colRange = hi[cols] - lo[cols];
    const int c0 = static_cast<int>((78.0f - colRange * s) * 0.5f + 1.5f);
    const float top = table[0];
    std::vector<float> labels;
    std::string line(80, ' ');
    int current = -1;
    const auto flush = [&]() {
        if (labels.empty())
            return;
        line.assign(80, ' ');
        PlaceLineLabels(labels, static_cast<int>(labels.size() / 2), peakCount, line);
        labels.clear();
    };
    for (int i = 0; i < n; ++i) {
        const float rowc = table[static_cast<std::size_t>(3 * i)];
        const float colc = table[static_cast<std::size_t>(3 * i + 1)];
        const int at = static_cast<int>(std::lround((top - rowc) * 0.6f * s));
        if (at != current) {
            flush();
            current = at;
        }
        if (labels.size() >= 160)
            continue; // at most 80 labels on one line
        const int column = std::clamp(static_cast<int>((colc - colMin) * s + static_cast<float>(c0)), 1, 78);
        labels.push_back(static_cast<float>(column));
        labels.push_back(table[static_cast<std::size_t>(3 * i + 2)]);
    }
    flush();
}

} // namespace vek
