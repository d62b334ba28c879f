// Map statistics, SNIP background subtraction, origin-peak damping and the
// map thresholds of the Patterson route.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapModification.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/CoreBlocks.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/WorkerPool.h"

namespace vek {

PattersonSettingsBlock PattersonSettings;
PattersonDataBlock PattersonData;
PattersonServicesBlock PattersonServices;

namespace {
int32_t Nx() { return MapGrids.MapGrid[0]; }
int32_t Ny() { return MapGrids.MapGrid[1]; }
int32_t Nz() { return MapGrids.MapGrid[2]; }
} // namespace

struct SpaceGroupSnapshot::Saved {
    SymmetryDataBlock data = SymmetryData;
    SymmetryMatricesBlock matrices = SymmetryMatrices;
    int32_t lattice = latticeType;
};

SpaceGroupSnapshot::SpaceGroupSnapshot() : saved_(new Saved) {}
SpaceGroupSnapshot::~SpaceGroupSnapshot() {
    Now();
    delete saved_;
}
void SpaceGroupSnapshot::Now() const {
    SymmetryData = saved_->data;
    SymmetryMatrices = saved_->matrices;
    latticeType = saved_->lattice;
}

std::array<int32_t, 3> GridPointOf(const Vec3f& p) {
    const auto& g = MapGrids.MapGrid;
    std::array<int32_t, 3> r{};
    for (int a = 0; a < 3; ++a)
        r[static_cast<std::size_t>(a)] =
            PositiveModulo(static_cast<int32_t>(std::round(static_cast<float>(g[static_cast<std::size_t>(a)]) * p(a + 1))),
                           g[static_cast<std::size_t>(a)]);
    return r;
}

MapStatisticsValues GridStatistics(const Grid3& map, int32_t positiveOnly) {
    MapStatisticsValues s;
    float sum = 0, sum2 = 0;
    const float* d = MapData(map);
    for (std::size_t q = 0; q < map.size(); ++q) {
        const float v = d[q];
        if (positiveOnly != 0 && !(v > 0.0f)) continue;
        s.maximum = std::max(s.maximum, v);
        s.minimum = std::min(s.minimum, v);
        sum += v;
        sum2 += v * v;
        ++s.count;
    }
    if (s.count > 0) {
        const float n = static_cast<float>(s.count);
        s.mean = sum / n;
        const float var = sum2 / n - s.mean * s.mean;
        s.rms = var > 0 ? std::sqrt(var) : 0.0f;
    }
    return s;
}

MapStatisticsValues MapDensityStatistics(int32_t positiveOnly) {
    const MapStatisticsValues s = GridStatistics(Mappa.MapCurrent, positiveOnly);
    auto& L = MapLevels;
    L.MapMinimum = s.minimum;
    L.MapMaximum = s.maximum;
    L.MapMean = s.mean;
    L.MapSigma = s.rms;
    return s;
}

void SnipMap(Grid3& map, int32_t factor) {
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const float a = CrystalData.cell(1);
    if (nx < 1 || ny < 1 || nz < 1 || a <= 0) return;
    const int32_t w = factor * static_cast<int32_t>((static_cast<float>(nx) - 0.5f) / a);
    // A window of 0 forms no background: the map stays as it is.
    if (w < 1) return;
    std::vector<float> A(map.data(), map.data() + map.size()), B(map.size(), 0.0f);
    const auto at = [&](int32_t i, int32_t j, int32_t k) {
        return A[static_cast<std::size_t>((static_cast<int64_t>(k) * ny + j) * nx + i)];
    };
    for (int32_t d = w; d >= 1; --d) {
        ForEachPlane(nz, static_cast<int64_t>(nx) * ny, [&](int32_t z) {
            const int32_t zm = PositiveModulo(z - d, nz), zp = PositiveModulo(z + d, nz);
            for (int32_t y = 0; y < ny; ++y) {
                const int32_t ym = PositiveModulo(y - d, ny), yp = PositiveModulo(y + d, ny);
                for (int32_t x = 0; x < nx; ++x) {
                    const int32_t xm = PositiveModulo(x - d, nx), xp = PositiveModulo(x + d, nx);
                    const int32_t X[3] = {xm, x, xp}, Y[3] = {ym, y, yp}, Z[3] = {zm, z, zp};
                    float v[3][3][3];
                    for (int r = 0; r < 3; ++r)
                        for (int q = 0; q < 3; ++q)
                            for (int p = 0; p < 3; ++p) v[p][q][r] = at(X[p], Y[q], Z[r]);
                    // Edge points: one zero (index 1); E = max(v, m) - m with m
                    // the mean of the two corners along the zero axis.
                    float E[3][3][3] = {};
                    const auto edge = [&](int p, int q, int r) {
                        float c1, c2;
                        if (p == 1) { c1 = v[0][q][r]; c2 = v[2][q][r]; }
                        else if (q == 1) { c1 = v[p][0][r]; c2 = v[p][2][r]; }
                        else { c1 = v[p][q][0]; c2 = v[p][q][2]; }
                        const float m = (c1 + c2) / 2.0f;
                        E[p][q][r] = std::max(v[p][q][r], m) - m;
                    };
                    for (int p : {0, 2})
                        for (int q : {0, 2}) {
                            edge(p, q, 1);
                            edge(p, 1, q);
                            edge(1, p, q);
                        }
                    float corners = 0;
                    for (int p : {0, 2})
                        for (int q : {0, 2})
                            for (int r : {0, 2}) corners += v[p][q][r];
                    // Face points: two zeros.
                    const auto face = [&](int p, int q, int r) {
                        float es = 0, cs = 0;
                        if (p != 1) {
                            for (int s : {0, 2}) es += E[p][s][1] + E[p][1][s];
                            for (int s : {0, 2})
                                for (int t : {0, 2}) cs += v[p][s][t];
                        } else if (q != 1) {
                            for (int s : {0, 2}) es += E[s][q][1] + E[1][q][s];
                            for (int s : {0, 2})
                                for (int t : {0, 2}) cs += v[s][q][t];
                        } else {
                            for (int s : {0, 2}) es += E[s][1][r] + E[1][s][r];
                            for (int s : {0, 2})
                                for (int t : {0, 2}) cs += v[s][t][r];
                        }
                        const float qf = es / 2.0f + cs / 4.0f;
                        return std::max(v[p][q][r], qf) - qf;
                    };
                    const float faces = (face(0, 1, 1) + face(2, 1, 1)) * 0.5f + (face(1, 2, 1) + face(1, 0, 1)) * 0.5f +
                                        (face(1, 1, 0) + face(1, 1, 2)) * 0.5f;
                    float ez = 0, ey = 0, ex = 0;
                    for (int p : {0, 2})
                        for (int q : {0, 2}) {
                            ez += E[p][q][1];
                            ey += E[p][1][q];
                            ex += E[1][p][q];
                        }
                    const float S = faces + ez * 0.25f + ey * 0.25f + ex * 0.25f + corners * 0.125f;
                    B[static_cast<std::size_t>((static_cast<int64_t>(z) * ny + y) * nx + x)] = std::min(v[1][1][1], S);
                }
            }
        });
        if (d > 1) A = B;
    }
    float* m = map.data();
    for (std::size_t q = 0; q < map.size(); ++q) m[q] -= B[q];
}

void DampOriginPeaks(int32_t mode) {
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    Grid3& map = Mappa.MapCurrent;
    if (nx < 1 || ny < 1 || nz < 1 || !map.allocated()) return;
    float r = PattersonSettings.SizeClass <= 3 ? 5.0f : 15.0f;
    const int32_t h = static_cast<int32_t>(static_cast<float>(std::min({nx, ny, nz})) * 0.5f);
    if (static_cast<float>(h) < r) {
        r = static_cast<float>(h);
        if (PattersonSettings.Verbose > 0) WriteListing(ListWrite({"limite raggiunto", h, static_cast<float>(h)}));
    }
    if (r <= 0) return;
    const int32_t R = static_cast<int32_t>(r);
    const float lower = mode == 0 ? 1.0f : -9999.0f;
    const float dr = MathConstants.DegToRad;
    const float ca = std::cos(CrystalData.cell(4) * dr), cb = std::cos(CrystalData.cell(5) * dr),
                cg = std::cos(CrystalData.cell(6) * dr);
    const int32_t m = std::max(1, SymmetryMatrices.cenCount);
    for (int32_t c = 1; c <= m; ++c) {
        const Vec3f o = ApplySymmetry(Vec3f(0, 0, 0), 1, 1.0f, c);
        if (PattersonSettings.Verbose > 0) WriteListing(ListWrite({"equivalenti di origine", c, o(1), o(2), o(3)}));
        const int32_t gx = static_cast<int32_t>(std::round(static_cast<float>(nx) * o(1)));
        const int32_t gy = static_cast<int32_t>(std::round(static_cast<float>(ny) * o(2)));
        const int32_t gz = static_cast<int32_t>(std::round(static_cast<float>(nz) * o(3)));
        for (int32_t dz = -R; dz <= R; ++dz)
            for (int32_t dy = -R; dy <= R; ++dy)
                for (int32_t dx = -R; dx <= R; ++dx) {
                    const float fx = static_cast<float>(dx), fy = static_cast<float>(dy), fz = static_cast<float>(dz);
                    const float q = fx * fx + fy * fy + fz * fz + 2 * fx * fy * cg + 2 * fx * fz * cb + 2 * fy * fz * ca;
                    const float d = std::sqrt(std::max(0.0f, q));
                    if (!(d > lower && d < r)) continue;
                    float& v = map(PositiveModulo(gx + dx, nx), PositiveModulo(gy + dy, ny), PositiveModulo(gz + dz, nz));
                    if (v > 0) v = v * d / r;
                }
    }
    if (mode == 1) map(0, 0, 0) = 0.5f * map(1 % nx, 0, 0);
}

int64_t ThresholdMapByType(float c, float g) {
    int64_t changed = 0;
    if (!(c > 0)) return 0;
    const int32_t type = MapModification.MapModificationType;
    const bool negative = PattersonSettings.NegativeScatterer != 0;
    float* d = Mappa.MapCurrent.data();
    for (std::size_t q = 0; q < Mappa.MapCurrent.size(); ++q) {
        float& m = d[q];
        if (!(std::fabs(m) > 0)) continue;
        switch (type) {
        case 1: if (m > c) { m = c; ++changed; } break;
        case 2: if (m > c) { m = 0; ++changed; } break;
        case 3: if (std::fabs(m) > c) { m = c; ++changed; } break;
        case 4: if (std::fabs(m) > c) { m = 0; ++changed; } break;
        case 10:
            if (negative ? std::fabs(m) < c : m < c) { m = 0; ++changed; }
            break;
        case 20: if (std::fabs(m) < c) { m = 0; ++changed; } break;
        case 30: if (m < g + c) { m = 0.7f * m; ++changed; } break;
        case 31:
            if (std::fabs(m) < 0.6666f * c) { m = 0; ++changed; }
            else if (m < g + 2 * c) m = 0.7f * m;
            break;
        case 40: if (m < 0) { m = 0; ++changed; } break;
        default: break;
        }
    }
    return changed;
}

float SectionNeighbourhoodMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t mode) {
    if (mode < 11 || mode > 13) return 0.0f;
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    float best = -3.4028235e38f;
    for (int32_t a = -1; a <= 1; ++a)
        for (int32_t b = -1; b <= 1; ++b) {
            int32_t x = i, y = j, z = k;
            if (mode == 11) { y = PositiveModulo(j + a, ny); z = PositiveModulo(k + b, nz); }
            else if (mode == 12) { x = PositiveModulo(i + a, nx); z = PositiveModulo(k + b, nz); }
            else { x = PositiveModulo(i + a, nx); y = PositiveModulo(j + b, ny); }
            best = std::max(best, map(x, y, z));
        }
    return best;
}

