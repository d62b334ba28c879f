// Bond-angle lists and the angle checks on bonds.
#include "core/model/BondAngles.h"

#include "core/crystal/CrystalData.h"
#include "core/model/BondSearch.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SiteFactors.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cstdio>
#include <numeric>
#include <unordered_map>

namespace vek {

namespace {

constexpr float kRadToDeg = 57.29577951308232f;


float AngleOf(const AtomArray& atoms, int32_t a, int32_t c, int32_t b, bool cartesian) {
    const Vec3f p1 = PositionOf(atoms, a), p2 = PositionOf(atoms, c), p3 = PositionOf(atoms, b);
    return kRadToDeg * (cartesian ? CartesianAngle(p1, p2, p3) : MetricAngle(p1, p2, p3, CrystalData.metricG));
}

std::string Label(const AtomArray& atoms, int32_t i) {
    if (i < 1 || static_cast<std::size_t>(i) > atoms.size()) return std::string();
    return std::string(Trimmed(atoms[static_cast<std::size_t>(i - 1)].Label));
}

bool NonMetal(const AtomRecord& a) { return !IsMetalAtom(a); }

} // namespace

void ResizeAngleArray(AngleArray& angles, int n) {
    if (n == 0) {
        AngleArray().swap(angles);
        return;
    }
    if (static_cast<std::size_t>(std::max(n, 0)) == angles.size() && angles.Allocated()) return;
    angles.resize(static_cast<std::size_t>(std::max(n, 0)));
    angles.SetAllocated(true);
}

void BuildBondAngleList(const BondArray& bonds, const AtomArray& atoms, AngleArray& angles, float limit, bool cartesian) {
    const std::size_t nb = bonds.size();
    if (nb == 0) return;
    // The bonds of every atom, so that only pairs sharing an atom are looked
    // at, in the order of the pair loop.
    std::unordered_map<int32_t, std::vector<std::size_t>> bondsOf;
    for (std::size_t k = 0; k < nb; ++k) {
        bondsOf[bonds[k].Atom1].push_back(k);
        if (bonds[k].Atom2 != bonds[k].Atom1) bondsOf[bonds[k].Atom2].push_back(k);
    }
    std::vector<BondAngle> found;
    std::vector<std::size_t> partners;
    for (std::size_t i = 0; i + 1 < nb; ++i) {
        const int32_t a = bonds[i].Atom1, b = bonds[i].Atom2;
        partners.clear();
        for (int32_t end : {a, b})
            for (std::size_t j : bondsOf[end])
                if (j > i) partners.push_back(j);
        std::sort(partners.begin(), partners.end());
        partners.erase(std::unique(partners.begin(), partners.end()), partners.end());
        for (std::size_t j : partners) {
            const int32_t l = bonds[j].Atom1, m = bonds[j].Atom2;
            int32_t first = 0, centre = 0, third = 0;
            if (l == a) first = b, centre = a, third = m;
            else if (m == a) first = b, centre = a, third = l;
            else if (l == b) first = a, centre = b, third = m;
            else if (m == b) first = a, centre = b, third = l;
            else continue;
            const float angle = AngleOf(atoms, first, centre, third, cartesian);
            if (limit > angle) found.push_back({first, centre, third, angle, 3.0f});
        }
    }
    ResizeAngleArray(angles, static_cast<int>(found.size()));
    std::copy(found.begin(), found.end(), angles.begin());
}

void BuildAngleListFromConnectivity(const ConnectivityTable& table, const AtomArray& atoms, AngleArray& angles, int& na,
                                    bool byName) {
    std::vector<BondAngle> found;
    for (std::size_t i = 0; i < table.size(); ++i) {
        const NeighbourList& e = table[i];
        const int c = std::min<int>(e.Count, static_cast<int>(e.Neighbours.size()));
        for (int j = 0; j + 1 < c; ++j)
            for (int k = j + 1; k < c; ++k) {
                const int32_t p = e.Neighbours[static_cast<std::size_t>(j)], q = e.Neighbours[static_cast<std::size_t>(k)];
                found.push_back({p, static_cast<int32_t>(i + 1), q, AngleOf(atoms, p, static_cast<int32_t>(i + 1), q, false), 3.0f});
            }
    }
    na = static_cast<int>(found.size());
    if (byName && na > 0) {
        auto padded = [&](int32_t i) {
            return i >= 1 && static_cast<std::size_t>(i) <= atoms.size() ? Padded(atoms[static_cast<std::size_t>(i - 1)].Label, 16)
                                                                           : std::string(16, ' ');
        };
        std::vector<std::string> names;
        for (BondAngle& r : found) {
            if (padded(r.Atom1) > padded(r.Atom3)) std::swap(r.Atom1, r.Atom3);
            names.push_back(Padded(Label(atoms, r.Atom1) + Label(atoms, r.Centre) + Label(atoms, r.Atom3), 48));
        }
        std::vector<std::size_t> order(found.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return names[x] < names[y]; });
        std::vector<BondAngle> sorted;
        for (std::size_t k : order) sorted.push_back(found[k]);
        found.swap(sorted);
    }
    ResizeAngleArray(angles, 0);
    ResizeAngleArray(angles, na == 0 ? -1 : na);
    std::copy(found.begin(), found.end(), angles.begin());
}

