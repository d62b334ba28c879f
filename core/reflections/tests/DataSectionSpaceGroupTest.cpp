// A data section without a space-group symbol: the reflections are read
// again under the identity, the determination ranks the extinction
// groups, the first space group of the best one is taken, and the section
// reads and merges the data in that group.
#include <cmath>
#include <fstream>
#include <sstream>

#include "ReflTestSupport.h"
#include "core/data/Allocation.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/reflections/Wilson.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

// The first space group that the installed extinction-group file lists for
// a group (the batch choice's rule).
std::string FirstSpaceGroupOf(int group) {
    std::ifstream in(InstalledData("Vek.egr"));
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream head(line);
        int number = 0, count = 0;
        if (!(head >> number >> count)) return {};
        for (int i = 0; i < count && std::getline(in, line); ++i)
            if (number == group && line.rfind("Laue", 0) != 0) return Collapsed(line.substr(0, 16));
        if (number == 217) break;
    }
    return {};
}

class DataSectionSpaceGroup : public SpaceGroupSearchTest {
protected:
    // The chosen symbol as the symmetry data hold it after the section.
    static std::string WorkingSymbol() { return Collapsed(LowerCaseCopy(SymmetryData.symbol)); }
};

} // namespace

// Measured sucrose data (P 1 21 1): the 0k0 absences give the extinction
// symbol P 1 21 1, and the section goes on to the same 1978 independent
// reflections as with the symbol given.
TEST_F(DataSectionSpaceGroup, SucroseWithoutSymbolFindsItsExtinctionGroupAndGoesOn) {
    std::vector<std::string> lines = {"cell 7.772741 8.721603 10.863736 90 102.9832 90", "spac p 1 21 1",
                                      "cont C 24 H 44 O 22", "fosq", "refl " + Fixture("sucrose.hkl")};
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    const float maxS2WithSymbol = ReflLimits.MaxS2;
    const int nPhasingWithSymbol = ReflectionCounts.NPhasing;
    TearDown();
    SetUp();
    lines.erase(lines.begin() + 1);
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(SgDet.msys, 2);
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(Collapsed(ranked[0].symbol), "P 1 21 1");
    const std::string chosen = FirstSpaceGroupOf(ranked[0].group);
    ASSERT_FALSE(chosen.empty());
    EXPECT_EQ(WorkingSymbol(), LowerCaseCopy(chosen));
    EXPECT_EQ(DataSettings.SpaceGroupCode, -1);
    const std::string flat = Flat();
    EXPECT_NE(flat.find("Automatic Space Group Determination"), std::string::npos);
    EXPECT_NE(flat.find(" P 1 21 1 "), std::string::npos);
    // Same Laue class and absences as P 1 21 1: the same reduction.
    EXPECT_EQ(ReadingStatistics.NInput, 13643);
    EXPECT_EQ(ReflectionCounts.nrefl, 1978);
    // The limits come from the reading in the chosen group, not from the
    // reading under the identity (which keeps the absent reflections).
    EXPECT_EQ(ReflLimits.MaxS2, maxS2WithSymbol);
    EXPECT_GT(ReflectionCounts.WilsonK, 0.0f);
    // The number of reflections to phase follows the resm limit (none
    // here), not the data's limit that the determination leaves behind.
    EXPECT_EQ(ReflectionCounts.NPhasing, nPhasingWithSymbol);
}

// Synthetic data of known structures: the chosen group is the batch choice
// of the true extinction group, and the data are merged in it.
TEST_F(DataSectionSpaceGroup, SyntheticDataContinueInTheChosenGroup) {
    const struct {
        const char* file;
        const char* extinction; // blanks collapsed
        const char* expected;   // chosen space group (the first of the block)
    } cases[] = {
        {"sgdet_p212121.hkl", "P 21 21 21", "p 21 21 21"},
        {"sgdet_pbca.hkl", "P b c a", "p b c a"},
        {"sgdet_p21c.hkl", "P 1 21/c 1", "p 1 21/c 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TearDown();
        SetUp();
        // The fixture's "#" header lines hold the cell; the data go to a
        // plain free-format copy.
        std::ifstream in(Fixture(c.file));
        const std::string copy = ::testing::TempDir() + "/" + c.file;
        std::ofstream out(copy);
        std::string line, cell;
        while (std::getline(in, line)) {
            if (line.rfind("# cell", 0) == 0) cell = line.substr(6);
            if (!line.empty() && line[0] != '#') out << line << "\n";
        }
        out.close();
        const std::vector<std::string> lines = {"cell" + cell, "cont C 40 O 8", "fobs", "form free", "refl " + copy};
        int status = 0;
        RunDataSection(lines, status);
        ASSERT_EQ(status, 0) << Listing();
        const auto ranked = RankedExtinctionGroups(0);
        ASSERT_FALSE(ranked.empty());
        EXPECT_EQ(Collapsed(ranked[0].symbol), c.extinction);
        EXPECT_EQ(LowerCaseCopy(FirstSpaceGroupOf(ranked[0].group)), c.expected);
        EXPECT_EQ(WorkingSymbol(), c.expected);
        // No reflection that the chosen group forbids is kept.
        EXPECT_GT(ReflectionCounts.nrefl, 300);
        for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            ASSERT_EQ(SystematicAbsenceTest(Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)), 0) << i;
        }
    }
}

