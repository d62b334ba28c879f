// Bond-order assignment.
#include "core/model/BondOrders.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondGraph.h"
#include "core/model/BondSearch.h"
#include "core/model/CrystalGeometry.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

constexpr int32_t kCandidate = -20;
constexpr float kDegrees = 57.295776f;

const std::array<BondPattern, 9> kPatterns = {{
    {3, 7, {6, 8, 8, 0}, {1, 2, 2, 0}, {4, 1, 1, 0}},      // nitro
    {3, 6, {6, 8, 6, 0}, {1, 2, 1, 0}, {4, 1, 4, 0}},      // ketone
    {3, 6, {8, 8, 6, 0}, {20, 20, 1, 0}, {1, 2, 4, 0}},    // carboxyl
    {3, 6, {8, 7, 6, 0}, {2, 1, 1, 0}, {1, 3, 4, 0}},      // amide
    {3, 6, {7, 7, 6, 0}, {20, 20, 1, 0}, {2, 3, 4, 0}},    // amidine
    {3, 6, {7, 7, 7, 0}, {20, 20, 20, 0}, {2, 3, 3, 0}},   // guanidine
    {4, 15, {8, 8, 8, 8}, {20, 20, 20, 1}, {1, 1, 1, 2}},  // phosphate
    {4, 15, {8, 8, 8, 6}, {20, 20, 20, 1}, {1, 1, 1, 4}},  // phosphonate
    {4, 16, {8, 8, 7, 6}, {2, 2, 1, 1}, {1, 1, 3, 4}},     // sulfonamide
}};

int Z(const std::vector<int>& z, int32_t atom) {
    return atom >= 1 && static_cast<std::size_t>(atom) <= z.size() ? z[static_cast<std::size_t>(atom - 1)] : 0;
}

int Degree(const ConnectivityTable& table, int32_t atom) {
    return atom >= 1 && static_cast<std::size_t>(atom) <= table.size()
               ? static_cast<int>(table[static_cast<std::size_t>(atom - 1)].Neighbours.size())
               : 0;
}

const std::vector<int32_t>& NeighboursOf(const ConnectivityTable& table, int32_t atom) {
    return table[static_cast<std::size_t>(atom - 1)].Neighbours;
}

BondRecord* BondBetween(BondArray& bonds, const BondIndexMatrix& index, int32_t a, int32_t b) {
    const int32_t k = index(a, b);
    return k >= 1 && static_cast<std::size_t>(k) <= bonds.size() ? &bonds[static_cast<std::size_t>(k - 1)] : nullptr;
}

// Alternation over the candidate bonds sharing an atom with bond a (from
// 0), in bond order (forward) or against it, depth first.
struct Alternation {
    BondArray& copy;
    const std::vector<std::vector<int32_t>>& bondsOfAtom; // bond positions (from 0), ascending
    std::vector<int>& state;
    std::vector<char>& visited;
    bool forward;

    // The bonds sharing an atom with bond a, by bond number in the direction.
    std::vector<int32_t> Near(std::size_t a) const {
        std::vector<int32_t> near;
        for (int32_t end : {copy[a].Atom1, copy[a].Atom2})
            for (int32_t e : bondsOfAtom[static_cast<std::size_t>(end)]) near.push_back(e);
        std::sort(near.begin(), near.end());
        near.erase(std::unique(near.begin(), near.end()), near.end());
        if (!forward) std::reverse(near.begin(), near.end());
        return near;
    }

    // Depth first from bond a: every bond placed is followed before the
    // scan of its predecessor's neighbours goes on. An explicit stack, so a
    // long conjugated chain cannot exhaust the call stack.
    void From(std::size_t a) {
        struct Frame {
            std::size_t bond;
            std::vector<int32_t> near;
            std::size_t next = 0;
        };
        std::vector<Frame> stack;
        stack.push_back({a, Near(a)});
        while (!stack.empty()) {
            Frame& f = stack.back();
            if (f.next >= f.near.size()) {
                stack.pop_back();
                continue;
            }
            const auto e = static_cast<std::size_t>(f.near[f.next++]);
            if (e == f.bond || copy[e].Flag != kCandidate) continue;
            int& s1 = state[static_cast<std::size_t>(copy[e].Atom1)];
            int& s2 = state[static_cast<std::size_t>(copy[e].Atom2)];
            if (s1 == 2 || s2 == 2) {
                copy[e].Flag = 10;
            } else {
                copy[e].Flag = 20;
                s1 = s2 = 2;
            }
            visited[e] = 1;
            stack.push_back({e, Near(e)});
        }
    }
};

