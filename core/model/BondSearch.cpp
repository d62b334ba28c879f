// Bonds from the bond-distance table.
#include "core/model/BondSearch.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/model/BondAngles.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/CrystalGeometry.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

bool InTable(int z) { return z >= 1 && z <= kBondTableElements; }


// Whether d lies in a range of the pair (the rule of TestBond).
bool Bonded(int zi, int zj, float d, float tmin, float tmax) {
    const auto& t = BondDistanceTable;
    if (!t.Allocated() || !InTable(zi) || !InTable(zj) || !(t.Max(1, zi, zj) > 0)) return false;
    for (int k = 1; k <= 3; ++k) {
        if (k > 1 && !(t.Max(k, zi, zj) > 0)) break;
        if (t.Min(k, zi, zj) + tmin <= d && d <= t.Max(k, zi, zj) + tmax) return true;
    }
    return false;
}

// The largest upper end of any range of any pair of the given elements.
float LongestRange(const std::vector<int>& z, float tmax) {
    std::vector<int> present(z);
    std::sort(present.begin(), present.end());
    present.erase(std::unique(present.begin(), present.end()), present.end());
    float longest = 0;
    const auto& t = BondDistanceTable;
    for (int a : present)
        for (int b : present) {
            if (!InTable(a) || !InTable(b)) continue;
            for (int k = 1; k <= 3; ++k) longest = std::max(longest, t.Max(k, a, b));
        }
    return longest + std::max(tmax, 0.0f);
}

} // namespace

BondRecord TestBond(int32_t i, int32_t j, const Vec3f& pi, const Vec3f& pj, int zi, int zj, float tmin, float tmax) {
    const float d = CartesianDistance(pi, pj);
    if (!Bonded(zi, zj, d, tmin, tmax)) return BondRecord{};
    return MakeBond(i, j, d);
}

void BondsBetweenAtomSets(const AtomArray& a, const AtomArray& b, BondArray& out) {
    if (a.empty() || b.empty()) return;
    std::vector<int> za(a.size()), zb(b.size());
    for (std::size_t i = 0; i < a.size(); ++i) za[i] = AtomicNumberOf(a[i]);
    for (std::size_t i = 0; i < b.size(); ++i) zb[i] = AtomicNumberOf(b[i]);
    BondArray found;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (za[i] == 0) continue;
        for (std::size_t j = 0; j < b.size(); ++j) {
            if (zb[j] == 0) continue;
            const BondRecord r = TestBond(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), PositionOf(a[i]),
                                          PositionOf(b[j]), za[i], zb[j], 0, 0);
            if (r.Atom1 > 0) found.push_back(r);
        }
    }
    CopyBondArray(found, out);
}

void BondRangeForDistance(int z1, int z2, float d, int& range, float& length, float& deviation) {
    range = 0;
    length = 0;
    deviation = 0;
    const auto& t = BondDistanceTable;
    if (z1 == 0 || z2 == 0 || !InTable(z1) || !InTable(z2) || !t.Allocated()) return;
    float best = 100.0f;
    for (int k = 1; k <= 3; ++k) {
        if (!(t.Max(k, z1, z2) > 0)) break;
        if (!(t.Min(k, z1, z2) <= d && d <= t.Max(k, z1, z2))) continue;
        const float nominal = NominalBondDistance(k, z1, z2);
        const float dev = std::fabs(nominal - d);
        if (dev < best) {
            best = dev;
            range = k;
            length = nominal;
            deviation = dev;
        }
    }
}

int BondRangeOfBond(const BondRecord& bond, int z1, int z2) {
    int range = 0;
    float length = 0, deviation = 0;
    BondRangeForDistance(z1, z2, bond.Length, range, length, deviation);
    return range > 0 ? range : 1;
}

bool BondFitsRange(const BondRecord& bond, int k, int z1, int z2, float tol) {
    if (k < 1 || k > 3) return false;
    const float e = NominalBondDistance(k, z1, z2);
    return e > 0 && std::fabs(bond.Length - e) <= tol;
}

void RecomputeBondLengths(const AtomArray& atoms, BondArray& bonds, const Mat3f& g) {
    for (BondRecord& b : bonds) b.Length = MetricDistance(PositionOf(atoms, b.Atom1), PositionOf(atoms, b.Atom2), g);
}

