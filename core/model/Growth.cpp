// Growth of a model by bonded symmetry images.
#include "core/model/Growth.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/Fragments.h"
#include "core/model/ImportServices.h"
#include "core/model/SymmetryImages.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <unordered_map>

namespace vek {

namespace {
int32_t Nint(float x) { return static_cast<int32_t>(std::lround(x)); }
} // namespace

int GrowBySymmetry(const AtomArray& a, const CellRecord& cell, AtomArray& b, AtomImageArray& images, BondArray& bonds) {
    const int nb = static_cast<int>(std::min(b.size(), images.size()));
    if (nb < 1 || a.empty()) return 0;
    if (!BondDistanceTable.Allocated()) InitBondDistanceTable();
    // 1. The translation box, widened by one cell.
    Translation3 lo = SymmetryTranslation(images[0].SymCode), hi = lo;
    for (int v = 1; v < nb; ++v) {
        const Translation3 t = SymmetryTranslation(images[static_cast<std::size_t>(v)].SymCode);
        for (std::size_t k = 0; k < 3; ++k) {
            lo[k] = std::min(lo[k], t[k]);
            hi[k] = std::max(hi[k], t[k]);
        }
    }
    for (std::size_t k = 0; k < 3; ++k) {
        --lo[k];
        ++hi[k];
    }
    // 3-4. Cartesian B and its sphere.
    const Mat3f m = cell.OrthMatrixOfCell();
    std::vector<Vec3f> bc(static_cast<std::size_t>(nb));
    Vec3f centre(0, 0, 0);
    for (int v = 0; v < nb; ++v) {
        bc[static_cast<std::size_t>(v)] = m * PositionOf(b[static_cast<std::size_t>(v)]);
        centre = centre + bc[static_cast<std::size_t>(v)];
    }
    centre = centre * (1.0f / static_cast<float>(nb));
    float radius = 0;
    for (const Vec3f& p : bc) radius = std::max(radius, CartesianDistance(centre, p));
    const float limit = radius + 4.0f;
    std::vector<int> zb(static_cast<std::size_t>(nb));
    for (int v = 0; v < nb; ++v) zb[static_cast<std::size_t>(v)] = AtomicNumberOf(b[static_cast<std::size_t>(v)]);
    // Cells of the longest bond for the bond tests against B.
    float reach = 0;
    {
        std::set<int> zs(zb.begin(), zb.end());
        for (const AtomRecord& r : a) zs.insert(AtomicNumberOf(r));
        for (int x : zs)
            for (int y : zs)
                if (x >= 1 && y >= 1 && x <= kBondTableElements && y <= kBondTableElements)
                    for (int k = 1; k <= 3; ++k) reach = std::max(reach, BondDistanceTable.Max(k, x, y));
    }
    if (!(reach > 0)) return 0;
    auto key = [&](const Vec3f& p) {
        return std::array<int64_t, 3>{static_cast<int64_t>(std::floor(p(1) / reach)), static_cast<int64_t>(std::floor(p(2) / reach)),
                                      static_cast<int64_t>(std::floor(p(3) / reach))};
    };
    std::map<std::array<int64_t, 3>, std::vector<int>> grid;
    for (int v = 0; v < nb; ++v) grid[key(bc[static_cast<std::size_t>(v)])].push_back(v);
    // Codes and atoms of B per atom of A.
    std::set<std::pair<int32_t, int32_t>> held;
    std::unordered_map<int32_t, std::vector<int>> bOf;
    for (int v = 0; v < nb; ++v) {
        held.insert({images[static_cast<std::size_t>(v)].AtomNumber, images[static_cast<std::size_t>(v)].SymCode});
        bOf[images[static_cast<std::size_t>(v)].AtomNumber].push_back(v);
    }
    const int capacity = 4 * nb;
    AtomArray added;
    AtomImageArray addedImages;
    BondArray addedBonds;
    std::unordered_map<int32_t, std::vector<int>> newOf;
    const Mat3f& g = CrystalData.metricG;
    const int ops = std::max(1, std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions));
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto atomNumber = static_cast<int32_t>(i + 1);
        const int za = AtomicNumberOf(a[i]);
        for (int n = 1; n <= ops; ++n) {
            AtomArray one{a[i]};
            if (SymmetryData.generalPositionCount >= 1) ApplySymmetryToAtoms(n, one);
            const Vec3f s = AtomCentroid(one);
            for (int32_t tx = lo[0]; tx <= hi[0]; ++tx)
                for (int32_t ty = lo[1]; ty <= hi[1]; ++ty)
                    for (int32_t tz = lo[2]; tz <= hi[2]; ++tz) {
                        const int32_t code = SymmetryCode(n, {Nint(s(1) + static_cast<float>(tx)), Nint(s(2) + static_cast<float>(ty)),
                                                              Nint(s(3) + static_cast<float>(tz))});
                        if (held.count({atomNumber, code})) continue;
                        const Vec3f frac = PositionOf(one[0]) + Vec3f(static_cast<float>(tx), static_cast<float>(ty), static_cast<float>(tz));
                        const Vec3f pc = m * frac;
                        bool near = false;
                        for (int v : bOf[atomNumber]) {
                            const Vec3f d = pc - bc[static_cast<std::size_t>(v)];
                            if (d.dot(d) < 0.36f) near = true;
                        }
                        for (int l : newOf[atomNumber]) {
                            const Vec3f d = frac - PositionOf(added[static_cast<std::size_t>(l)]);
                            if (d.dot(g * d) < 0.36f) near = true;
                        }
                        if (near || CartesianDistance(centre, pc) > limit) continue;
                        // Bonds to the atoms of B, in their order.
                        std::vector<int> partners;
                        const auto k0 = key(pc);
                        for (int64_t dx = -1; dx <= 1; ++dx)
                            for (int64_t dy = -1; dy <= 1; ++dy)
                                for (int64_t dz = -1; dz <= 1; ++dz) {
                                    const auto it = grid.find({k0[0] + dx, k0[1] + dy, k0[2] + dz});
                                    if (it != grid.end()) partners.insert(partners.end(), it->second.begin(), it->second.end());
                                }
                        std::sort(partners.begin(), partners.end());
                        const auto newNumber = static_cast<int32_t>(nb + static_cast<int>(added.size()) + 1);
                        bool bonded = false;
                        for (int v : partners) {
                            const BondRecord r = TestBond(newNumber, v + 1, pc, bc[static_cast<std::size_t>(v)], za,
                                                          zb[static_cast<std::size_t>(v)], 0, 0);
                            if (r.Atom1 <= 0) continue;
                            bonded = true;
                            addedBonds.push_back(r);
                        }
                        if (!bonded) continue;
                        AtomRecord rec = a[i];
                        rec.X = frac(1);
                        rec.Y = frac(2);
                        rec.Z = frac(3);
                        newOf[atomNumber].push_back(static_cast<int>(added.size()));
                        added.push_back(rec);
                        addedImages.push_back({atomNumber, n, code});
                        if (static_cast<int>(added.size()) >= capacity) goto done;
                    }
        }
    }
done:
    ResizeAtomImageArray(images, nb);
    for (const AtomImage& e : addedImages) images.push_back(e);
    AppendAtoms(b, added);
    AppendBonds(bonds, addedBonds);
    return static_cast<int>(added.size());
}

} // namespace vek
