// Bond arrays, connectivity tables and ICONN tables.
#include "core/model/BondArrays.h"

#include "core/crystal/CrystalData.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"

#include <algorithm>
#include <numeric>
#include <string>
#include <unordered_set>

namespace vek {

namespace {

bool Joins(const BondRecord& b, int32_t a, int32_t c) {
    return (b.Atom1 == a && b.Atom2 == c) || (b.Atom1 == c && b.Atom2 == a);
}

bool Involves(const BondRecord& b, int32_t a) { return b.Atom1 == a || b.Atom2 == a; }

uint64_t PairKey(int32_t a, int32_t b) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(a)) << 32) | static_cast<uint32_t>(b);
}


float AtomDistance(const AtomArray& atoms, int32_t i, int32_t j) {
    return MetricDistance(PositionOf(atoms, i), PositionOf(atoms, j), CrystalData.metricG);
}

// Keeps the bonds for which keep(k) holds (k from 0), in order; nothing
// changes when all are kept.
template <class Keep>
void KeepBonds(BondArray& bonds, Keep keep) {
    std::vector<BondRecord> kept;
    kept.reserve(bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (keep(k)) kept.push_back(bonds[k]);
    if (kept.size() == bonds.size()) return;
    ResizeBondArray(bonds, static_cast<int>(kept.size()), false);
    std::copy(kept.begin(), kept.end(), bonds.begin());
}

// deleted sorted, for counting the entries below an atom number.
std::vector<int32_t> Sorted(const std::vector<int32_t>& v) {
    std::vector<int32_t> s(v);
    std::sort(s.begin(), s.end());
    return s;
}

bool IsDeleted(const std::vector<int32_t>& sorted, int32_t x) { return std::binary_search(sorted.begin(), sorted.end(), x); }

int32_t Renumbered(const std::vector<int32_t>& sorted, int32_t x) {
    return x - static_cast<int32_t>(std::lower_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
}

void SetIconnSize(IconnTable& t, std::size_t triples) {
    const std::size_t need = 3 * triples + 1;
    if (t.size() < need) ResizeIntegerArray(t, static_cast<int>(need));
}

} // namespace

// ---------------------------------------------------------------------------
// Bond-array search and editing

int FindBond(const BondArray& bonds, int32_t a, int32_t b) {
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (Joins(bonds[k], a, b)) return static_cast<int>(k + 1);
    return 0;
}

void AppendBonds(BondArray& target, const BondArray& source, int32_t offset, bool skipExisting) {
    if (source.empty()) return;
    const std::size_t nt = target.size();
    // The source may be the target itself.
    const std::vector<BondRecord> src(source.begin(), source.end());
    std::unordered_set<uint64_t> existing;
    if (skipExisting)
        for (std::size_t k = 0; k < nt; ++k) {
            existing.insert(PairKey(target[k].Atom1, target[k].Atom2));
            existing.insert(PairKey(target[k].Atom2, target[k].Atom1));
        }
    ResizeBondArray(target, static_cast<int>(nt + src.size()));
    std::size_t w = nt;
    for (const BondRecord& b : src) {
        if (skipExisting && existing.count(PairKey(b.Atom1, b.Atom2))) continue;
        BondRecord r = b;
        if (offset >= 1) {
            r.Atom1 += offset;
            r.Atom2 += offset;
        }
        target[w++] = r;
    }
    if (w != target.size()) ResizeBondArray(target, static_cast<int>(w));
}

void DeleteBond(BondArray& bonds, int k) {
    if (bonds.empty() || k < 1 || static_cast<std::size_t>(k) > bonds.size()) return;
    bonds.erase(bonds.begin() + (k - 1));
    if (bonds.empty()) ResizeBondArray(bonds, 0);
}

void DeleteBondBetween(BondArray& bonds, int32_t a, int32_t b) {
    const int k = FindBond(bonds, a, b);
    if (k > 0) DeleteBond(bonds, k);
}

void DeleteBonds(BondArray& bonds, const std::vector<int32_t>* positions) {
    if (bonds.empty()) return;
    std::vector<int32_t> mask(bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k) mask[k] = bonds[k].Atom1;
    if (positions)
        for (int32_t m : *positions)
            if (m >= 1 && static_cast<std::size_t>(m) <= mask.size()) mask[static_cast<std::size_t>(m - 1)] = 0;
    CompactBondsByMask(bonds, mask);
}

void CompactBondsByMask(BondArray& bonds, const std::vector<int32_t>& mask) {
    DropBondsByValue(bonds, mask, 0);
}

void DropBondsByValue(BondArray& bonds, const std::vector<int32_t>& values, int32_t v) {
    if (bonds.empty()) return;
    const std::vector<int32_t> vals(values); // may view the bonds themselves
    KeepBonds(bonds, [&](std::size_t k) { return k >= vals.size() || vals[k] != v; });
}

void PruneBonds(BondArray& bonds, const std::vector<int32_t>& deleted, bool renumber) {
    if (bonds.empty()) return;
    const std::vector<int32_t> gone = Sorted(deleted);
    std::vector<BondRecord> kept;
    for (const BondRecord& b : bonds) {
        if (IsDeleted(gone, b.Atom1) || IsDeleted(gone, b.Atom2)) continue;
        BondRecord r = b;
        if (renumber) {
            r.Atom1 = Renumbered(gone, b.Atom1);
            r.Atom2 = Renumbered(gone, b.Atom2);
        }
        kept.push_back(r);
    }
    ResizeBondArray(bonds, static_cast<int>(kept.size()), false);
    std::copy(kept.begin(), kept.end(), bonds.begin());
}

void RemapBondAtoms(BondArray& bonds, const std::vector<int32_t>& map) {
    auto mapped = [&](int32_t x) {
        return x >= 0 && static_cast<std::size_t>(x) < map.size() ? map[static_cast<std::size_t>(x)] : 0;
    };
    int dropped = 0;
    for (BondRecord& b : bonds) {
        const int32_t a = mapped(b.Atom1), c = mapped(b.Atom2);
        if (a != 0 && c != 0) {
            b.Atom1 = a;
            b.Atom2 = c;
        } else {
            b.Atom1 = -100;
            ++dropped;
        }
    }
    if (dropped > 0) KeepBonds(bonds, [&](std::size_t k) { return bonds[k].Atom1 != -100; });
}

void ShiftBondAtomsAbove(BondArray& bonds, int32_t s, int32_t t) {
    for (BondRecord& b : bonds) {
        if (b.Atom1 > t) b.Atom1 += s;
        if (b.Atom2 > t) b.Atom2 += s;
    }
}

int BondArraysDiffer(const BondArray& a, const BondArray& b) {
    const int na = CountBonds(a), nb = CountBonds(b);
    if (na != nb) return std::abs(na - nb);
    std::unordered_set<uint64_t> inB;
    for (const BondRecord& r : b) {
        inB.insert(PairKey(r.Atom1, r.Atom2));
        inB.insert(PairKey(r.Atom2, r.Atom1));
    }
    for (const BondRecord& r : a)
        if (!inB.count(PairKey(r.Atom1, r.Atom2))) return 1;
    return 0;
}

bool SameBondMapped(const BondRecord& a, const BondRecord& b, const std::vector<int32_t>& map) {
    auto mapped = [&](int32_t x) {
        return x >= 0 && static_cast<std::size_t>(x) < map.size() ? map[static_cast<std::size_t>(x)] : 0;
    };
    const int32_t i = mapped(a.Atom1), j = mapped(a.Atom2);
    return ((i == b.Atom1 && j == b.Atom2) || (i == b.Atom2 && j == b.Atom1)) && a.Flag == b.Flag;
}

// ---------------------------------------------------------------------------
// Bond sets of selections and images

void BondsAmongAtoms(const BondArray& bonds, const std::vector<int32_t>& list, BondArray& result) {
    ResizeBondArray(result, 0);
    if (bonds.empty() || list.empty()) return;
    std::unordered_map<int32_t, int32_t> position;
    for (std::size_t p = 0; p < list.size(); ++p) position.emplace(list[p], static_cast<int32_t>(p + 1));
    std::vector<std::pair<int32_t, int32_t>> pairs;
    for (const BondRecord& b : bonds) {
        const auto i = position.find(b.Atom1), j = position.find(b.Atom2);
        if (i == position.end() || j == position.end() || i->second == j->second) continue;
        pairs.emplace_back(std::min(i->second, j->second), std::max(i->second, j->second));
    }
    std::sort(pairs.begin(), pairs.end());
    pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());
    for (const auto& [p, q] : pairs) result.push_back(BondRecord{p, q, 0.0f, 0.3f, 0});
}

