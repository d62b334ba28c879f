// The extinction-group file and the choice of one space group from the
// ranked extinction groups: batch choice, the dialog's answers, the
// file's faults.
#include <algorithm>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

#include "ReflTestSupport.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/SgDetCentricity.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

std::string ScratchFile(const std::string& name) { return ::testing::TempDir() + "/" + name; }

// An extinction-group file with the given blocks (every other group up to
// 217 has none).
std::string WriteEgr(const std::string& name, const std::map<int, std::vector<std::string>>& blocks) {
    const std::string path = ScratchFile(name);
    std::ofstream out(path);
    for (int g = 1; g <= 217; ++g) {
        const auto it = blocks.find(g);
        const std::size_t n = it == blocks.end() ? 0 : it->second.size();
        out << g << " " << n << "\n";
        if (n) for (const auto& l : it->second) out << l << "\n";
    }
    out << "# after the last block: not read\n";
    return path;
}

struct Ranked {
    int group;
    float fom;
    int laue; // Laue-class name number, 10 = " 1 2/m 1"
    const char* symbol;
};

// The ranked list of a determination: entries of list 0 (and list 1).
void SetRanking(const std::vector<Ranked>& first, const std::vector<Ranked>& second = {}) {
    auto& x = ExtinctionList;
    x.Reset();
    SgDet.msys = 2;
    SgDet.RadiationKind = second.empty() ? 0 : 2;
    SgDet.iappl = second.empty() ? 0 : 1;
    int f = 0;
    const std::size_t n = std::max(first.size(), second.size());
    for (std::size_t i = 0; i < n; ++i) {
        ++f;
        for (int p = 0; p < 2; ++p) {
            const auto& list = p == 0 ? first : second;
            if (i >= list.size()) continue;
            const auto ps = static_cast<std::size_t>(p);
            x.PassList[ps](2 * f - 1) = list[i].fom;
            x.PassList[ps](2 * f) = static_cast<float>(100 * f + 21);
            x.ExtSymbol[ps](f) = Padded(list[i].symbol, 20);
            x.ExtGroup[ps](f) = list[i].group;
            x.ListLaue(f) = list[i].laue;
        }
    }
    x.ListWords = 2 * f + 1;
}

class SpaceGroupChoiceTest : public QuietListing {
protected:
    void SetUp() override {
        QuietListing::SetUp();
        DataSettings.Reset();
        SgDet.Reset();
        SpaceGroupChoice.Reset();
        RunFlags.GuiUp = 0;
        SetSpaceGroupDialog({});
        SetExtinctionGroupFilePath(WriteEgr("choice.egr", {
            {5, {"laue Class 1 2/m 1", "P 1 21/m 1", "P 1 21 1"}},
            {6, {"P 1 21/c 1"}},
            {7, {"Laue Class m m m", "P m m m", "P 2 2 2", "Laue Class 4/m", "P 4/m"}},
            {9, {"Laue Class 1 2/m 1", "P 1 21 1", "P 1 21/m 1"}},
        }));
        CentricityResults.Reset();
    }
    void TearDown() override {
        SetStoredProgramAccess({});
        RunFlags.GuiUp = 0;
        SetSpaceGroupDialog({});
        SetExtinctionGroupFilePath({});
        QuietListing::TearDown();
    }
    int Choose(int state = 0) {
        int status = 0;
        ChooseSpaceGroup(state, status);
        state_ = state;
        return status;
    }
    std::string Spare() const { return std::string(Trimmed(SpaceGroupChoice.SpareSymbol)); }
    int state_ = 0;
};

} // namespace

