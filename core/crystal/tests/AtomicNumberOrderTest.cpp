// Species ranked by atomic number, whatever order the cell content was
// written in: the heaviest, the lightest (with and without hydrogen) and
// hydrogen are read from the atomic numbers, never from positions.
#include <gtest/gtest.h>

#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"

using namespace vek;

TEST(AtomicNumberOrder, RanksTheContentByAtomicNumber) {
    struct Case {
        const char* content;
        std::vector<int> z;
        std::vector<int> heaviestFirst; // element 0 unused
        int heaviest, lightest, lightestNotH, hydrogen;
    };
    const std::vector<Case> cases = {
        {"C H F N", {6, 1, 9, 7}, {0, 3, 4, 1, 2}, 3, 2, 1, 2},
        {"Fe Cl O H", {26, 17, 8, 1}, {0, 1, 2, 3, 4}, 1, 4, 3, 4},
        {"C H Ca O", {6, 1, 20, 8}, {0, 3, 4, 1, 2}, 3, 2, 1, 2},
        {"C H N O F S Co", {6, 1, 7, 8, 9, 16, 27}, {0, 7, 6, 5, 4, 3, 1, 2}, 7, 2, 1, 2},
        {"H only", {1}, {0, 1}, 1, 1, 0, 1},
        {"two kinds of one element: the later first", {6, 8, 6}, {0, 2, 3, 1}, 2, 1, 1, 0},
        {"empty", {}, {0}, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        CrystalData.Reset();
        CrystalData.nSpecies = static_cast<int32_t>(c.z.size());
        for (std::size_t k = 1; k <= c.z.size(); ++k)
            CrystalData.speciesZ(static_cast<int>(k)) = c.z[k - 1];
        EXPECT_EQ(SpeciesHeaviestFirst(), c.heaviestFirst);
        EXPECT_EQ(SpeciesHeaviestFirst(c.z), c.heaviestFirst);
        const std::vector<int> rank = SpeciesRanks();
        for (std::size_t r = 1; r < c.heaviestFirst.size(); ++r)
            EXPECT_EQ(rank[static_cast<std::size_t>(c.heaviestFirst[r])], static_cast<int>(r));
        EXPECT_EQ(HeaviestSpecies(), c.heaviest);
        EXPECT_EQ(LightestSpecies(false), c.lightest);
        EXPECT_EQ(LightestSpecies(true), c.lightestNotH);
        EXPECT_EQ(HydrogenSpecies(), c.hydrogen);
    }
    CrystalData.Reset();
}