void DropBondsCrossingSelection(int n, BondArray& bonds, const std::vector<int32_t>& selection) {
    if (bonds.empty()) return;
    const std::unordered_set<int32_t> selected(selection.begin(), selection.end());
    auto unselected = [&](int32_t x) { return x >= 1 && x <= n && !selected.count(x); };
    std::vector<int32_t> mask;
    for (BondRecord& b : bonds) {
        const bool crosses = (selected.count(b.Atom1) && unselected(b.Atom2)) || (unselected(b.Atom1) && selected.count(b.Atom2));
        if (crosses) b.Atom1 = 0;
        mask.push_back(b.Atom1);
    }
    CompactBondsByMask(bonds, mask);
}

void AddBondsFromPairs(BondArray& bonds, const AtomArray& atoms, const std::vector<int32_t>& first,
                       const std::vector<int32_t>& second) {
    std::unordered_set<uint64_t> existing;
    for (const BondRecord& b : bonds) {
        existing.insert(PairKey(b.Atom1, b.Atom2));
        existing.insert(PairKey(b.Atom2, b.Atom1));
    }
    for (std::size_t m = 0; m < first.size() && m < second.size(); ++m)
        if (!existing.count(PairKey(first[m], second[m])))
            bonds.push_back(MakeBond(first[m], second[m], AtomDistance(atoms, first[m], second[m])));
}

