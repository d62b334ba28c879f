#include "core/maps/AtomMasks.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/maps/MapGrid.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

Vec3f Fractional(const Vec3f& x, bool cartesian) { return cartesian ? CrystalData.fracMatrixAX * x : x; }

// A coordinate brought into the cell: negative u gives u - trunc(u) + 1,
// above 1 u - trunc(u); 1 itself stays.
float IntoCell(float u) {
    if (u < 0.0f) return u - std::trunc(u) + 1.0f;
    if (u > 1.0f) return u - std::trunc(u);
    return u;
}

int32_t RoundHalfAway(double v) { return static_cast<int32_t>(std::lround(v)); }

std::size_t Index(const std::array<int32_t, 3>& g, int32_t x, int32_t y, int32_t z) {
    return (static_cast<std::size_t>(z) * static_cast<std::size_t>(g[1]) + static_cast<std::size_t>(y)) * static_cast<std::size_t>(g[0]) +
           static_cast<std::size_t>(x);
}

void ListHeading(const char* title, std::size_t count, float radius) {
    WriteListing(title);
    WriteListing(ListWrite({"Nr Atoms:", static_cast<int32_t>(count)}));
    WriteListing(ListWrite({"sphere radius for atoms in mask:", std::fabs(radius)}));
}

} // namespace

void MaskFromAtoms(float radius, int32_t operators, const std::vector<MaskPoint>& points, float* map) {
    const auto& g = MapGrids.MapGrid;
    const auto& cd = CrystalData;
    ListHeading(" write MASK from atoms:", points.size(), radius);
    if (map == nullptr || g[0] < 1 || g[1] < 1 || g[2] < 1) return;
    const double r = std::fabs(radius);
    const double s[3] = {static_cast<double>(cd.cell(1)) / g[0], static_cast<double>(cd.cell(2)) / g[1],
                         static_cast<double>(cd.cell(3)) / g[2]};
    // A point at the radius belongs to the sphere, whatever the rounding of the spacings.
    const double r2 = r * r * (1.0 + 1e-9);
    const double ca = std::cos(cd.cell(4) * kDegree), cb = std::cos(cd.cell(5) * kDegree), cg = std::cos(cd.cell(6) * kDegree);
    int32_t h[3];
    for (int a = 0; a < 3; ++a) h[a] = s[a] > 0 ? RoundHalfAway(r / s[a]) : 0;
    const int32_t ops = std::max(1, std::min(operators, std::max(1, SymmetryData.generalPositionCount)));
    for (const MaskPoint& p : points) {
        const Vec3f f = Fractional(Vec3f(p[0], p[1], p[2]), radius < 0.0f);
        const float value = static_cast<float>(static_cast<int32_t>(p[3]));
        for (int32_t n = 1; n <= ops; ++n) {
            const Vec3f y = SymmetryData.generalPositionCount > 0 ? ApplySymmetryOperator(n, f(1), f(2), f(3)) : f;
            int32_t c[3];  // the centre grid index, 1..n+1
            for (int a = 0; a < 3; ++a) c[a] = RoundHalfAway(static_cast<double>(IntoCell(y(a + 1))) * g[static_cast<std::size_t>(a)]) + 1;
            // Each box index visited once: a box wider than the cell is cut to one cell.
            int32_t lo[3], hi[3];
            for (int a = 0; a < 3; ++a) {
                const int32_t n1 = g[static_cast<std::size_t>(a)];
                lo[a] = c[a] - h[a];
                hi[a] = std::min(c[a] + h[a], lo[a] + n1 - 1);
            }
            auto offset = [&](int a, int32_t i) {
                const int32_t d = std::abs(i - c[a]);
                return std::min(d, std::abs(d - g[static_cast<std::size_t>(a)])) * s[a];
            };
            for (int32_t k = lo[2]; k <= hi[2]; ++k) {
                const double dz = offset(2, k);
                for (int32_t j = lo[1]; j <= hi[1]; ++j) {
                    const double dy = offset(1, j);
                    for (int32_t i = lo[0]; i <= hi[0]; ++i) {
                        const double dx = offset(0, i);
                        const double d2 = dx * dx + dy * dy + dz * dz + 2 * dx * dy * cg + 2 * dx * dz * cb + 2 * dy * dz * ca;
                        if (r2 < d2) continue;
                        map[Index(g, PositiveModulo(i - 1, g[0]), PositiveModulo(j - 1, g[1]), PositiveModulo(k - 1, g[2]))] = value;
                    }
                }
            }
        }
    }
    WriteListing("End mask");
}