float SetScore(const BondArray& copy, const std::vector<std::size_t>& set, const std::vector<int>& z) {
    float score = 0;
    for (std::size_t k : set) {
        const BondRecord& b = copy[k];
        if (b.Flag != 20) continue;
        const int z1 = Z(z, b.Atom1), z2 = Z(z, b.Atom2);
        if (z1 == 6 && z2 == 6) score += 8;
        else if ((z1 == 6 && z2 == 7) || (z1 == 7 && z2 == 6)) score += 6;
    }
    return score;
}

} // namespace

bool StructureHasElement(const AtomArray& atoms, int z) {
    return std::any_of(atoms.begin(), atoms.end(), [&](const AtomRecord& a) { return AtomicNumberOf(a) == z; });
}

bool NearlyCoplanar(const Vec3f& p0, const Vec3f& p1, const Vec3f& p2, const Vec3f& p3) {
    return std::fabs((p1 - p0).dot(CrossProduct(p2 - p0, p3 - p0))) <= 0.9f;
}

const BondPattern& BuiltInBondPattern(BondPatternKind kind) { return kPatterns[static_cast<std::size_t>(kind)]; }

bool MatchBondPattern(const AtomArray& cartesian, const std::vector<int>& z, BondArray& bonds,
                      const ConnectivityTable& table, const BondIndexMatrix& index, int32_t centre,
                      const NeighbourList& neighbours, const BondPattern& pattern) {
    if (Z(z, centre) != pattern.centreZ) return false;
    const int n = pattern.nSlots;
    std::array<int32_t, 4> slotAtom{};
    std::vector<char> taken(neighbours.Neighbours.size(), 0);
    for (int k = 0; k < n; ++k) {
        for (std::size_t j = 0; j < neighbours.Neighbours.size() && static_cast<int>(j) < n; ++j) {
            const int32_t a = neighbours.Neighbours[j];
            if (taken[j] || Z(z, a) != pattern.slotZ[static_cast<std::size_t>(k)] ||
                Degree(table, a) > pattern.slotMaxNeighbours[static_cast<std::size_t>(k)])
                continue;
            taken[j] = 1;
            slotAtom[static_cast<std::size_t>(k)] = a;
            break;
        }
        if (slotAtom[static_cast<std::size_t>(k)] == 0) return false;
    }
    std::array<char, 4> handled{};
    for (int k = 0; k < n; ++k) {
        if (handled[static_cast<std::size_t>(k)]) continue;
        const int32_t order = pattern.slotOrder[static_cast<std::size_t>(k)];
        const int32_t a = slotAtom[static_cast<std::size_t>(k)];
        if (order != 20) {
            BondRecord* b = BondBetween(bonds, index, centre, a);
            if (!b) return false;
            if (order == 2 && !BondFitsRange(*b, 2, Z(z, centre), Z(z, a), 0.15f)) return false;
            b->Flag = order;
            for (int32_t far : NeighboursOf(table, a)) {
                if (far == centre || Z(z, far) == 6) continue;
                if (BondRecord* other = BondBetween(bonds, index, a, far)) other->Flag = 1;
            }
            continue;
        }
        std::vector<int32_t> members;
        for (int m = k; m < n; ++m)
            if (pattern.slotOrder[static_cast<std::size_t>(m)] == 20) {
                members.push_back(slotAtom[static_cast<std::size_t>(m)]);
                handled[static_cast<std::size_t>(m)] = 1;
            }
        std::size_t nearest = 0;
        float best = 0;
        for (std::size_t m = 0; m < members.size(); ++m) {
            const float d = CartesianDistance(PositionOf(cartesian, centre), PositionOf(cartesian, members[m]));
            if (m == 0 || d < best) {
                best = d;
                nearest = m;
            }
        }
        for (std::size_t m = 0; m < members.size(); ++m)
            if (BondRecord* b = BondBetween(bonds, index, centre, members[m]))
                b->Flag = members.size() > 1 && m == nearest ? 2 : 1;
    }
    return true;
}