void DeleteEquivalentBonds(BondArray& a, BondArray& b, const std::vector<int32_t>& map, const std::vector<int32_t>& list) {
    auto mapped = [&](int32_t x) {
        x = std::abs(x);
        return x >= 0 && static_cast<std::size_t>(x) < map.size() ? map[static_cast<std::size_t>(x)] : 0;
    };
    for (int32_t pos : list) {
        if (pos < 1 || static_cast<std::size_t>(pos) > a.size()) continue;
        const int32_t pa = mapped(a[static_cast<std::size_t>(pos - 1)].Atom1), pb = mapped(a[static_cast<std::size_t>(pos - 1)].Atom2);
        for (BondRecord& r : a) {
            if (r.Atom1 <= 0) continue;
            const int32_t ma = mapped(r.Atom1), mb = mapped(r.Atom2);
            if ((ma == pa && mb == pb) || (ma == pb && mb == pa)) r.Atom1 = -r.Atom1;
        }
        const int f = FindBond(b, pa, pb);
        if (f > 0) b[static_cast<std::size_t>(f - 1)].Atom1 = 0;
    }
    auto compact = [](BondArray& bonds) {
        if (bonds.empty()) return;
        std::vector<int32_t> mask;
        for (BondRecord& r : bonds) {
            if (r.Atom1 < 0) r.Atom1 = 0;
            mask.push_back(r.Atom1);
        }
        CompactBondsByMask(bonds, mask);
    };
    compact(b);
    compact(a);
}

// ---------------------------------------------------------------------------
// Connectivity table and bond lists

void ConnectivityFromBonds(int n, const BondArray& bonds, ConnectivityTable& table) {
    ResizeNeighbourListArray(table, 0);
    ResizeNeighbourListArray(table, n, false);
    if (n <= 0) return;
    // A counting pass, then the lists in bond order: the same lists as one
    // pass over the bonds per atom.
    auto inside = [&](int32_t x) { return x >= 1 && x <= n; };
    for (const BondRecord& b : bonds) {
        if (inside(b.Atom1)) ++table[static_cast<std::size_t>(b.Atom1 - 1)].Count;
        if (inside(b.Atom2) && b.Atom2 != b.Atom1) ++table[static_cast<std::size_t>(b.Atom2 - 1)].Count;
    }
    for (NeighbourList& e : table)
        if (e.Count > 0) e.Neighbours.reserve(static_cast<std::size_t>(e.Count));
    for (const BondRecord& b : bonds) {
        if (inside(b.Atom1)) table[static_cast<std::size_t>(b.Atom1 - 1)].Neighbours.push_back(b.Atom2);
        if (inside(b.Atom2) && b.Atom2 != b.Atom1) table[static_cast<std::size_t>(b.Atom2 - 1)].Neighbours.push_back(b.Atom1);
    }
}

