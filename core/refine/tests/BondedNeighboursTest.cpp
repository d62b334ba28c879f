// The bonded neighbours of an atom and the hydrogen displacement rule.
#include "core/refine/BondedNeighbours.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

class BondedNeighboursTest : public ::testing::Test {
protected:
    Mat3f keptG;
    void SetUp() override {
        keptG = CrystalData.metricG;
        CrystalData.metricG = Mat3f{};
        for (int i = 1; i <= 3; ++i) CrystalData.metricG(i, i) = 100.0f; // a = b = c = 10 A, right angles
        AtomCounts.AtomCount = 7;
        AllocAtomi(-1);
        AtomCounts.AtomCount = 7;
        for (std::size_t i = 1; i <= 7; ++i)
            for (std::size_t j = 1; j <= 3; ++j) Atomi.AtPosition(j, i) = 0.0f;
        Atomi.AtPosition(1, 2) = 0.15f; // atom 2 1.5 A from atom 1 along x
        Atomi.AtPosition(2, 3) = 0.1f;  // atom 3 1.0 A along y
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData.metricG = keptG;
    }
    static void Bonds(std::initializer_list<std::array<int32_t, 3>> bonds) {
        Atomi.AtBondList(1) = static_cast<int32_t>(bonds.size());
        std::size_t k = 1;
        for (const auto& b : bonds) {
            for (std::size_t c = 0; c < 3; ++c) Atomi.AtBondList(3 * k - 1 + c) = b[c];
            ++k;
        }
    }
};

TEST_F(BondedNeighboursTest, CountsEveryBondAndFillsUpToFour) {
    ASSERT_GE(Atomi.AtBondList.size(), 31u);
    // A deleted bond (atom number 0) is not counted.
    Bonds({{1, 2, 1}, {3, 1, 2}, {0, 1, 1}, {4, 1, 1}, {1, 5, 1}, {1, 6, 3}, {2, 3, 1}});
    std::array<int32_t, 4> nb{-7, -7, -7, -7}, fl{-7, -7, -7, -7};
    std::array<float, 4> d{-7, -7, -7, -7};
    EXPECT_EQ(BondedNeighbours(1, nb, d, fl), 5); // more than four: nothing filled
    EXPECT_EQ(nb[0], -7);
    EXPECT_EQ(BondedNeighbours(3, nb, d, fl), 2);
    EXPECT_EQ(nb[0], 1);
    EXPECT_EQ(nb[1], 2);
    EXPECT_EQ(fl[0], 2);
    EXPECT_EQ(fl[1], 1);
    EXPECT_NEAR(d[0], 1.0f, 1e-5f);
    EXPECT_NEAR(d[1], std::sqrt(1.5f * 1.5f + 1.0f), 1e-5f);
    EXPECT_EQ(nb[2], -7); // slots past q untouched
    EXPECT_EQ(BondedNeighbours(7, nb, d, fl), 0);
}

TEST_F(BondedNeighboursTest, HydrogensTakeOnePointThreeTimesTheirBondPartnersB) {
    std::vector<SfSpecies> species(2);
    species[0].z = 6;
    species[1].z = 1;
    std::vector<SfAtom> atoms(5);
    for (auto& a : atoms) a.b = 2.0;
    atoms[0].b = 3.0;                      // C1
    atoms[1].species = 1;                  // H2
    atoms[2].species = 1;                  // H3
    atoms[3].thermal = 1;                  // C4, anisotropic
    atoms[4].species = 1;                  // H5
    // C1-H2 (hydrogen second), H3-C4 (hydrogen first), H5-H2 (two hydrogens:
    // the first takes the second's B), C1-C4 (no hydrogen).
    Bonds({{1, 2, 1}, {3, 4, 1}, {5, 2, 1}, {1, 4, 1}});
    auto beq = [](const SfAtom& a) { return a.thermal == 1 ? 4.0 : a.b; };
    EXPECT_EQ(ApplyHydrogenDisplacement(atoms, species, 0, beq), 3);
    EXPECT_DOUBLE_EQ(atoms[1].b, 3.9);
    EXPECT_DOUBLE_EQ(atoms[2].b, 5.2);
    EXPECT_DOUBLE_EQ(atoms[4].b, 1.3 * 3.9);
    EXPECT_DOUBLE_EQ(atoms[0].b, 3.0);
    // Neutron data leave every B alone.
    for (auto& a : atoms) a.b = 2.0;
    EXPECT_EQ(ApplyHydrogenDisplacement(atoms, species, 1, beq), 0);
    EXPECT_DOUBLE_EQ(atoms[1].b, 2.0);
}

} // namespace
} // namespace vek
