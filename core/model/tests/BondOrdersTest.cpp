// Bond orders from elements and geometry: functional groups, linear
// groups, planar rings, conjugated placement and bond lengths.
#include "core/model/BondOrders.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/Connectivity.h"

#include <cmath>
#include <map>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

struct Placed {
    int z;
    float x, y, zc; // Cartesian Å
};

class BondOrdersTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitBondDistanceTable();
        UseGroup("P 1");
        UseCell(20, 20, 20, 90, 90, 90);
    }
    // The atoms (origin at the cell centre) and the bonds the table finds.
    void Build(const std::vector<Placed>& placed) {
        atoms.clear();
        for (const Placed& p : placed) {
            AtomRecord a;
            SetPosition(a, Vec3f(0.5f + p.x / 20, 0.5f + p.y / 20, 0.5f + p.zc / 20));
            a.SpeciesCode = 10000 * species_.at(p.z);
            atoms.push_back(a);
        }
        FindBonds(atoms, &bonds, CurrentCellRecord());
    }
    int Order(int a, int b) const {
        for (const BondRecord& r : bonds)
            if ((r.Atom1 == a && r.Atom2 == b) || (r.Atom1 == b && r.Atom2 == a)) return r.Flag;
        ADD_FAILURE() << "no bond " << a << "-" << b;
        return -1;
    }
    SpeciesList list_{1, 6, 7, 8, 16, 17, 26};
    std::map<int, int> species_{{1, 1}, {6, 2}, {7, 3}, {8, 4}, {16, 5}, {17, 6}, {26, 7}};
    AtomArray atoms;
    BondArray bonds;
};

// A regular n-gon of side s in the xy plane, with a substituent of element
// zs at distance ds outward from each vertex (zs 0: none).
std::vector<Placed> Ring(const std::vector<int>& z, float s, int zs, float ds, const std::vector<int>& zsub = {}) {
    const int n = static_cast<int>(z.size());
    const float r = s / (2 * std::sin(3.14159265f / static_cast<float>(n)));
    std::vector<Placed> out;
    for (int k = 0; k < n; ++k) {
        const float a = 2 * 3.14159265f * static_cast<float>(k) / static_cast<float>(n);
        out.push_back({z[static_cast<std::size_t>(k)], r * std::cos(a), r * std::sin(a), 0});
    }
    for (int k = 0; k < n; ++k) {
        const int e = zsub.empty() ? zs : zsub[static_cast<std::size_t>(k)];
        if (e == 0) continue;
        const float a = 2 * 3.14159265f * static_cast<float>(k) / static_cast<float>(n);
        out.push_back({e, (r + ds) * std::cos(a), (r + ds) * std::sin(a), 0});
    }
    return out;
}

