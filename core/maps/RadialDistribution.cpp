#include "core/maps/RadialDistribution.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/maps/MapGrid.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

std::vector<std::pair<float, float>> Radial_Distr(float x, float y, float z, int32_t unit, float radius,
                                                  const std::array<int32_t, 3>& axisFlags) {
    std::vector<std::pair<float, float>> table;
    WriteListing("XXX" + FormatF(x, 17, 3) + FormatF(y, 17, 3) + FormatF(z, 17, 3));
    const auto& g = MapGrids.MapGrid;
    const Grid3& map = Mappa.MapCurrent;
    if (!map.allocated() || g[0] < 1 || g[1] < 1 || g[2] < 1) return table;
    const float r = radius > 1e-5f ? radius : 5.0f;
    const auto& S = SymmetryData;
    const std::array<float, 3> centre{x, y, z};
    std::array<int32_t, 3> lo{}, hi{};
    for (std::size_t a = 0; a < 3; ++a) {
        if (axisFlags[a] == 0) {
            lo[a] = hi[a] = 0;
            continue;
        }
        const int32_t c = PositiveModulo(static_cast<int32_t>(std::lround(centre[a] * g[a])), g[a]);
        // Half-width in grid steps: r |a*| n (r n / a only in orthogonal cells).
        const double reach = static_cast<double>(r) * CrystalData.recipCell(static_cast<int>(a + 1)) * g[a];
        lo[a] = static_cast<int32_t>(std::lround(c - reach));
        hi[a] = static_cast<int32_t>(std::lround(c + reach));
    }
    const Vec3f c0(x, y, z);
    for (int32_t kk = lo[2]; kk <= hi[2]; ++kk)
        for (int32_t jj = lo[1]; jj <= hi[1]; ++jj)
            for (int32_t ii = lo[0]; ii <= hi[0]; ++ii) {
                const int32_t i = PositiveModulo(ii, g[0]), j = PositiveModulo(jj, g[1]), k = PositiveModulo(kk, g[2]);
                const Vec3f p(static_cast<float>(i) / g[0], static_cast<float>(j) / g[1], static_cast<float>(k) / g[2]);
                float d = 1.0e10f;
                for (int n = 1; n <= std::max(1, S.opCount); ++n)
                    for (int m = 1; m <= std::max(1, LatticeCentringCount(latticeType)); ++m)
                        for (int hand = 0; hand <= S.centro; ++hand) {
                            Vec3f diff;
                            d = std::min(d, ShortestDistance(p, ApplySymmetry(c0, n, hand == 0 ? 1.0f : -1.0f, m), diff));
                        }
                if (d <= r) table.emplace_back(d, map(i, j, k));
            }
    std::stable_sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (const auto& [d, v] : table) WriteRecord(unit, FormatF(d, 15, 3) + FormatF(v, 15, 3));
    return table;
}

} // namespace vek
