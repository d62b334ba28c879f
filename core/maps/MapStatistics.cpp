#include "core/maps/MapStatistics.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/maps/MapLevels.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"
#include "core/util/WorkerPool.h"

namespace vek {

MapHistogramBlock MapHistogram;

namespace {

constexpr int kBins = 501;

struct Moments {
    int64_t n = 0;
    double sum = 0, sum2 = 0;
    float minimum = 1e25f, maximum = -1e25f;
    void Add(float v) {
        ++n;
        sum += v;
        sum2 += static_cast<double>(v) * v;
        minimum = std::min(minimum, v);
        maximum = std::max(maximum, v);
    }
    float Mean() const { return n > 0 ? static_cast<float>(sum / static_cast<double>(n)) : 0.0f; }
    float Rms() const {
        if (n < 1) return 0.0f;
        const double m = sum / static_cast<double>(n), q = sum2 / static_cast<double>(n) - m * m;
        return q > 0 ? static_cast<float>(std::sqrt(q)) : 0.0f;
    }
};

// The float that adding 1.0f count times to zero gives: exact up to 2^24,
// where the sum stops growing.
float CountAsFloatSum(int64_t count) {
    constexpr int64_t Exact = int64_t(1) << 24;
    return static_cast<float>(std::min(count, Exact));
}

int64_t Points(int32_t nx, int32_t ny, int32_t nz) {
    return nx > 0 && ny > 0 && nz > 0 ? static_cast<int64_t>(nx) * ny * nz : 0;
}

float BinLevel(int b) {
    const auto& L = MapLevels;
    return L.MapMinimum + (static_cast<float>(b) - 0.5f) * (L.MapMaximum - L.MapMinimum) / static_cast<float>(kBins);
}

bool WalkDown(const std::array<float, 501>& h, int64_t n, float& level) {
    double s = 0;
    for (int b = kBins; b >= 1; --b) {
        s += h[static_cast<std::size_t>(b - 1)];
        if (s >= static_cast<double>(n)) {
            level = BinLevel(b);
            return true;
        }
    }
    return false;
}

bool WalkUp(const std::array<float, 501>& h, int64_t n, float& level) {
    double s = 0;
    for (int b = 1; b <= kBins; ++b) {
        s += h[static_cast<std::size_t>(b - 1)];
        if (s >= static_cast<double>(n)) {
            level = BinLevel(b);
            return true;
        }
    }
    return false;
}

std::string ClassRow(const char* label, double percent, const Moments& m, float v) {
    const float rv = v > 0 ? 1.0f / v : 1.0f;
    const bool any = m.n > 0;
    return " " + Padded(label, 7) + ": " + FormatF(percent, 8, 1) + "  " + FormatF(any ? m.minimum * rv : 0.0f, 8, 3) + "  " +
           FormatF(any ? m.maximum * rv : 0.0f, 8, 3) + "   " + FormatF(m.Mean() * rv, 8, 3) + "   " + FormatF(m.Rms() * rv, 8, 3);
}

} // namespace

void ArrayStatistics3D(int32_t n1, int32_t n2, int32_t n3, const float* array) {
    auto& L = MapLevels;
    Moments m;
    const int64_t n = Points(n1, n2, n3);
    for (int64_t i = 0; i < n; ++i) m.Add(array[i]);
    L.MapMaximum = m.maximum;
    L.MapMinimum = m.minimum;
    L.MapMean = m.Mean();
    L.MapSigma = m.Rms();
}

void GridArrayStatistics(const std::array<int32_t, 3>& grid, int32_t ny, int32_t nz, const float* array) {
    ArrayStatistics3D(grid[0], ny, nz, array);
}

void MapStatisticsByFlag(int32_t positiveOnly, int32_t nx, int32_t ny, int32_t nz, float& minimum, float& maximum,
                         float& mean, float& rms, const float* array) {
    Moments m;
    const int64_t n = Points(nx, ny, nz);
    for (int64_t i = 0; i < n; ++i)
        if (positiveOnly == 0 || array[i] > 0.0f) m.Add(array[i]);
    minimum = m.minimum;
    maximum = m.maximum;
    mean = m.Mean();
    rms = m.Rms();
}

void MapHistogramThresholds(int32_t mode, const float* map, const float* envelope, int32_t nx, int32_t ny, int32_t nz,
                            int64_t npos, int64_t nneg) {
    auto& L = MapLevels;
    auto& H = MapHistogram;
    const int64_t n = Points(nx, ny, nz);
    ArrayStatistics3D(nx, ny, nz, map);
    // Whole counts per bin, given to the histogram as a float sum of ones
    // would hold them; the class moments only for the printed histogram.
    const float w = (L.MapMaximum - L.MapMinimum) / 500.0f;
    const float lowest = L.MapMinimum;
    const bool split = mode == 1 && envelope != nullptr;
    const bool print = H.PrintMapHistogram > 0;
    std::array<int64_t, kBins> total{}, solventCount{};
    Moments protein, solvent;
    // The conversion to int truncates as trunc would (and needs no library
    // call on every point).
    auto bin = [&](float v) {
        const int b = w > 0 ? static_cast<int>((v - lowest) / w) + 1 : 1;
        return static_cast<std::size_t>(std::clamp(b, 1, kBins) - 1);
    };
    auto count = [&](int64_t first, int64_t last, std::array<int64_t, kBins>& all, std::array<int64_t, kBins>& out) {
        if (!split && !print) {
            // The plain count of the map cycles: bins only.
            for (int64_t i = first; i < last; ++i) ++all[bin(map[i])];
            return;
        }
        for (int64_t i = first; i < last; ++i) {
            const float v = map[i];
            const auto bi = bin(v);
            ++all[bi];
            const bool inProtein = !split || envelope[i] / 100.0f == 1.0f;
            if (!inProtein) ++out[bi];
            if (print) (inProtein ? protein : solvent).Add(v);
        }
    };
    if (print || nz < 2) {
        count(0, n, total, solventCount);
    } else {
        // Whole counts per plane, added up afterwards: the same at any
        // number of threads.
        const int64_t plane = static_cast<int64_t>(nx) * ny;
        std::vector<std::array<int64_t, kBins>> planeTotal(static_cast<std::size_t>(nz)), planeSolvent(static_cast<std::size_t>(nz));
        ForEachPlane(nz, plane, [&](int32_t z) {
            auto& a = planeTotal[static_cast<std::size_t>(z)];
            auto& o = planeSolvent[static_cast<std::size_t>(z)];
            a.fill(0);
            o.fill(0);
            count(z * plane, (z + 1) * plane, a, o);
        });
        for (int32_t z = 0; z < nz; ++z)
            for (std::size_t k = 0; k < std::size_t(kBins); ++k) {
                total[k] += planeTotal[static_cast<std::size_t>(z)][k];
                solventCount[k] += planeSolvent[static_cast<std::size_t>(z)][k];
            }
    }
    for (std::size_t k = 0; k < std::size_t(kBins); ++k) {
        H.Total[k] = CountAsFloatSum(total[k]);
        H.Protein[k] = CountAsFloatSum(total[k] - solventCount[k]);
        H.Solvent[k] = CountAsFloatSum(solventCount[k]);
    }
    for (int k = 0; k < kBins; ++k) L.HistogramEdges[static_cast<std::size_t>(k)] = L.MapMinimum + static_cast<float>(k) * w;
    L.HistogramBins = kBins;
    if (H.PrintMapHistogram > 0) {
        const float v = CrystalData.volume;
        const float rv = v > 0 ? 1.0f / v : 1.0f;
        WriteListing("");
        WriteListing("  ***************************************");
        WriteListing("  *           HISTOGRAM MAP             *");
        WriteListing("  ***************************************");
        WriteListing("");
        WriteListing("");
        WriteListing("         % of cell   Min Rho   Max Rho   Mean Rho   Std.Dev.");
        const double all = static_cast<double>(protein.n + solvent.n);
        WriteListing(ClassRow("Protein", all > 0 ? 100.0 * protein.n / all : 0.0, protein, v));
        WriteListing(ClassRow("Solvent", all > 0 ? 100.0 * solvent.n / all : 0.0, solvent, v));
        WriteListing("");
        WriteListing("    Range      Points(Protein)  Points(solvent)");
        WriteListing(FormatF(L.HistogramEdges[0] * rv, 10, 3) + FormatI(std::lround(H.Protein[0]), 12) + "     " +
                     FormatI(std::lround(H.Solvent[0]), 12));
        for (int k = 1; k <= 20; ++k) {
            double p = 0, s = 0;
            for (int b = 25 * (k - 1) + 2; b <= 25 * k + 1; ++b) {
                p += H.Protein[static_cast<std::size_t>(b - 1)];
                s += H.Solvent[static_cast<std::size_t>(b - 1)];
            }
            WriteListing(FormatF(L.HistogramEdges[static_cast<std::size_t>(25 * k)] * rv, 10, 3) + FormatI(std::llround(p), 12) +
                         "     " + FormatI(std::llround(s), 12));
        }
        WriteListing("");
    }
    if (npos > 0) {
        WalkDown(H.Total, npos, L.DensityLevelPos);
        WalkDown(H.Total, std::llround(static_cast<double>(n) * EdmControl.ProteinFraction), L.DensityLevelFraction);
    }
    if (nneg > 0) WalkUp(H.Total, nneg, L.DensityLevelNeg);
}

void HistogramLevelForCount(const std::array<float, 501>& histogram, float& level, int64_t n, int32_t mode) {
    if (mode == 1) WalkDown(histogram, n, level);
    else if (mode == 2) WalkUp(histogram, n, level);
}

void ProteinSolventHistograms(const float* map, const float* mask, int32_t nx, int32_t ny, int32_t nz, std::string_view title) {
    const int64_t n = Points(nx, ny, nz);
    ArrayStatistics3D(nx, ny, nz, map);
    const float v = CrystalData.volume > 0 ? CrystalData.volume : 1.0f;
    // Regions -9 .. 10 at index r + 9.
    struct Region {
        Moments m;
        std::array<int64_t, 100> bins{};
    };
    std::array<Region, 20> regions{};
    for (auto& r : regions) {
        r.m.minimum = 1000.0f;
        r.m.maximum = -1000.0f;
    }
    for (int64_t i = 0; i < n; ++i) {
        const int r = std::clamp(static_cast<int>(std::trunc(mask[i])) / 100, -9, 10);
        const float x = map[i] / v;
        Region& g = regions[static_cast<std::size_t>(r + 9)];
        g.m.Add(x);
        const int b = std::clamp(static_cast<int>(std::trunc((x + 5.0f) * 4.0f)), 1, 100);
        ++g.bins[static_cast<std::size_t>(b - 1)];
    }
    const Region& prot = regions[10];
    const Region& solv = regions[9];
    const Region& unknown = regions[8];
    WriteListing(std::string(10, ' ') + std::string(Trimmed(title)));
    WriteListing("     ===========================");
    const double both = prot.m.sum2 + solv.m.sum2;
    WriteListing(" rho(Prot/Tot) " + FormatG(both > 0 ? prot.m.sum2 / both : 0.0, 15, 7));
    WriteListing(" rho(Solv/Tot) " + FormatG(both > 0 ? solv.m.sum2 / both : 0.0, 15, 7));
    WriteListing("");
    WriteListing("         % of cell   Min Rho   Max Rho   Mean Rho   Std.Dev.");
    auto row = [n](const char* label, const Moments& m) {
        double sd = 0;
        if (m.n > 0) {
            const double q = static_cast<double>(m.n) * m.sum2 - m.sum * m.sum;
            sd = q > 0 ? std::sqrt(q) / static_cast<double>(m.n) : 0.0;
        }
        return " " + Padded(label, 7) + ": " + FormatF(n > 0 ? 100.0 * m.n / static_cast<double>(n) : 0.0, 8, 1) + "  " +
               FormatF(m.minimum, 8, 3) + "  " + FormatF(m.maximum, 8, 3) + "   " +
               FormatF(m.n > 0 ? m.sum / static_cast<double>(m.n) : 0.0, 8, 3) + "   " + FormatF(sd, 8, 3);
    };
    WriteListing(row("Protein", prot.m));
    WriteListing(row("Solvent", solv.m));
    if (unknown.m.n > 0) WriteListing(row("Unknown", unknown.m));
    WriteListing("");
    WriteListing(" Density       Number of counts:   Number of counts:");
    WriteListing(" Range:        (Protein)           (Solvent)");
    for (int b = 16; b <= 29; ++b)
        WriteListing(" " + FormatF(-5.0 + (b - 0.5) * 0.25, 8, 3) + std::string(8, ' ') +
                     FormatI(prot.bins[static_cast<std::size_t>(b - 1)], 10) + std::string(10, ' ') +
                     FormatI(solv.bins[static_cast<std::size_t>(b - 1)], 10));
}

void MapCorrelation(const float* map1, const float* map2, float& coefficient) {
    const auto& g = MapGrids.MapGrid;
    const int64_t n = Points(g[0], g[1], g[2]);
    coefficient = 0.0f;
    if (n < 1) return;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int64_t i = 0; i < n; ++i) {
        const double x = map1[i], y = map2[i];
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    const double dn = static_cast<double>(n), mx = sx / dn, my = sy / dn;
    const double vx = sxx / dn - mx * mx, vy = syy / dn - my * my;
    if (vx < 1e-7 || vy < 1e-7 || std::sqrt(vx) * std::sqrt(vy) < 1e-7) return;
    coefficient = static_cast<float>((sxy / dn - mx * my) / (std::sqrt(vx) * std::sqrt(vy)));
}

void MapCorrelationAboveLevel(const float* map1, const float* map2, float level, float& coefficient) {
    const auto& g = MapGrids.MapGrid;
    const int64_t n = Points(g[0], g[1], g[2]);
    coefficient = 0.0f;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    int64_t m = 0;
    for (int64_t i = 0; i < n; ++i) {
        if (!(map1[i] > level && map2[i] > level)) continue;
        const double x = map1[i], y = map2[i];
        ++m;
        sx += x;
        sy += y;
        sxx += x * x;
        syy += y * y;
        sxy += x * y;
    }
    if (m < 1) return;
    const double dm = static_cast<double>(m), mx = sx / dm, my = sy / dm;
    const double vx = sxx / dm - mx * mx, vy = syy / dm - my * my;
    if (vx <= 0 || vy <= 0) return;
    coefficient = static_cast<float>((sxy / dm - mx * my) / std::sqrt(vx * vy));
}

void ScaledCorrelation(const float* x, const float* y, int32_t n, float& coefficient) {
    coefficient = 0.0f;
    if (n < 1) return;
    double sx = 0, sy = 0;
    for (int32_t i = 0; i < n; ++i) {
        sx += x[i];
        sy += y[i];
    }
    const double k = sy != 0 ? sx / sy : 0.0;
    double mx = 0, my = 0, sxx = 0, syy = 0, sxy = 0;
    for (int32_t i = 0; i < n; ++i) {
        const double a = x[i], b = k * y[i];
        mx += a;
        my += b;
        sxx += a * a;
        syy += b * b;
        sxy += a * b;
    }
    const double dn = n;
    mx /= dn;
    my /= dn;
    const double vx = sxx / dn - mx * mx, vy = syy / dn - my * my;
    if (vx <= 0 || vy <= 0) return;
    coefficient = static_cast<float>((sxy / dn - mx * my) / std::sqrt(vx * vy));
}

} // namespace vek