TEST_F(BondOrdersTest, ElementRulesLinearGroupsAndFunctionalGroups) {
    // No C, N, P or S: every bond single (an iron chloride pair).
    Build({{26, 0, 0, 0}, {17, 2.2f, 0, 0}});
    ASSERT_EQ(bonds.size(), 1u);
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 1);
    // Acetonitrile: H3C-C#N, linear.
    Build({{6, 0, 0, 0}, {6, 1.46f, 0, 0}, {7, 2.62f, 0, 0}, {1, -0.363f, 1.028f, 0}, {1, -0.363f, -0.514f, 0.89f},
           {1, -0.363f, -0.514f, -0.89f}});
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 1);
    EXPECT_EQ(Order(2, 3), 3);
    EXPECT_EQ(Order(1, 4), 1);
    // Dimethyl sulfide: both bonds of the two-coordinate sulfur single.
    Build({{6, 0, 0, 0}, {16, 1.81f, 0, 0}, {6, 2.3f, 1.73f, 0}});
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 1);
    EXPECT_EQ(Order(2, 3), 1);
    // Nitromethane: C-N single, both N-O double.
    Build({{6, 0, 0, 0}, {7, 1.49f, 0, 0}, {8, 2.143f, 1.054f, 0}, {8, 2.143f, -1.054f, 0}});
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 1);
    EXPECT_EQ(Order(2, 3), 2);
    EXPECT_EQ(Order(2, 4), 2);
    // An acetate: the shorter C-O double, the longer single, C-C single.
    Build({{6, 0, 0, 0}, {6, 1.52f, 0, 0}, {8, 2.125f, 1.048f, 0}, {8, 2.175f, -1.134f, 0}});
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 1);
    EXPECT_EQ(Order(2, 3), 2);
    EXPECT_EQ(Order(2, 4), 1);
    // Ethylene from its length between planar carbons: a conjugated double position.
    Build({{6, 0, 0, 0}, {6, 1.33f, 0, 0}, {1, -0.54f, 0.935f, 0}, {1, -0.54f, -0.935f, 0}, {1, 1.87f, 0.935f, 0},
           {1, 1.87f, -0.935f, 0}});
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 5);
    EXPECT_EQ(Order(1, 3), 1);
    // An empty bond array stays empty.
    BondArray none;
    AssignBondOrders(atoms, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(BondOrdersTest, PlanarRingsAlternateAndRingNitrogenIsSingle) {
    // Benzene with its hydrogens.
    Build(Ring({6, 6, 6, 6, 6, 6}, 1.39f, 1, 1.08f));
    AssignBondOrders(atoms, bonds);
    std::vector<int> ring;
    for (int k = 1; k <= 6; ++k) ring.push_back(Order(k, k % 6 + 1));
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(ring[static_cast<std::size_t>(k)] == 4 || ring[static_cast<std::size_t>(k)] == 5);
        EXPECT_NE(ring[static_cast<std::size_t>(k)], ring[static_cast<std::size_t>((k + 1) % 6)]) << k;
        EXPECT_EQ(Order(k + 1, k + 7), 1);
    }
    // Pyrrole: every bond of the ring nitrogen, N-H included, is 4.
    Build(Ring({7, 6, 6, 6, 6}, 1.38f, 0, 1.05f, {1, 1, 1, 1, 1}));
    AssignBondOrders(atoms, bonds);
    EXPECT_EQ(Order(1, 2), 4);
    EXPECT_EQ(Order(1, 5), 4);
    EXPECT_EQ(Order(1, 6), 4);
    EXPECT_EQ(Order(2, 3), 5);
    EXPECT_EQ(Order(3, 4), 4);
    EXPECT_EQ(Order(4, 5), 5);
}

TEST_F(BondOrdersTest, ConjugatedChainsKeepTheBestScoringPlacement) {
    // C1-C2, C2-C3, C3-N4: the start at the second bond scores 14 over 8.
    std::vector<int> z{6, 6, 6, 7};
    BondArray chain{MakeBond(1, 2), MakeBond(2, 3), MakeBond(3, 4), MakeBond(4, 1)};
    for (int k = 0; k < 3; ++k) chain[static_cast<std::size_t>(k)].Flag = -20;
    chain[3].Flag = 7;
    ResolveConjugatedBonds(chain, z, 4);
    EXPECT_EQ(chain[0].Flag, 20);
    EXPECT_EQ(chain[1].Flag, 10);
    EXPECT_EQ(chain[2].Flag, 20);
    EXPECT_EQ(chain[3].Flag, 7);
    EXPECT_FLOAT_EQ(ConjugationScore(chain, z), 14.0f);
    // A lone candidate is a double position.
    BondArray one{MakeBond(1, 2)};
    one[0].Flag = -20;
    ResolveConjugatedBonds(one, z, 4);
    EXPECT_EQ(one[0].Flag, 20);
}

TEST_F(BondOrdersTest, LongConjugatedChainAlternates) {
    // 200,000 candidate bonds in one chain: the placement follows the whole
    // chain without running out of stack, single and double in turn.
    const int n = 200001;
    std::vector<int> z(static_cast<std::size_t>(n), 6);
    BondArray chain;
    for (int k = 1; k < n; ++k) {
        chain.push_back(MakeBond(k, k + 1));
        chain.back().Flag = -20;
    }
    ResolveConjugatedBonds(chain, z, n);
    int doubles = 0;
    for (std::size_t k = 0; k < chain.size(); ++k) {
        ASSERT_TRUE(chain[k].Flag == 10 || chain[k].Flag == 20) << k;
        if (k > 0) {
            ASSERT_NE(chain[k].Flag, chain[k - 1].Flag) << k;
        }
        doubles += chain[k].Flag == 20;
    }
    EXPECT_EQ(doubles, (n - 1) / 2);
}

class BondOrdersOfSucrose : public ImportFixture {};

TEST_F(BondOrdersOfSucrose, EveryBondOfTheSugarIsSingle) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    InitBondDistanceTable();
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    ASSERT_GT(bonds.size(), 40u);
    AssignBondOrders(atoms, bonds);
    for (const BondRecord& b : bonds) EXPECT_EQ(b.Flag, 1) << b.Atom1 << "-" << b.Atom2;
}

} // namespace
} // namespace vek
