#include "core/density/OriginEquivalentPositions.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

// Fraction into [0, 1).
float Wrap(float f) {
    f -= std::floor(f);
    return f >= 1.0f ? 0.0f : f;
}

// The origin's images: operator translations plus allowed origin
// translations (a free coordinate counts as 0), without repeats.
std::vector<std::array<float, 3>> OriginImages() {
    const auto& S = SymmetryData;
    const auto& O = S.originTranslations;
    std::vector<std::array<float, 3>> shifts;
    for (int m = 1; m <= std::min<int>(O.count, kMaxOriginTranslations); ++m) {
        auto part = [](float v) { return v >= 1.0f ? 0.0f : v; };
        shifts.push_back({part(O.x(m)), part(O.y(m)), part(O.z(m))});
    }
    if (shifts.empty()) shifts.push_back({0, 0, 0});
    const int ops = std::max(1, S.generalPositionCount);
    std::vector<std::array<float, 3>> images;
    for (int n = 1; n <= ops; ++n) {
        const Vec3f t = S.generalPositionCount > 0 ? S.trans(n) : Vec3f(0, 0, 0);
        for (const auto& o : shifts) {
            const std::array<float, 3> p{Wrap(t(1) + o[0]), Wrap(t(2) + o[1]), Wrap(t(3) + o[2])};
            const bool seen = std::any_of(images.begin(), images.end(), [&](const auto& q) {
                return std::fabs(q[0] - p[0]) < 1e-4f && std::fabs(q[1] - p[1]) < 1e-4f && std::fabs(q[2] - p[2]) < 1e-4f;
            });
            if (!seen) images.push_back(p);
        }
    }
    return images;
}

} // namespace

void OriginEquivalentPositions(int32_t mode) {
    const auto& g = MapGrids.MapGrid;
    const int nx = g[0], ny = g[1], nz = g[2];
    if (nx < 1 || ny < 1 || nz < 1 || !Mappa.MapCurrent.allocated()) return;
    float* map = Mappa.MapCurrent.data();
    const bool trace = DensityInputs.OutputLevel > 0;
    const int size = ReflectionCounts.SizeClass;
    int R = size >= 4 && size <= 7 ? 15 : 5;
    const int limit = std::min({nx, ny, nz}) / 2;
    if (limit < R) {
        if (trace) WriteListing(ListWrite({"limite raggiunto", R, limit}));
        R = limit;
    }
    if (R < 1) return;
    const float rf = static_cast<float>(R);
    const float lower = mode != 0 ? -9999.0f : 1.0f;
    const float deg = 3.14159265f / 180.0f;
    const float ca = std::cos(CrystalData.cell(4) * deg), cb = std::cos(CrystalData.cell(5) * deg),
                cg = std::cos(CrystalData.cell(6) * deg);
    const auto images = OriginImages();
    if (trace) WriteListing(ListWrite({"equivalenti di origine", static_cast<int>(images.size())}));
    for (const auto& p : images) {
        if (trace) WriteListing(ListWrite({p[0], p[1], p[2]}));
        const int ci = static_cast<int>(std::lround(p[0] * static_cast<float>(nx)));
        const int cj = static_cast<int>(std::lround(p[1] * static_cast<float>(ny)));
        const int ck = static_cast<int>(std::lround(p[2] * static_cast<float>(nz)));
        for (int dk = -R; dk <= R; ++dk)
            for (int dj = -R; dj <= R; ++dj)
                for (int di = -R; di <= R; ++di) {
                    const float fi = static_cast<float>(di), fj = static_cast<float>(dj), fk = static_cast<float>(dk);
                    const float d2 = fi * fi + fj * fj + fk * fk + 2.0f * (fi * fj * cg + fi * fk * cb + fj * fk * ca);
                    const float d = std::sqrt(std::max(d2, 0.0f));
                    if (!(d > lower && d < rf)) continue;
                    const int i = ((ci + di) % nx + nx) % nx, j = ((cj + dj) % ny + ny) % ny, k = ((ck + dk) % nz + nz) % nz;
                    float& v = map[(static_cast<std::size_t>(k) * static_cast<std::size_t>(ny) + static_cast<std::size_t>(j)) *
                                       static_cast<std::size_t>(nx) +
                                   static_cast<std::size_t>(i)];
                    if (v > 0) v *= d / rf;
                }
    }
    if (mode == 1 && nx > 1) map[0] = 0.5f * map[1];
}

} // namespace vek