void ConnectivityFromTriples(int n, const IconnTable& iconn, ConnectivityTable& table) {
    ResizeNeighbourListArray(table, 0);
    ResizeNeighbourListArray(table, n, false);
    const int32_t nb = IconnCount(iconn);
    auto inside = [&](int32_t x) { return x >= 1 && x <= n; };
    for (int32_t k = 1; k <= nb && static_cast<std::size_t>(3 * k) < iconn.size(); ++k) {
        const auto base = static_cast<std::size_t>(3 * k - 2); // element 3k - 1
        const int32_t i = iconn[base], j = iconn[base + 1], mark = iconn[base + 2];
        if (mark < 0) continue;
        if (inside(i)) {
            auto& e = table[static_cast<std::size_t>(i - 1)];
            e.Neighbours.push_back(j);
            ++e.Count;
        }
        if (inside(j)) {
            auto& e = table[static_cast<std::size_t>(j - 1)];
            e.Neighbours.push_back(i);
            ++e.Count;
        }
    }
}

void AppendNeighbours(NeighbourList& entry, int k, const int32_t* atoms) {
    if (k < 1) return;
    entry.Neighbours.resize(static_cast<std::size_t>(std::max(entry.Count, 0)));
    entry.Neighbours.insert(entry.Neighbours.end(), atoms, atoms + k);
    entry.Count += k;
}

void BuildBondArray(const IconnTable& iconn, BondArray& bonds, const AtomArray& atoms) {
    const int32_t t = std::max(0, IconnCount(iconn));
    ResizeBondArray(bonds, t, false);
    std::size_t w = 0;
    for (int32_t k = 1; k <= t && static_cast<std::size_t>(3 * k) < iconn.size(); ++k) {
        const auto base = static_cast<std::size_t>(3 * k - 2);
        if (iconn[base + 2] < 0) continue;
        const int32_t i = iconn[base], j = iconn[base + 1];
        bonds[w++] = MakeBond(i, j, AtomDistance(atoms, i, j));
    }
    if (w != bonds.size()) ResizeBondArray(bonds, static_cast<int>(w));
}

void BuildNamedBondList(const ConnectivityTable& table, const AtomArray& atoms, BondArray& bonds, int& nb, bool byName,
                        int capacity) {
    int size = capacity;
    if (capacity < 0) {
        long sum = 0;
        for (const NeighbourList& e : table) sum += e.Count;
        size = static_cast<int>(sum / 2);
    }
    ResizeBondArray(bonds, size);
    std::unordered_set<uint64_t> seen;
    nb = 0;
    for (std::size_t k = 0; k < table.size(); ++k) {
        const auto atom = static_cast<int32_t>(k + 1);
        const NeighbourList& e = table[k];
        for (int32_t c = 0; c < e.Count && static_cast<std::size_t>(c) < e.Neighbours.size(); ++c) {
            const int32_t g = e.Neighbours[static_cast<std::size_t>(c)];
            if (seen.count(PairKey(atom, g))) continue;
            seen.insert(PairKey(atom, g));
            seen.insert(PairKey(g, atom));
            if (static_cast<std::size_t>(nb) >= bonds.size()) continue; // no room: not written
            BondRecord& r = bonds[static_cast<std::size_t>(nb)];
            r.Atom1 = atom;
            r.Atom2 = g;
            r.Tolerance = 0.03f;
            r.Length = AtomDistance(atoms, atom, g);
            ++nb;
        }
    }
    if (capacity >= 0) ResizeBondArray(bonds, nb == 0 ? 0 : nb);
    if (!byName || nb <= 0) return;
    auto label = [&](int32_t i) {
        return i >= 1 && static_cast<std::size_t>(i) <= atoms.size() ? atoms[static_cast<std::size_t>(i - 1)].Label
                                                                       : std::string(16, ' ');
    };
    std::vector<std::string> names(static_cast<std::size_t>(nb));
    for (int k = 0; k < nb; ++k) {
        BondRecord& r = bonds[static_cast<std::size_t>(k)];
        if (Padded(label(r.Atom1), 16) > Padded(label(r.Atom2), 16)) std::swap(r.Atom1, r.Atom2);
        names[static_cast<std::size_t>(k)] = Padded(std::string(Trimmed(label(r.Atom1))) + std::string(Trimmed(label(r.Atom2))), 32);
    }
    std::vector<std::size_t> order(static_cast<std::size_t>(nb));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return names[x] < names[y]; });
    std::vector<BondRecord> sorted;
    for (std::size_t k : order) sorted.push_back(bonds[k]);
    std::copy(sorted.begin(), sorted.end(), bonds.begin());
}

