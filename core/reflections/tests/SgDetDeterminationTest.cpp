// Space-group determination on synthetic data of known structures: the
// true extinction symbol ranks first for every crystal system.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "SgDetTestSupport.h"
#include "ReflTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

using namespace vek;

namespace {

bool LoadFixture(const std::string& name) { return refltest::LoadSgDetFixture(refltest::Fixture(name)); }

class SgDetTest : public refltest::SgDetFixture {};

// Whether the block of extinction group g in the installation's Vek.egr
// lists the space-group symbol.
bool GroupListsSpaceGroup(int g, const std::string& symbol) {
    std::ifstream in(refltest::InstalledData("Vek.egr"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        int number = 0, count = 0;
        if (!(head >> number >> count)) return false;
        for (int i = 0; i < count && std::getline(in, line); ++i)
            if (number == g && line.rfind("Laue", 0) != 0 && refltest::Collapsed(line.substr(0, 16)) == symbol) return true;
        if (number == 217) break;
    }
    return false;
}

TEST_F(SgDetTest, TrueExtinctionSymbolRanksFirst) {
    struct Case {
        const char* file;
        int system;         // crystal system from the cell
        const char* symbol; // extinction symbol, blanks collapsed
        int group;          // extinction-group number
        const char* spaceGroup;
    };
    const Case cases[] = {
        {"sgdet_p1bar.hkl", 9, "P 1", 217, "P -1"},
        {"sgdet_p21c.hkl", 2, "P 1 21/c 1", 20, "P 1 21/c 1"},
        {"sgdet_c2c.hkl", 2, "C 1 c 1", 24, "C 1 2/c 1"},
        {"sgdet_p212121.hkl", 4, "P 21 21 21", 50, "P 21 21 21"},
        {"sgdet_pbca.hkl", 4, "P b c a", 75, "P b c a"},
        {"sgdet_pnma.hkl", 4, "P n _ a", 99, "P n m a"},
        {"sgdet_p43212.hkl", 5, "P 41 21 _", 159, "P 43 21 2"},
        {"sgdet_p6122.hkl", 6, "P 61 _ _", 197, "P 61 2 2"},
        {"sgdet_r3bar.hkl", 6, "R (obv) _ _", 189, "R -3"},
        {"sgdet_fd3m.hkl", 7, "F d _ _", 215, "F d -3 m"},
        {"sgdet_ia3d.hkl", 7, "I a _ d", 211, "I a -3 d"},
        {"sgdet_r3barc_rh.hkl", 8, "R _ c", 194, "R -3 c"},
        // the more specific symbol must beat the one whose conditions it contains
        {"sgdet_fddd.hkl", 4, "F d d d", 153, "F d d d"},
        {"sgdet_p4332.hkl", 7, "P 41 _ _", 202, "P 43 3 2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        refltest::ResetSgDetState();
        ASSERT_TRUE(LoadFixture(c.file));
        SpaceGroupDetermination();
        EXPECT_EQ(SgDet.msys, c.system);
        const auto ranked = RankedExtinctionGroups(0);
        // the installation's block of the group lists the structure's space group
        EXPECT_TRUE(GroupListsSpaceGroup(ranked.empty() ? 0 : ranked[0].group, c.spaceGroup));
        ASSERT_FALSE(ranked.empty());
        EXPECT_EQ(refltest::Collapsed(ranked[0].symbol), c.symbol) << Listing();
        EXPECT_EQ(ranked[0].group, c.group);
        // the best other symbol scores lower
        for (const auto& r : ranked) {
            if (refltest::Collapsed(r.symbol) == c.symbol) continue;
            EXPECT_GT(ranked[0].fom, r.fom) << refltest::Collapsed(r.symbol);
            break;
        }
    }
}

} // namespace

namespace {

TEST_F(SgDetTest, MarkupFileCarriesTheHeadingsOfAnInteractiveRun) {
    EXPECT_EQ(SpgMarkupFileName("/tmp/work/sucrose.bin"), "/tmp/work/sucrose_spg.txt");
    EXPECT_EQ(SpgMarkupFileName("a.bin.bin   "), "a_spg.txt");
    EXPECT_EQ(SpgMarkupFileName("noextension"), "_spg.txt");
    char dir[] = "/tmp/sgdetXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string markup = SpgMarkupFileName(std::string(dir) + "/p21c.bin");
    ASSERT_TRUE(LoadFixture("sgdet_p21c.hkl"));
    SgDet.InteractiveFlag = 1;
    SgDet.MarkupFileName = markup;
    SpaceGroupDetermination();
    CloseUnit(36);
    std::ifstream in(markup);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("<big><b><span foreground=\"red\">    Laue Class:   1 2/m 1</span></b></big>"), std::string::npos)
        << text.str();
    EXPECT_NE(text.str().find("SYSTEMATIC ABSENCE EXCEPTIONS"), std::string::npos);
    EXPECT_NE(text.str().find("      [A]   means &#60;E**2&#62; over the class of reflections expected to be"), std::string::npos);
    std::remove(markup.c_str());
    rmdir(dir);
    // the listing carries the same table with plain brackets
    EXPECT_NE(Listing().find("      [A]   means <E**2> over the class of reflections expected to be"), std::string::npos);
    EXPECT_NE(Listing().find(" 0  k  0"), std::string::npos);
}

TEST_F(SgDetTest, AbsenceTableLinesOfAScrewAxis) {
    ASSERT_TRUE(LoadFixture("sgdet_p21c.hkl"));
    SpaceGroupDetermination();
    const std::string listing = Listing();
    // 0 k 0 with k odd: violating line of the 21 axis along b; its obeying line below
    const size_t p = listing.find(" k#2n");
    ASSERT_NE(p, std::string::npos);
    const std::string line = listing.substr(p, listing.find('\n', p) - p);
    EXPECT_NE(line.find("  _ 21 _"), std::string::npos) << line;
    EXPECT_EQ(line.size(), 1 + 18 + 6 + 1 + 5 * 7 + 18) << line; // (1X,A,I6,1X,5F7.2,A)
    EXPECT_NE(listing.find("  Laue Class   :   1 2/m 1"), std::string::npos);
    EXPECT_NE(listing.find(" Percentage of the semisphere corrisponding"), std::string::npos);
}

} // namespace

namespace {

TEST_F(SgDetTest, EveryGroupOfTheExtinctionListIsInterpreted) {
    std::ifstream in(refltest::InstalledData("Vek.egr"));
    ASSERT_TRUE(in.good());
    std::string line;
    int blocks = 0, symbols = 0, last = 0;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        int g = 0, n = 0;
        ASSERT_TRUE(static_cast<bool>(head >> g >> n)) << line;
        EXPECT_EQ(g, last + 1); // blocks in number order
        last = g;
        ++blocks;
        for (int i = 0; i < n && std::getline(in, line); ++i) {
            if (line.rfind("Laue Class", 0) == 0) continue;
            SCOPED_TRACE(line);
            ++symbols;
            ResetSymmetryState();
            std::string sym = line.substr(0, 16);
            LowerCase(sym);
            SymmetryData.SetSymbol(Padded(sym, 16));
            int status = 0;
            InterpretSpaceGroupSymbol(status);
            EXPECT_EQ(status, 0);
        }
        if (g == 217) break;
    }
    EXPECT_EQ(blocks, 217);
    EXPECT_GT(symbols, 400);
}

} // namespace
