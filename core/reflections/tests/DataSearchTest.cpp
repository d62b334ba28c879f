// The data entry of the workbench's dialogs: the settings are filled as a
// dialog would (here from directive lines), then the entry searches or
// checks the space group, reads and merges, and counts the reflections to
// phase.
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "ReflTestSupport.h"
#include "core/crystal/CrystalPhases.h"
#include "core/data/Allocation.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataDirectives.h"
#include "core/reflections/DataSearch.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

// A free-format copy of a synthetic fixture; its "# cell" header line
// gives the cell directive.
std::string FreeCopy(const std::string& file, std::string& cellLine) {
    std::ifstream in(Fixture(file));
    const std::string copy = ::testing::TempDir() + "/" + file;
    std::ofstream out(copy);
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("# cell", 0) == 0) cellLine = "cell" + line.substr(6);
        if (!line.empty() && line[0] != '#') out << line << "\n";
    }
    return copy;
}

const std::string kSucroseCell = "cell 7.772741 8.721603 10.863736 90 102.9832 90";

class DataSearch : public RunStatusSearchTest {
protected:
    void SetUp() override {
        RunStatusSearchTest::SetUp();
        ReadingStatistics.Reset();
        DataSearchMarks.Reset();
    }
    // The dialog's part: the settings of the data, without running them.
    void Settings(const std::vector<std::string>& lines) {
        int st = 0;
        ReadDataDirectives(lines, st);
        ASSERT_EQ(st, 0) << Listing();
    }
    // The entry as a dialog calls it; npq and item start at marks that show
    // whether the reading ran.
    int Search() {
        std::string format = DataSettings.ReflectionFormat, name(256, ' ');
        item = -7;
        npq = -7;
        int item5 = 0, item6 = 0, status = 0;
        DataAndSpaceGroupSearch(format, item, npq, name, item5, item6, status);
        return status;
    }
    static std::string Symbol() { return Collapsed(LowerCaseCopy(SymmetryData.symbol)); }
    int item = 0, npq = 0;
};

constexpr const char* kNoContent = "Unit cell content is mandatory if Space Group Symbol has not been supplied.";

} // namespace

