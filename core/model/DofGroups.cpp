// Rigid groups of atoms and their gathering by symmetry.
#include "core/model/DofGroups.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/AtomArrays.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/BondSearch.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/SymmetryImages.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

namespace {

constexpr float kLargest = std::numeric_limits<float>::max();

void CreateGroup(DofGroupList& list, const AtomArray& atoms, const std::vector<int32_t>& indices) {
    DofGroup g;
    g.atomIndex = indices;
    g.atomCount = static_cast<int32_t>(indices.size());
    g.atoms.reserve(indices.size());
    for (int32_t i : indices)
        g.atoms.push_back(i >= 1 && static_cast<std::size_t>(i) <= atoms.size() ? atoms[static_cast<std::size_t>(i - 1)]
                                                                                : AtomRecord{});
    g.centroid = ComputeCentroid(g.atoms);
    g.translationCode = {1, 1, 1};
    g.rotationCode = g.atomCount > 1 ? std::array<int32_t, 3>{1, 1, 1} : std::array<int32_t, 3>{0, 0, 0};
    g.upperLimit = Vec3f(1, 1, 1);
    g.rotationHigh = 1.0f;
    list.push_back(std::move(g));
}

// The current atoms of a group, in atomIndex order.
AtomArray GatherAtoms(const DofGroup& g, const AtomArray& atoms) {
    AtomArray out;
    for (int32_t k = 0; k < g.atomCount && static_cast<std::size_t>(k) < g.atomIndex.size(); ++k) {
        const int32_t i = g.atomIndex[static_cast<std::size_t>(k)];
        out.push_back(i >= 1 && static_cast<std::size_t>(i) <= atoms.size() ? atoms[static_cast<std::size_t>(i - 1)]
                                                                            : AtomRecord{});
    }
    return out;
}

float NearestWhole(float x) { return std::round(x); } // halves away from zero

struct Contact {
    float d = -10.0f;
    int32_t op = 0;
    Vec3f t{0, 0, 0};
};

} // namespace

void AddDofGroup(DofGroupList& list, const AtomArray& atoms, const std::vector<int32_t>& indices) {
    if (indices.empty()) return;
    CreateGroup(list, atoms, indices);
}

void FragmentGroupsFromConnectivity(const AtomArray& atoms, const BondArray* bonds, const ConnectivityTable& table,
                                    int& count, DofGroupList& list) {
    const int n = static_cast<int>(std::min(atoms.size(), table.size()));
    count = 0;
    std::vector<int32_t> mark(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i)
        if (table[static_cast<std::size_t>(i)].Neighbours.empty()) mark[static_cast<std::size_t>(i)] = ++count;
    BondArray listed;
    if (!bonds) {
        for (int i = 1; i <= n; ++i)
            for (int32_t j : table[static_cast<std::size_t>(i - 1)].Neighbours)
                if (j > i) listed.push_back(MakeBond(i, j));
        bonds = &listed;
    }
    // Every atom reachable from the bond's first atom: both sides of the
    // bond together are the whole fragment that holds it.
    std::vector<int32_t> stack;
    for (const BondRecord& b : *bonds) {
        const int32_t i = b.Atom1;
        if (i < 1 || i > n || mark[static_cast<std::size_t>(i - 1)] != 0) continue;
        const int32_t g = ++count;
        mark[static_cast<std::size_t>(i - 1)] = g;
        stack.assign(1, i);
        while (!stack.empty()) {
            const int32_t a = stack.back();
            stack.pop_back();
            for (int32_t x : table[static_cast<std::size_t>(a - 1)].Neighbours)
                if (x >= 1 && x <= n && mark[static_cast<std::size_t>(x - 1)] == 0) {
                    mark[static_cast<std::size_t>(x - 1)] = g;
                    stack.push_back(x);
                }
        }
    }
    std::vector<std::vector<int32_t>> members(static_cast<std::size_t>(count) + 1);
    for (int i = 1; i <= n; ++i)
        if (mark[static_cast<std::size_t>(i - 1)] > 0) members[static_cast<std::size_t>(mark[static_cast<std::size_t>(i - 1)])].push_back(i);
    for (int g = 1; g <= count; ++g)
        if (!members[static_cast<std::size_t>(g)].empty()) CreateGroup(list, atoms, members[static_cast<std::size_t>(g)]);
}

void SetupFragmentDofs(const AtomArray& atoms, const BondArray& bonds, int& count, DofGroupList& list) {
    ConnectivityTable table;
    ConnectivityFromBonds(static_cast<int>(atoms.size()), bonds, table);
    FragmentGroupsFromConnectivity(atoms, &bonds, table, count, list);
}

