// The bond-distance table and the bonds found from it.
#include "core/model/BondSearch.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Display2D.h"
#include "core/util/Text.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

class BondTableTest : public ::testing::Test {
protected:
    void SetUp() override { InitBondDistanceTable(); }
};

TEST_F(BondTableTest, BuiltInEntriesAndTheDialogRows) {
    const auto& e = BuiltInBondEntries();
    ASSERT_EQ(e.size(), 672u);
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const BondTableEntry& x) { return x.order == 1; }), 641);
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const BondTableEntry& x) { return x.order == 3; }), 3);
    EXPECT_EQ(std::count_if(e.begin(), e.end(), [](const BondTableEntry& x) {
                  return std::fabs(x.dmax - x.dmin - 0.6f) < 1e-5f;
              }),
              656);
    EXPECT_NEAR(NominalBondDistance(1, 6, 6), 1.53f, 1e-6f);
    EXPECT_NEAR(NominalBondDistance(2, 6, 6), 1.38f, 1e-6f);
    EXPECT_NEAR(NominalBondDistance(3, 6, 6), 1.2f, 1e-6f);
    EXPECT_EQ(NominalBondDistance(1, 6, 1), NominalBondDistance(1, 1, 6));
    EXPECT_NEAR(NominalBondDistance(1, 1, 6), 1.059f, 1e-6f);
    EXPECT_EQ(NominalBondDistance(1, 1, 1), 0.0f);
    float d = 7;
    int status = 0;
    LookupBondDistance(1, 1, 1, d, status);
    EXPECT_EQ(d, 0.0f);
    EXPECT_EQ(status, 1);
    d = 7;
    LookupBondDistance(6, 6, 0, d, status);
    EXPECT_EQ(d, 7.0f);
    EXPECT_EQ(status, 1);

    std::vector<BondRangeRow> rows;
    int count = 0;
    ListBondRanges({8, 6, 1, 6, 8}, rows, count);
    ASSERT_EQ(count, 9);
    const int32_t expect[9][3] = {{8, 8, 1}, {8, 6, 1}, {8, 6, 2}, {8, 1, 1}, {6, 6, 1},
                                  {6, 6, 2}, {6, 6, 3}, {6, 1, 1}, {1, 1, 1}};
    for (int k = 0; k < 9; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(rows[static_cast<std::size_t>(k)].z1, expect[k][0]);
        EXPECT_EQ(rows[static_cast<std::size_t>(k)].z2, expect[k][1]);
        EXPECT_EQ(rows[static_cast<std::size_t>(k)].order, expect[k][2]);
    }
    EXPECT_EQ(rows[2].dmin, 1.087f);
    EXPECT_EQ(rows[2].dmax, 1.356f);
    EXPECT_EQ(rows[8].dmax, 0.0f);
    ListBondRanges({0, 103, 111}, rows, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(rows.empty());
    StoreBondRanges({{6, 8, 1.1f, 1.7f, 2, 2}});
    EXPECT_EQ(BondDistanceTable.Min(2, 8, 6), 1.1f);
    EXPECT_EQ(BondDistanceTable.Max(2, 6, 8), 1.7f);
    StoreBondRanges({{200, 8, 1.1f, 1.7f, 2, 2}, {6, 8, 1.1f, 1.7f, 9, 9}}); // outside the table: ignored
    InitBondDistanceTable();
    EXPECT_EQ(BondDistanceTable.Min(2, 8, 6), 1.087f);
}