TEST(ExtinctionGroupFile, InstalledFileHoldsEveryGroup) {
    SpaceGroupChoiceTable t;
    t.Reset();
    std::string error;
    ASSERT_TRUE(ReadExtinctionGroupFile(InstalledData("Vek.egr"), t, error)) << error;
    EXPECT_GT(t.fileLines, 217);
    // The triclinic group lists both triclinic space groups under its heading.
    std::vector<std::string> block;
    for (int i = t.first[217]; i >= 1 && i <= t.last[217]; ++i) block.push_back(t.Text(i));
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block[0].rfind("Laue", 0), 0u);
    EXPECT_NE(std::find(block.begin(), block.end(), "P -1"), block.end());
    EXPECT_NE(std::find(block.begin(), block.end(), "P 1"), block.end());
    // Every table line is a text, a NUL and blanks.
    for (int i = 1; i <= t.fileLines; ++i) {
        const std::string& l = t.Line(i);
        ASSERT_EQ(l.size(), 60u);
        const auto nul = l.find('\0');
        ASSERT_NE(nul, std::string::npos) << i;
        EXPECT_EQ(l.find_first_not_of(' ', nul + 1), std::string::npos);
    }
}

TEST(ExtinctionGroupFile, FaultsAreReportedWithFileAndLine) {
    const std::string missing = ScratchFile("absent.egr");
    auto write = [](const std::string& name, const std::string& text) {
        const std::string p = ScratchFile(name);
        std::ofstream(p) << text;
        return p;
    };
    const struct {
        std::string path;
        const char* text;
    } cases[] = {
        {missing, "cannot be opened"},
        {write("short.egr", "1 1\nP 1\n2 0\n"), "ends before the block of group 217"},
        {write("inside.egr", "1 3\nP 1\n"), "ends inside the block of group 1"},
        {write("big.egr", "1 0\n1000 1\nP 1\n"), "line 2"},
        {write("header.egr", "1 0\nP 1 21 1\n"), "line 2"},
        {write("lines.egr", "1 1000\n"), "More lines than the choice table holds"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        SpaceGroupChoiceTable t;
        t.Reset();
        std::string error;
        EXPECT_FALSE(ReadExtinctionGroupFile(c.path, t, error));
        EXPECT_NE(error.find(c.text), std::string::npos) << error;
        EXPECT_NE(error.find(c.path), std::string::npos) << error;
    }
}

TEST(ExtinctionGroupFile, LongLinesAreCutWithoutEndMark) {
    const std::string l = ChoiceTableLine(std::string(70, 'x'));
    EXPECT_EQ(l, std::string(60, 'x'));
    const std::string s = ChoiceTableLine("P 1");
    EXPECT_EQ(s.substr(0, 4), std::string("P 1\0", 4));
    EXPECT_EQ(s.size(), 60u);
}

// Without the main window the first space group of the best group is
// taken: the line after a Laue heading, else the block's first line.
TEST_F(SpaceGroupChoiceTest, BatchChoiceTakesTheFirstSpaceGroupOfTheBestGroup) {
    const struct {
        std::vector<Ranked> ranking;
        const char* symbol;
        const char* summary;
    } cases[] = {
        {{{5, 0.81f, 10, "P  1 21 1"}, {6, 0.2f, 10, "P  1 21/c 1"}}, "P 1 21/m 1",
         " 1 2/m 1            P  1 21 1                0.810          P 1 21/m 1"},
        {{{6, 0.5f, 10, "P  1 21/c 1"}, {5, 0.4f, 10, "P  1 21 1"}}, "P 1 21/c 1",
         " 1 2/m 1            P  1 21/c 1              0.500          P 1 21/c 1"},
        // 0.001 still counts as a candidate
        {{{6, 0.001f, 10, "P  1 21/c 1"}}, "P 1 21/c 1",
         " 1 2/m 1            P  1 21/c 1              0.001          P 1 21/c 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        TearDown();
        SetUp();
        DataSettings.SpaceGroupCode = 0;
        DataSettings.CheckFlag = 1;
        SetRanking(c.ranking);
        ASSERT_EQ(Choose(9), 0) << Listing();
        EXPECT_EQ(state_, 0);
        EXPECT_EQ(Spare(), c.symbol);
        EXPECT_EQ(SpaceGroupChoice.SpareSymbol.size(), 16u);
        EXPECT_EQ(DataSettings.SpaceGroupCode, -1);
        EXPECT_EQ(DataSettings.CheckFlag, 0);
        const std::string out = Listing();
        EXPECT_NE(out.find(std::string(18, ' ') + "Automatic Space Group Determination\n\n"
                                                  " Laue Class         Extinction Group    Figure of Merit     Space Group\n"),
                  std::string::npos);
        EXPECT_NE(out.find(std::string(c.summary) + "\n\n" + std::string(78, '+') + "\n"), std::string::npos) << out;
    }
}

// Where the Laue class of the best group holds centrosymmetric and
// noncentrosymmetric groups, statistics that lie clearly on one side take
// the first group of that kind; statistics too close to the midway, too few
// reflections or no statistics keep the file's first group.
TEST_F(SpaceGroupChoiceTest, BatchChoiceFollowsDecisiveIntensityStatistics) {
    const struct {
        int group;
        bool measured;
        int count;
        float share, sigma;
        const char* symbol;
        const char* decision; // nullptr: no statistics in the listing
    } cases[] = {
        {5, true, 4000, 0.10f, 0.05f, "P 1 21 1", "a noncentrosymmetric space group is taken"},
        {5, true, 4000, 0.90f, 0.05f, "P 1 21/m 1", "a centrosymmetric space group is taken"},
        {5, true, 300, 0.35f, 0.10f, "P 1 21/m 1", "not decisive, the first space group of the class is taken"},
        {9, true, 4000, 0.95f, 0.05f, "P 1 21/m 1", "a centrosymmetric space group is taken"},
        {9, true, 4000, 0.60f, 0.10f, "P 1 21 1", "not decisive"},
        {5, true, 30, 0.0f, 0.0f, "P 1 21/m 1", nullptr},
        {5, false, 0, 0.0f, 0.0f, "P 1 21/m 1", nullptr},
        {6, true, 4000, 0.0f, 0.02f, "P 1 21/c 1", nullptr}, // one kind only
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.group) + " " + c.symbol + " " + std::to_string(c.share));
        TearDown();
        SetUp();
        DataSettings.SpaceGroupCode = 0;
        SetRanking({{c.group, 0.8f, 10, "P  1 21 1"}});
        CentricityResults.measured = c.measured;
        CentricityStats& st = CentricityResults.lattice[0];
        st.count = c.count;
        st.centricShare = c.share;
        st.shareSigma = c.sigma;
        ASSERT_EQ(Choose(), 0) << Listing();
        EXPECT_EQ(Spare(), c.symbol);
        const std::string out = Listing();
        if (c.decision) {
            EXPECT_NE(out.find(c.decision), std::string::npos) << out;
            // the statistics stand before the table of the choice
            EXPECT_LT(out.find("general reflections"), out.find("Automatic Space Group Determination")) << out;
        } else {
            EXPECT_EQ(out.find("general reflections"), std::string::npos) << out;
        }
    }
}

