#include "core/viewer/ModelContacts.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/UnitCell.h"
#include "core/model/ImportServices.h"
#include "core/viewer/ContactSearch.h"
#include "core/viewer/FragmentGrowth.h"

#include <algorithm>
#include <cmath>
#include <deque>

namespace vek {

namespace {

bool IsDonor(int z) { return z >= 0 && z <= 111 && HBondMasks.DonorMask[static_cast<std::size_t>(z)] == 1; }
bool IsAcceptor(int z) { return z >= 0 && z <= 111 && HBondMasks.AcceptorMask[static_cast<std::size_t>(z)] == 1; }

bool HasPair(const std::vector<ContactRecord>& list, int32_t a, int32_t b) {
    return std::any_of(list.begin(), list.end(), [&](const ContactRecord& r) {
        return (r.Atom1 == a && r.Atom2 == b) || (r.Atom1 == b && r.Atom2 == a);
    });
}

// Each pair of model atoms onto every pair of packed atoms that are their
// images under one symmetry code.
void MapBondsToImages(const std::vector<ContactRecord>& pairs, const std::vector<AtomImage>& images,
                      std::vector<ContactRecord>& out) {
    for (const ContactRecord& p : pairs)
        for (std::size_t i = 0; i < images.size(); ++i) {
            if (images[i].AtomNumber != p.Atom1) continue;
            for (std::size_t j = 0; j < images.size(); ++j)
                if (images[j].AtomNumber == p.Atom2 && images[j].SymCode == images[i].SymCode)
                    out.push_back({static_cast<int32_t>(i + 1), static_cast<int32_t>(j + 1), p.Length, 0.3f, 0});
        }
}

void AddIntraHBonds(const AtomArray& atoms, const BondArray& bonds, const std::vector<AtomImage>& images,
                    std::vector<ContactRecord>& hbonds, bool checkDuplicates) {
    std::vector<ContactRecord> intra, mapped;
    FindIntraHBonds(atoms, bonds, intra);
    MapBondsToImages(intra, images, mapped);
    for (const ContactRecord& r : mapped)
        if (!checkDuplicates || !HasPair(hbonds, r.Atom1, r.Atom2)) hbonds.push_back(r);
}

// Hanging contacts whose image atom became bonded in the grown set.
void ClearBondedHanging(std::vector<ContactRecord>& list, const BondArray& packedBonds) {
    for (ContactRecord& r : list)
        if (r.Flag == 1 && std::any_of(packedBonds.begin(), packedBonds.end(), [&](const BondRecord& b) {
                return b.Atom1 == r.Atom2 || b.Atom2 == r.Atom2;
            }))
            r.Flag = 0;
}

std::vector<int32_t> SeedAndNewAtoms(int32_t seed, std::size_t from, std::size_t to) {
    std::vector<int32_t> partners{seed};
    for (std::size_t i = from + 1; i <= to; ++i) partners.push_back(static_cast<int32_t>(i));
    return partners;
}

void SearchContactsAndHBonds(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& hbonds,
                             std::vector<ContactRecord>& contacts, AtomArray& packed, BondArray& packedBonds,
                             std::vector<AtomImage>& images, bool keepPack, GrowthRequest growth, bool withHBonds) {
    std::vector<ContactRecord>* hb = withHBonds ? &hbonds : nullptr;
    if (growth.Kind == 2) {
        const std::size_t m = packed.size();
        GrowFragment(atoms, packed, bonds, packedBonds, images, hb, &contacts, true, growth, false);
        if (packed.size() > m) {
            const std::vector<int32_t> partners = SeedAndNewAtoms(growth.Seed, m, packed.size());
            FindContactsAndHBonds(atoms, packed, bonds, packedBonds, images, contacts, hbonds, withHBonds, true, &partners);
            if (withHBonds) ClearBondedHanging(hbonds, packedBonds);
            ClearBondedHanging(contacts, packedBonds);
        }
    } else if (growth.Kind == 1) {
        GrowFragment(atoms, packed, bonds, packedBonds, images, hb, &contacts, keepPack, growth, true);
        FindContactsAndHBonds(atoms, packed, bonds, packedBonds, images, contacts, hbonds, withHBonds, true);
    } else {
        FindContactsAndHBonds(atoms, packed, bonds, packedBonds, images, contacts, hbonds, withHBonds, keepPack);
    }
}

} // namespace

BondSeparationTables BuildBondSeparationTables(const BondArray& bonds, int atomCount) {
    BondSeparationTables t;
    const auto n = static_cast<std::size_t>(std::max(atomCount, 0));
    t.next.assign(n + 1, {});
    for (const BondRecord& r : bonds) {
        if (r.Atom1 < 1 || r.Atom2 < 1 || r.Atom1 > atomCount || r.Atom2 > atomCount || r.Atom1 == r.Atom2) continue;
        auto& ni = t.next[static_cast<std::size_t>(r.Atom1)];
        if (std::find(ni.begin(), ni.end(), r.Atom2) != ni.end()) continue; // a repeated bond is one bond
        ni.push_back(r.Atom2);
        t.next[static_cast<std::size_t>(r.Atom2)].push_back(r.Atom1);
    }
    // Depth-first search (without recursion): discovery order and the
    // lowest order reachable below each atom; a tree bond whose lower end
    // reaches nothing above it lies in no ring.
    t.fragment.assign(n + 1, -1);
    t.parent.assign(n + 1, 0);
    t.bridgeToParent.assign(n + 1, 0);
    std::vector<int32_t> order(n + 1, 0), low(n + 1, 0);
    std::vector<std::size_t> edge(n + 1, 0);
    int32_t clock = 0;
    for (int32_t root = 1; root <= atomCount; ++root) {
        if (order[static_cast<std::size_t>(root)]) continue;
        const auto f = static_cast<int32_t>(t.fragmentBridges.size());
        t.fragmentBridges.push_back(0);
        std::vector<int32_t> stack{root};
        order[static_cast<std::size_t>(root)] = low[static_cast<std::size_t>(root)] = ++clock;
        t.fragment[static_cast<std::size_t>(root)] = f;
        while (!stack.empty()) {
            const int32_t v = stack.back();
            const auto vi = static_cast<std::size_t>(v);
            if (edge[vi] < t.next[vi].size()) {
                const int32_t w = t.next[vi][edge[vi]++];
                const auto wi = static_cast<std::size_t>(w);
                if (!order[wi]) {
                    order[wi] = low[wi] = ++clock;
                    t.parent[wi] = v;
                    t.fragment[wi] = f;
                    stack.push_back(w);
                } else if (w != t.parent[vi]) {
                    low[vi] = std::min(low[vi], order[wi]);
                }
                continue;
            }
            stack.pop_back();
            const int32_t p = t.parent[vi];
            if (p > 0) {
                const auto pi = static_cast<std::size_t>(p);
                low[pi] = std::min(low[pi], low[vi]);
                if (low[vi] > order[pi]) {
                    t.bridgeToParent[vi] = 1;
                    ++t.fragmentBridges[static_cast<std::size_t>(f)];
                }
            }
        }
    }
    return t;
}

int BondSeparation(int32_t a, int32_t b, const BondSeparationTables& t) {
    const auto n = static_cast<int32_t>(t.next.size()) - 1;
    if (a < 1 || b < 1 || a > n || b > n || a == b) return 0;
    const int32_t f = t.fragment[static_cast<std::size_t>(a)];
    if (f < 0 || f != t.fragment[static_cast<std::size_t>(b)]) return 0;
    // Shortest path by breadth-first search, then the bonds outside rings
    // on it.
    std::vector<int32_t> from(static_cast<std::size_t>(n) + 1, 0);
    std::deque<int32_t> queue{a};
    from[static_cast<std::size_t>(a)] = a;
    while (!queue.empty() && !from[static_cast<std::size_t>(b)]) {
        const int32_t v = queue.front();
        queue.pop_front();
        for (int32_t w : t.next[static_cast<std::size_t>(v)]) {
            if (from[static_cast<std::size_t>(w)]) continue;
            from[static_cast<std::size_t>(w)] = v;
            queue.push_back(w);
        }
    }
    if (!from[static_cast<std::size_t>(b)]) return 0;
    int length = 0, crossed = 0;
    for (int32_t v = b; v != a; v = from[static_cast<std::size_t>(v)]) {
        const int32_t u = from[static_cast<std::size_t>(v)];
        ++length;
        const bool bridge = (t.parent[static_cast<std::size_t>(v)] == u && t.bridgeToParent[static_cast<std::size_t>(v)]) ||
                            (t.parent[static_cast<std::size_t>(u)] == v && t.bridgeToParent[static_cast<std::size_t>(u)]);
        crossed += bridge ? 1 : 0;
    }
    const int32_t bridges = t.fragmentBridges[static_cast<std::size_t>(f)];
    return bridges == 0 || bridges > crossed ? length : 0;
}

int BondSeparation(int32_t a, int32_t b, const BondArray& bonds, int atomCount) {
    return BondSeparation(a, b, BuildBondSeparationTables(bonds, atomCount));
}

void FindIntraHBonds(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& out) {
    const auto n = static_cast<int32_t>(atoms.size());
    if (n < 1) return;
    RebuildHBondMasks();
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f orth = OrthMatrix_AstarX(cell);
    std::vector<Vec3f> xyz;
    std::vector<int> z, h(atoms.size(), HBondSettings.HPresent == 1 ? 0 : 1);
    for (const AtomRecord& a : atoms) {
        xyz.push_back(orth * Vec3f(a.X, a.Y, a.Z));
        z.push_back(AtomElementNumber(a));
    }
    if (HBondSettings.HPresent == 1)
        for (const BondRecord& b : bonds) {
            if (b.Atom1 < 1 || b.Atom2 < 1 || b.Atom1 > n || b.Atom2 > n) continue;
            if (z[static_cast<std::size_t>(b.Atom2 - 1)] == 1) ++h[static_cast<std::size_t>(b.Atom1 - 1)];
            if (z[static_cast<std::size_t>(b.Atom1 - 1)] == 1) ++h[static_cast<std::size_t>(b.Atom2 - 1)];
        }
    const BondSeparationTables separation = BuildBondSeparationTables(bonds, n);
    // Every pair is kept: the lists grow with what is found.
    for (int32_t i = 1; i < n; ++i) {
        const int zi = z[static_cast<std::size_t>(i - 1)];
        if (!IsDonor(zi) && !IsAcceptor(zi)) continue;
        for (int32_t j = i + 1; j <= n; ++j) {
            const int zj = z[static_cast<std::size_t>(j - 1)];
            int32_t donor = 0, acceptor = 0;
            if (IsDonor(zi) && IsAcceptor(zj)) donor = i, acceptor = j;
            else if (IsDonor(zj) && IsAcceptor(zi)) donor = j, acceptor = i;
            else continue;
            if (HBondSettings.HPresent == 1 && !((IsDonor(zi) && h[static_cast<std::size_t>(i - 1)] > 0) ||
                                                 (IsDonor(zj) && h[static_cast<std::size_t>(j - 1)] > 0)))
                continue;
            const float s = ElementRadius(zi) + ElementRadius(zj);
            const Vec3f dv = xyz[static_cast<std::size_t>(i - 1)] - xyz[static_cast<std::size_t>(j - 1)];
            const float d = std::sqrt(dv.dot(dv));
            if (!(d > s + HBondSettings.TolMin && d < s + HBondSettings.TolMax && d >= 0.001f)) continue;
            const int sep = BondSeparation(i, j, separation);
            if (sep > 0 && sep <= HBondSettings.NMinBond) continue;
            if (!HasPair(out, donor, acceptor)) out.push_back({donor, acceptor, d, 0.3f, 0});
        }
    }
}

void UpdateModelContacts(const AtomArray& atoms, const BondArray& bonds, std::vector<ContactRecord>& hbonds,
                         std::vector<ContactRecord>& contacts, AtomArray& packed, BondArray& packedBonds,
                         std::vector<AtomImage>& images, bool keepPack, GrowthRequest growth, bool showHBonds,
                         bool showContacts) {
    if (showHBonds && showContacts) {
        SearchContactsAndHBonds(atoms, bonds, hbonds, contacts, packed, packedBonds, images, keepPack, growth, true);
        if (HBondSettings.Intra == 1) AddIntraHBonds(atoms, bonds, images, hbonds, false);
    } else if (showHBonds) {
        bool checkDuplicates = false;
        if (HBondSettings.Inter == 1) {
            if (growth.Kind == 2) {
                const std::size_t m = packed.size();
                GrowFragment(atoms, packed, bonds, packedBonds, images, &hbonds, nullptr, true, growth, false);
                if (packed.size() > m) {
                    const std::vector<int32_t> partners = SeedAndNewAtoms(growth.Seed, m, packed.size());
                    FindHBonds(atoms, packed, bonds, packedBonds, images, hbonds, true, &partners);
                    ClearBondedHanging(hbonds, packedBonds);
                }
                checkDuplicates = true;
            } else if (growth.Kind == 1) {
                GrowFragment(atoms, packed, bonds, packedBonds, images, &hbonds, nullptr, keepPack, growth, true);
                FindHBonds(atoms, packed, bonds, packedBonds, images, hbonds, true);
                checkDuplicates = true;
            } else {
                FindHBonds(atoms, packed, bonds, packedBonds, images, hbonds, keepPack);
            }
        } else {
            packed = atoms;
            packedBonds = bonds;
            images.clear();
            for (std::size_t i = 1; i <= atoms.size(); ++i) images.push_back({static_cast<int32_t>(i), 1, 1555});
            hbonds.clear();
        }
        if (HBondSettings.Intra == 1) AddIntraHBonds(atoms, bonds, images, hbonds, checkDuplicates);
    } else if (showContacts) {
        SearchContactsAndHBonds(atoms, bonds, hbonds, contacts, packed, packedBonds, images, keepPack, growth, false);
    }
}

} // namespace vek
