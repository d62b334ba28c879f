// Filter specs, save-name completion, path checks, and one selector run
// answered in process.
#include "gui/toolkit/FileSelector.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using namespace vek;


TEST(FileSelector, FilterSpecEntries) {
    auto e = ParseFilterSpec("Protein Data Bank (*.pdb,*.ent)@All Readable Files!(*.cif,*.res)@Any (*.*)");
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].name, "Protein Data Bank (*.pdb,*.ent)");
    EXPECT_EQ(e[0].patterns, (std::vector<std::string>{"*.pdb", "*.ent"}));
    EXPECT_EQ(e[1].name, "All Readable Files");
    EXPECT_EQ(e[1].patterns, (std::vector<std::string>{"*.cif", "*.res"}));
    EXPECT_EQ(e[2].patterns, (std::vector<std::string>{"*"}));
    auto all = ParseFilterSpec("*.*");
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].name, "*.*");
    EXPECT_EQ(GetFilterSuffix("PNG (*.png)@JPEG (*.jpg)", -1), "png");
    EXPECT_EQ(GetFilterSuffix("PNG (*.png)@JPEG (*.jpg)", 1), "jpg");
    EXPECT_EQ(GetFilterSuffix("*.*", 0), "");
    EXPECT_EQ(PatternFromFileName("map.phs"), "*.phs");
    EXPECT_EQ(PatternFromFileName("README"), "*.*");
}

TEST(FileSelector, SaveNamesFollowTheFilter) {
    struct Case { const char* name; const char* filterText; const char* expected; };
    const Case cases[] = {
        {"plot", "PNG image (*.png)", "plot.png"},
        {"plot.PNG", "PNG image (*.png)", "plot.PNG"},
        {"plot.jpg", "PNG image (*.png)", "plot.jpg.png"},
        {"a", "Project (*.prj)", "a_vek.prj"},
        {"anything.x", "*.*", "anything.x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CompleteSaveName(c.name, c.filterText, -1), c.expected);
    }
}

TEST(FileSelector, PathChecks) {
    fs::path dir = fs::temp_directory_path() / ("vekfs" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "f.txt") << "x";
    bool ask = false;
    EXPECT_EQ(CheckChosenPath((dir / "no.txt").string(), false, false, ask), "The selection '" + (dir / "no.txt").string() + "' does not exist");
    EXPECT_EQ(CheckChosenPath(dir.string(), false, false, ask), "Please select an existing filename");
    EXPECT_EQ(CheckChosenPath((dir / "f.txt").string(), false, false, ask), "");
    EXPECT_EQ(CheckChosenPath((dir / "f.txt").string(), true, false, ask), "");
    EXPECT_TRUE(ask);
    EXPECT_EQ(CheckChosenPath((dir / "new.txt").string(), true, false, ask), "");
    EXPECT_FALSE(ask);
    EXPECT_EQ(CheckChosenPath(dir.string(), false, true, ask), "");
    fs::remove_all(dir);
}