int32_t FindGroupOfAtom(const DofGroupList& list, int32_t atom) {
    for (std::size_t g = 0; g < list.size(); ++g)
        if (std::find(list[g].atomIndex.begin(), list[g].atomIndex.end(), atom) != list[g].atomIndex.end())
            return static_cast<int32_t>(g + 1);
    return 0;
}

int32_t GroupSizeOfAtom(const DofGroupList& list, int32_t atom) {
    const int32_t g = FindGroupOfAtom(list, atom);
    return g > 0 ? list[static_cast<std::size_t>(g - 1)].atomCount : 0;
}

void MergeGroupInto(const DofGroup& group, DofGroup& cluster) {
    std::vector<int32_t> index = group.atomIndex;
    index.insert(index.end(), cluster.atomIndex.begin(), cluster.atomIndex.end());
    AtomArray copies = group.atoms;
    copies.insert(copies.end(), cluster.atoms.begin(), cluster.atoms.end());
    cluster.atomIndex = std::move(index);
    cluster.atoms = std::move(copies);
    cluster.atomCount = group.atomCount + cluster.atomCount;
}

void ClosestGroupImage(const DofGroup& reference, const DofGroup& group, const AtomArray& referenceAtoms,
                       const AtomArray& groupAtoms, float& score, int32_t& op, Vec3f& t, int mode) {
    score = kLargest;
    op = 1;
    t = Vec3f(1, 1, 1);
    const int nops = SymmetryData.generalPositionCount;
    const int nr = std::min<int>(reference.atomCount, static_cast<int>(referenceAtoms.size()));
    const int ng = std::min<int>(group.atomCount, static_cast<int>(groupAtoms.size()));
    if (nops < 1 || nr < 1 || ng < 1) return;
    const bool bondTest = (mode & 1) != 0;
    bool bondFlag = false;
    int bestVotes = 0;
    std::vector<int> zr(static_cast<std::size_t>(nr)), zg(static_cast<std::size_t>(ng));
    for (int k = 0; k < nr; ++k) zr[static_cast<std::size_t>(k)] = AtomicNumberOf(referenceAtoms[static_cast<std::size_t>(k)]);
    for (int i = 0; i < ng; ++i) zg[static_cast<std::size_t>(i)] = AtomicNumberOf(groupAtoms[static_cast<std::size_t>(i)]);
    // The metric of the current cell, from its parameters.
    CellParams cell{};
    for (int k = 1; k <= 6; ++k) cell[static_cast<std::size_t>(k - 1)] = CrystalData.cell(k);
    const Mat3f g = CellMetricTensor(cell);
    std::vector<Contact> plain(static_cast<std::size_t>(nr)), bond(static_cast<std::size_t>(nr));
    std::vector<char> used(static_cast<std::size_t>(nr));
    for (int s = 1; s <= nops; ++s) {
        AtomArray moved(groupAtoms.begin(), groupAtoms.begin() + ng);
        ApplySymmetryToAtoms(s, moved);
        int bondPairs = 0;
        for (int k = 0; k < nr; ++k) {
            Contact& pk = plain[static_cast<std::size_t>(k)];
            Contact& bk = bond[static_cast<std::size_t>(k)];
            pk = bk = Contact{};
            float plainMin = kLargest, bondMin = kLargest;
            const Vec3f xk = PositionOf(referenceAtoms[static_cast<std::size_t>(k)]);
            for (int i = 0; i < ng; ++i) {
                const Vec3f xi = PositionOf(moved[static_cast<std::size_t>(i)]);
                float d = 0;
                Vec3f v;
                MinimumImageDistance(xk, xi, g, d, v);
                const Vec3f tr(NearestWhole(xk(1) + v(1) - xi(1)), NearestWhole(xk(2) + v(2) - xi(2)),
                               NearestWhole(xk(3) + v(3) - xi(3)));
                int range = 0;
                float length = 0, deviation = 0;
                if (bondTest) BondRangeForDistance(zr[static_cast<std::size_t>(k)], zg[static_cast<std::size_t>(i)], d, range, length, deviation);
                if (range >= 1 && range <= 3) {
                    ++bondPairs;
                    bondFlag = true;
                    if (d < bondMin) {
                        bondMin = d;
                        bk = Contact{d, s, tr};
                    }
                } else if (d < plainMin) {
                    plainMin = d;
                    pk = Contact{d, s, tr};
                }
            }
        }
        const std::vector<Contact>& table = bondFlag ? bond : plain;
        if (nr >= 10 && ng >= 10) {
            std::fill(used.begin(), used.end(), 0);
            for (int k = 0; k < nr; ++k) {
                const Contact& ck = table[static_cast<std::size_t>(k)];
                if (ck.d < 0 || used[static_cast<std::size_t>(k)]) continue;
                std::vector<float> collected{ck.d};
                used[static_cast<std::size_t>(k)] = 1;
                for (int m = k + 1; m < nr; ++m) {
                    const Contact& cm = table[static_cast<std::size_t>(m)];
                    if (cm.d < 0 || used[static_cast<std::size_t>(m)] || cm.op != ck.op || !(cm.t == ck.t)) continue;
                    collected.push_back(cm.d);
                    used[static_cast<std::size_t>(m)] = 1;
                }
                double sum = 0;
                for (float d : collected) sum += d;
                const float mean = std::min(4.0f, static_cast<float>(sum / static_cast<double>(collected.size())));
                int c = 0;
                double below = 0;
                for (float d : collected)
                    if (d <= mean) {
                        ++c;
                        below += d;
                    }
                if (c > bestVotes) {
                    bestVotes = c;
                    op = ck.op;
                    t = ck.t;
                    score = static_cast<float>(below / c);
                }
            }
            continue;
        }
        float dmin = kLargest;
        int first = -1;
        for (int k = 0; k < nr; ++k) {
            const float d = table[static_cast<std::size_t>(k)].d;
            if (d >= 0 && d < dmin) {
                dmin = d;
                first = k;
            }
        }
        if (first < 0) continue;
        const float q = dmin - 0.2f * static_cast<float>(bondPairs);
        if (q < score) {
            score = q;
            op = table[static_cast<std::size_t>(first)].op;
            t = table[static_cast<std::size_t>(first)].t;
        }
    }
}

