// Whole runs with "spac scan": the data section determines the extinction
// group, the run's directives are repeated once per space group the group
// admits, and the data section runs again in each of them, leaving the
// space-group number, Wilson scale and B of every candidate.
#include "RunTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/SpaceGroupChoice.h"

#include <cmath>
#include <regex>

namespace vek::testing {
namespace {

// Occurrences of a text in another.
int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto p = text.find(what); p != std::string::npos; p = text.find(what, p + what.size())) ++n;
    return n;
}

// The values after "Overall temperature factor B =" in a listing, in order.
std::vector<float> WilsonBs(const std::string& listing) {
    std::vector<float> b;
    static const std::regex re("Overall temperature factor B = *([-0-9.]+)");
    for (std::sregex_iterator i(listing.begin(), listing.end(), re), end; i != end; ++i) b.push_back(std::stof((*i)[1].str()));
    return b;
}

class ScanRun : public InstalledDataRun {
protected:
    // A synthetic data file of the space-group tests as a plain free-format
    // file in the run directory; returns its cell line.
    std::string CopySynthetic(const std::string& name) {
        std::ifstream in(fs::path(VEK_SOURCE_DIR) / "core" / "reflections" / "tests" / "fixtures" / name);
        std::ofstream out(dir_ / name);
        std::string line, cell;
        while (std::getline(in, line)) {
            if (line.rfind("# cell", 0) == 0) cell = "cell" + line.substr(6);
            if (!line.empty() && line[0] != '#') out << line << "\n";
        }
        return cell;
    }
};

// One space group in the best extinction group: the scan line is rewritten
// and the section runs once more; two: the program is repeated and the
// section runs once per group, in the order of the extinction-group file.
TEST_F(ScanRun, DataSectionRunsOncePerSpaceGroupOfTheBestExtinctionGroup) {
    const struct {
        const char* file;
        std::vector<std::string> groups; // as the listing names them, in scan order
        std::vector<int> numbers;        // International Tables numbers
    } cases[] = {
        {"sgdet_p212121.hkl", {"P 21 21 21"}, {19}},
        {"sgdet_pnma.hkl", {"P n 21 a", "P n m a"}, {33, 62}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string cell = CopySynthetic(c.file);
        ASSERT_FALSE(cell.empty());
        WriteText("scan.vek", "%structure scan\n%data\n" + cell + "\nspac scan\ncont C 40 O 8\nfobs\nform free\nrefl " +
                                  std::string(c.file) + "\n%end\n");
        ASSERT_EQ(Run({"scan.vek"}, true), 0) << ReadText(dir_ / "scan.out");
        const std::string out = ReadText(dir_ / "scan.out");
        const auto scan = out.find(" Scanning the most probable space group(s)");
        ASSERT_NE(scan, std::string::npos) << out;
        // The first pass ends at the scan; then one pass per space group.
        EXPECT_EQ(Count(out, " ===== Data ====="), 1 + static_cast<int>(c.groups.size()));
        EXPECT_EQ(Count(out, "Scanning the most probable space group(s)"), 1);
        EXPECT_EQ(Count(out, "Overall temperature factor B ="), static_cast<int>(c.groups.size()));
        std::size_t at = scan;
        for (const std::string& g : c.groups) {
            at = out.find("Space group (", at);
            ASSERT_NE(at, std::string::npos) << g;
            const std::string line = out.substr(at, out.find('\n', at) - at);
            EXPECT_NE(line.find(":  " + g), std::string::npos) << line;
            ++at;
        }
        const auto& scanned = SpaceGroupScanRecords;
        EXPECT_EQ(scanned.Scanning, 0);
        EXPECT_EQ(scanned.Candidates, static_cast<int>(c.groups.size()));
        ASSERT_EQ(scanned.Records.size(), c.groups.size());
        const auto bs = WilsonBs(out);
        ASSERT_EQ(bs.size(), c.groups.size());
        for (std::size_t i = 0; i < c.groups.size(); ++i) {
            SCOPED_TRACE(c.groups[i]);
            const auto& r = scanned.Records[i];
            EXPECT_EQ(r.spaceGroupNumber, c.numbers[i]);
            EXPECT_EQ(LowerCaseCopy(r.symbol), LowerCaseCopy(c.groups[i]));
            EXPECT_NEAR(r.wilsonB, bs[i], 0.001f);
            EXPECT_GT(r.wilsonK, 0.0f);
        }
        // The run ends in the last group scanned.
        EXPECT_EQ(LowerCaseCopy(Trimmed(SymmetryData.symbol)), LowerCaseCopy(c.groups.back()));
        EXPECT_NE(out.find("Korvan ends OK on: scan"), std::string::npos);
    }
}

// Every section up to the end comes along with each copy, the scan line
// of the first becomes its space group and every "spac" line of a further
// copy that copy's group; the loop runs the data section of each copy.
TEST_F(ScanRun, WholeProgramIsRepeatedPerSpaceGroup) {
    const std::string cell = CopySynthetic("sgdet_pnma.hkl");
    WriteText("scan.vek", "%structure scan\n%data\n" + cell + "\nspac scan\ncont C 40 O 8\nfobs\nform free\nrefl sgdet_pnma.hkl\n" +
                              "%memory\nwords 1000\n%end\n");
    ASSERT_EQ(Run({"scan.vek"}, true), 0) << ReadText(dir_ / "scan.out");
    const auto& P = SectionProgram;
    ASSERT_EQ(P.SectionCount, 5);
    std::vector<int> codes;
    for (int s = 1; s <= P.SectionCount; ++s) codes.push_back(P.SectionCodes(static_cast<std::size_t>(s)));
    EXPECT_EQ(codes, (std::vector<int>{SecData, 40, SecData, 40, SecEnd}));
    std::vector<std::string> records;
    for (int r = 1; r <= 14; ++r) records.emplace_back(P.Record(r));
    const std::vector<std::string> expected = {cell, "SpaceGroup P n 21 a", "cont C 40 O 8", "fobs", "form free", "refl sgdet_pnma.hkl",
                                               "words 1000",
                                               cell, "SpaceGroup P n m a", "cont C 40 O 8", "fobs", "form free", "refl sgdet_pnma.hkl",
                                               "words 1000"};
    EXPECT_EQ(records, expected);
    EXPECT_EQ(std::string(P.Record(15)), "");
    EXPECT_EQ(SpaceGroupScanRecords.Records.size(), 2u);
    EXPECT_NE(ReadText(dir_ / "scan.out").find("Korvan ends OK on: scan"), std::string::npos);
}

} // namespace
} // namespace vek::testing