float ConjugationScore(const BondArray& bonds, const std::vector<int>& z) {
    std::vector<std::size_t> all(bonds.size());
    for (std::size_t k = 0; k < all.size(); ++k) all[k] = k;
    return SetScore(bonds, all, z);
}

void ResolveConjugatedBonds(BondArray& bonds, const std::vector<int>& z, int atomCount) {
    BondArray copy;
    for (const BondRecord& b : bonds)
        if (b.Flag == kCandidate) copy.push_back(b);
    if (copy.empty()) return;
    const std::size_t nb = copy.size();
    std::vector<std::vector<int32_t>> bondsOfAtom(static_cast<std::size_t>(atomCount) + 1);
    for (std::size_t k = 0; k < nb; ++k)
        for (int32_t end : {copy[k].Atom1, copy[k].Atom2})
            if (end >= 1 && end <= atomCount) bondsOfAtom[static_cast<std::size_t>(end)].push_back(static_cast<int32_t>(k));
    for (auto& list : bondsOfAtom) list.erase(std::unique(list.begin(), list.end()), list.end());
    auto branch = [&](std::size_t k) {
        return bondsOfAtom[static_cast<std::size_t>(copy[k].Atom1)].size() == 3 ||
               bondsOfAtom[static_cast<std::size_t>(copy[k].Atom2)].size() == 3;
    };
    std::vector<int> state(static_cast<std::size_t>(atomCount) + 1, 1);
    std::vector<char> visited(nb, 0);
    auto run = [&](std::size_t start, bool forward) {
        std::fill(state.begin(), state.end(), 1);
        std::fill(visited.begin(), visited.end(), 0);
        copy[start].Flag = 10;
        visited[start] = 1;
        Alternation{copy, bondsOfAtom, state, visited, forward}.From(start);
    };
    for (std::size_t r = 0; r < nb; ++r) {
        if (copy[r].Flag != kCandidate) continue;
        run(r, true);
        std::vector<std::size_t> set;
        for (std::size_t k = 0; k < nb; ++k)
            if (visited[k]) set.push_back(k);
        if (set.size() == 1) {
            copy[r].Flag = 20;
            continue;
        }
        bool complex = false;
        for (std::size_t k : set)
            complex = complex || Z(z, copy[k].Atom1) == 7 || Z(z, copy[k].Atom2) == 7 || branch(k);
        std::vector<int32_t> best;
        for (std::size_t k : set) best.push_back(copy[k].Flag);
        float bestScore = SetScore(copy, set, z);
        bool done = false;
        for (bool forward : {true, false}) {
            for (std::size_t p = 0; p < set.size() && !done; ++p) {
                if (forward && p == 0) continue;
                for (std::size_t k : set) copy[k].Flag = kCandidate;
                run(set[p], forward);
                const float score = SetScore(copy, set, z);
                if (score > bestScore) {
                    bestScore = score;
                    for (std::size_t m = 0; m < set.size(); ++m) best[m] = copy[set[m]].Flag;
                }
                if (!complex && forward && p == 1) done = true;
            }
            if (done) break;
        }
        for (std::size_t m = 0; m < set.size(); ++m) copy[set[m]].Flag = best[m];
    }
    std::size_t k = 0;
    for (BondRecord& b : bonds)
        if (b.Flag == kCandidate) b.Flag = copy[k++].Flag;
}