void MatchBondRange(const AtomRecord& a, const AtomRecord& b, int* range, float* length, float* deviation) {
    const float d = CartesianDistance(PositionOf(a), PositionOf(b));
    int r = 0;
    float l = 0, dev = 0;
    BondRangeForDistance(AtomicNumberOf(a), AtomicNumberOf(b), d, r, l, dev);
    if (range) *range = r;
    if (deviation) *deviation = dev;
    if (length) *length = r > 0 ? l : d;
}

double EstimateBondLength(int z1, int z2) {
    const int count = ElementTable.count;
    if (z1 <= 0 || z2 <= 0 || z1 > count || z2 > count) return 0.0;
    double e = InTable(z1) && InTable(z2) ? NominalBondDistance(1, z1, z2) : 0.0;
    if (e == 0.0) {
        const auto radius = [](int z) { return static_cast<double>(ElementRecordOfNumber(z).covalentRadius); };
        e = radius(z1) + radius(z2);
    }
    return e;
}

double EstimateBondLengthOfAtoms(const AtomRecord& a, const AtomRecord& b) {
    return EstimateBondLength(AtomicNumberOf(a), AtomicNumberOf(b));
}

void BondsOfLength(const AtomArray& atoms, float length, BondArray& out, float tol, int z1, int z2) {
    const bool filter = z1 >= 0 || z2 >= 0;
    const int f1 = z1 >= 0 ? z1 : z2, f2 = z2 >= 0 ? z2 : z1;
    std::vector<int> z(atoms.size(), 0);
    if (filter)
        for (std::size_t i = 0; i < atoms.size(); ++i) z[i] = AtomicNumberOf(atoms[i]);
    // The marked pairs, i < j, in the order the matrix would give them.
    std::vector<BondRecord> found;
    for (std::size_t i = 0; i + 1 < atoms.size(); ++i)
        for (std::size_t j = i + 1; j < atoms.size(); ++j) {
            if (filter && !((z[i] == f1 && z[j] == f2) || (z[i] == f2 && z[j] == f1))) continue;
            const float d = MetricDistance(PositionOf(atoms[i]), PositionOf(atoms[j]), CrystalData.metricG);
            if (std::fabs(d - length) <= tol)
                found.push_back(BondRecord{static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), d, tol, 0});
        }
    ResizeBondArray(out, static_cast<int>(found.size()), false);
    std::copy(found.begin(), found.end(), out.begin());
}

int IsolatedAtomHybridisation(int32_t p, const BondArray& bonds, int z) {
    if (BondCountOfAtom(bonds, p) != 0) return 0;
    return z == 5 || z == 6 || z == 7 || z == 8 || z == 16 ? 3 : 0;
}

void BondsFromDistanceTable(const AtomArray& atoms, BondArray& bonds, float tmin, float tmax,
                            const std::vector<int32_t>* list, int mode, bool checkAngles, float angleLimit, int verbosity) {
    std::vector<int> z(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) z[i] = AtomicNumberOf(atoms[i]);
    BondsFromDistanceTable(atoms, z, bonds, tmin, tmax, list, mode, checkAngles, angleLimit, verbosity);
}

