// Bond-array editing, connectivity tables and ICONN tables.
#include "core/model/BondArrays.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

std::vector<std::pair<int32_t, int32_t>> Pairs(const BondArray& b) {
    std::vector<std::pair<int32_t, int32_t>> p;
    for (const BondRecord& r : b) p.emplace_back(r.Atom1, r.Atom2);
    return p;
}

using PairList = std::vector<std::pair<int32_t, int32_t>>;

TEST(BondArrays, SearchAndEditing) {
    BondArray b = Bonds({{1, 2}, {3, 2}, {2, 1}});
    EXPECT_EQ(FindBond(b, 2, 1), 1);
    EXPECT_EQ(FindBond(b, 2, 3), 2);
    EXPECT_EQ(FindBond(BondArray{}, 1, 2), 0);

    BondArray unallocated;
    AppendBonds(unallocated, BondArray{});
    EXPECT_FALSE(unallocated.Allocated());
    BondArray target = Bonds({{1, 2}});
    AppendBonds(target, Bonds({{2, 1}, {3, 4}, {3, 4}}), 0, true);
    EXPECT_EQ(Pairs(target), (PairList{{1, 2}, {3, 4}, {3, 4}}));
    AppendBonds(target, Bonds({{5, 6}}), -3);
    EXPECT_EQ(Pairs(target).back(), (std::pair<int32_t, int32_t>{5, 6}));
    AppendBonds(target, Bonds({{1, 2}}), 10);
    EXPECT_EQ(Pairs(target).back(), (std::pair<int32_t, int32_t>{11, 12}));
    AppendBonds(target, target); // onto itself
    EXPECT_EQ(CountBonds(target), 10);

    BondArray d = Bonds({{1, 2}, {2, 3}, {3, 4}});
    DeleteBonds(d);
    EXPECT_EQ(CountBonds(d), 3);
    d[0].Atom1 = 0;
    const std::vector<int32_t> third{3};
    DeleteBonds(d, &third);
    EXPECT_EQ(Pairs(d), (PairList{{2, 3}}));
    DeleteBondBetween(d, 3, 2);
    EXPECT_FALSE(d.Allocated());

    BondArray p = Bonds({{1, 3}, {2, 4}, {3, 4}});
    PruneBonds(p, {2}, true);
    EXPECT_EQ(Pairs(p), (PairList{{1, 2}, {2, 3}}));
    BondArray r = Bonds({{1, 5}, {2, 3}, {5, 4}, {3, 4}});
    RemapBondAtoms(r, {0, 1, 2, 3, 4, 0});
    EXPECT_EQ(Pairs(r), (PairList{{2, 3}, {3, 4}}));
    ShiftBondAtomsAbove(r, 10, 2);
    EXPECT_EQ(Pairs(r), (PairList{{2, 13}, {13, 14}}));

    EXPECT_EQ(BondArraysDiffer(Bonds({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}), Bonds({{1, 2}, {2, 3}, {3, 4}})), 2);
    EXPECT_EQ(BondArraysDiffer(Bonds({{1, 2}, {2, 3}}), Bonds({{3, 2}, {1, 2}})), 0);
    EXPECT_EQ(BondArraysDiffer(Bonds({{1, 2}, {2, 3}}), Bonds({{1, 2}, {1, 3}})), 1);
    EXPECT_EQ(BondArraysDiffer(BondArray{}, BondArray{}), 0);
    BondRecord x = MakeBond(1, 2, 0, 2), y = MakeBond(5, 4, 0, 2);
    EXPECT_TRUE(SameBondMapped(x, y, {0, 4, 5}));
    y.Flag = 1;
    EXPECT_FALSE(SameBondMapped(x, y, {0, 4, 5}));
}