// A search (or a check) needs the cell content: the boxed error, status
// -1, and nothing read, whatever the radiation.
TEST_F(DataSearch, SearchWithoutCellContentStopsBeforeReading) {
    const struct {
        const char* name;
        std::vector<std::string> extra;
    } cases[] = {
        {"x-ray, no symbol", {"fosq"}},
        {"electron, no symbol", {"elec"}},
        {"symbol with check", {"spac p 1 21 1", "chec", "fosq"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<std::string> lines = {kSucroseCell, "refl " + Fixture("sucrose.hkl")};
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        Settings(lines);
        EXPECT_EQ(Search(), -1);
        const std::string flat = Flat();
        EXPECT_NE(flat.find("ERROR"), std::string::npos) << flat;
        EXPECT_NE(flat.find(kNoContent), std::string::npos) << flat;
        EXPECT_EQ(item, -7);
        EXPECT_EQ(npq, -7);
        EXPECT_EQ(ReadingStatistics.NInput, 0);
        EXPECT_EQ(ReflectionCounts.NStored, 0);
        EXPECT_EQ(ReflectionDataState, 0);
        EXPECT_TRUE(RunStatusSent.empty());
    }
}

// Without a symbol the determination ranks the extinction groups, the
// first space group of the best one is taken, and the data are merged in
// it: the stored list and the working set hold no forbidden reflection.
TEST_F(DataSearch, SyntheticDataWithoutSymbolFindTheirGroupAndMerge) {
    const struct {
        const char* file;
        const char* expected;
    } cases[] = {
        {"sgdet_p212121.hkl", "p 21 21 21"},
        {"sgdet_p21c.hkl", "p 1 21/c 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TearDown();
        SetUp();
        std::string cell;
        const std::string copy = FreeCopy(c.file, cell);
        Settings({cell, "cont C 40 O 8", "fobs", "form free", "refl " + copy});
        ASSERT_EQ(DataSettings.SpaceGroupCode, 0);
        ASSERT_EQ(Search(), 0) << Listing();
        EXPECT_EQ(Symbol(), c.expected);
        EXPECT_NE(Flat().find("Automatic Space Group Determination"), std::string::npos);
        EXPECT_EQ(RunStatusSent, (RunStatusCalls{{1, "Search for Space Group"}}));
        // The chosen group stands as a given symbol.
        EXPECT_EQ(DataSettings.SpaceGroupCode, -1);
        // npq is the number of independent reflections after the merge.
        EXPECT_EQ(npq, ReadingStatistics.NIndependent);
        EXPECT_GT(npq, 300);
        EXPECT_GE(item, npq);
        EXPECT_EQ(ReflectionCounts.nrefl, npq);
        for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            ASSERT_EQ(SystematicAbsenceTest(Riflessi.hkl(1, ii), Riflessi.hkl(2, ii), Riflessi.hkl(3, ii)), 0) << i;
        }
        EXPECT_EQ(ReflectionCounts.NPhasing,
                  PhasingReflectionCount(AtomsInAsymmetricUnit(false),
                                         SymmetryData.opCount * std::max(1, SymmetryData.latticePointCount) *
                                             (SymmetryData.centro == 1 ? 2 : 1),
                                         -99999.0f));
    }
}

// A given symbol runs no determination unless the check is asked for; a
// calc line without a file skips the check too. The symbol stays, and the
// data are the same in every case.
TEST_F(DataSearch, GivenSymbolSearchesOnlyWhenChecked) {
    const struct {
        const char* name;
        std::vector<std::string> extra;
        bool checked;
    } cases[] = {
        {"symbol only", {}, false},
        {"symbol and chec", {"chec"}, true},
        {"symbol, chec and calc without a file", {"chec", "calc"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        std::vector<std::string> lines = {kSucroseCell, "spac p 1 21 1", "cont C 24 H 44 O 22", "fosq",
                                          "refl " + Fixture("sucrose.hkl")};
        lines.insert(lines.end(), c.extra.begin(), c.extra.end());
        Settings(lines);
        ASSERT_EQ(Search(), 0) << Listing();
        const std::string flat = Flat();
        EXPECT_EQ(flat.find("Percentage of the semisphere") != std::string::npos, c.checked) << flat;
        EXPECT_EQ(flat.find("Automatic Space Group Determination"), std::string::npos);
            const RunStatusCalls expected = c.checked ? RunStatusCalls{{1, "Check reflections distribution"}} : RunStatusCalls{};
        EXPECT_EQ(RunStatusSent, expected);
        EXPECT_EQ(Symbol(), "p 1 21 1");
        EXPECT_EQ(DataSettings.SpaceGroupCode, -1);
        EXPECT_EQ(ReadingStatistics.NInput, 13643);
        EXPECT_EQ(npq, 1978);
        EXPECT_EQ(ReflectionCounts.nrefl, 1978);
        EXPECT_EQ(ReflectionDataState, 2);
        // A check stays marked.
        EXPECT_EQ(DataSettings.CheckFlag, c.extra.empty() ? 0 : 1);
    }
}

// Anomalous data go to a reading that this build does not have: a plain
// refusal, nothing read.
TEST_F(DataSearch, AnomalousDataAreRefused) {
    Settings({kSucroseCell, "spac p 1 21 1", "cont C 24 H 44 O 22", "fosq", "refl " + Fixture("sucrose.hkl")});
    DataSettings.DataState = 1;
    EXPECT_EQ(Search(), -1);
    EXPECT_NE(Flat().find("The reading of anomalous data is not available in this build."), std::string::npos);
    EXPECT_EQ(npq, -7);
    EXPECT_EQ(ReadingStatistics.NInput, 0);
}

// nosp: a content not given with the data is one of the asymmetric unit,
// and becomes that of the cell (x general positions); a content given with
// the data stays. The switch is cleared either way.
TEST_F(DataSearch, NospScalesAContentCarriedOver) {
    for (int inSection : {0, 1}) {
        SCOPED_TRACE(inSection);
        TearDown();
        SetUp();
        const std::string data = std::string(VEK_SOURCE_DIR) + "/data/";
        SetPhaseDataFiles(data + "Vek.xen", data + "Vek.mac", data + "Vek.f12");
        Settings({kSucroseCell, "spac p 1 21 1", "cont C 24 H 44 O 22", "fosq", "refl " + Fixture("sucrose.hkl")});
        // Species by symbol: storing the record may put them in another order.
        auto counts = [] {
            std::map<std::string, int> m;
            for (int k = 1; k <= CrystalData.nSpecies; ++k)
                m[LowerCaseCopy(Trimmed(CrystalData.speciesSymbol(k)))] = CrystalData.speciesInCell(k);
            return m;
        };
        const std::map<std::string, int> before = counts();
        ASSERT_EQ(before.size(), 3u);
        DataSettings.NoSpaceGroup = 1;
        DataSearchMarks.ContentInSection = inSection;
        ASSERT_EQ(Search(), 0) << Listing();
        EXPECT_EQ(DataSettings.NoSpaceGroup, 0);
        std::map<std::string, int> expected = before;
        for (auto& [symbol, n] : expected) n *= inSection ? 1 : 2;
        EXPECT_EQ(counts(), expected);
        SetPhaseDataFiles({}, {}, {});
    }
}

// Electron data: the symmetry operators and the cell content come after
// the reading, for X-rays before it. A reading that fails shows which: the
// content was analysed only where it comes first.
TEST_F(DataSearch, ElectronDataAnalyseTheContentAfterReading) {
    const std::string bad = ::testing::TempDir() + "/bad.hkl";
    {
        std::ofstream out(bad);
        out << "   1   0   0   10.00    1.00\n   0   1   0  not a number\n";
    }
    for (const char* radiation : {"fosq", "elec"}) {
        SCOPED_TRACE(radiation);
        const bool electron = std::string(radiation) == "elec";
        for (const std::string& file : {Fixture("sucrose.hkl"), bad}) {
            SCOPED_TRACE(file);
            TearDown();
            SetUp();
            Settings({kSucroseCell, "spac p 1 21 1", "cont C 24 H 44 O 22", radiation, "form free", "refl " + file});
            const int status = Search();
            const bool good = file != bad;
            EXPECT_EQ(status, good ? 0 : -1) << Listing();
            const bool analysed = Listing().find("Crystal family") != std::string::npos;
            EXPECT_EQ(analysed, good || !electron) << Listing();
            EXPECT_EQ(ReflectionDataState, good ? 2 : 0);
        }
    }
}

// The number of reflections to phase: 4.5 N + 100.5 (+50 in P1), half of
// what is left below 4000 (at most 100) added, at least 7 N up to 200
// atoms; scaled by a resolution limit at or above 1.25 A, or by 1.5 for
// large structures with fewer than 2000.
TEST(PhasingReflectionCount, TableOfCases) {
    const struct {
        float atoms;
        int operators;
        float resolution;
        int expected;
    } cases[] = {
        {200, 2, -99999.0f, 1400}, // 1000 -> 1050 -> max(1050, 1400)
        {201, 2, -99999.0f, 1582}, // 1005 -> 1055 -> 1.5 x 1055
        {10, 1, -99999.0f, 245},   // 145 + 50 -> 245
        {100, 4, 2.0f, 1400},      // 550 -> 600 -> 700 -> x 2.0
        {100, 4, 1.2f, 700},       // below the atomic-resolution threshold
        {890, 4, -99999.0f, 4053}, // 4105 + (-105)/2 truncated toward zero
        {1000, 4, -99999.0f, 4300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.atoms);
        EXPECT_EQ(PhasingReflectionCount(c.atoms, c.operators, c.resolution), c.expected);
    }
}
