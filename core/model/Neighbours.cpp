// Atoms within a distance of an atom.
#include "core/model/Neighbours.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"

#include <algorithm>
#include <cmath>

namespace vek {

std::vector<NeighbourHit> AtomsWithinDistance(const AtomArray& atoms, int32_t centre, float dmax, int mode) {
    std::vector<NeighbourHit> hits;
    const int n = static_cast<int>(atoms.size());
    if (centre < 1 || centre > n) return hits;
    const Mat3f& g = CrystalData.metricG;
    const Vec3f c = PositionOf(atoms, centre);
    // Every general position of the group: the inversion and centring
    // images included.
    const int ops = std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions));
    auto within = [&](float d) { return static_cast<double>(d) <= static_cast<double>(dmax); };
    if (mode == 1) {
        for (int32_t m = 1; m <= n; ++m) {
            if (m == centre) continue;
            const float d = MetricDistance(c, PositionOf(atoms, m), g);
            if (within(d)) hits.push_back({m, d, 1555});
        }
    } else if (mode == 2 || mode == 3) {
        const int reach = mode == 2 ? 1 : 2;
        for (int32_t m = 1; m <= n; ++m) {
            NeighbourHit best{0, 0, 0};
            for (int k = 1; k <= ops; ++k) {
                const Vec3f y = SymmetryImageOfPoint(k, PositionOf(atoms, m));
                Translation3 s{0, 0, 0};
                if (mode == 2)
                    for (int a = 0; a < 3; ++a) s[static_cast<std::size_t>(a)] = static_cast<int32_t>(std::lround(c(a + 1) - y(a + 1)));
                for (int i = -reach; i <= reach; ++i)
                    for (int j = -reach; j <= reach; ++j)
                        for (int l = -reach; l <= reach; ++l) {
                            const Translation3 t{s[0] + i, s[1] + j, s[2] + l};
                            const int32_t code = k * 1000 + 100 * t[0] + 10 * t[1] + t[2] + 555;
                            if (code == 1555 && m == centre) continue;
                            const Vec3f x = y + Vec3f(static_cast<float>(t[0]), static_cast<float>(t[1]), static_cast<float>(t[2]));
                            const float d = MetricDistance(c, x, g);
                            if (!within(d)) continue;
                            if (mode == 2) hits.push_back({m, d, code});
                            else if (best.Atom == 0 || d < best.Distance) best = {m, d, code};
                        }
            }
            if (mode == 3 && best.Atom != 0) hits.push_back(best);
        }
    }
    std::stable_sort(hits.begin(), hits.end(), [](const NeighbourHit& a, const NeighbourHit& b) { return a.Distance < b.Distance; });
    return hits;
}

} // namespace vek
