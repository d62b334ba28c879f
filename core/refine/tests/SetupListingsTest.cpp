// The diagnostic listings of a refinement set-up.
#include "core/refine/SetupListings.h"
#include "core/refine/tests/ListingCapture.h"

#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

namespace vek {
namespace {

// C1 isotropic, C2 isotropic sharing its site with one further species;
// full matrix, C2's occupancy following C1's with factor -1, its z in a
// block of its own.
struct TiedSite {
    LsqMapInput in;
    SfParamMap map;
    TiedSite() {
        for (int a = 0; a < 2; ++a) {
            SfAtom s;
            s.x = {0.1 * (a + 1), 0.2, 0.3};
            s.b = 2.5;
            s.occupancy = 0.5;
            if (a == 1) {
                s.parts = 1;
                s.partSpecies[0] = 0;
                s.partAmount[0] = 0.5;
            }
            in.atoms.push_back(s);
            in.labels.push_back(a == 0 ? "C1" : "C2");
            in.species.push_back("c");
        }
        std::vector<std::string> lines = {"full", "plus c1 occ", "plus c2 occ occ1", "bloc c2 z", "equi c1 occ c2 occ",
                                          "fact c2 occ -1.0", "end"};
        in.fixed.assign(2, {});
        std::vector<LsqSumRestraint> sums;
        std::vector<int> rider;
        std::string error;
        EXPECT_TRUE(BuildLsqParamMap(lines, in, map, sums, rider, error)) << error;
    }
};

// Every parameter with its block and place, the members of each block in
// place order, and the tie of C2's occupancy; no overall line but the
// scale's.
TEST(SetupListings, BlockStructureListsPlacesMembersAndTies) {
    const TiedSite s;
    const std::string out = ListingOf([&] { ListBlockStructure(s.map, s.in, 2); });
    EXPECT_NE(out.find(" parameter               block          address      (step= 2)\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" scale                      1              1\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" ob(iso)"), std::string::npos);
    EXPECT_NE(out.find(" C2        z                2              1\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" C2        occ1             1             10\n"), std::string::npos) << out;
    EXPECT_NE(out.find(" Numero di blocchi:  2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("         2         1     C2        z       \n"), std::string::npos) << out;
    EXPECT_NE(out.find(" C2        occ       =  C1        occ     \n"), std::string::npos) << out;
}

// The values, blocks, weights and masters of every column: C2's
// occupancy follows C1's with weight -1.00, a free column shows blanks in
// both master lines and weight 1.00; the component gets its own lines.
TEST(SetupListings, RefinementSetupListsValuesBlocksWeightsAndMasters) {
    const TiedSite s;
    LsqRunBlock run;
    run.ScaleFactor = 1.25f;
    const std::string out = ListingOf([&] { ListRefinementSetup(s.map, s.in, run); });
    EXPECT_NE(out.find(" number of atom(s)    :     2\n number of group(s)   :     0\n"), std::string::npos) << out;
    EXPECT_NE(out.find("    1.25000   0.00000     0.000     0.000     0.000\n       1         0         0         0         0\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(" C2                2   0.20000   0.20000   0.30000   2.50000   0.00000   0.00000\n"
                       "                             1         1         2         1         0         0\n"
                       "                          1.00      1.00      1.00      1.00      1.00      1.00\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("                          1.00      1.00      1.00      1.00     -1.00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("  C1      \n"), std::string::npos) << out;
    EXPECT_NE(out.find("    occ   \n"), std::string::npos) << out;
    EXPECT_NE(out.find("\n" + std::string(23, ' ') + "0.50000\n                             1\n"), std::string::npos) << out;
}

} // namespace
} // namespace vek
