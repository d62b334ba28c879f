#include "core/maps/AtomDensityMap.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/MapGrid.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vek {

void MapFromAtoms(float bIncrement, float radiusFactor, int32_t count, const std::vector<std::array<float, 5>>& rows,
                  const std::vector<float>& b, const std::vector<int32_t>& code, float* map) {
    WriteListing(" write MAP from atoms");
    WriteListing(ListWrite({" Nr Atoms:", count}));
    const auto& g = MapGrids.MapGrid;
    const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    if (map == nullptr || points <= 0) return;
    std::fill(map, map + points, 0.0f);
    // The decay table E(k) = exp(-0.002 (k - 1)).
    std::array<float, 4500> decay{};
    for (std::size_t k = 0; k < decay.size(); ++k) decay[k] = std::exp(-0.002f * static_cast<float>(k));
    auto lookup = [&](float kr2) {
        const auto k = static_cast<int32_t>(std::min(500.0f * kr2 + 1.0f, 4001.1f));
        return decay[static_cast<std::size_t>(std::max(k, 1) - 1)];
    };
    const auto& c = CrystalData;
    const float a = c.cell(1), bb = c.cell(2), cc = c.cell(3);
    const float rad = std::numbers::pi_v<float> / 180.0f;
    const float cosA = std::cos(c.cell(4) * rad), cosB = std::cos(c.cell(5) * rad), cosG = std::cos(c.cell(6) * rad);
    const float px = static_cast<float>(g[0]) / a, py = static_cast<float>(g[1]) / bb, pz = static_cast<float>(g[2]) / cc;
    const float fourPi2 = 4.0f * std::numbers::pi_v<float> * std::numbers::pi_v<float>;
    const auto& S = SymmetryData;
    const int centrings = std::max(1, LatticeCentringCount(latticeType));
    const int ops = std::max(1, S.opCount);
    const auto scale = static_cast<float>(centrings);
    const int32_t n = std::min<int32_t>(count, static_cast<int32_t>(std::min({rows.size(), b.size(), code.size()})));
    for (int32_t at = 0; at < n; ++at) {
        const auto u = static_cast<std::size_t>(at);
        const int32_t s = std::abs(code[u]) / 10000;
        if (s < 1 || s > c.nSpecies) continue;
        const float d = b[u] + bIncrement;
        if (!(d > 0)) continue;
        const float weight = scale * rows[u][4] + 10.0f * bIncrement;
        const auto& ai = c.speciesA(static_cast<std::size_t>(s));
        const auto& bi = c.speciesB(static_cast<std::size_t>(s));
        std::array<float, 5> amp{}, k{};
        amp[0] = c.speciesC(static_cast<std::size_t>(s)) * weight / std::pow(d, 1.5f);
        k[0] = fourPi2 / d;
        for (std::size_t i = 0; i < 4; ++i) {
            const float di = d + bi[i];
            amp[i + 1] = di > 0 ? weight * ai[i] / std::pow(di, 1.5f) : 0.0f;
            k[i + 1] = di > 0 ? fourPi2 / di : 0.0f;
        }
        const float r = std::sqrt(25.0f + d) / (2.0f * std::numbers::pi_v<float>) * std::abs(radiusFactor);
        const float r2max = r * r;
        const Vec3f x0(rows[u][0], rows[u][1], rows[u][2]);
        for (int m = 1; m <= centrings; ++m)
            for (int h = 0; h <= (S.centro == 1 ? 1 : 0); ++h)
                for (int o = 1; o <= ops; ++o) {
                    const Vec3f raw = ApplySymmetry(x0, o, h == 0 ? 1.0f : -1.0f, m);
                    const float x = FractionalPart(raw(1)), y = FractionalPart(raw(2)), z = FractionalPart(raw(3));
                    const auto i0 = static_cast<int32_t>(static_cast<float>(g[0]) * x - r * px),
                               i1 = static_cast<int32_t>(static_cast<float>(g[0]) * x + r * px);
                    const auto j0 = static_cast<int32_t>(static_cast<float>(g[1]) * y - r * py),
                               j1 = static_cast<int32_t>(static_cast<float>(g[1]) * y + r * py);
                    const auto k0 = static_cast<int32_t>(static_cast<float>(g[2]) * z - r * pz),
                               k1 = static_cast<int32_t>(static_cast<float>(g[2]) * z + r * pz);
                    for (int32_t kk = k0; kk <= k1; ++kk) {
                        const float dz = static_cast<float>(kk) / pz - z * cc;
                        for (int32_t jj = j0; jj <= j1; ++jj) {
                            const float dy = static_cast<float>(jj) / py - y * bb;
                            for (int32_t ii = i0; ii <= i1; ++ii) {
                                const float dx = static_cast<float>(ii) / px - x * a;
                                const float r2 = dx * dx + dy * dy + dz * dz + 2 * dx * dy * cosG + 2 * dx * dz * cosB + 2 * dy * dz * cosA;
                                if (!(r2 < r2max)) continue;
                                float rho = 0;
                                for (std::size_t t = 0; t < 5; ++t)
                                    if (amp[t] != 0.0f) rho += amp[t] * lookup(k[t] * r2);
                                const int64_t index = PositiveModulo(ii, g[0]) +
                                                      static_cast<int64_t>(g[0]) *
                                                          (PositiveModulo(jj, g[1]) + static_cast<int64_t>(g[1]) * PositiveModulo(kk, g[2]));
                                map[index] += rho;
                            }
                        }
                    }
                }
    }
}

void MapFromModelAtoms(int32_t n, float* map) {
    n = Atomi.Exists() ? std::clamp<int32_t>(n, 0, static_cast<int32_t>(Atomi.Columns())) : 0;
    std::vector<std::array<float, 5>> rows(static_cast<std::size_t>(n));
    std::vector<float> b(static_cast<std::size_t>(n), ReflectionCounts.WilsonB);
    std::vector<int32_t> codes(static_cast<std::size_t>(n));
    for (int32_t j = 1; j <= n; ++j) {
        const auto u = static_cast<std::size_t>(j);
        for (std::size_t c = 0; c < 5; ++c) rows[u - 1][c] = Atomi.AtPosition(c + 1, u);
        if (Atomi.AtBiso.allocated()) b[u - 1] = Atomi.AtBiso(u);
        codes[u - 1] = Atomi.AtCode.allocated() ? Atomi.AtCode(u) : 0;
    }
    MapFromAtoms(0.0f, 2.5f, n, rows, b, codes, map);
}

} // namespace vek