void AssignBondOrders(const AtomArray& atoms, BondArray& bonds) {
    if (atoms.empty() || bonds.empty()) return;
    const int n = static_cast<int>(atoms.size());
    std::vector<int> z(atoms.size());
    for (std::size_t i = 0; i < atoms.size(); ++i) z[i] = AtomicNumberOf(atoms[i]);
    for (BondRecord& b : bonds) b.Flag = 0;
    ConnectivityTable table;
    ConnectivityFromBonds(n, bonds, table);
    auto has = [&](int e) { return std::find(z.begin(), z.end(), e) != z.end(); };
    if (!has(6) && !has(7) && !has(15) && !has(16)) {
        for (BondRecord& b : bonds) b.Flag = 1;
        return;
    }
    auto terminalElement = [](int e) { return e == 1 || e == 9 || e == 17 || e == 35 || e == 53; };
    for (BondRecord& b : bonds)
        if (terminalElement(Z(z, b.Atom1)) || terminalElement(Z(z, b.Atom2))) b.Flag = 1;
    auto chalcogenBridge = [&](int32_t a) { return (Z(z, a) == 8 || Z(z, a) == 16) && Degree(table, a) == 2; };
    for (BondRecord& b : bonds)
        if (chalcogenBridge(b.Atom1) || chalcogenBridge(b.Atom2)) b.Flag = 1;

    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    AtomArray cart;
    TransformedAtomCopy(atoms, cart, OrthMatrix_AstarX(cell));
    const BondIndexMatrix index(bonds);
    auto at = [&](int32_t a) { return PositionOf(cart, a); };

    // Linear groups.
    for (BondRecord& b : bonds) {
        if (b.Flag != 0) continue;
        const int d1 = Degree(table, b.Atom1), d2 = Degree(table, b.Atom2);
        if (!((d1 == 1 && d2 == 2) || (d1 == 2 && d2 == 1))) continue;
        const int32_t c = d1 == 2 ? b.Atom1 : b.Atom2, t = d1 == 2 ? b.Atom2 : b.Atom1;
        int32_t g = 0;
        for (int32_t x : NeighboursOf(table, c))
            if (x != t) {
                g = x;
                break;
            }
        if (g == 0 || CartesianAngle(at(g), at(c), at(t)) * kDegrees < 170.0f) continue;
        BondRecord* gc = BondBetween(bonds, index, g, c);
        if (Z(z, c) == 7 && Z(z, t) == 7 && Z(z, g) == 6 && Degree(table, g) == 3) {
            if (gc) gc->Flag = 2;
            b.Flag = 2;
        } else {
            if (gc) gc->Flag = 1;
            b.Flag = 3;
        }
    }
    // Four-coordinate phosphorus and sulfur.
    for (int32_t a = 1; a <= n; ++a) {
        if (Degree(table, a) != 4) continue;
        const NeighbourList& nl = table[static_cast<std::size_t>(a - 1)];
        if (Z(z, a) == 15) {
            if (!MatchBondPattern(cart, z, bonds, table, index, a, nl, kPatterns[kPhosphate]))
                MatchBondPattern(cart, z, bonds, table, index, a, nl, kPatterns[kPhosphonate]);
        } else if (Z(z, a) == 16) {
            MatchBondPattern(cart, z, bonds, table, index, a, nl, kPatterns[kSulfonamide]);
        }
    }
    // Planar rings.
    NeighbourListArray rings;
    const int nRings = PerceiveRings(n, bonds, rings);
    std::vector<char> marked(static_cast<std::size_t>(n) + 1, 0);
    for (int r = 0; r < nRings; ++r) {
        const NeighbourList& ring = rings[static_cast<std::size_t>(r)];
        const std::vector<int32_t>& members = ring.Neighbours;
        if (members.empty()) continue;
        if (std::any_of(members.begin(), members.end(), [&](int32_t a) { return Degree(table, a) > 3; })) continue;
        if (!RingIsPlanar(cart, ring)) continue;
        for (std::size_t k = 0; k < members.size(); ++k) {
            BondRecord* b = BondBetween(bonds, index, members[k], members[(k + 1) % members.size()]);
            if (b && b->Flag == 0) b->Flag = kCandidate;
        }
        for (int32_t a : members) marked[static_cast<std::size_t>(a)] = 1;
    }
    // Heteroatoms of planar rings.
    for (int32_t a = 1; a <= n; ++a)
        if (marked[static_cast<std::size_t>(a)] && Z(z, a) == 7 && Degree(table, a) == 3)
            for (int32_t x : NeighboursOf(table, a))
                if (BondRecord* b = BondBetween(bonds, index, a, x)) b->Flag = 10;
    for (int32_t a = 1; a <= n; ++a)
        if (marked[static_cast<std::size_t>(a)] && Z(z, a) == 16)
            for (int32_t x : NeighboursOf(table, a))
                if (BondRecord* b = BondBetween(bonds, index, a, x)) b->Flag = 10;
    // Planar three-coordinate centres outside planar rings.
    const BondPatternKind carbonPatterns[] = {kKetone, kCarboxyl, kAmide, kAmidine, kGuanidine};
    for (int32_t a = 1; a <= n; ++a) {
        if (Degree(table, a) != 3 || marked[static_cast<std::size_t>(a)]) continue;
        const NeighbourList& nl = table[static_cast<std::size_t>(a - 1)];
        if (!NearlyCoplanar(at(a), at(nl.Neighbours[0]), at(nl.Neighbours[1]), at(nl.Neighbours[2]))) continue;
        if (Z(z, a) == 6) {
            for (BondPatternKind kind : carbonPatterns)
                if (MatchBondPattern(cart, z, bonds, table, index, a, nl, kPatterns[kind])) break;
        } else if (Z(z, a) == 7) {
            MatchBondPattern(cart, z, bonds, table, index, a, nl, kPatterns[kNitro]);
        }
    }
    // Quinone-like rings.
    for (int r = 0; r < nRings; ++r) {
        const std::vector<int32_t>& members = rings[static_cast<std::size_t>(r)].Neighbours;
        if (members.size() != 6) continue;
        std::vector<int32_t> carbons;
        for (int32_t a : members) {
            if (Z(z, a) != 6 || Degree(table, a) != 3) continue;
            for (int32_t x : NeighboursOf(table, a))
                if (Z(z, x) == 8 && !marked[static_cast<std::size_t>(x)]) {
                    carbons.push_back(a);
                    break;
                }
        }
        if (carbons.size() != 2) continue;
        for (int32_t c : carbons)
            for (int32_t x : NeighboursOf(table, c))
                if (BondRecord* b = BondBetween(bonds, index, c, x)) b->Flag = marked[static_cast<std::size_t>(x)] ? 1 : 2;
    }
    // Orders from bond lengths.
    for (BondRecord& b : bonds) {
        if (b.Flag != 0) continue;
        const int32_t i = b.Atom1, j = b.Atom2;
        if (BondRangeOfBond(b, Z(z, i), Z(z, j)) == 1) {
            b.Flag = 1;
            continue;
        }
        const int di = Degree(table, i), dj = Degree(table, j);
        if (di > 3 || dj > 3) {
            b.Flag = 1;
        } else if (di == 1 && dj == 1) {
            b.Flag = kCandidate;
        } else if (di == 1 || dj == 1) {
            const int32_t h = di == 1 ? j : i;
            const std::vector<int32_t>& nh = NeighboursOf(table, h);
            bool conjugated = false;
            if (nh.size() == 3) conjugated = NearlyCoplanar(at(h), at(nh[0]), at(nh[1]), at(nh[2]));
            else if (nh.size() == 2) conjugated = std::fabs(CartesianAngle(at(nh[0]), at(h), at(nh[1])) * kDegrees - 120.0f) <= 3.0f;
            b.Flag = conjugated ? kCandidate : 1;
        } else {
            float m = 1000.0f;
            for (int32_t p : NeighboursOf(table, i)) {
                if (p == j) continue;
                for (int32_t q : NeighboursOf(table, j)) {
                    if (q == i) continue;
                    const float tau = TorsionAngle(at(p), at(i), at(j), at(q));
                    m = std::min({m, std::fabs(tau), std::fabs(180.0f - tau), std::fabs(-180.0f - tau)});
                }
            }
            b.Flag = m <= 15.0f ? kCandidate : 1;
        }
    }
    ResolveConjugatedBonds(bonds, z, n);
    for (BondRecord& b : bonds) {
        if (b.Flag == 10) b.Flag = 4;
        else if (b.Flag == 20) b.Flag = 5;
        else if (b.Flag == 0) b.Flag = 1;
    }
}

} // namespace vek
