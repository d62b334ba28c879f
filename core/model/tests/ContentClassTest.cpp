// Classifying the chemical content.
#include "core/model/ContentClass.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(ContentClass, RuleOnCompositions) {
    struct Case {
        std::vector<int> z, n;
        int expected;
    };
    const std::vector<Case> cases{
        {{6, 1, 7, 8}, {10, 12, 2, 3}, 1},
        {{6, 1, 26, 8}, {20, 30, 1, 4}, 2}, // Fe: 1 + min(4, nint(0.7 x 3)) = 3 of 55
        {{14, 8}, {3, 6}, 0},
        {{6, 1, 11, 17}, {2, 6, 4, 4}, 0},  // 4 of 16 = 25 %
        {{}, {}, 0},
        {{6, 15, 8}, {10, 1, 4}, 1},       // phosphorus is organic: no other atoms
        {{6, 26, 8}, {4, 1, 0}, 2},        // 1 of 5 = 20 %, no oxygen to attribute
    };
    for (std::size_t k = 0; k < cases.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(ContentClass(cases[k].z, cases[k].n), cases[k].expected);
    }
}

TEST(ContentClass, AtomSetsAndSpeciesPresent) {
    if (ElementTable.count == 0) {
        ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
    }
    const CrystalDataBlock saved = CrystalData;
    CrystalData.nSpecies = 0;
    EXPECT_FALSE(SpeciesPresent(6));
    CrystalData.nSpecies = 3;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(2) = 1;
    CrystalData.speciesSymbol(2) = "H   ";
    CrystalData.speciesZ(3) = 26;
    CrystalData.speciesSymbol(3) = "Fe  ";
    EXPECT_TRUE(SpeciesPresent(26));
    EXPECT_FALSE(SpeciesPresent(8));

    AtomArray atoms;
    auto add = [&](int species, int count) {
        for (int k = 0; k < count; ++k) {
            AtomRecord a;
            a.SpeciesCode = species * 10000;
            atoms.push_back(a);
        }
    };
    add(1, 6);
    add(2, 6);
    EXPECT_EQ(AtomSetContentClass(atoms), 1);
    add(0, 3); // peaks (Q, table position 0) do not count
    EXPECT_EQ(AtomSetContentClass(atoms), 1);
    add(3, 4); // 4 of 16 or more: class 0
    EXPECT_EQ(AtomSetContentClass(atoms), 0);
    EXPECT_EQ(AtomSetContentClass(AtomArray{}), 0);
    CrystalData = saved;
}

} // namespace
} // namespace vek
