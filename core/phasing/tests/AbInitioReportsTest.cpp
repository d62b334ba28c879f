#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/TrialPhases.h"
#include "core/phasing/AbInitioReports.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

class AbInitioReports : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() / ("vek_reports_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        PhasingReport.Reset();
        PhasingReport.BinName = (dir / "proj_task1.bin").string();
        PhasingReport.DerivedStem = (dir / "proj").string();
        ReflectionCounts.Reset();
    }
    void TearDown() override {
        PhasingReport.Reset();
        AllocInitialPhases(2, 0, 0);
        std::filesystem::remove_all(dir);
    }
    std::vector<std::string> Lines(const std::string& suffix) {
        std::ifstream in(dir / ("proj_task1" + suffix));
        std::vector<std::string> lines;
        for (std::string l; std::getline(in, l);) lines.push_back(l);
        return lines;
    }
    std::string Text(const std::string& suffix) {
        std::string all;
        for (const auto& l : Lines(suffix)) all += l + "\n";
        return all;
    }
    std::filesystem::path dir;
};

TEST(ReportNames, TheBinNameGivesTheReportAndThePage) {
    struct Case {
        const char* bin;
        const char* suffix;
        const char* name;
    } cases[] = {
        {"proj.bin", ".log", "proj.log"},
        {"work/proj_task1.bin  ", "_files.log", "work/proj_task1_files.log"},
        {"proj.binary.bin", ".log", "proj.log"},
        {"noextension", ".log", ".log"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bin);
        EXPECT_EQ(ReportFileName(c.bin, c.suffix), c.name);
    }
    EXPECT_EQ(HtmlEscape("a<b>&\"c'"), "a&lt;b&gt;&amp;&quot;c&#39;");
}

TEST_F(AbInitioReports, TextPiecesTitlesAndTheTrailer) {
    // A structure name cannot add markup to the page.
    PhasingReport.StructureLine = "Structure: <script>x</script>";
    WriteFilesProducedHtml(0, 0);
    const std::string page = Text("_files.log");
    EXPECT_EQ(page.find("<script>"), std::string::npos);
    EXPECT_NE(page.find("Structure: &lt;script&gt;x&lt;/script&gt;"), std::string::npos);
    EXPECT_NE(page.find("Ab Initio structure determination."), std::string::npos);

    // Mode 7 creates the report and writes nothing; mode 3 writes a blank
    // for an empty line, the text otherwise; mode 4 an empty line and the
    // trailer; mode 9 the text as an escaped red title.
    WritePhasingReportHtml(7);
    ASSERT_TRUE(std::filesystem::exists(dir / "proj_task1.log"));
    EXPECT_TRUE(Lines(".log").empty());
    PhasingReport.ReportLine = "   ";
    WritePhasingReportHtml(3);
    PhasingReport.ReportLine = " Best trial #7 recovered   ";
    WritePhasingReportHtml(3);
    PhasingReport.ReportLine = "A & B";
    WritePhasingReportHtml(9);
    PhasingReport.ReportLine.clear();
    WritePhasingReportHtml(4);
    const auto lines = Lines(".log");
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines[0], " ");
    EXPECT_EQ(lines[1], " Best trial #7 recovered");
    EXPECT_NE(lines[2].find("<b>A &amp; B</b>"), std::string::npos);
    EXPECT_EQ(lines[3], "");
    EXPECT_NE(lines.back().find("Top"), std::string::npos);
    // Mode 0 starts the file anew.
    WritePhasingReportHtml(0);
    EXPECT_EQ(Text(".log").find("Best trial"), std::string::npos);
}

TEST_F(AbInitioReports, FigureOfMeritTableThreeEntriesALine) {
    struct Case {
        int32_t kept, lines;
    } cases[] = {{4, 2}, {3, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kept);
        AllocInitialPhases(1, 5, std::max(c.kept, 1));
        InitialPhases.nKeptInitial = c.kept;
        for (int32_t s = 1; s <= c.kept; ++s) {
            TrialFigures f{};
            f[4] = Word4::FromReal(0.5f + 0.1f * static_cast<float>(s));
            f[9] = Word4::FromReal(s == 2 ? 17.5f : static_cast<float>(10 * s));
            Array1<float> w(5, 1.0f);
            Array1<int32_t> p(5, 90);
            KeepTrialPhases(1, s, f, w, p);
        }
        WritePhasingReportHtml(7);
        std::filesystem::remove(dir / "proj_task1.log");
        WritePhasingReportHtml(1);
        const auto lines = Lines(".log");
        // Blank, heading, blank, header, blank, the entry lines, one blank.
        ASSERT_EQ(lines.size(), 6u + static_cast<std::size_t>(c.lines));
        EXPECT_NE(lines[1].find("+++++++++++++  Figures  of  merit  ++++++++++++"), std::string::npos);
        EXPECT_EQ(lines.back(), " ");
        if (c.kept >= 3) {
            EXPECT_EQ(lines[5], "   1  (   10)  0.600" + std::string(7, ' ') + "   2  (   18)  0.700" + std::string(7, ' ') +
                                    "   3  (   30)  0.800");
        }
        if (c.kept == 4) EXPECT_EQ(lines[6], "   4  (   40)  0.900");
        AllocInitialPhases(2, 0, 0);
    }
}

