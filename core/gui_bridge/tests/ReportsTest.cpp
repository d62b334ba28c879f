// Report 6: the tables of the current results written into tmp.tmp and
// shown under "Tables"; without tables the error box and no window.
#include "core/gui_bridge/Reports.h"

#include "core/run/RunState.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace vek {
namespace {

namespace fs = std::filesystem;

std::string title, file;
int shown = 0;

TEST(Reports, TheTablesReportShowsTheTablesOfTheCurrentResults) {
    const fs::path dir = fs::temp_directory_path() / ("vek_reports_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path back = fs::current_path();
    fs::current_path(dir);
    WorkFileNames.Reset();
    WorkFileNames.Slot(1) = "job.bin";
    ReportHooks.ShowResultFile = [](const char* t, const char* f, int mode) {
        title = t;
        file = f;
        shown = mode;
        return 0;
    };
    ResultTablesText.clear();
    EXPECT_EQ(ShowReport(6), -1);
    EXPECT_EQ(shown, 0);
    ResultTablesText = " Table   . Bond lengths (A) with e.s.d.'s in parentheses\n";
    EXPECT_EQ(ShowReport(6), 0);
    EXPECT_EQ(shown, 6);
    EXPECT_EQ(title, "Tables");
    EXPECT_EQ(file, "tmp.tmp");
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

} // namespace
} // namespace vek