TEST_F(SpaceGroupChoiceTest, CandidatesStopAtTheThresholdAndAtTwenty) {
    // 0.00099 ends the list: nothing to choose from.
    SetRanking({{6, 0.00099f, 10, "P  1 21/c 1"}, {5, 0.5f, 10, "P  1 21 1"}});
    DataSettings.SpaceGroupCode = 0;
    EXPECT_EQ(Choose(), -1);
    EXPECT_NE(Flat().find("No extinction group fits the reflections"), std::string::npos);
    EXPECT_EQ(DataSettings.SpaceGroupCode, 0);
    // 25 ranked groups offer 20 candidates.
    std::vector<Ranked> many;
    for (int i = 0; i < 25; ++i) many.push_back({i % 2 ? 5 : 6, 0.9f - 0.01f * static_cast<float>(i), 10, "P  1 21 1"});
    SetRanking(many);
    ASSERT_EQ(Choose(), 0);
    EXPECT_EQ(SpaceGroupChoice.Table.candidates, 20);
    EXPECT_EQ(SpaceGroupChoice.Table.perLaue[0], 20);
    // A group whose block lists no space group cannot be chosen.
    SetRanking({{8, 0.9f, 10, "P  1 1 1"}});
    EXPECT_EQ(Choose(), -1);
    EXPECT_NE(Flat().find("lists no space group"), std::string::npos);
}

