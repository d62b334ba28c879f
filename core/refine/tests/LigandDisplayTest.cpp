#include <gtest/gtest.h>

#include <set>
#include <utility>

#include "LigandTestCell.h"
#include "ListingCapture.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/refine/LigandDisplay.h"

using namespace vek;

// The picture of a copy being placed: host atoms of positive species first
// (a host atom out of the shell is not drawn), bonded by the
// interpretation, then the copy with its bonds by distance, strictly below
// r_i + r_j + 0.41 A.
TEST(LigandDisplay, HostThenCopyWithTheirBonds) {
    LigandTestCell(60, {{"c   ", 6, 0.77f}, {"n   ", 7, 0.75f}, {"fe  ", 26, 1.24f}});
    LigandSearchModel host;
    host.Host.push_back({Vec3f{10, 10, 10}, 1, 50, 1, 3, "C1  ", "    "});
    host.Host.push_back({Vec3f{11.5f, 10, 10}, 1, 50, 1, 3, "C2  ", "    "});
    host.Host.push_back({Vec3f{30, 30, 30}, -1, 40, 1, 3, "C3  ", "    "}); // out of the shell
    host.Host.push_back({Vec3f{40, 40, 40}, 1, 30, 1, 3, "C4  ", "    "});
    const std::vector<LigandCopyAtom> copy = {
        {Vec3f{}, 3, 3, "FE__", "HEM "}, {Vec3f{}, 2, 3, "N_A_", "HEM "}, {Vec3f{}, 1, 3, "C1A_", "HEM "}};
    // Fe-N 1.9 A (bonded), N-C at exactly 0.75 + 0.77 + 0.41 (not bonded),
    // Fe-C far apart.
    const std::vector<Vec3f> at = {{20, 20, 20}, {21.9f, 20, 20}, {21.9f, 21.93f, 20}};
    int hosts = 0;
    ListingOf([&]() { hosts = BuildLigandDisplayModel(host, copy, at); });
    EXPECT_EQ(hosts, 3);
    ASSERT_EQ(AtomCounts.AtomCount, 6);
    EXPECT_EQ(Atomi.AtCode(4), 30000);
    EXPECT_EQ(std::string(Atomi.AtLabel.Get(5)).substr(0, 8), "N_A_HEM ");
    std::set<std::pair<int, int>> bonds;
    for (int k = 1; k <= Atomi.AtBondList(1); ++k)
        bonds.insert({Atomi.AtBondList(3 * k - 1), Atomi.AtBondList(3 * k)});
    EXPECT_TRUE(bonds.count({1, 2})) << "host bond";
    EXPECT_TRUE(bonds.count({4, 5})) << "Fe-N";
    EXPECT_FALSE(bonds.count({5, 6})) << "N-C at the limit";
    EXPECT_FALSE(bonds.count({4, 6}));
}