TEST_F(BondTableTest, PairTestsAndRanges) {
    // C-C range 1 1.23-1.83, range 2 1.08-1.68, range 3 0.9-1.5.
    struct Case {
        int zi, zj;
        float d, tmin, tmax;
        bool bonded;
    } const cases[] = {
        {6, 6, 1.54f, 0, 0, true},  {6, 6, 1.83f, 0, 0, true},   {6, 6, 1.84f, 0, 0, false},
        {6, 6, 1.84f, 0, 0.02f, true}, {6, 6, 1.0f, 0, 0, true}, // range 2 / 3
        {6, 6, 0.85f, 0, 0, false}, {6, 6, 0.85f, -0.1f, 0, true}, {1, 1, 0.74f, 0, 0, false},
        {0, 6, 1.5f, 0, 0, false},  {6, 112, 1.5f, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.d);
        const BondRecord b = TestBond(3, 4, Vec3f(0, 0, 0), Vec3f(c.d, 0, 0), c.zi, c.zj, c.tmin, c.tmax);
        EXPECT_EQ(b.Atom1 > 0, c.bonded);
        if (c.bonded) EXPECT_EQ(b, (BondRecord{3, 4, c.d, 0.3f, 0}));
        else EXPECT_EQ(b, BondRecord{});
    }
    int range = 0;
    float length = 0, deviation = 0;
    BondRangeForDistance(6, 6, 1.40f, range, length, deviation); // in ranges 1, 2 and 3: 2 is nearest
    EXPECT_EQ(range, 2);
    EXPECT_NEAR(length, 1.38f, 1e-6f);
    EXPECT_NEAR(deviation, 0.02f, 1e-6f);
    BondRangeForDistance(6, 6, 2.5f, range, length, deviation);
    EXPECT_EQ(range, 0);
    EXPECT_EQ(BondRangeOfBond(BondRecord{1, 2, 2.5f, 0.3f, 0}, 6, 6), 1);
    EXPECT_EQ(BondRangeOfBond(BondRecord{1, 2, 1.40f, 0.3f, 0}, 6, 6), 2);
    EXPECT_EQ(BondRangeOfBond(BondRecord{1, 2, 1.0f, 0.3f, 0}, 1, 1), 1); // H-H: no range 1
    EXPECT_TRUE(BondFitsRange(BondRecord{1, 2, 1.40f, 0.3f, 0}, 2, 6, 6, 0.05f));
    EXPECT_FALSE(BondFitsRange(BondRecord{1, 2, 1.40f, 0.3f, 0}, 1, 6, 6, 0.05f));
    EXPECT_FALSE(BondFitsRange(BondRecord{1, 2, 1.40f, 0.3f, 0}, 4, 6, 6, 10.0f));
    EXPECT_EQ(EstimateBondLength(0, 6), 0.0);

    // Pairs tested in list and group modes.
    const CarbonSpecies carbon;
    AtomArray atoms;
    ResizeAtomArray(atoms, 4);
    for (std::size_t i = 0; i < 4; ++i) {
        atoms[i].SpeciesCode = 10000;
        atoms[i].X = 1.5f * static_cast<float>(i); // neighbours 1.5 Å apart
    }
    BondArray bonds;
    BondsFromDistanceTable(atoms, bonds);
    auto pairs = [&]() {
        std::vector<std::pair<int, int>> p;
        for (const auto& b : bonds) p.emplace_back(b.Atom1, b.Atom2);
        return p;
    };
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 4}}));
    const std::vector<int32_t> list{3, 1};
    BondsFromDistanceTable(atoms, bonds, 0, 0, &list, 1);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{3, 2}, {3, 4}, {1, 2}}));
    const std::vector<int32_t> groups{1, 1, 2, 0};
    BondsFromDistanceTable(atoms, bonds, 0, 0, &groups, 2);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{1, 2}, {3, 4}}));
    BondsFromDistanceTable(atoms, bonds, 0, -0.5f);
    EXPECT_FALSE(bonds.Allocated());
    atoms[1].SpeciesCode = 0; // no species: in no bond
    BondsFromDistanceTable(atoms, bonds);
    EXPECT_EQ(pairs(), (std::vector<std::pair<int, int>>{{3, 4}}));
    BondArray kept{MakeBond(7, 8)};
    AtomArray one{atoms[0]};
    BondsFromDistanceTable(one, kept);
    EXPECT_EQ(kept.size(), 1u);
    EXPECT_EQ(IsolatedAtomHybridisation(2, BondArray{MakeBond(1, 3)}, 16), 3);
    EXPECT_EQ(IsolatedAtomHybridisation(1, BondArray{MakeBond(1, 3)}, 6), 0);
    EXPECT_EQ(IsolatedAtomHybridisation(2, BondArray{}, 15), 0);
}

class BondsOfRealModels : public ImportFixture {};

TEST_F(BondsOfRealModels, BondsEqualTheNeighbourPairsInTheTableWindows) {
    InitBondDistanceTable();
    for (const std::string name : {"sucrose", "thpp", "co110"}) {
        SCOPED_TRACE(name);
        ImportFixture::SetUp();
        InitBondDistanceTable();
        AtomArray atoms;
        BondArray importBonds;
        int status = 1;
        ImportStructureFile(kFixtures + name + ".res", 0, atoms, importBonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        std::map<std::string, int> index;
        for (std::size_t i = 0; i < atoms.size(); ++i) index[UpperCaseCopy(Trimmed(atoms[i].Label))] = static_cast<int>(i + 1);
        const AtomArray cart = CartesianCopy(atoms);
        BondArray bonds;
        BondsFromDistanceTable(cart, bonds);
        std::set<std::pair<int, int>> mine;
        for (const auto& b : bonds) mine.insert({b.Atom1, b.Atom2});
        // gemmi's pairs inside the table's window for their elements.
        std::ifstream in(kFixtures + name + "_pairs_gemmi.txt");
        ASSERT_TRUE(in.good());
        std::set<std::pair<int, int>> theirs;
        std::string l1, l2;
        float d = 0;
        int listed = 0;
        while (in >> l1 >> l2 >> d) {
            const auto i = index.find(UpperCaseCopy(l1)), j = index.find(UpperCaseCopy(l2));
            if (i == index.end() || j == index.end()) continue; // not an atom of the model (a peak)
            ++listed;
            const int a = std::min(i->second, j->second), b = std::max(i->second, j->second);
            const BondRecord r = TestBond(a, b, Vec3f(0, 0, 0), Vec3f(d, 0, 0),
                                          AtomicNumberOf(atoms[static_cast<std::size_t>(a - 1)]),
                                          AtomicNumberOf(atoms[static_cast<std::size_t>(b - 1)]), 0, 0);
            if (r.Atom1 > 0) theirs.insert({a, b});
        }
        EXPECT_GT(listed, 20);
        EXPECT_EQ(mine, theirs);
        EXPECT_GT(mine.size(), atoms.size() / 2);
    }
}

} // namespace
} // namespace vek
