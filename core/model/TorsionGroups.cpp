#include "core/model/TorsionGroups.h"

#include "core/model/DofGroups.h"

#include <algorithm>

namespace vek {

namespace {

// Atoms reachable from `start` through the neighbour lists without
// entering `barrier`, start first, depth first.
std::vector<int32_t> AtomsBeyond(const ConnectivityTable& table, int32_t start, int32_t barrier,
                                 std::vector<char>& seen) {
    std::fill(seen.begin(), seen.end(), 0);
    std::vector<int32_t> side, stack{start};
    const auto n = static_cast<int32_t>(table.size());
    seen[static_cast<std::size_t>(start)] = 1;
    while (!stack.empty()) {
        const int32_t v = stack.back();
        stack.pop_back();
        side.push_back(v);
        const NeighbourList& list = table[static_cast<std::size_t>(v - 1)];
        for (int k = static_cast<int>(list.Neighbours.size()) - 1; k >= 0; --k) {
            const int32_t w = list.Neighbours[static_cast<std::size_t>(k)];
            if (w < 1 || w > n || w == barrier || seen[static_cast<std::size_t>(w)])
                continue;
            seen[static_cast<std::size_t>(w)] = 1;
            stack.push_back(w);
        }
    }
    return side;
}

} // namespace

void FindTorsionGroups(const AtomArray& atoms, const ConnectivityTable& table,
                       const BondArray& bonds, int& count,
                       std::vector<std::vector<int32_t>>& sets) {
    count = 0;
    if (bonds.empty())
        return;
    const auto n = static_cast<int32_t>(table.size());
    std::vector<std::vector<int32_t>> found;
    std::vector<char> seen(static_cast<std::size_t>(n) + 1, 0);
    std::vector<int> visits(static_cast<std::size_t>(n) + 1, 0);
    for (const BondRecord& b : bonds) {
        if (b.Atom1 < 1 || b.Atom2 < 1 || b.Atom1 > n || b.Atom2 > n || b.Atom1 == b.Atom2)
            continue;
        std::vector<int32_t> sideI = AtomsBeyond(table, b.Atom1, b.Atom2, seen);
        std::vector<int32_t> sideJ = AtomsBeyond(table, b.Atom2, b.Atom1, seen);
        std::fill(visits.begin(), visits.end(), 0);
        bool ring = false;
        for (const auto* side : {&sideI, &sideJ})
            for (std::size_t k = 1; k < side->size(); ++k)
                ring = ++visits[static_cast<std::size_t>((*side)[k])] == 2 || ring;
        if (ring)
            continue;
        found.push_back(std::move(sideI));
        found.push_back(std::move(sideJ));
    }
    // Fragments that no acyclic bond reaches (ring systems alone).
    int fragments = 0;
    DofGroupList groups;
    FragmentGroupsFromConnectivity(atoms, &bonds, table, fragments, groups);
    std::vector<char> inSet(static_cast<std::size_t>(n) + 1, 0);
    for (const auto& s : found)
        for (int32_t a : s)
            inSet[static_cast<std::size_t>(a)] = 1;
    for (const DofGroup& g : groups) {
        if (g.atomIndex.size() <= 2)
            continue;
        const bool touched = std::any_of(g.atomIndex.begin(), g.atomIndex.end(), [&](int32_t a) {
            return a >= 1 && a <= n && inSet[static_cast<std::size_t>(a)];
        });
        if (!touched)
            found.push_back(g.atomIndex);
    }
    count = static_cast<int>(found.size());
    sets = std::move(found);
}

} // namespace vek