void AverageMapOverEquivalents(float f) {
    const int32_t nx = Nx(), ny = Ny(), nz = Nz();
    const int32_t neq = SymmetryData.generalPositionCount;
    if (neq <= 0 || nx < 1) return;
    const auto& L = SymmetryData.fourierLimits;
    Grid3& map = Mappa.MapCurrent;
    std::vector<std::array<int32_t, 3>> pts(static_cast<std::size_t>(neq));
    const auto axis = [](float lo, float hi, int32_t n) {
        std::vector<float> v;
        if (hi < lo) return v;
        for (float x = lo + 1.0f / static_cast<float>(n);; x += 1.0f / static_cast<float>(n)) {
            v.push_back(x);
            if (x > hi) break;
        }
        return v;
    };
    const auto xs = axis(L(1), L(4), nx), ys = axis(L(2), L(5), ny), zs = axis(L(3), L(6), nz);
    for (float x : xs)
        for (float y : ys)
            for (float z : zs) {
                float s = 0;
                bool zero = false;
                for (int32_t e = 1; e <= neq; ++e) {
                    const auto g = GridPointOf(ApplySymmetryOperator(e, x, y, z));
                    pts[static_cast<std::size_t>(e - 1)] = g;
                    const float v = map(g[0], g[1], g[2]);
                    s += v;
                    if (v == 0.0f) zero = true;
                }
                const float value = s / static_cast<float>(neq) * (zero ? f : 1.0f);
                for (const auto& g : pts) map(g[0], g[1], g[2]) = value;
            }
}

} // namespace vek
