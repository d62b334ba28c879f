// The sets of atoms that turn together about the bonds outside rings.
#include "core/model/TorsionGroups.h"
#include "core/model/BondArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace vek {
namespace {

using Sets = std::vector<std::vector<int32_t>>;

Sets Groups(int atomCount, const BondArray& bonds, int* count = nullptr) {
    AtomArray atoms(static_cast<std::size_t>(atomCount));
    ConnectivityTable table;
    ConnectivityFromBonds(atomCount, bonds, table);
    Sets sets{{99}};
    int n = -1;
    FindTorsionGroups(atoms, table, bonds, n, sets);
    if (count)
        *count = n;
    return sets;
}

std::set<int32_t> AsSet(const std::vector<int32_t>& v) {
    return {v.begin(), v.end()};
}

TEST(TorsionGroups, SidesOfBondsOutsideRingsAndLoneRingSystems) {
    // Ethane-like: C1 (1) - C2 (2), hydrogens 3-5 on C1 and 6-8 on C2.
    const BondArray ethane{MakeBond(1, 2), MakeBond(1, 3), MakeBond(1, 4), MakeBond(1, 5),
                           MakeBond(2, 6), MakeBond(2, 7), MakeBond(2, 8)};
    int count = 0;
    const Sets e = Groups(8, ethane, &count);
    ASSERT_EQ(count, 14);
    ASSERT_EQ(e.size(), 14u);
    EXPECT_EQ(e[0].front(), 1);
    EXPECT_EQ(AsSet(e[0]), (std::set<int32_t>{1, 3, 4, 5}));
    EXPECT_EQ(AsSet(e[1]), (std::set<int32_t>{2, 6, 7, 8}));
    EXPECT_EQ(e[1].front(), 2);
    // A C-H bond: the rest of the molecule, then the lone hydrogen.
    EXPECT_EQ(AsSet(e[2]), (std::set<int32_t>{1, 2, 4, 5, 6, 7, 8}));
    EXPECT_EQ(e[3], std::vector<int32_t>{3});

    // A benzene ring without hydrogens: one set of its six atoms.
    BondArray ring;
    for (int k = 1; k <= 6; ++k)
        ring.push_back(MakeBond(k, k % 6 + 1));
    const Sets b = Groups(6, ring, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(AsSet(b[0]), (std::set<int32_t>{1, 2, 3, 4, 5, 6}));

    // The same ring with a methyl carbon: no lone ring set (the ring atoms
    // are in the sides of the ring-carbon bond).
    BondArray toluene = ring;
    toluene.push_back(MakeBond(1, 7));
    const Sets t = Groups(7, toluene, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(AsSet(t[0]), (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(t[1], std::vector<int32_t>{7});

    // A two-atom fragment: two one-atom sets and nothing more.
    const Sets d = Groups(2, BondArray{MakeBond(1, 2)}, &count);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(d, (Sets{{1}, {2}}));

    // No bonds: count 0 and the sets left alone.
    const Sets none = Groups(3, BondArray{}, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(none, (Sets{{99}}));
}

} // namespace
} // namespace vek