void AssembleGroups(const DofGroupList& groups, AtomArray& atoms, int mode) {
    const std::size_t n = groups.size();
    if (n < 2) return;
    // Largest groups first (list order among equal sizes).
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](std::size_t a, std::size_t b) { return groups[a].atomCount > groups[b].atomCount; });
    auto fixed = [&](std::size_t g) {
        const auto& c = groups[g].translationCode;
        return c[0] + c[1] + c[2] == 0;
    };
    std::vector<char> placed(n, 0);
    std::size_t seedPos = n;
    for (std::size_t p = 0; p < n; ++p)
        if (fixed(order[p])) {
            if (seedPos == n) seedPos = p;
            placed[order[p]] = 1;
        }
    if (seedPos == n) {
        seedPos = 0;
        placed[order[0]] = 1;
    } else if (seedPos != 0) {
        std::swap(order[0], order[seedPos]);
    }
    DofGroup cluster = groups[order[0]];
    for (std::size_t p = 1; p < n; ++p)
        if (fixed(order[p])) MergeGroupInto(groups[order[p]], cluster);
    for (std::size_t pass = 1; pass < n; ++pass) {
        float best = kLargest;
        std::size_t chosen = n;
        int32_t chosenOp = 1;
        Vec3f chosenT(0, 0, 0);
        const AtomArray clusterAtoms = GatherAtoms(cluster, atoms);
        for (std::size_t p = 0; p < n; ++p) {
            const std::size_t g = order[p];
            if (placed[g]) continue;
            float score = kLargest;
            int32_t op = 1;
            Vec3f t;
            ClosestGroupImage(cluster, groups[g], clusterAtoms, GatherAtoms(groups[g], atoms), score, op, t, mode);
            if (chosen == n || score < best) {
                best = score;
                chosen = g;
                chosenOp = op;
                chosenT = t;
            }
        }
        if (chosen == n) continue;
        const DofGroup& g = groups[chosen];
        AtomArray moved = GatherAtoms(g, atoms);
        ApplySymmetryToAtoms(chosenOp, moved);
        ShiftAtoms(moved, chosenT);
        for (std::size_t k = 0; k < moved.size(); ++k) {
            const int32_t i = g.atomIndex[k];
            if (i >= 1 && static_cast<std::size_t>(i) <= atoms.size()) SetPosition(atoms[static_cast<std::size_t>(i - 1)], PositionOf(moved[k]));
        }
        placed[chosen] = 1;
        MergeGroupInto(g, cluster);
    }
}

void SubsetBonds(const DofGroup& group, const BondArray& bonds, BondArray& subset) {
    if (bonds.empty()) return;
    BondArray out;
    auto position = [&](int32_t a) {
        const auto it = std::find(group.atomIndex.begin(), group.atomIndex.end(), a);
        return it == group.atomIndex.end() ? 0 : static_cast<int32_t>(it - group.atomIndex.begin() + 1);
    };
    for (const BondRecord& b : bonds) {
        const int32_t p = position(b.Atom1);
        if (p == 0) continue;
        const int32_t q = position(b.Atom2);
        if (q == 0) continue;
        BondRecord r = MakeBond(p, q, b.Length);
        r.Tolerance = b.Tolerance;
        out.push_back(r);
    }
    CopyBondArray(out, subset);
}

} // namespace vek
