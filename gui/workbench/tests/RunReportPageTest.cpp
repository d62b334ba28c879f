// The HTML summary page: its fixed header, the log's lines unchanged, the
// image block only when the plot exists, an unwritable folder reported and
// no page left half written; Summary writes the page and starts the
// browser on it.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/run/ProgramBlocks.h"
#include "core/util/Text.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/RunReportPage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

using namespace vek;
namespace fs = std::filesystem;

namespace {

std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}
void Write(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

fs::path Scratch(const char* stem) {
    const fs::path d = fs::path(::testing::TempDir()) / (std::string(stem) + std::to_string(::getpid()));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

} // namespace

TEST(RunReportPage, HeaderLogAndImage) {
    EXPECT_EQ(RunReportJobName("/w/mystruct.bin"), "mystruct");
    EXPECT_EQ(RunReportJobName("a.b.bin"), "a");
    const fs::path dir = Scratch("vekpage");
    Write(dir / "mystruct.log", "<b><big>Data</big></b>\n<span foreground=\"red\">R = 12.3</span>\nlast");
    Write(dir / "mystruct_fPlot.png", "png");
    std::string error;
    const std::string page = WriteRunReportPage(dir.string(), "mystruct", error); // no trailing '/'
    ASSERT_EQ(page, (dir / "mystruct.htm").string());
    const std::string text = Read(page);
    std::istringstream lines(text);
    std::string line;
    for (int i = 0; i < 10 && std::getline(lines, line); ++i) {}
    EXPECT_EQ(line, "<p align=\"left\"><font size=\"5\" style=\"font-family: times new roman,times,serif;\"color=\"#FF0000\">"
                    "<b>Summary for mystruct</b></font></p> <hr color=\"#000080\" size=\"1\"><pre>");
    EXPECT_NE(text.find("<title>mystruct</title>\n"), std::string::npos);
    EXPECT_NE(text.find("<pre>\n<b><big>Data</big></b>\n<span foreground=\"red\">R = 12.3</span>\nlast\n"), std::string::npos);
    EXPECT_NE(text.find("<u><b>Image File: " + (dir / "mystruct_fPlot.png").string() + "</b></u></p>\n"
                        "<img border=\"0\" src=\"mystruct_fPlot.png\" >\n</font>\n</pre>\n</body>\n</html>\n"),
              std::string::npos);

    // Without log and image: the header and the closing tags only.
    fs::remove(dir / "mystruct.log");
    fs::remove(dir / "mystruct_fPlot.png");
    ASSERT_FALSE(WriteRunReportPage(dir.string() + "/", "mystruct", error).empty());
    const std::string bare = Read(dir / "mystruct.htm");
    EXPECT_NE(bare.find("size=\"1\"><pre>\n</font>\n</pre>\n</body>\n</html>\n"), std::string::npos);
    EXPECT_EQ(bare.find("Image File"), std::string::npos);

    // A folder that cannot take the page: said, and nothing left behind.
    EXPECT_TRUE(WriteRunReportPage((dir / "no" / "such").string(), "mystruct", error).empty());
    EXPECT_NE(error.find("Cannot write the report page"), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "no"));
    fs::remove_all(dir);
}

TEST(RunReportPage, SummaryOpensThePageInTheBrowser) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekreport");
    MainState.Reset();
    ASSERT_TRUE(test::StartWorkbenchWindow(false));
    const fs::path browser = root / "browser.sh", seen = root / "seen.txt";
    Write(browser, "#!/bin/sh\necho \"$@\" > '" + seen.string() + "'\n");
    fs::permissions(browser, fs::perms::owner_all);
    WorkbenchConfig.browser = browser.string();
    RunPaths.WorkDirectory = Padded(root.string(), 256);
    MainState.projectBinName = (root / "sucrose.bin").string();
    Write(root / "sucrose.log", "Summary line\n");
    ShowResultFile("Summary", "tmp.tmp", 1);
    for (int i = 0; i < 100 && !fs::exists(seen); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(fs::exists(root / "sucrose.htm"));
    EXPECT_NE(Read(root / "sucrose.htm").find("Summary line"), std::string::npos);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_NE(Read(seen).find("sucrose.htm"), std::string::npos);
    RunPaths.WorkDirectory.clear();
    WorkbenchConfig.browser.clear();
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    fs::remove_all(root);
}
