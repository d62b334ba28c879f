// Bond-graph searches and ring perception.
#include "core/model/BondGraph.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/Display2D.h"

#include <algorithm>
#include <set>

namespace vek {
namespace {

// Ring of atoms first..last, closed.
void AddRing(BondArray& b, int32_t first, int32_t last) {
    for (int32_t a = first; a < last; ++a) b.push_back(MakeBond(a, a + 1));
    b.push_back(MakeBond(last, first));
}

bool AllPositive(const ConnectivityTable& t) {
    for (const auto& e : t)
        for (int32_t v : e.Neighbours)
            if (v < 0) return false;
    return true;
}

TEST(BondGraph, ReachabilitySmallestRingAndSides) {
    ConnectivityTable t;
    BondArray chain = Bonds({{1, 2}, {2, 3}});
    ConnectivityFromBonds(3, chain, t);
    EXPECT_FALSE(PathExists(1, 1, t));
    EXPECT_TRUE(PathExists(3, 1, t));
    std::vector<int32_t> s1, s2;
    bool inRing = true;
    SplitAtBond(1, chain, t, s1, s2, inRing);
    EXPECT_EQ(s1, (std::vector<int32_t>{1}));
    EXPECT_EQ(s2, (std::vector<int32_t>{2, 3}));
    EXPECT_FALSE(inRing);

    BondArray fused;
    AddRing(fused, 1, 6);                       // six-membered ring 1..6
    fused.push_back(MakeBond(1, 7));            // a five-membered ring 1,7,8,9,2 sharing 1-2
    fused.push_back(MakeBond(7, 8));
    fused.push_back(MakeBond(8, 9));
    fused.push_back(MakeBond(9, 2));
    fused.push_back(MakeBond(6, 10));           // a substituent
    ConnectivityFromBonds(10, fused, t);
    EXPECT_TRUE(PathExists(3, 3, t));
    EXPECT_FALSE(PathExists(10, 10, t));
    EXPECT_TRUE(AllPositive(t));
    std::vector<int32_t> ring;
    int size = 0;
    SmallestRing(4, 4, t, ring, size);
    EXPECT_EQ(size, 6);
    EXPECT_EQ(ring.front(), 4);
    std::set<int32_t> six(ring.begin(), ring.begin() + size);
    EXPECT_EQ(six, (std::set<int32_t>{1, 2, 3, 4, 5, 6}));
    SmallestRing(1, 1, t, ring, size);
    EXPECT_EQ(size, 5);
    EXPECT_TRUE(AllPositive(t));
    SmallestRing(10, 10, t, ring, size);
    EXPECT_EQ(size, 1);
    EXPECT_EQ(ring, (std::vector<int32_t>{10}));
    SmallestRing(4, 5, t, ring, size); // 5 is a direct neighbour of 4
    EXPECT_EQ(size, 1);
    SplitAtBond(1, fused, t, s1, s2, inRing);
    EXPECT_TRUE(inRing);

    BondArray big;
    AddRing(big, 1, 13);
    ConnectivityFromBonds(13, big, t);
    SmallestRing(1, 1, t, ring, size);
    EXPECT_EQ(size, 1); // 13 atoms: beyond the search
    std::vector<int32_t> side;
    CollectSide(t, 1, 99, side);
    EXPECT_EQ(side.size(), 13u); // the whole ring, 1 reached again through it
}

TEST(BondGraph, RingPerceptionCases) {
    struct Case {
        const char* what;
        int atoms;
        BondArray bonds;
        std::vector<int> sizes;
    };
    BondArray naphthalene;
    AddRing(naphthalene, 1, 6);
    naphthalene.push_back(MakeBond(5, 7));
    naphthalene.push_back(MakeBond(7, 8));
    naphthalene.push_back(MakeBond(8, 9));
    naphthalene.push_back(MakeBond(9, 10));
    naphthalene.push_back(MakeBond(10, 6));
    BondArray sideChain;
    AddRing(sideChain, 1, 6);
    for (int32_t a = 6; a < 12; ++a) sideChain.push_back(MakeBond(a, a + 1));
    BondArray biphenyl;
    AddRing(biphenyl, 1, 6);
    AddRing(biphenyl, 7, 12);
    biphenyl.push_back(MakeBond(1, 7));
    BondArray spiro;
    AddRing(spiro, 1, 5);
    spiro.push_back(MakeBond(1, 6));
    spiro.push_back(MakeBond(6, 7));
    spiro.push_back(MakeBond(7, 8));
    spiro.push_back(MakeBond(8, 9));
    spiro.push_back(MakeBond(9, 1));
    const Case cases[] = {
        {"chain", 5, Bonds({{1, 2}, {2, 3}, {3, 4}, {4, 5}}), {}},
        {"naphthalene", 10, naphthalene, {6, 6}},
        {"ring with a side chain", 12, sideChain, {6}},
        {"two rings joined by a bond", 12, biphenyl, {6, 6}},
        {"spiro atom", 9, spiro, {5, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        NeighbourListArray rings;
        const int n = PerceiveRings(c.atoms, c.bonds, rings);
        std::vector<int> sizes;
        for (int k = 0; k < n; ++k) {
            const auto& r = rings[static_cast<std::size_t>(k)];
            sizes.push_back(r.Count);
            // Ring order: each atom bonded to the next, the last to the first.
            for (int m = 0; m < r.Count; ++m)
                EXPECT_GT(FindBond(c.bonds, r.Neighbours[static_cast<std::size_t>(m)],
                                   r.Neighbours[static_cast<std::size_t>((m + 1) % r.Count)]),
                          0);
        }
        std::sort(sizes.begin(), sizes.end());
        EXPECT_EQ(sizes, c.sizes);
    }
}

class SucroseRings : public ImportFixture {};

TEST_F(SucroseRings, PyranoseAndFuranose) {
    InitBondDistanceTable();
    const AtomArray atoms = CartesianCopy(ImportFixtureAtoms("sucrose.res"));
    BondArray bonds;
    BondsFromDistanceTable(atoms, bonds);
    NeighbourListArray rings;
    const int n = PerceiveRings(static_cast<int>(atoms.size()), bonds, rings);
    ASSERT_EQ(n, 2);
    std::vector<int> sizes;
    for (int k = 0; k < n; ++k) {
        const auto& r = rings[static_cast<std::size_t>(k)];
        sizes.push_back(r.Count);
        int oxygens = 0;
        for (int m = 0; m < r.Count; ++m)
            oxygens += AtomicNumberOf(atoms[static_cast<std::size_t>(r.Neighbours[static_cast<std::size_t>(m)] - 1)]) == 8;
        EXPECT_EQ(oxygens, 1); // one ring oxygen each
        EXPECT_FALSE(RingIsPlanar(atoms, r)); // puckered sugar rings
        EXPECT_GT(RingMeanTorsion(atoms, r), 20.0f);
    }
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, (std::vector<int>{5, 6}));
}

} // namespace
} // namespace vek