// A symbol and the check directive: the determination runs, the given
// symbol stays.
TEST_F(DataSectionSpaceGroup, CheckKeepsTheGivenSymbol) {
    const std::vector<std::string> lines = {"cell 7.772741 8.721603 10.863736 90 102.9832 90", "spac p 1 21 1", "chec",
                                            "cont C 24 H 44 O 22", "fosq", "refl " + Fixture("sucrose.hkl")};
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(WorkingSymbol(), "p 1 21 1");
    EXPECT_NE(Flat().find("Percentage of the semisphere"), std::string::npos);
    EXPECT_EQ(Flat().find("Automatic Space Group Determination"), std::string::npos);
    EXPECT_EQ(ReflectionCounts.nrefl, 1978);
}

// Sucrose cut to 2 A: the determination leaves the data's limit behind in
// the reflection counts, but the number of reflections to phase follows
// the resm limit (none here) as it does when the symbol is given.
TEST_F(DataSectionSpaceGroup, PhasingCountIgnoresTheLimitTheSearchLeaves) {
    const double a = 7.772741, b = 8.721603, c = 10.863736, beta = 102.9832 * 3.14159265358979 / 180.0;
    std::ifstream in(Fixture("sucrose.hkl"));
    const std::string cut = ::testing::TempDir() + "/sucrose_2A.hkl";
    std::ofstream out(cut);
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 12) continue;
        const int h = std::stoi(line.substr(0, 4)), k = std::stoi(line.substr(4, 4)), l = std::stoi(line.substr(8, 4));
        if (h == 0 && k == 0 && l == 0) break;
        // Monoclinic (b unique) 1/d^2.
        const double sb = std::sin(beta), cb = std::cos(beta);
        const double invd2 = (h * h / (a * a) + l * l / (c * c) - 2.0 * h * l * cb / (a * c)) / (sb * sb) + k * k / (b * b);
        if (invd2 <= 0.25) out << line << "\n";
    }
    out << "   0   0   0    0.00    0.00\n";
    out.close();
    std::vector<std::string> lines = {"cell 7.772741 8.721603 10.863736 90 102.9832 90", "spac p 1 21 1",
                                      "cont C 24 H 44 O 22", "fosq", "refl " + cut};
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    const int withSymbol = ReflectionCounts.NPhasing;
    TearDown();
    SetUp();
    lines.erase(lines.begin() + 1);
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(ReflectionCounts.NPhasing, withSymbol);
}

// Synthetic C 1 2/c 1 data with every h+k odd reflection measured as a weak,
// noisy value and a few strong violators (as a weak crystal gives them):
// the lattice test marks the C centring, the figures of merit alone would
// take P 1 21/c 1; the section says so and goes on in the C-centred group,
// with the h+k odd reflections removed as absent.
TEST_F(DataSectionSpaceGroup, MarkedCentringWinsOverAPrimitiveRanking) {
    std::vector<std::string> lines = {"cell 8.1997 10.6596 13.9394 90 109 90", "cont C 48 O 16", "fosq",
                                      "refl " + Fixture("c2c_weak.hkl")};
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    EXPECT_EQ(MarkedCentringConditions(), std::vector<int>{1});
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(Collapsed(ranked[0].symbol).substr(0, 1), "C");
    EXPECT_EQ(WorkingSymbol(), "c 1 2/c 1") << Listing();
    const std::string flat = Flat();
    EXPECT_NE(flat.find("Warning: the lattice test marks a centred lattice, C (h+k#2n: [E] ="), std::string::npos) << flat;
    EXPECT_NE(flat.find("rank P 1 21/c 1 first"), std::string::npos) << flat;
    EXPECT_GE(ReadingStatistics.NAbsent, 824); // every h+k odd reflection (and the c-glide absences)
}

// Synthetic P 3 1 c data: the c-glide gives the extinction group P _ _ c,
// whose file lists P -3 1 c first; the N(z) distribution of the general
// reflections is acentric, so the section goes on in P 3 1 c.
TEST_F(DataSectionSpaceGroup, AcentricStatisticsTakeTheNoncentrosymmetricGroup) {
    std::vector<std::string> lines = {"cell 9.0188 9.0188 15.3319 90 90 120", "cont C 48 O 12", "fosq",
                                      "refl " + Fixture("p31c_synthetic.hkl")};
    int status = 0;
    RunDataSection(lines, status);
    ASSERT_EQ(status, 0) << Listing();
    const auto ranked = RankedExtinctionGroups(0);
    ASSERT_FALSE(ranked.empty());
    EXPECT_EQ(Collapsed(ranked[0].symbol), "P _ _ c");
    EXPECT_EQ(FirstSpaceGroupOf(ranked[0].group), "P -3 1 c");
    EXPECT_EQ(WorkingSymbol(), "p 3 1 c") << Listing();
    const std::string flat = Flat();
    EXPECT_NE(flat.find("a noncentrosymmetric space group is taken"), std::string::npos) << flat;
}