TEST(BondArrays, ConnectivityTablesAndLists) {
    ConnectivityTable t;
    ConnectivityFromBonds(3, Bonds({{1, 2}, {2, 3}, {3, 1}}), t);
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].Neighbours, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(t[1].Neighbours, (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(t[2].Neighbours, (std::vector<int32_t>{2, 1}));
    for (const auto& e : t) EXPECT_EQ(e.Count, 2);
    ConnectivityFromBonds(4, Bonds({{1, 2}, {1, 2}, {3, 3}, {2, 9}}), t);
    EXPECT_EQ(t[0].Neighbours, (std::vector<int32_t>{2, 2}));
    EXPECT_EQ(t[1].Neighbours, (std::vector<int32_t>{1, 1, 9}));
    EXPECT_EQ(t[2].Neighbours, (std::vector<int32_t>{3}));
    EXPECT_EQ(t[3].Count, 0);
    EXPECT_TRUE(t[3].Neighbours.empty());
    ConnectivityFromBonds(0, Bonds({{1, 2}}), t);
    EXPECT_TRUE(t.empty());

    // The named list: each pair once, from the repeated pair's table a
    // two-record array with one bond.
    AtomArray atoms;
    ResizeAtomArray(atoms, 3);
    const char* labels[3] = {"C2", "C1", "O1"};
    for (std::size_t i = 0; i < 3; ++i) {
        atoms[i].Label = std::string(labels[i]) + std::string(14, ' ');
        atoms[i].X = 0.1f * static_cast<float>(i);
    }
    const float cell[13] = {10, 10, 10, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    SetCell(cell);
    ConnectivityFromBonds(2, Bonds({{1, 2}, {1, 2}}), t);
    BondArray named;
    int nb = 0;
    BuildNamedBondList(t, atoms, named, nb);
    EXPECT_EQ(nb, 1);
    ASSERT_EQ(CountBonds(named), 2);
    EXPECT_EQ(named[0], (BondRecord{1, 2, 1.0f, 0.03f, 0}));
    EXPECT_EQ(named[1], BondRecord{});
    ConnectivityFromBonds(3, Bonds({{3, 1}, {1, 2}}), t);
    BuildNamedBondList(t, atoms, named, nb, true, 10);
    ASSERT_EQ(nb, 2);
    ASSERT_EQ(CountBonds(named), 2);
    // (C2, C1) turns to (C1, C2) and sorts first: C1C2 < C2O1.
    EXPECT_EQ(Pairs(named), (PairList{{2, 1}, {1, 3}}));
    // A capacity too small writes nothing beyond it.
    BuildNamedBondList(t, atoms, named, nb, false, 1);
    EXPECT_EQ(nb, 1);
    EXPECT_EQ(CountBonds(named), 1);

    const BondArray b = Bonds({{1, 2}, {3, 1}, {2, 3}});
    IntArray list;
    int count = 0;
    NeighboursOfAtom(b, 1, list, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list, (IntArray{2, 3}));
    BondsOfAtom(b, 3, list, count);
    EXPECT_EQ(list, (IntArray{2, 3}));
    BondsOfAtom(b, 7, list, count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(list, (IntArray{2, 3})); // left as it was
    NeighboursOfAtom(b, 7, list, count);
    EXPECT_TRUE(list.empty());
    NeighboursOfAtomWithValue(b, 1, {0, 5, 6}, 6, list, count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(list[0], 3);
    EXPECT_EQ(BondCountOfAtom(Bonds({{4, 4}}), 4), 1);
    EXPECT_FALSE(AtomHasBond(b, 4));
}

TEST(BondArrays, IconnForms) {
    IconnTable iconn;
    IconnFromBonds(BondArray{}, iconn);
    EXPECT_EQ(IconnCount(iconn), 0);
    // A table too small for the bonds grows: no bond is lost.
    ResizeIntegerArray(iconn, 10);
    IconnFromBonds(Bonds({{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}}), iconn);
    EXPECT_EQ(IconnCount(iconn), 5);
    EXPECT_EQ(iconn[13], 5);
    EXPECT_EQ(iconn[14], 6);

    AtomArray atoms;
    ResizeAtomArray(atoms, 3);
    atoms[1].X = 0.15f;
    const float cell[13] = {10, 10, 10, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    SetCell(cell);
    BondArray bonds;
    BuildBondArray(IconnTable{2, 1, 2, 0, 2, 3, -1}, bonds, atoms);
    ASSERT_EQ(CountBonds(bonds), 1);
    EXPECT_EQ(Pairs(bonds), (PairList{{1, 2}}));
    EXPECT_NEAR(bonds[0].Length, 1.5f, 1e-6f);
    EXPECT_EQ(bonds[0].Tolerance, 0.3f);

    AdjacencyMatrix m(4, 4, 0);
    AdjacencyFromIconn(m, IconnTable{3, 3, 1, 0, 2, 4, 1, 1, 3, -1});
    EXPECT_EQ(m(1, 3), 1);
    EXPECT_EQ(m(4, 2), 1);
    IconnFromAdjacency(m, iconn, false);
    EXPECT_EQ(IconnCount(iconn), 2);
    EXPECT_EQ((std::vector<int32_t>(iconn.begin() + 1, iconn.begin() + 7)), (std::vector<int32_t>{3, 1, 1, 4, 2, 1}));
    m(4, 3) = 2; // not a bond for this conversion
    IconnFromAdjacency(m, iconn, true);
    EXPECT_EQ(IconnCount(iconn), 4);
    EXPECT_EQ(iconn[7], 3);

    IconnTable p{3, 1, 2, 0, 2, 3, 0, 4, 5, 1};
    PruneIconn({3}, p);
    EXPECT_EQ(IconnCount(p), 2);
    EXPECT_EQ((std::vector<int32_t>(p.begin() + 1, p.begin() + 7)), (std::vector<int32_t>{1, 2, 0, 3, 4, 1}));

    const BondIndexMatrix bim(Bonds({{1, 2}, {2, 1}}));
    EXPECT_EQ(bim(1, 2), 2);
    EXPECT_EQ(bim(2, 1), 2);
    EXPECT_EQ(bim(1, 3), 0);

    ConnectivityTable t;
    ResizeNeighbourListArray(t, 1);
    t[0].Neighbours = {3, 7, 9};
    t[0].Count = 3;
    DropAtomsFromNeighbourLists(t, {7});
    EXPECT_EQ(t[0].Count, 2);
    EXPECT_EQ(t[0].Neighbours[0], 3);
    EXPECT_EQ(t[0].Neighbours[1], 9);

    NeighbourListsFromMatrix(m, t);
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[3].Neighbours, (std::vector<int32_t>{2, 3}));
    BondsFromAdjacency(m, {{0, 0, 0}, {0.1f, 0, 0}, {0, 0.2f, 0}, {0, 0, 0.3f}}, 0.2f, bonds);
    EXPECT_EQ(Pairs(bonds), (PairList{{1, 3}, {2, 4}})); // the upper triangle is read
    EXPECT_NEAR(bonds[0].Length, 2.0f, 1e-6f);
}

TEST(BondArrays, BondSetsOfSelectionsAndImages) {
    BondArray among;
    BondsAmongAtoms(Bonds({{3, 7}, {9, 4}, {3, 9}}), {7, 3, 9}, among);
    EXPECT_EQ(Pairs(among), (PairList{{1, 2}, {2, 3}}));
    BondsAmongAtoms(BondArray{}, {1, 2}, among);
    EXPECT_FALSE(among.Allocated());

    BondArray crossing = Bonds({{1, 2}, {2, 3}, {4, 5}, {3, 6}});
    DropBondsCrossingSelection(5, crossing, {1, 2});
    EXPECT_EQ(Pairs(crossing), (PairList{{1, 2}, {4, 5}, {3, 6}}));

    UseCell(10, 10, 10, 90, 90, 90);
    AtomArray atoms(2);
    atoms[1].X = 0.1f;
    BondArray pairs = Bonds({{2, 1}});
    AddBondsFromPairs(pairs, atoms, {1, 2}, {2, 1});
    EXPECT_EQ(pairs.size(), 1u);
    BondArray empty;
    AddBondsFromPairs(empty, atoms, {1, 2}, {2, 1});
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_NEAR(empty[0].Length, 1.0f, 1e-6f);

    // Displayed bonds 1 and 4 are images of the source bond (1, 2).
    BondArray shown = Bonds({{1, 2}, {2, 3}, {3, 4}, {4, 5}});
    BondArray source = Bonds({{2, 1}, {2, 3}});
    const std::vector<int32_t> map{0, 1, 2, 3, 1, 2}; // atoms 4, 5 are images of 1, 2
    DeleteEquivalentBonds(shown, source, map, {1});
    EXPECT_EQ(Pairs(shown), (PairList{{2, 3}, {3, 4}}));
    EXPECT_EQ(Pairs(source), (PairList{{2, 3}}));
}

} // namespace
} // namespace vek