void NeighboursOfAtom(const BondArray& bonds, int32_t a, IntArray& list, int& count) {
    count = BondCountOfAtom(bonds, a);
    ResizeIntegerArray(list, count, false);
    std::size_t w = 0;
    for (const BondRecord& b : bonds)
        if (Involves(b, a)) list[w++] = b.Atom1 == a ? b.Atom2 : b.Atom1;
}

void NeighboursOfAtomWithValue(const BondArray& bonds, int32_t a, const std::vector<int32_t>& v, int32_t w,
                               IntArray& list, int& count) {
    ResizeIntegerArray(list, BondCountOfAtom(bonds, a), false);
    count = 0;
    for (const BondRecord& b : bonds) {
        if (!Involves(b, a)) continue;
        const int32_t other = b.Atom1 == a ? b.Atom2 : b.Atom1;
        if (other >= 1 && static_cast<std::size_t>(other) <= v.size() && v[static_cast<std::size_t>(other - 1)] == w)
            list[static_cast<std::size_t>(count++)] = other;
    }
}

void BondsOfAtom(const BondArray& bonds, int32_t a, IntArray& list, int& count) {
    count = BondCountOfAtom(bonds, a);
    if (count < 1) return;
    ResizeIntegerArray(list, count, false);
    std::size_t w = 0;
    for (std::size_t k = 0; k < bonds.size(); ++k)
        if (Involves(bonds[k], a)) list[w++] = static_cast<int32_t>(k + 1);
}

int BondCountOfAtom(const BondArray& bonds, int32_t a) {
    return static_cast<int>(std::count_if(bonds.begin(), bonds.end(), [&](const BondRecord& b) { return Involves(b, a); }));
}

bool AtomHasBond(const BondArray& bonds, int32_t a) {
    return std::any_of(bonds.begin(), bonds.end(), [&](const BondRecord& b) { return Involves(b, a); });
}

// ---------------------------------------------------------------------------
// Connectivity forms

void IconnFromBonds(const BondArray& bonds, IconnTable& iconn) {
    SetIconnSize(iconn, bonds.size());
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        iconn[3 * k + 1] = bonds[k].Atom1;
        iconn[3 * k + 2] = bonds[k].Atom2;
        iconn[3 * k + 3] = 0;
    }
    iconn[0] = static_cast<int32_t>(bonds.size());
}

void IconnFromAdjacency(const AdjacencyMatrix& m, IconnTable& iconn, bool append) {
    SetIconnSize(iconn, 0);
    if (!append) iconn[0] = 0;
    const auto n = static_cast<int32_t>(std::min(m.rows(), m.cols()));
    for (int32_t a = 1; a <= n - 1; ++a)
        for (int32_t b = a + 1; b <= n; ++b) {
            if (m(static_cast<std::size_t>(b), static_cast<std::size_t>(a)) != 1) continue;
            const auto k = static_cast<std::size_t>(std::max(iconn[0], 0) + 1);
            SetIconnSize(iconn, k);
            iconn[3 * k - 2] = b;
            iconn[3 * k - 1] = a;
            iconn[3 * k] = 1;
            iconn[0] = static_cast<int32_t>(k);
        }
}

void AdjacencyFromIconn(AdjacencyMatrix& m, const IconnTable& iconn) {
    m.fill(0);
    const auto n = static_cast<int32_t>(std::min(m.rows(), m.cols()));
    const int32_t nb = IconnCount(iconn);
    for (int32_t k = 1; k <= nb && static_cast<std::size_t>(3 * k) < iconn.size(); ++k) {
        const int32_t a = iconn[static_cast<std::size_t>(3 * k - 2)], b = iconn[static_cast<std::size_t>(3 * k - 1)];
        if (a < 1 || b < 1 || a > n || b > n) continue;
        m(static_cast<std::size_t>(a), static_cast<std::size_t>(b)) = 1;
        m(static_cast<std::size_t>(b), static_cast<std::size_t>(a)) = 1;
    }
}

