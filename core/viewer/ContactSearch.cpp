#include "core/viewer/ContactSearch.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ImportServices.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <unordered_set>

namespace vek {

HBondSettingsBlock HBondSettings;
HBondMaskBlock HBondMasks;

namespace {

constexpr float kContactTolerance = 0.3f; // Å


bool InRange(int z) { return z >= 0 && z <= 111; }
bool IsDonor(int z) { return InRange(z) && HBondMasks.DonorMask[static_cast<std::size_t>(z)] == 1; }
bool IsAcceptor(int z) { return InRange(z) && HBondMasks.AcceptorMask[static_cast<std::size_t>(z)] == 1; }
bool IsDonorOrAcceptor(int z) { return IsDonor(z) || IsAcceptor(z); }

float Distance(const Vec3f& a, const Vec3f& b) {
    const Vec3f d = a - b;
    return std::sqrt(d.dot(d));
}

// Within 0.3 Å of a nominal bond distance of the pair (bond-distance
// table): bonded.
bool LooksBonded(int zi, int zj, float d) {
    for (int k = 1; k <= 3; ++k) {
        const float b = NominalBondDistance(k, zi, zj);
        if (!(b > 0)) break;
        if (std::fabs(b - d) <= kContactTolerance) return true;
    }
    return false;
}

Mat3f CurrentOrthMatrix() {
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    return OrthMatrix_AstarX(cell);
}

// Bonded hydrogen atoms of each packed atom (1 each when not required).
std::vector<int> HydrogenCounts(const AtomArray& packed, const BondArray& bonds) {
    std::vector<int> h(packed.size(), HBondSettings.HPresent == 1 ? 0 : 1);
    if (HBondSettings.HPresent != 1) return h;
    const auto n = static_cast<int32_t>(packed.size());
    for (const BondRecord& b : bonds) {
        if (b.Atom1 < 1 || b.Atom2 < 1 || b.Atom1 > n || b.Atom2 > n) continue;
        if (AtomElementNumber(packed[static_cast<std::size_t>(b.Atom2 - 1)]) == 1) ++h[static_cast<std::size_t>(b.Atom1 - 1)];
        if (AtomElementNumber(packed[static_cast<std::size_t>(b.Atom1 - 1)]) == 1) ++h[static_cast<std::size_t>(b.Atom2 - 1)];
    }
    return h;
}

void ResetPackToModel(const AtomArray& model, const BondArray& modelBonds, AtomArray& packed, BondArray& packedBonds,
                      std::vector<AtomImage>& images) {
    packed = model;
    packedBonds = modelBonds;
    images.clear();
    for (std::size_t i = 1; i <= model.size(); ++i) images.push_back({static_cast<int32_t>(i), 1, 1555});
}

int32_t NearestInteger(float x) { return static_cast<int32_t>(std::lround(x)); } // halves away from zero

// The one search behind both entries; hbondsOnly selects FindHBonds.
void Search(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
            std::vector<AtomImage>& images, std::vector<ContactRecord>* contacts, std::vector<ContactRecord>& hbonds,
            bool searchHBonds, bool prepared, const std::vector<int32_t>* partners, bool hbondsOnly) {
    if (!prepared) ResetPackToModel(model, modelBonds, packed, packedBonds, images);
    images.resize(packed.size());
    const std::size_t n = packed.size();
    RebuildHBondMasks();
    const Mat3f orth = CurrentOrthMatrix();
    std::vector<Vec3f> xyz(n);
    std::vector<int> z(n);
    for (std::size_t i = 0; i < n; ++i) {
        xyz[i] = orth * Vec3f(packed[i].X, packed[i].Y, packed[i].Z);
        z[i] = AtomElementNumber(packed[i]);
    }
    if (!partners) {
        if (contacts) contacts->clear();
        hbonds.clear();
    }
    const std::vector<int> h = searchHBonds ? HydrogenCounts(packed, packedBonds) : std::vector<int>(n, 1);
    ContactRecord r;

    // Pairs of packed atoms in different images.
    if (prepared && !partners) {
        for (std::size_t a = 0; a + 1 < n; ++a) {
            if (hbondsOnly && !IsDonorOrAcceptor(z[a])) continue;
            for (std::size_t b = a + 1; b < n; ++b) {
                if (images[a].SymCode == images[b].SymCode) continue;
                const auto ia = static_cast<int32_t>(a + 1), ib = static_cast<int32_t>(b + 1);
                bool found = false;
                if (searchHBonds) {
                    TestHBond(ia, ib, xyz[a], xyz[b], z[a], z[b], h[a], h[b], r);
                    if (r.Atom1 > 0) hbonds.push_back(r), found = true;
                }
                if (!found && contacts) {
                    TestShortContact(ia, ib, xyz[a], xyz[b], z[a], z[b], r);
                    if (r.Atom1 > 0) contacts->push_back(r);
                }
            }
        }
    }

    // Images of the model atoms around the partners present at entry.
    std::unordered_set<int64_t> present;
    for (const AtomImage& im : images) present.insert(static_cast<int64_t>(im.AtomNumber) * 100000 + im.SymCode);
    std::vector<std::size_t> partnerList;
    if (partners) {
        for (int32_t k : *partners)
            if (k >= 1 && static_cast<std::size_t>(k) <= n) partnerList.push_back(static_cast<std::size_t>(k - 1));
    } else {
        for (std::size_t k = 0; k < n; ++k) partnerList.push_back(k);
    }
    if (hbondsOnly)
        std::erase_if(partnerList, [&](std::size_t k) { return !IsDonorOrAcceptor(z[k]); });
    const int32_t ops = std::max(std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions), 1);
    if (partnerList.empty() || model.empty()) return;
    // A neighbour grid over the partners: no pair farther apart than the
    // largest window of the two tests is looked at.
    float largestRadius = 0;
    for (std::size_t i = 0; i < n; ++i) largestRadius = std::max(largestRadius, ElementRadius(z[i]));
    const float reach = std::max(2.0f * largestRadius + std::max(HBondSettings.TolMax, 0.0f), 0.5f);
    Vec3f lo = xyz[partnerList[0]], hi = lo;
    Vec3f flo(packed[partnerList[0]].X, packed[partnerList[0]].Y, packed[partnerList[0]].Z), fhi = flo;
    for (std::size_t k : partnerList) {
        for (int a = 1; a <= 3; ++a) {
            lo(a) = std::min(lo(a), xyz[k](a));
            hi(a) = std::max(hi(a), xyz[k](a));
        }
        const Vec3f f(packed[k].X, packed[k].Y, packed[k].Z);
        for (int a = 1; a <= 3; ++a) {
            flo(a) = std::min(flo(a), f(a));
            fhi(a) = std::max(fhi(a), f(a));
        }
    }
    auto cellOf = [&](const Vec3f& c) {
        return std::array<int64_t, 3>{static_cast<int64_t>(std::floor((c(1) - lo(1)) / reach)),
                                      static_cast<int64_t>(std::floor((c(2) - lo(2)) / reach)),
                                      static_cast<int64_t>(std::floor((c(3) - lo(3)) / reach))};
    };
    auto keyOf = [](int64_t x, int64_t y, int64_t z) { return (x * 73856093) ^ (y * 19349663) ^ (z * 83492791); };
    std::unordered_map<int64_t, std::vector<std::size_t>> grid;
    for (std::size_t k : partnerList) {
        const auto c = cellOf(xyz[k]);
        grid[keyOf(c[0], c[1], c[2])].push_back(k);
    }
    // Fractional reach along each axis: reach times the reciprocal length.
    CellParams cellP{};
    for (int k = 1; k <= 6; ++k) cellP[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orthP = OrthMatrix_AstarX(cellP);
    if (!(std::fabs(orthP.Determinant()) > 0)) return; // no cell, no images
    const Mat3f frac = orthP.Inverse();
    std::array<float, 3> fracReach{};
    for (int a = 1; a <= 3; ++a) {
        const Vec3f row(frac(a, 1), frac(a, 2), frac(a, 3));
        fracReach[static_cast<std::size_t>(a - 1)] = reach * std::sqrt(row.dot(row));
    }
    std::vector<std::size_t> partnerOrder(n, 0);
    for (std::size_t p = 0; p < partnerList.size(); ++p) partnerOrder[partnerList[p]] = p;
    struct Hit {
        std::size_t k;
        std::array<int32_t, 3> t;
    };
    std::vector<Hit> hits;
    for (std::size_t j = 0; j < model.size() && j < n; ++j) {
        const int zj = z[j]; // the element and hydrogens of packed atom j
        if (hbondsOnly && !IsDonorOrAcceptor(zj)) continue;
        const Vec3f x0(model[j].X, model[j].Y, model[j].Z);
        for (int32_t op = 1; op <= ops; ++op) {
            const Vec3f xp = SymmetryData.generalPositionCount >= 1
                                 ? ApplyToPosition(SymmetryData.rot(op), SymmetryData.trans(op), x0)
                                 : x0;
            // Every lattice translation that brings the image within reach
            // of a partner, kept when it lies within one of the translation
            // nearest to that partner; then in the order partner, tx, ty, tz.
            hits.clear();
            std::array<int32_t, 3> tlo{}, thi{};
            for (int a = 0; a < 3; ++a) {
                tlo[static_cast<std::size_t>(a)] = static_cast<int32_t>(std::floor(flo(a + 1) - xp(a + 1) - fracReach[static_cast<std::size_t>(a)]));
                thi[static_cast<std::size_t>(a)] = static_cast<int32_t>(std::ceil(fhi(a + 1) - xp(a + 1) + fracReach[static_cast<std::size_t>(a)]));
            }
            for (int32_t tx = tlo[0]; tx <= thi[0]; ++tx)
                for (int32_t ty = tlo[1]; ty <= thi[1]; ++ty)
                    for (int32_t tz = tlo[2]; tz <= thi[2]; ++tz) {
                        const Vec3f xc = orth * Vec3f(xp(1) + static_cast<float>(tx), xp(2) + static_cast<float>(ty),
                                                      xp(3) + static_cast<float>(tz));
                        if (xc(1) < lo(1) - reach || xc(2) < lo(2) - reach || xc(3) < lo(3) - reach ||
                            xc(1) > hi(1) + reach || xc(2) > hi(2) + reach || xc(3) > hi(3) + reach)
                            continue;
                        const auto c = cellOf(xc);
                        for (int64_t dx = -1; dx <= 1; ++dx)
                            for (int64_t dy = -1; dy <= 1; ++dy)
                                for (int64_t dz = -1; dz <= 1; ++dz) {
                                    const auto it = grid.find(keyOf(c[0] + dx, c[1] + dy, c[2] + dz));
                                    if (it == grid.end()) continue;
                                    for (std::size_t k : it->second) {
                                        const auto kc = cellOf(xyz[k]);
                                        if (kc[0] != c[0] + dx || kc[1] != c[1] + dy || kc[2] != c[2] + dz) continue; // hash collision
                                        if (Distance(xyz[k], xc) >= reach) continue;
                                        const Vec3f xk(packed[k].X, packed[k].Y, packed[k].Z);
                                        if (std::abs(tx - NearestInteger(xk(1) - xp(1))) > 1 ||
                                            std::abs(ty - NearestInteger(xk(2) - xp(2))) > 1 ||
                                            std::abs(tz - NearestInteger(xk(3) - xp(3))) > 1)
                                            continue;
                                        hits.push_back({k, {tx, ty, tz}});
                                    }
                                }
                    }
            std::sort(hits.begin(), hits.end(), [&](const Hit& a, const Hit& b) {
                const std::size_t pa = partnerOrder[a.k], pb = partnerOrder[b.k];
                if (pa != pb) return pa < pb;
                return a.t < b.t;
            });
            for (const Hit& hit : hits) {
                const std::size_t k = hit.k;
                const std::array<int32_t, 3>& t = hit.t;
                const int32_t code = SymmetryCode(op, t);
                if (present.count(static_cast<int64_t>(j + 1) * 100000 + code)) continue;
                const Vec3f xf(xp(1) + static_cast<float>(t[0]), xp(2) + static_cast<float>(t[1]),
                               xp(3) + static_cast<float>(t[2]));
                const Vec3f xc = orth * xf;
                const auto ik = static_cast<int32_t>(k + 1);
                const auto inew = static_cast<int32_t>(packed.size() + 1);
                bool added = false;
                if (searchHBonds) {
                    TestHBond(ik, inew, xyz[k], xc, z[k], zj, h[k], h[j], r);
                    if (r.Atom1 > 0) {
                        r.Flag = 1;
                        hbonds.push_back(r);
                        added = true;
                    }
                }
                if (!added && contacts) {
                    TestShortContact(ik, inew, xyz[k], xc, z[k], zj, r);
                    if (r.Atom1 > 0) {
                        r.Flag = 1;
                        contacts->push_back(r);
                        added = true;
                    }
                }
                if (!added) continue;
                AtomRecord image = model[j];
                image.X = xf(1);
                image.Y = xf(2);
                image.Z = xf(3);
                packed.push_back(image);
                images.push_back({static_cast<int32_t>(j + 1), op, code});
            }
        }
    }
}

} // namespace

void RebuildHBondMasks() {
    HBondMasks.Reset();
    for (const auto& [zz, on] : HBondSettings.Acceptors)
        if (on == 1 && InRange(zz)) HBondMasks.AcceptorMask[static_cast<std::size_t>(zz)] = 1;
    for (const auto& [zz, on] : HBondSettings.Donors)
        if (on == 1 && InRange(zz)) HBondMasks.DonorMask[static_cast<std::size_t>(zz)] = 1;
}

void TestHBond(int32_t i, int32_t j, const Vec3f& ai, const Vec3f& aj, int zi, int zj, int hi, int hj,
               ContactRecord& record) {
    record = ContactRecord{0, 0, 0, kContactTolerance, 0};
    int role = 0;
    if (IsAcceptor(zi) && IsDonor(zj)) role = 1;
    else if (IsDonor(zi) && IsAcceptor(zj)) role = 2;
    if (HBondSettings.HPresent == 1 && !((IsDonor(zi) && hi > 0) || (IsDonor(zj) && hj > 0))) return;
    if (role == 0) return;
    const float s = ElementRadius(zi) + ElementRadius(zj);
    const float d = Distance(ai, aj);
    if (!(d > s + HBondSettings.TolMin && d < s + HBondSettings.TolMax && d >= 0.001f)) return;
    if (LooksBonded(zi, zj, d)) return;
    record = ContactRecord{i, j, d, kContactTolerance, 0};
}

void TestShortContact(int32_t i, int32_t j, const Vec3f& ai, const Vec3f& aj, int zi, int zj, ContactRecord& record) {
    record = ContactRecord{0, 0, 0, kContactTolerance, 0};
    const float d = Distance(ai, aj);
    const float s = ElementRadius(zi) + ElementRadius(zj);
    if (!(d > 0.001f && d < s)) return;
    if (LooksBonded(zi, zj, d)) return;
    record = ContactRecord{i, j, d, kContactTolerance, 0};
}

void FindContactsAndHBonds(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
                           std::vector<AtomImage>& images, std::vector<ContactRecord>& contacts,
                           std::vector<ContactRecord>& hbonds, bool searchHBonds, bool prepared,
                           const std::vector<int32_t>* partners) {
    Search(model, packed, modelBonds, packedBonds, images, &contacts, hbonds, searchHBonds, prepared, partners, false);
}

void FindHBonds(const AtomArray& model, AtomArray& packed, const BondArray& modelBonds, BondArray& packedBonds,
                std::vector<AtomImage>& images, std::vector<ContactRecord>& hbonds, bool prepared,
                const std::vector<int32_t>* partners) {
    Search(model, packed, modelBonds, packedBonds, images, nullptr, hbonds, true, prepared, partners, true);
}

} // namespace vek
