// The scan of the probable space groups over the stored directives and the
// offer of crystal systems.
#include <string>
#include <vector>

#include "ReflTestSupport.h"
#include "core/reflections/SpaceGroupScan.h"
#include "core/util/Text.h"

using namespace vek;
using namespace refltest;

namespace {

class Scan : public QuietListing {
protected:
    static std::vector<std::string> Results(std::vector<std::string> lines) {
        lines.insert(lines.begin(), std::string());
        for (std::size_t i = 1; i < lines.size(); ++i) lines[i] = Padded(lines[i] + std::string(1, '\0'), 60);
        return lines;
    }
    static StoredDirectives Program() {
        StoredDirectives p;
        p.codes = {23, 4, 7};
        p.counts = {3, 1, 0};
        p.lines = {Padded("cell 10 11 12 90 90 90", 780), Padded("SpaceGroup scan", 780), Padded("cont C 40", 780),
                   Padded("ntry 10", 780)};
        return p;
    }
    static std::vector<std::string> Trim(const std::vector<std::string>& v) {
        std::vector<std::string> t;
        for (const auto& s : v) t.emplace_back(Trimmed(s));
        return t;
    }
};

} // namespace

TEST_F(Scan, EveryCandidateGetsItsCopyOfTheDirectives) {
    const auto results = Results({"Pnnn info", "mmm ; P-- ; 0.93", "P 21 21 21", "Laue mmm", "P 21 21 2", "P 2 2 2"});
    StoredDirectives p = Program();
    EXPECT_EQ(ScanProbableSpaceGroups(true, false, 2, 2, 6, results, p), 3);
    EXPECT_EQ(p.codes, (std::vector<int32_t>{23, 4, 23, 4, 23, 4, 7}));
    EXPECT_EQ(p.counts, (std::vector<int32_t>{3, 1, 3, 1, 3, 1, 0}));
    EXPECT_EQ(Trim(p.lines), (std::vector<std::string>{"cell 10 11 12 90 90 90", "SpaceGroup P 21 21 21", "cont C 40", "ntry 10",
                                                       "cell 10 11 12 90 90 90", "SpaceGroup P 21 21 2", "cont C 40", "ntry 10",
                                                       "cell 10 11 12 90 90 90", "SpaceGroup P 2 2 2", "cont C 40", "ntry 10"}));
    const std::string L = Listing();
    EXPECT_NE(L.find(" Scanning the most probable space group(s)\n"), std::string::npos);
    EXPECT_NE(L.find("         Laue Class: mmm\n    Extintion Group: P--\n    Figure of Merit: 0.93\n"
                     "        Space Group: P 21 21 21\n                     P 21 21 2\n                     P 2 2 2\n"),
              std::string::npos)
        << L;
}

// The line after the selected one begins with "Laue": the first real
// candidate is written after 21 blanks; a single candidate only rewrites.
TEST_F(Scan, ASingleCandidateAfterALaueLineOnlyRewrites) {
    const auto results = Results({"mmm ; P-- ; 0.93", "Laue mmm", "P 21 21 21"});
    StoredDirectives p = Program();
    EXPECT_EQ(ScanProbableSpaceGroups(true, false, 1, 1, 3, results, p), 1);
    EXPECT_EQ(p.codes, (std::vector<int32_t>{23, 4, 7}));
    EXPECT_EQ(Trim(p.lines)[1], "SpaceGroup P 21 21 21");
    EXPECT_EQ(p.lines.size(), 4u);
    EXPECT_NE(Listing().find("    Figure of Merit: 0.93\n                     P 21 21 21\n"), std::string::npos) << Listing();
}

TEST_F(Scan, CopiesThatDoNotFitAreLeftOutWithAMessage) {
    const auto results = Results({"mmm ; P-- ; 0.93", "P 21 21 21", "P 21 21 2", "P 2 2 2"});
    StoredDirectives p = Program();
    p.lineCapacity = 9; // room for two programs of four lines
    EXPECT_EQ(ScanProbableSpaceGroups(true, false, 1, 1, 4, results, p), 3);
    EXPECT_EQ(p.lines.size(), 8u);
    EXPECT_EQ(p.codes, (std::vector<int32_t>{23, 4, 23, 4, 7}));
    EXPECT_NE(Flat().find("only the first 2 are scanned"), std::string::npos) << Listing();
}

TEST_F(Scan, CrystalSystemsOfferTheirProbableLaueClasses) {
    const std::array<float, 6> cell{10, 10, 12, 90, 90, 90};
    std::vector<std::string> lines;
    int system = 0, laue = 0;
    // Without the dialog: nothing chosen, the rows still made, best first;
    // a system whose classes are all at 0.01 or below offers no row.
    ListCrystalSystemChoices(3, {4, 5, 9}, {{"mmm"}, {"4/m", "4/mmm"}, {"m-3", "m-3m"}}, {{0.20f}, {0.05f, 0.70f}, {0.01f, 0.0f}}, 1,
                             0, cell, 5, system, laue, &lines);
    EXPECT_EQ(system, -1);
    EXPECT_EQ(laue, -1);
    ASSERT_EQ(lines.size(), 3u);
    // System (20), "  @", the class in the rest of 41 characters, "  @", p (F10.2).
    EXPECT_EQ(lines[0], Padded("Tetragonal", 20) + "  @" + Padded("4/mmm", 18) + "  @" + "      0.70");
    EXPECT_EQ(lines[1].substr(0, 27), "Orthorhombic          @mmm ");
    EXPECT_NE(Listing().find("Cubic                 m-3m      0.00"), std::string::npos) << Listing();
    // With the dialog: its row names the system position and the class.
    int shownRows = 0;
    SetCrystalSystemDialog([&](const std::array<float, 6>&, int, const std::vector<CrystalSystemRow>& rows) {
        shownRows = static_cast<int>(rows.size());
        EXPECT_EQ(rows[0].system, "Tetragonal");
        EXPECT_EQ(rows[0].laueClass, "4/mmm");
        EXPECT_EQ(rows[0].probability, "0.70");
        return 1;
    });
    ListCrystalSystemChoices(3, {4, 5, 9}, {{"mmm"}, {"4/m", "4/mmm"}, {"m-3", "m-3m"}}, {{0.20f}, {0.05f, 0.70f}, {0.01f, 0.0f}}, 0,
                             0, cell, 5, system, laue);
    EXPECT_EQ(shownRows, 3);
    EXPECT_EQ(system, 2);
    EXPECT_EQ(laue, 2);
    // A crystal system imposed by the directives: no dialog.
    shownRows = 0;
    ListCrystalSystemChoices(1, {4}, {{"mmm"}}, {{0.9f}}, 0, 14, cell, 4, system, laue);
    EXPECT_EQ(shownRows, 0);
    EXPECT_EQ(system, -1);
    SetCrystalSystemDialog(nullptr);
}