void MaskFromAtomsNew(int32_t mode, float radius, const std::vector<std::array<float, 5>>& points, float* map) {
    const auto& g = MapGrids.MapGrid;
    const auto& cd = CrystalData;
    const auto& S = SymmetryData;
    ListHeading(" write MASK from atoms (new):", points.size(), radius);
    if (map == nullptr || g[0] < 1 || g[1] < 1 || g[2] < 1) return;
    const std::size_t total = static_cast<std::size_t>(g[0]) * static_cast<std::size_t>(g[1]) * static_cast<std::size_t>(g[2]);
    float maximum = -1e25f;
    for (std::size_t i = 0; i < total; ++i)
        if (map[i] > 0.0f) maximum = std::max(maximum, map[i]);
    double q = 1.0;
    if (mode != 2) {
        const int32_t z = cd.nSpecies >= 1 ? cd.speciesZ(HeaviestSpecies()) : 0;
        // Without a positive point or a species the Gaussians keep unit scale.
        q = z > 0 && maximum > 0.0f ? 1.2 * maximum / z : 1.0;
        if (mode == 1) std::fill(map, map + total, 0.0f);
    }
    const double ca = std::cos(cd.cell(4) * kDegree), cb = std::cos(cd.cell(5) * kDegree), cg = std::cos(cd.cell(6) * kDegree);
    const double density = (g[0] / cd.cell(1) + g[1] / cd.cell(2) + g[2] / cd.cell(3)) / 3.0;
    for (int pass = 1; pass <= 2; ++pass)
        for (const auto& p : points) {
            const Vec3f f = Fractional(Vec3f(p[0], p[1], p[2]), radius < 0.0f);
            const double rho = radius != 0.0f ? std::fabs(radius) : p[4];
            const double u = 1.2 * rho * density, sigma = u / 3.0;
            const int32_t w = static_cast<int32_t>(std::ceil(u));
            for (int32_t m = 1; m <= std::max(1, LatticeCentringCount(latticeType)); ++m)
                for (int32_t op = 1; op <= std::max(1, S.opCount); ++op)
                    for (int hand = 0; hand <= S.centro; ++hand) {
                        // Without symmetry operators the points stand as given.
                        const Vec3f y = S.opCount < 1 ? f : ApplySymmetry(f, op, hand == 0 ? 1.0f : -1.0f, m);
                        int32_t c[3];
                        for (int a = 0; a < 3; ++a)
                            c[a] = PositiveModulo(RoundHalfAway(static_cast<double>(FractionalPart(y(a + 1))) * g[static_cast<std::size_t>(a)]),
                                                  g[static_cast<std::size_t>(a)]);
                        for (int32_t dk = -w; dk <= w; ++dk)
                            for (int32_t dj = -w; dj <= w; ++dj)
                                for (int32_t di = -w; di <= w; ++di) {
                                    const double gd2 = di * di + dj * dj + dk * dk + 2.0 * di * dj * cg + 2.0 * di * dk * cb + 2.0 * dj * dk * ca;
                                    const double gd = std::sqrt(std::max(gd2, 0.0));
                                    if (!(gd < u)) continue;
                                    float& v = map[Index(g, PositiveModulo(c[0] + di, g[0]), PositiveModulo(c[1] + dj, g[1]),
                                                         PositiveModulo(c[2] + dk, g[2]))];
                                    if (pass == 1) {
                                        v = 0.0f;
                                    } else if (mode == 0) {
                                        v = p[3];
                                    } else {
                                        const double blob = q * p[3] * std::exp(-0.5 * (gd / sigma) * (gd / sigma));
                                        v = static_cast<float>(mode == 1 ? v + blob : v - blob);
                                    }
                                }
                    }
        }
}

} // namespace vek
