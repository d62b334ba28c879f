// Bond-graph searches and ring perception.
#include "core/model/BondGraph.h"

#include "core/model/CrystalGeometry.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace vek {

namespace {

NeighbourList* EntryOf(ConnectivityTable& table, int32_t a) {
    return a >= 1 && static_cast<std::size_t>(a) <= table.size() ? &table[static_cast<std::size_t>(a - 1)] : nullptr;
}
const NeighbourList* EntryOf(const ConnectivityTable& table, int32_t a) {
    return a >= 1 && static_cast<std::size_t>(a) <= table.size() ? &table[static_cast<std::size_t>(a - 1)] : nullptr;
}

int32_t CountOf(const NeighbourList& e) {
    return std::min<int32_t>(e.Count, static_cast<int32_t>(e.Neighbours.size()));
}

void Unmark(ConnectivityTable& table) {
    for (NeighbourList& e : table)
        for (int32_t& v : e.Neighbours) v = std::abs(v);
}

} // namespace

bool PathExists(int32_t t, int32_t s, ConnectivityTable& table) {
    bool found = false;
    // An explicit stack of (atom, next neighbour position): the order of the
    // depth-first walk, without recursion as deep as the bond count.
    std::vector<std::pair<int32_t, int32_t>> stack{{s, 0}};
    while (!stack.empty() && !found) {
        const int32_t a = stack.back().first;
        NeighbourList* e = EntryOf(table, a);
        if (!e || stack.back().second >= CountOf(*e)) {
            stack.pop_back();
            continue;
        }
        const auto pos = static_cast<std::size_t>(stack.back().second++);
        const int32_t d = e->Neighbours[pos];
        if (d <= 0) continue;
        if (d == t) {
            found = true;
            break;
        }
        // Mark the bond a-d both ways.
        e->Neighbours[pos] = -d;
        if (NeighbourList* f = EntryOf(table, d)) {
            for (int32_t k = 0; k < CountOf(*f); ++k)
                if (f->Neighbours[static_cast<std::size_t>(k)] == a) {
                    f->Neighbours[static_cast<std::size_t>(k)] = -a;
                    break;
                }
        }
        stack.emplace_back(d, 0);
    }
    Unmark(table);
    return found;
}

void SmallestRing(int32_t s, int32_t t, ConnectivityTable& table, std::vector<int32_t>& ring, int& size) {
    std::vector<int32_t> best;
    int r = 0;
    // The depth is at most 11, so the walk may recurse.
    std::function<void(int32_t, std::vector<int32_t>&)> step = [&](int32_t c, std::vector<int32_t>& path) {
        NeighbourList* e = EntryOf(table, c);
        if (!e) return;
        const auto f = static_cast<int>(path.size());
        for (int32_t k = 0; k < CountOf(*e); ++k) {
            const int32_t h = e->Neighbours[static_cast<std::size_t>(k)];
            if (h <= 0) continue;
            if (h == t) {
                if (r == 0 || f < r) {
                    r = f;
                    best = path;
                }
                return;
            }
            if (f > 10 || std::find(path.begin(), path.end(), h) != path.end() || (r > 0 && r < f)) return;
            NeighbourList* g = EntryOf(table, h);
            std::vector<std::size_t> negated;
            if (g)
                for (int32_t m = 0; m < CountOf(*g); ++m)
                    if (g->Neighbours[static_cast<std::size_t>(m)] == c) {
                        g->Neighbours[static_cast<std::size_t>(m)] = -c;
                        negated.push_back(static_cast<std::size_t>(m));
                    }
            std::vector<int32_t> next = path;
            next.push_back(h);
            step(h, next);
            for (std::size_t m : negated) g->Neighbours[m] = c;
        }
    };
    std::vector<int32_t> path;
    step(s, path);
    ring.assign(1, s);
    ring.insert(ring.end(), best.begin(), best.end());
    size = r + 1;
}

void CollectSide(const ConnectivityTable& table, int32_t a, int32_t x, std::vector<int32_t>& side) {
    std::vector<char> held(table.size() + 1, 0);
    for (int32_t v : side)
        if (v >= 1 && static_cast<std::size_t>(v) <= table.size()) held[static_cast<std::size_t>(v)] = 1;
    std::vector<std::pair<int32_t, int32_t>> stack{{a, 0}};
    while (!stack.empty()) {
        const int32_t c = stack.back().first;
        const NeighbourList* e = EntryOf(table, c);
        if (!e || stack.back().second >= CountOf(*e)) {
            stack.pop_back();
            continue;
        }
        const int32_t n = e->Neighbours[static_cast<std::size_t>(stack.back().second++)];
        if (n <= 0 || n == x || static_cast<std::size_t>(n) > table.size() || held[static_cast<std::size_t>(n)]) continue;
        held[static_cast<std::size_t>(n)] = 1;
        side.push_back(n);
        stack.emplace_back(n, 0);
    }
}