TEST_F(AbInitioReports, FilesProducedEntries) {
    PhasingReport.KeptSetCount = 3;
    PhasingReport.PhaseSetMtzName = "proj_phases.mtz";
    WriteFilesProducedHtml(0, 0);
    PhasingReport.HandOverName = "proj_edm.mtz";
    WriteFilesProducedHtml(2, 0);
    PhasingReport.HandOverName = "proj_heavy.pdb";
    WriteFilesProducedHtml(3, 2);
    WriteFilesProducedHtml(9, 0);
    const std::string page = Text("_files.log");
    EXPECT_NE(page.find("MTZ file containing  3 set(s) of phases, ordered by figure of merit"), std::string::npos);
    EXPECT_NE(page.find("proj_phases.mtz"), std::string::npos);
    EXPECT_NE(page.find("     Each set includes the group of columns: "), std::string::npos);
    EXPECT_NE(page.find("        PHIAB (phases)"), std::string::npos);
    EXPECT_NE(page.find("    MTZ file containing phases refined by EDM"), std::string::npos);
    EXPECT_NE(page.find("    Information about   2 heavy atom(s) in PDB format\n      proj_heavy.pdb"), std::string::npos);
    // The header twice around the files-produced block.
    std::size_t first = page.find("Ab Initio structure determination."), second = page.rfind("Ab Initio structure determination.");
    EXPECT_LT(first, second);
    // A substructure run with the macromolecular flag off: mode 1 writes
    // only its blank line.
    std::filesystem::remove(dir / "proj_task1_files.log");
    ReflectionCounts.DerivativeKind = 1;
    WriteFilesProducedHtml(1, 0);
    EXPECT_EQ(Lines("_files.log"), std::vector<std::string>{" "});
    ReflectionCounts.DerivativeKind = 0;
}

} // namespace
} // namespace vek

namespace vek {
namespace {

class PhaseSetSummary : public AbInitioReports {
protected:
    void SetUp() override {
        AbInitioReports::SetUp();
        listing = std::tmpfile();
        AttachUnit(6, listing);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing);
        AbInitioReports::TearDown();
    }
    std::string Listing() {
        std::fflush(listing);
        std::rewind(listing);
        std::string s;
        for (int c; (c = std::fgetc(listing)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::FILE* listing = nullptr;
};

TEST_F(PhaseSetSummary, SetsAndBestModelSentences) {
    const std::string mtz = (dir / "proj_1_vek.mtz").string();
    std::ofstream(mtz) << "x";
    struct Case {
        int32_t sets, format, building;
        float r;
        const char* setLine;
        const char* modelLine;
    } cases[] = {
        {3, 0, 0, 0.2345f, "      3 sets of phases stored in MTZ file: proj_1_vek.mtz",
         " Best model coordinates stored in PDB file: best.pdb (R = 23.45%)"},
        {1, 1, 0, 0.1f, "  1 set of phases stored in MTZ file: proj_1_vek.mtz",
         " Best model coordinates stored in INS file: best.pdb (R = 10.00%)"},
        {1, 0, 1, 0.1f, "  1 set of phases stored in MTZ file: proj_1_vek.mtz", nullptr},
        {0, 0, 0, 0.1f, "  No sets of phases produced !!!", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.setLine);
        std::filesystem::remove(dir / "proj_task1.log");
        std::freopen(nullptr, "w+", listing);
        PhasingReport.KeptSetCount = c.sets;
        PhasingReport.PhaseSetMtzName = mtz;
        PhasingReport.OutputFormat = c.format;
        PhasingReport.AutomaticBuilding = c.building;
        PhasingReport.BestModelFile = "best.pdb";
        PhasingReport.BestModelR = c.r;
        ReportPhaseSetsAndBestModel();
        const std::string text = Listing();
        EXPECT_NE(text.find(std::string(c.setLine) + "\n"), std::string::npos) << text;
        const std::string report = Text(".log");
        if (c.modelLine) {
            EXPECT_NE(text.find(std::string(c.modelLine) + "\n"), std::string::npos) << text;
            EXPECT_NE(report.find(" \n   " + std::string(c.modelLine) + "\n"), std::string::npos) << report;
        } else {
            EXPECT_EQ(text.find("Best model"), std::string::npos);
            EXPECT_EQ(report.find("Best model"), std::string::npos);
        }
        // The files-produced block goes to the report with the sets.
        EXPECT_EQ(report.find("Files produced") != std::string::npos, c.sets > 0);
    }
}

} // namespace
} // namespace vek