void BondsFromDistanceTable(const AtomArray& atoms, const std::vector<int>& z, BondArray& bonds, float tmin, float tmax,
                            const std::vector<int32_t>* list, int mode, bool checkAngles, float angleLimit,
                            int verbosity) {
    const std::size_t n = std::min(atoms.size(), z.size());
    if (n <= 1) return;
    std::vector<BondRecord> found;
    auto test = [&](std::size_t i, std::size_t j) {
        if (z[i] == 0 || z[j] == 0) return;
        const float d = CartesianDistance(PositionOf(atoms[i]), PositionOf(atoms[j]));
        if (Bonded(z[i], z[j], d, tmin, tmax))
            found.push_back(MakeBond(static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), d));
    };
    if (list && mode == 1) {
        std::vector<char> done(n, 0);
        for (int32_t i : *list) {
            if (i < 1 || static_cast<std::size_t>(i) > n) continue;
            done[static_cast<std::size_t>(i - 1)] = 1;
            for (std::size_t j = 0; j < n; ++j)
                if (!done[j]) test(static_cast<std::size_t>(i - 1), j);
        }
    } else {
        // All pairs i < j (in one group when groups are given), found through
        // cells of the longest range: the same bonds in the same order as
        // the plain double loop, without its n² distances.
        const std::vector<int32_t>* group = list;
        auto sameGroup = [&](std::size_t i, std::size_t j) {
            if (!group) return true;
            const int32_t gi = i < group->size() ? (*group)[i] : 0, gj = j < group->size() ? (*group)[j] : 0;
            return gi < 1 || gj < 1 || gi == gj;
        };
        const float reach = LongestRange(z, tmax);
        if (!(reach > 0)) {
            bonds.clear();
            ResizeBondArray(bonds, 0);
            return;
        }
        // A dense grid of cells no narrower than the longest range over the
        // atoms' bounding box, each cell listing its atoms in ascending order.
        // Atoms without an element or with coordinates that are not finite
        // take part in no pair.
        std::vector<std::size_t> live;
        Vec3f lo(0, 0, 0), hi(0, 0, 0);
        for (std::size_t i = 0; i < n; ++i) {
            const Vec3f p = PositionOf(atoms[i]);
            if (z[i] == 0 || !std::isfinite(p(1)) || !std::isfinite(p(2)) || !std::isfinite(p(3))) continue;
            if (live.empty()) lo = hi = p;
            for (int k = 1; k <= 3; ++k) {
                lo(k) = std::min(lo(k), p(k));
                hi(k) = std::max(hi(k), p(k));
            }
            live.push_back(i);
        }
        // Sparse sets get wider cells (any width of at least the range finds
        // every pair); the count is taken in double precision first, so that
        // far-flung coordinates cannot overflow it.
        float size = reach;
        auto extent = [&](int k) { return std::floor(static_cast<double>(hi(k + 1) - lo(k + 1)) / size) + 1.0; };
        const double limit = 8.0 * static_cast<double>(live.size()) + 64.0;
        while (extent(0) * extent(1) * extent(2) > limit) size *= 1.5f;
        const std::array<int64_t, 3> dims{static_cast<int64_t>(extent(0)), static_cast<int64_t>(extent(1)),
                                          static_cast<int64_t>(extent(2))};
        auto cellIndex = [&](const Vec3f& p, std::array<int64_t, 3>& c) {
            for (int k = 0; k < 3; ++k)
                c[static_cast<std::size_t>(k)] = std::min<int64_t>(
                    static_cast<int64_t>(std::floor((p(k + 1) - lo(k + 1)) / size)), dims[static_cast<std::size_t>(k)] - 1);
            return (c[2] * dims[1] + c[1]) * dims[0] + c[0];
        };
        const auto cellCount = static_cast<std::size_t>(dims[0] * dims[1] * dims[2]);
        std::vector<int64_t> cellOf(n, -1);
        std::vector<std::size_t> start(cellCount + 1, 0), members(live.size());
        std::array<int64_t, 3> c{};
        for (std::size_t i : live) {
            cellOf[i] = cellIndex(PositionOf(atoms[i]), c);
            ++start[static_cast<std::size_t>(cellOf[i]) + 1];
        }
        for (std::size_t k = 0; k < cellCount; ++k) start[k + 1] += start[k];
        std::vector<std::size_t> fill(start.begin(), start.end() - 1);
        for (std::size_t i : live) members[fill[static_cast<std::size_t>(cellOf[i])]++] = i;
        std::vector<std::size_t> partners;
        for (std::size_t i : live) {
            cellIndex(PositionOf(atoms[i]), c);
            partners.clear();
            for (int64_t dz = std::max<int64_t>(c[2] - 1, 0); dz <= std::min(c[2] + 1, dims[2] - 1); ++dz)
                for (int64_t dy = std::max<int64_t>(c[1] - 1, 0); dy <= std::min(c[1] + 1, dims[1] - 1); ++dy)
                    for (int64_t dx = std::max<int64_t>(c[0] - 1, 0); dx <= std::min(c[0] + 1, dims[0] - 1); ++dx) {
                        const auto cell = static_cast<std::size_t>((dz * dims[1] + dy) * dims[0] + dx);
                        for (std::size_t m = start[cell]; m < start[cell + 1]; ++m) {
                            const std::size_t j = members[m];
                            if (j > i && sameGroup(i, j)) partners.push_back(j);
                        }
                    }
            std::sort(partners.begin(), partners.end());
            for (std::size_t j : partners) test(i, j);
        }
    }
    ResizeBondArray(bonds, static_cast<int>(found.size()));
    std::copy(found.begin(), found.end(), bonds.begin());
    if (!found.empty() && checkAngles) DeleteBondsAtSmallAngles(atoms, bonds, angleLimit, verbosity);
}

} // namespace vek