void SplitAtBond(int k, const BondArray& bonds, const ConnectivityTable& table, std::vector<int32_t>& side1,
                 std::vector<int32_t>& side2, bool& inRing) {
    side1.clear();
    side2.clear();
    inRing = false;
    if (k < 1 || static_cast<std::size_t>(k) > bonds.size()) return;
    const int32_t i = bonds[static_cast<std::size_t>(k - 1)].Atom1, j = bonds[static_cast<std::size_t>(k - 1)].Atom2;
    side1.push_back(i);
    CollectSide(table, i, j, side1);
    side2.push_back(j);
    CollectSide(table, j, i, side2);
    for (int32_t a : side1)
        if (std::find(side2.begin(), side2.end(), a) != side2.end()) inRing = true;
}

namespace {

int32_t Degree(const ConnectivityTable& table, int32_t a) {
    const NeighbourList* e = EntryOf(table, a);
    return e ? e->Count : 0;
}

} // namespace

int PerceiveRings(int atomCount, const BondArray& bonds, NeighbourListArray& rings) {
    ResizeNeighbourListArray(rings, 0);
    int found = 0;
    const int n = atomCount;
    if (n <= 0 || bonds.empty()) return 0;
    BondArray copy = bonds;
    ConnectivityTable table;
    ConnectivityFromBonds(n, copy, table);
    // Atoms on no cycle and their bonds.
    std::vector<int32_t> acyclic;
    for (int32_t a = 1; a <= n; ++a)
        if (!PathExists(a, a, table)) acyclic.push_back(a);
    if (static_cast<int>(acyclic.size()) == n) return 0;
    if (!acyclic.empty()) {
        PruneBonds(copy, acyclic, false);
        ConnectivityFromBonds(n, copy, table);
    }
    // Bridges.
    std::vector<int32_t> bridge(copy.size(), 0);
    bool anyBridge = false;
    for (std::size_t k = 0; k < copy.size(); ++k) {
        const int32_t i = copy[k].Atom1, j = copy[k].Atom2;
        NeighbourList* ei = EntryOf(table, i);
        NeighbourList* ej = EntryOf(table, j);
        if (!ei || !ej) continue;
        // Out of the connectivity at its own place, to go back there.
        auto take = [](NeighbourList& e, int32_t v) -> int32_t* {
            for (int32_t& x : e.Neighbours)
                if (x == v) {
                    x = 0;
                    return &x;
                }
            return nullptr;
        };
        int32_t* ti = take(*ei, j);
        int32_t* tj = take(*ej, i);
        if (PathExists(j, i, table)) {
            if (ti) *ti = j;
            if (tj) *tj = i;
        } else {
            bridge[k] = 1;
            anyBridge = true;
        }
    }
    if (anyBridge) {
        DropBondsByValue(copy, bridge, 1);
        ConnectivityFromBonds(n, copy, table);
    }
    // Ring systems: the connected parts of what remains.
    std::vector<int32_t> system(static_cast<std::size_t>(n) + 1, 0);
    int systems = 0;
    for (int32_t a = 1; a <= n; ++a) {
        if (Degree(table, a) <= 0 || system[static_cast<std::size_t>(a)] != 0) continue;
        ++systems;
        std::vector<int32_t> todo{a};
        system[static_cast<std::size_t>(a)] = systems;
        while (!todo.empty()) {
            const int32_t c = todo.back();
            todo.pop_back();
            const NeighbourList* e = EntryOf(table, c);
            for (int32_t k = 0; e && k < CountOf(*e); ++k) {
                const int32_t d = e->Neighbours[static_cast<std::size_t>(k)];
                if (d >= 1 && d <= n && system[static_cast<std::size_t>(d)] == 0) {
                    system[static_cast<std::size_t>(d)] = systems;
                    todo.push_back(d);
                }
            }
        }
    }
    int deg3 = 0, deg4 = 0;
    for (int32_t a = 1; a <= n; ++a) {
        deg3 += Degree(table, a) == 3;
        deg4 += Degree(table, a) == 4;
    }
    const int estimate = deg3 / 2 + deg4 + systems;
    ResizeNeighbourListArray(rings, estimate);
    for (int sys = 1; sys <= systems; ++sys) {
        std::vector<int32_t> outside;
        int remaining = 0;
        for (int32_t a = 1; a <= n; ++a) {
            if (system[static_cast<std::size_t>(a)] == sys) ++remaining;
            else outside.push_back(a);
        }
        BondArray work = copy;
        PruneBonds(work, outside, false);
        ConnectivityFromBonds(n, work, table);
        if (remaining > 100 && 6 * remaining < static_cast<int>(work.size())) continue;
        int32_t pending = 0;
        BondArray saved;
        for (;;) {
            int32_t a = 0;
            for (int32_t c = 1; c <= n; ++c) {
                const int32_t dg = Degree(table, c);
                if (dg > 1 && (a == 0 || dg < Degree(table, a))) a = c;
            }
            if (a == 0 || Degree(table, a) > 4) break;
            std::vector<int32_t> ring;
            int size = 0;
            SmallestRing(a, a, table, ring, size);
            if (found == estimate) return found;
            if (size >= 3) {
                NeighbourList& out = rings[static_cast<std::size_t>(found++)];
                out.Neighbours.assign(ring.begin(), ring.begin() + size);
                out.Count = size;
            }
            if (pending != 0) {
                for (const BondRecord& b : saved) {
                    const int32_t other = b.Atom1 == pending ? b.Atom2 : b.Atom1;
                    if (other != a && Degree(table, other) > 0) work.push_back(b);
                }
                ConnectivityFromBonds(n, work, table);
                ++remaining;
                pending = 0;
            }
            std::vector<int32_t> gone;
            const int32_t degA = Degree(table, a);
            if (degA == 3 || degA == 4) {
                saved.clear();
                for (const BondRecord& b : work)
                    if (b.Atom1 == a || b.Atom2 == a) saved.push_back(b);
                pending = a;
                gone = {a};
            } else if (degA == 2) {
                const std::vector<int32_t> list = size >= 3 ? std::vector<int32_t>(ring.begin(), ring.begin() + size)
                                                            : std::vector<int32_t>{a};
                const std::size_t m = list.size();
                std::size_t bestStart = 0, bestLen = 0;
                for (std::size_t st = 0; st < m; ++st) {
                    std::size_t len = 0;
                    while (len < m && Degree(table, list[(st + len) % m]) == 2) ++len;
                    if (len > bestLen) {
                        bestLen = len;
                        bestStart = st;
                    }
                }
                for (std::size_t k = 0; k < bestLen; ++k) gone.push_back(list[(bestStart + k) % m]);
            }
            if (gone.empty() || static_cast<int>(gone.size()) >= remaining) break;
            DropAtomsFromNeighbourLists(table, gone);
            bool examined = false;
            const std::vector<int32_t> ringAtoms = size >= 3 ? std::vector<int32_t>(ring.begin(), ring.begin() + size)
                                                             : std::vector<int32_t>{};
            for (int32_t x : ringAtoms) {
                if (std::find(gone.begin(), gone.end(), x) != gone.end() || Degree(table, x) > 2) continue;
                examined = true;
                if (!PathExists(x, x, table)) {
                    if (NeighbourList* e = EntryOf(table, x)) e->Count = 0;
                    gone.push_back(x);
                }
            }
            if (pending != 0 && !examined) break;
            remaining -= static_cast<int>(gone.size());
            if (remaining <= 0) break;
            PruneBonds(work, gone, false);
            ConnectivityFromBonds(n, work, table);
        }
    }
    return found;
}

float RingMeanTorsion(const AtomArray& atoms, const NeighbourList& ring) {
    const int n = std::min<int>(ring.Count, static_cast<int>(ring.Neighbours.size()));
    if (n <= 0) return 0;
    auto at = [&](int k) {
        const int32_t a = ring.Neighbours[static_cast<std::size_t>(((k % n) + n) % n)];
        const AtomRecord& r = atoms[static_cast<std::size_t>(a - 1)];
        return Vec3f(r.X, r.Y, r.Z);
    };
    double sum = 0;
    for (int i = 0; i < n; ++i) sum += std::fabs(TorsionAngle(at(i - 1), at(i), at(i + 1), at(i + 2)));
    return static_cast<float>(sum / n);
}

bool RingIsPlanar(const AtomArray& atoms, const NeighbourList& ring) {
    const float limit = ring.Count < 6 ? 10.0f : 15.0f;
    return RingMeanTorsion(atoms, ring) <= limit;
}

} // namespace vek