// The scan request rewrites the run's stored program for every space group
// of the best extinction group; without the run's program it is refused.
TEST_F(SpaceGroupChoiceTest, ScanRewritesTheStoredProgram) {
    SetRanking({{5, 0.8f, 10, "P  1 21 1"}, {6, 0.5f, 10, "P  1 21/c 1"}});
    DataSettings.SpaceGroupCode = 0;
    DataSettings.SpaceGroupScan = 1;
    SetStoredProgramAccess({});
    EXPECT_EQ(Choose(), -1);
    EXPECT_NE(Flat().find("scan of the probable space groups needs the run's stored directives"), std::string::npos);

    StoredDirectives stored;
    stored.codes = {23, 7};
    stored.counts = {3, 0};
    stored.lines = {Padded("cell 7.8 8.7 10.9 90 103 90", 780), Padded("spac scan", 780), Padded("refl s.hkl", 780)};
    StoredDirectives back;
    int puts = 0;
    SetStoredProgramAccess({[&](StoredDirectives& p) {
                                p = stored;
                                return true;
                            },
                            [&](const StoredDirectives& p) {
                                back = p;
                                ++puts;
                            }});
    ASSERT_EQ(Choose(), 0) << Listing();
    SetStoredProgramAccess({});
    EXPECT_EQ(puts, 1);
    EXPECT_EQ(DataSettings.SpaceGroupCode, -1);
    // One data section per space group of group 5, in the file's order.
    EXPECT_EQ(back.codes, (std::vector<int32_t>{23, 23, 7}));
    ASSERT_EQ(back.lines.size(), 6u);
    EXPECT_EQ(std::string(Trimmed(back.lines[1])), "SpaceGroup P 1 21/m 1");
    EXPECT_EQ(std::string(Trimmed(back.lines[4])), "SpaceGroup P 1 21 1");
    EXPECT_NE(Flat().find("Scanning the most probable space group(s)"), std::string::npos);
}

// With the main window the dialog chooses; its answer decides the listing.
TEST_F(SpaceGroupChoiceTest, DialogAnswers) {
    RunFlags.GuiUp = 1;
    int seenCandidates = 0, seenN2 = 0;
    std::string seenFirstCandidate;
    int answer = 0;
    SetSpaceGroupDialog([&](SpaceGroupChoiceTable& t, const std::string&) {
        seenCandidates = t.candidates;
        seenN2 = t.perLaue[1];
        seenFirstCandidate = t.Text(t.fileLines + 1);
        const int n = t.fileLines + t.perLaue[0] + t.perLaue[1] + 1;
        if (answer == 0) t.Line(n) = ChoiceTableLine("p 21 21 21");
        else if (answer > 0) t.Line(n) = ChoiceTableLine(t.Text(t.candFirst[static_cast<std::size_t>(answer)] + 1));
        return answer;
    });
    // Two lists (electron data with a corrected pass): n1 + n2 candidates.
    SetRanking({{7, 0.8f, 11, "P  _ _ _"}}, {{5, 0.7f, 11, "P  1 21 1"}}); // entry 1 of both lists: one Laue class

    answer = -1;
    DataSettings.SpaceGroupCode = 0;
    DataSettings.CheckFlag = 1;
    EXPECT_EQ(Choose(), -1);
    EXPECT_EQ(DataSettings.SpaceGroupCode, 0); // unchanged after a stop
    EXPECT_EQ(DataSettings.CheckFlag, 1);
    EXPECT_EQ(Listing().find("Space Group"), std::string::npos);
    EXPECT_EQ(seenCandidates, 2);
    EXPECT_EQ(seenN2, 1);
    EXPECT_EQ(seenFirstCandidate, " m m m      ;P  _ _ _           ;    0.800");

    answer = 0;
    ASSERT_EQ(Choose(), 0);
    EXPECT_EQ(Spare(), "p 21 21 21");
    EXPECT_NE(Listing().find(" Forced Space Group: p 21 21 21\n"), std::string::npos);
    EXPECT_EQ(Listing().find("Selected Extinction Group"), std::string::npos);

    answer = 1;
    ASSERT_EQ(Choose(), 0);
    EXPECT_EQ(Spare(), "P m m m");
    EXPECT_EQ(DataSettings.SpaceGroupCode, -1);
    const std::string out = Listing();
    // Each Laue-class name stands in front of the first group of its heading.
    EXPECT_NE(out.find(" Selected Extinction Group: \n" + std::string(23, ' ') + "P  _ _ _\n Laue Class and Space Group(s):\n"
                       "      m m m" + std::string(12, ' ') + "P m m m\n" + std::string(23, ' ') + "P 2 2 2\n"
                       "      4/m" + std::string(14, ' ') + "P 4/m\n Selected Space Group: P m m m\n"),
              std::string::npos)
        << out;
}