void PruneIconn(const std::vector<int32_t>& deleted, IconnTable& iconn) {
    const std::vector<int32_t> gone = Sorted(deleted);
    const int32_t nb = IconnCount(iconn);
    std::vector<int32_t> work{0};
    for (int32_t k = 1; k <= nb && static_cast<std::size_t>(3 * k) < iconn.size(); ++k) {
        const auto base = static_cast<std::size_t>(3 * k - 2);
        const int32_t i = iconn[base], j = iconn[base + 1];
        if (IsDeleted(gone, i) || IsDeleted(gone, j)) continue;
        work.push_back(Renumbered(gone, i));
        work.push_back(Renumbered(gone, j));
        work.push_back(iconn[base + 2]);
        ++work[0];
    }
    SetIconnSize(iconn, static_cast<std::size_t>(work[0]));
    std::copy(work.begin(), work.end(), iconn.begin());
}

void BondsFromAdjacency(const AdjacencyMatrix& m, const std::vector<Vec3f>& positions, float tolerance,
                        BondArray& bonds) {
    const auto n = static_cast<int32_t>(std::min(m.rows(), m.cols()));
    std::vector<BondRecord> made;
    for (int32_t a = 1; a <= n - 1; ++a)
        for (int32_t b = a + 1; b <= n; ++b) {
            if (m(static_cast<std::size_t>(a), static_cast<std::size_t>(b)) == 0) continue;
            const Vec3f pa = static_cast<std::size_t>(a) <= positions.size() ? positions[static_cast<std::size_t>(a - 1)] : Vec3f();
            const Vec3f pb = static_cast<std::size_t>(b) <= positions.size() ? positions[static_cast<std::size_t>(b - 1)] : Vec3f();
            made.push_back(BondRecord{a, b, MetricDistance(pa, pb, CrystalData.metricG), tolerance, 0});
        }
    ResizeBondArray(bonds, static_cast<int>(made.size()), false);
    std::copy(made.begin(), made.end(), bonds.begin());
}

void NeighbourListsFromMatrix(const AdjacencyMatrix& m, ConnectivityTable& table) {
    const auto n = static_cast<int32_t>(std::min(m.rows(), m.cols()));
    ResizeNeighbourListArray(table, n);
    for (int32_t k = 1; k <= n; ++k) {
        NeighbourList& e = table[static_cast<std::size_t>(k - 1)];
        e.Neighbours.clear();
        for (int32_t c = 1; c <= n; ++c)
            if (m(static_cast<std::size_t>(k), static_cast<std::size_t>(c)) != 0) e.Neighbours.push_back(c);
        e.Count = static_cast<int32_t>(e.Neighbours.size());
    }
}

BondIndexMatrix::BondIndexMatrix(const BondArray& bonds) {
    for (std::size_t k = 0; k < bonds.size(); ++k) {
        const auto pos = static_cast<int32_t>(k + 1);
        index_[PairKey(bonds[k].Atom1, bonds[k].Atom2)] = pos;
        index_[PairKey(bonds[k].Atom2, bonds[k].Atom1)] = pos;
    }
}

int32_t BondIndexMatrix::operator()(int32_t a, int32_t b) const {
    const auto it = index_.find(PairKey(a, b));
    return it == index_.end() ? 0 : it->second;
}

void DropAtomsFromNeighbourLists(ConnectivityTable& table, const std::vector<int32_t>& deleted) {
    const std::vector<int32_t> gone = Sorted(deleted);
    for (NeighbourList& e : table) {
        const std::size_t c = std::min(static_cast<std::size_t>(std::max(e.Count, 0)), e.Neighbours.size());
        std::size_t w = 0;
        bool any = false;
        for (std::size_t k = 0; k < c; ++k) {
            if (IsDeleted(gone, e.Neighbours[k])) {
                any = true;
                continue;
            }
            e.Neighbours[w++] = e.Neighbours[k];
        }
        if (!any) continue;
        for (std::size_t k = w; k < c; ++k) e.Neighbours[k] = 0;
        e.Count = static_cast<int32_t>(w);
    }
}

} // namespace vek
