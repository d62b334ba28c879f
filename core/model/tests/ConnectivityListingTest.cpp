// Connectivity listings.
#include "core/model/ConnectivityListing.h"

#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace vek {
namespace {

// The lines a call writes on the listing.
template <class F>
std::vector<std::string> Captured(F f) {
    std::FILE* out = std::tmpfile();
    AttachUnit(6, out);
    f();
    AttachUnit(6, nullptr);
    std::rewind(out);
    std::vector<std::string> lines;
    char buffer[2048];
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string l(buffer);
        if (!l.empty() && l.back() == '\n') l.pop_back();
        lines.push_back(l);
    }
    std::fclose(out);
    return lines;
}

TEST(ConnectivityListing, SectionsAndTableRows) {
    const std::vector<std::string> labels{"C1              ", "O2              ", "H3              "};
    const BondArray bonds{BondRecord{1, 2, 1.5f, 0.3f, 0}};
    ConnectivitySections bondsOnly;
    bondsOnly.Bonds = &bonds;
    auto lines = Captured([&] { PrintConnectivity(labels, bondsOnly); });
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0], "  Number    Atom 1    Atom 2   Distance ");
    EXPECT_EQ(lines[1], "1             C1        O2    1.500     ");
    const std::vector<int> mask{1, 1, 1, 0};
    bondsOnly.Mask = &mask;
    lines = Captured([&] { PrintConnectivity(labels, bondsOnly); });
    EXPECT_EQ(lines[1].size(), 30u);

    IconnTable iconn{2, 1, 2, 0, 1, 3, -1};
    ConnectivityTable table;
    ConnectivityFromBonds(3, BondArray{MakeBond(1, 2), MakeBond(1, 3)}, table);
    ConnectivitySections first;
    first.Iconn = &iconn;
    first.Table = &table;
    TorsionArray none;
    first.Torsions = &none;
    lines = Captured([&] { PrintConnectivity(labels, first); });
    ASSERT_GE(lines.size(), 18u);
    EXPECT_EQ(lines[2], std::string(25, ' ') + "ICONN table");
    EXPECT_EQ(lines[4], "    bond                    ICONN(3)");
    EXPECT_EQ(lines[6], "    C1(1)-O2(2)" + std::string(24, ' ') + "0");
    EXPECT_EQ(lines[7], "    C1(1)-H3(3)" + std::string(24, ' ') + "-1");
    EXPECT_EQ(lines[12], "    atom          bonds           with atom(s)");
    EXPECT_EQ(lines[14], "    C1(1)" + std::string(12, ' ') + "2" + std::string(10, ' ') + "O2(2),H3(3)");
    EXPECT_EQ(lines[16], "    H3(3)" + std::string(12, ' ') + "1" + std::string(10, ' ') + "C1(1)");
    EXPECT_EQ(lines.back(), "  Number    Atom 1    Atom 2    Atom 3    Atom 4    Angle   "); // header only
}

} // namespace
} // namespace vek