void DeleteBondsAtSmallAngles(const AtomArray& atoms, BondArray& bonds, float limit, int verbosity) {
    AngleArray list;
    BuildBondAngleList(bonds, atoms, list, limit, true);
    auto atom = [&](int32_t i) -> const AtomRecord& { return atoms[static_cast<std::size_t>(std::abs(i) - 1)]; };
    if (limit > 30.0f)
        for (BondAngle& e : list)
            if (e.Angle > 30.0f && !(NonMetal(atom(e.Atom1)) && NonMetal(atom(e.Centre)) && NonMetal(atom(e.Atom3))))
                e.Atom1 = -e.Atom1;
    const std::size_t n = list.size();
    if (n == 0) return;
    if (verbosity > 0) WriteListing("");
    auto report = [&](int32_t x, int32_t y, const BondAngle& e) {
        if (verbosity <= 0) return;
        char angle[32];
        std::snprintf(angle, sizeof angle, "%.2f", static_cast<double>(e.Angle));
        WriteListing("  Bond " + Label(atoms, x) + "-" + Label(atoms, y) + " was deleted because the angle " +
                     Label(atoms, std::abs(e.Atom1)) + "-" + Label(atoms, e.Centre) + "-" + Label(atoms, e.Atom3) + " is " + angle);
    };
    auto joins = [](int32_t p, int32_t q, int32_t x, int32_t y) { return (p == x && q == y) || (p == y && q == x); };
    // Pass 1: bonds shared by two small angles.
    for (std::size_t p = 0; p + 1 < n; ++p) {
        BondAngle& e = list[p];
        if (e.Atom1 <= 0) continue;
        const int32_t a = e.Atom1, b = e.Centre, c = e.Atom3;
        bool ab = false, bc = false;
        for (std::size_t q = p + 1; q < n; ++q) {
            BondAngle& f = list[q];
            if (f.Atom1 <= 0) continue;
            if (joins(f.Atom1, f.Centre, a, b)) {
                ab = true;
                f.Atom1 = -f.Atom1;
            } else if (joins(f.Centre, f.Atom3, b, c)) {
                bc = true;
                f.Atom1 = -f.Atom1;
            }
        }
        if (ab) {
            const BondAngle shown = e;
            e.Atom1 = -e.Atom1;
            DeleteBondBetween(bonds, a, b);
            report(a, b, shown);
        } else if (bc) {
            const BondAngle shown = e;
            e.Atom1 = -e.Atom1;
            DeleteBondBetween(bonds, b, c);
            report(b, c, shown);
        }
    }
    // Pass 2: the remaining small angles.
    for (std::size_t i = 0; i < n; ++i) {
        const BondAngle& e = list[i];
        if (e.Atom1 <= 0) continue;
        const int32_t a = e.Atom1, b = e.Centre, c = e.Atom3;
        const int na = BondCountOfAtom(bonds, a), nc = BondCountOfAtom(bonds, c);
        bool dropBA = false;
        if (nc < na) dropBA = false;
        else if (nc > na) dropBA = true;
        else {
            auto deviation = [&](int32_t x) {
                const float d = CartesianDistance(PositionOf(atoms, x), PositionOf(atoms, b));
                int range = 0;
                float length = 0, dev = 0;
                BondRangeForDistance(AtomicNumberOf(atom(x)), AtomicNumberOf(atom(b)), d, range, length, dev);
                return dev;
            };
            dropBA = deviation(a) > deviation(c);
        }
        if (dropBA) {
            DeleteBondBetween(bonds, b, a);
            report(b, a, e);
        } else {
            DeleteBondBetween(bonds, b, c);
            report(b, c, e);
        }
    }
}

int CountBadPolyhedronAngles(int32_t centre, const std::vector<int32_t>& ligands, const AtomArray& atoms) {
    const std::size_t l = ligands.size();
    if (l <= 1) return 0;
    BondArray star;
    for (int32_t g : ligands) star.push_back(MakeBond(centre, g));
    AngleArray angles;
    BuildBondAngleList(star, atoms, angles, 1000.0f, true);
    int count = 0;
    for (const BondAngle& e : angles) {
        const float x = e.Angle;
        bool bad = false;
        if (l == 2) bad = x < 55.0f;
        else if (l == 3) bad = x < 100.0f || x > 140.0f;
        else if (l <= 5) bad = x < 60.0f || x > 150.0f;
        else bad = x < 60.0f;
        count += bad;
    }
    return count;
}

} // namespace vek
