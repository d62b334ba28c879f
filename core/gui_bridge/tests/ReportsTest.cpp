// The reports of File > Summary and Refine > LSQ info: refused without an
// output file or without reflections, written into the scratch file
// "tmp.tmp" (rewritten by each report) and handed to the window with their
// titles; the summary makes the log first when the run has not. Report 6
// shows the tables of the current results under "Tables".
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/Reports.h"
#include "core/phasing/AbInitioReports.h"
#include "core/run/RunState.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace vek {
namespace {

struct Shown {
    std::string title, file;
    int mode;
};
std::vector<Shown> Windows;

int RecordWindow(const char* title, const char* file, int mode) {
    Windows.push_back({title, file, mode});
    return 0;
}

std::string Slurp(const fs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class ReportsTest : public ::testing::Test {
protected:
    void SetUp() override {
        kept_ = fs::current_path();
        dir_ = fs::temp_directory_path() / ("vekreports" + std::to_string(::getpid()));
        fs::create_directories(dir_);
        fs::current_path(dir_);
        WorkFileNames.Reset();
        ReportHooks.ShowResultFile = RecordWindow;
        Windows.clear();
        ResetMessageTexts();
    }
    void TearDown() override {
        ReportHooks.Reset();
        WorkFileNames.Reset();
        ReflectionCounts.NStored = 0;
        PhasingReport.BinName.clear();
        fs::current_path(kept_);
        fs::remove_all(dir_);
    }
    static void Name(int slot, const std::string& name) {
        WorkFileNames.Slot(slot) = name;
        WorkFileNames.Slot(slot).resize(WorkFileNamesBlock::NameLength, ' ');
    }
    fs::path kept_, dir_;
};

TEST_F(ReportsTest, RefusedWithoutAnOutputFileOrReflections) {
    EXPECT_EQ(ShowReport(1), -1);
    EXPECT_EQ(Trimmed(MessageText), "No information available at the moment, try later.");
    Name(15, "proj.out");
    Name(1, "proj.bin");
    for (int code : {1, 4}) {
        SCOPED_TRACE(code);
        ResetMessageTexts();
        EXPECT_EQ(ShowReport(code), -1);
        EXPECT_EQ(Trimmed(MessageText), "No LSQ info available: reflections needed.");
    }
    EXPECT_TRUE(Windows.empty());
    EXPECT_FALSE(fs::exists("tmp.tmp"));
}

TEST_F(ReportsTest, SummaryShowsTheLogTextAndConditionsReplaceIt) {
    Name(15, "proj.out");
    Name(1, "proj.bin");
    ReflectionCounts.NStored = 12;
    {
        std::ofstream log("proj.log");
        log << "<html><head><title>Run</title></head><body>\n<h2>Final results</h2>\n"
               "<table><tr><td>R</td><td>0.12 &amp; done</td></tr></table>\n\n\n<p>Trial &lt;7&gt;</p></body></html>\n";
    }
    ASSERT_EQ(ShowReport(1), 0);
    ASSERT_EQ(Windows.size(), 1u);
    EXPECT_EQ(Windows[0].title, "Summary (file proj.log)");
    EXPECT_EQ(Windows[0].file, "tmp.tmp");
    EXPECT_EQ(Windows[0].mode, 1);
    const std::string summary = Slurp("tmp.tmp");
    EXPECT_NE(summary.find("Final results\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("R 0.12 & done"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Trial <7>"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("<"), summary.find("<7>")) << summary;
    EXPECT_EQ(summary.find("\n\n\n"), std::string::npos) << summary;
    // The next report rewrites the scratch file.
    ASSERT_EQ(ShowReport(4), 0);
    ASSERT_EQ(Windows.size(), 2u);
    EXPECT_EQ(Windows[1].title, "Refinement conditions and atoms info");
    EXPECT_EQ(Windows[1].mode, 4);
    const std::string conditions = Slurp("tmp.tmp");
    EXPECT_NE(conditions.find("Refinement conditions"), std::string::npos);
    EXPECT_NE(conditions.find(" Atoms conditions"), std::string::npos);
    EXPECT_EQ(conditions.find("Final results"), std::string::npos);
}

TEST_F(ReportsTest, SummaryMakesTheLogWhenTheRunHasNot) {
    Name(15, "proj.out");
    Name(1, "proj.bin");
    ReflectionCounts.NStored = 12;
    ASSERT_FALSE(fs::exists("proj.log"));
    ASSERT_EQ(ShowReport(1), 0);
    EXPECT_TRUE(fs::exists("proj.log"));
    ASSERT_EQ(Windows.size(), 1u);
    EXPECT_EQ(Windows[0].title, "Summary (file proj.log)");
    EXPECT_TRUE(PhasingReport.BinName.empty()); // the run's own name is kept
}

std::string tablesTitle, tablesFile;
int tablesShown = 0;

TEST(Reports, TheTablesReportShowsTheTablesOfTheCurrentResults) {
    const fs::path dir = fs::temp_directory_path() / ("vek_reports_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    WorkFileNames.Reset();
    WorkFileNames.Slot(1) = "job.bin";
    WorkFileNames.Slot(15) = "job.lst";
    ReportHooks.ShowResultFile = [](const char* t, const char* f, int mode) {
        tablesTitle = t;
        tablesFile = f;
        tablesShown = mode;
        return 0;
    };
    ResultTablesText.clear();
    EXPECT_EQ(ShowReport(6), -1);
    EXPECT_EQ(tablesShown, 0);
    ResultTablesText = " Table   . Bond lengths (A) with e.s.d.'s in parentheses\n";
    EXPECT_EQ(ShowReport(6), 0);
    EXPECT_EQ(tablesShown, 6);
    EXPECT_EQ(tablesTitle, "Tables");
    EXPECT_EQ(tablesFile, "tmp.tmp");
    std::ifstream in("tmp.tmp");
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), ResultTablesText);
    ReportHooks.Reset();
    ResultTablesText.clear();
    WorkFileNames.Reset();
    fs::current_path(back);
    fs::remove_all(dir);
}

// Reports 8 and 9: the short and long distances of the model's atoms,
// in the scratch file and under their titles, nothing in the listing.
TEST_F(ReportsTest, ShortAndLongDistancesOfTheModel) {
    Name(15, "proj.out");
    Name(1, "proj.bin");
    float cell[13] = {10, 10, 10, 90, 90, 90};
    SetCell(cell);
    CrystalData.nSpecies = 1;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(1) = 6;
    CrystalData.bondLimits[1] = 1.6f;
    AtomCounts.AtomCount = 2;
    AllocAtomi(1);
    AtomCounts.AtomCount = 2;
    const float x[2] = {0.1f, 0.25f};
    for (std::size_t i = 1; i <= 2; ++i) {
        Atomi.AtPosition(1, i) = x[i - 1];
        Atomi.AtPosition(2, i) = Atomi.AtPosition(3, i) = 0.5f;
        Atomi.AtLabel.Set(i, i == 1 ? "C1" : "C2");
        Atomi.AtCode(i) = 10000;
    }
    std::FILE* listing = std::tmpfile();
    AttachUnit(6, listing);
    EXPECT_EQ(ShowReport(8), 0);
    std::string report = Slurp("tmp.tmp");
    EXPECT_EQ(report.find(" Short distances\n"), 0u) << report;
    EXPECT_NE(report.find(" C1 - C2 "), std::string::npos) << report;
    EXPECT_EQ(ShowReport(9), 0);
    report = Slurp("tmp.tmp");
    EXPECT_EQ(report.find(" Long distances\n"), 0u) << report;
    ASSERT_EQ(Windows.size(), 2u);
    EXPECT_EQ(Windows[0].title, "Short distances");
    EXPECT_EQ(Windows[1].title, "Long distances");
    EXPECT_EQ(std::ftell(listing), 0L);
    AttachUnit(6, nullptr);
    std::fclose(listing);
    AllocAtomi(2);
    AtomCounts.Reset();
    CrystalData.Reset();
}

} // namespace
} // namespace vek