// An extinction group of the installed file may list the space groups of
// several Laue classes; the batch choice and the scan keep to the class the
// determination decided. One case per such block and class, the chosen
// group's Laue class taken from the symmetry library.
TEST_F(SpaceGroupChoiceTest, ChoiceKeepsToTheDecidedLaueClass) {
    SetExtinctionGroupFilePath(InstalledData("Vek.egr"));
    FillReflectionConditionTables();
    auto compact = [](std::string s) {
        s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
        return s == "-3m" ? std::string("-3m1") : s; // rhombohedral groups name -3 m 1 so
    };
    SpaceGroupChoiceTable t;
    t.Reset();
    std::string error;
    ASSERT_TRUE(ReadExtinctionGroupFile(InstalledData("Vek.egr"), t, error)) << error;
    int mixed = 0;
    for (int g = 1; g <= 217; ++g) {
        std::vector<std::string> classes;
        for (int i = t.first[static_cast<std::size_t>(g)]; i >= 1 && i <= t.last[static_cast<std::size_t>(g)]; ++i)
            if (t.Text(i).rfind("Laue", 0) == 0) classes.push_back(t.Text(i).substr(10));
        if (classes.size() < 2) continue;
        ++mixed;
        for (const std::string& laue : classes) {
            SCOPED_TRACE("group " + std::to_string(g) + ", Laue class " + laue);
            int index = 0;
            for (int i = 1; i <= kLaueClassNames; ++i)
                if (compact(ReflectionConditionTables.LaueClassName(i)) == compact(laue)) index = i;
            ASSERT_GT(index, 0);
            SetRanking({{g, 0.6f, index, "X"}});
            DataSettings.SpaceGroupScan = 0;
            ASSERT_EQ(Choose(), 0) << Listing();
            const SpaceGroupRecord chosen = NewSpaceGroup(Spare());
            EXPECT_EQ(compact(chosen.LaueSymbol()), compact(laue)) << Spare();
        }
    }
    EXPECT_GT(mixed, 10);

    // The case: hexagonal data, extinction group P _ _ c.
    const int g = 187;
    SetRanking({{g, 0.6f, 7, "P  _ _ c"}});
    ASSERT_EQ(Choose(), 0);
    EXPECT_EQ(Spare(), "P 63/m m c");
    // The scan repeats the program for the groups of that class only.
    StoredDirectives stored;
    stored.codes = {23, 7};
    stored.counts = {1, 0};
    stored.lines = {Padded("spac scan", 780)};
    StoredDirectives back;
    SetStoredProgramAccess({[&](StoredDirectives& p) {
                                p = stored;
                                return true;
                            },
                            [&](const StoredDirectives& p) { back = p; }});
    DataSettings.SpaceGroupScan = 1;
    ASSERT_EQ(Choose(), 0) << Listing();
    std::vector<std::string> scanned;
    for (const auto& l : back.lines)
        if (Trimmed(l).rfind("SpaceGroup", 0) == 0) scanned.emplace_back(Trimmed(l));
    EXPECT_EQ(scanned, (std::vector<std::string>{"SpaceGroup P 63/m m c", "SpaceGroup P 63 m c", "SpaceGroup P -6 2 c"}));
}
