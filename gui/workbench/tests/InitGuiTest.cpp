// GTK start-up settles the three font roles and writes them back.
#include "GtkTestEnv.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vek;

TEST(InitGui, FontRoles) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    fs::path root = fs::temp_directory_path() / ("vekfonts" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("VEKCFGDIR", (root / "cfg").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    ProgramConfig c("Korvan", "Vek", "vekdir", "vek", 1, "", "");
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(c.InitProgramConfig(1, argv));
    c.textFont = "Serif 11"; // proportional: "m" and "l" differ
    c.plotFont = "";
    c.uiFont = "Courier 20";
    ASSERT_EQ(InitGui(c), 0);
    EXPECT_NE(c.textFont.find("Monospace"), std::string::npos) << c.textFont;
    PangoFontDescription* plot = pango_font_description_from_string(c.plotFont.c_str());
    EXPECT_EQ(pango_font_description_get_weight(plot), PANGO_WEIGHT_BOLD);
    EXPECT_EQ(pango_font_description_get_size(plot), 10 * PANGO_SCALE);
    pango_font_description_free(plot);
    EXPECT_EQ(c.uiFont.find("Courier"), std::string::npos); // the system font takes its place
    std::ifstream in(c.configFile);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_GT(lines.size(), 11u);
    EXPECT_EQ(lines[8], c.plotFont);
    EXPECT_EQ(lines[9], c.textFont);
    EXPECT_EQ(lines[10], c.uiFont);
    fs::remove_all(root);
}
