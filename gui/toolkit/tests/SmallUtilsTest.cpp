// Token parsing, extensions, the address handed to the browser, and
// starting outside programs with whole arguments.
#include "gui/toolkit/ResidueKinds.h"
#include "gui/toolkit/SmallUtils.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace fs = std::filesystem;
using namespace vek;

TEST(SmallUtils, ParseIntegersAndFloats) {
    int v[5];
    ParseIntegers("  3 x -7", " ", 5, v);
    EXPECT_EQ((std::vector<int>(v, v + 5)), (std::vector<int>{3, 0, -7, 0, 0}));
    ParseIntegers("17.10", ".", 2, v);
    EXPECT_EQ(v[0] * 100 + v[1], 1710);
    float f[4];
    ParseFloats("0.250000 1e-1 abc", " ", 4, f);
    EXPECT_FLOAT_EQ(f[0], 0.25f);
    EXPECT_FLOAT_EQ(f[1], 0.1f);
    EXPECT_FLOAT_EQ(f[2], 0.0f);
    EXPECT_FLOAT_EQ(f[3], 0.0f);
}

TEST(SmallUtils, ExtensionsAndFilters) {
    EXPECT_EQ(GetExtension("a.b.pdb"), "pdb");
    EXPECT_EQ(GetExtension("noext"), "");
    EXPECT_EQ(IndexOfExtension({"ins", "RES"}, "x.res"), 1);
    EXPECT_EQ(IndexOfExtension({"ins"}, "x.  "), -1);
    EXPECT_EQ(FilterExtensions("PNG (*.png)@JPEG (*.jpg,*.jpeg)@All (*.*)"), "png,jpg,jpeg,");
    std::vector<std::string> pieces;
    SplitByComma("a,,b,", pieces);
    EXPECT_EQ(pieces, (std::vector<std::string>{"a", "", "b", ""}));
}

TEST(SmallUtils, AddressForTheBrowser) {
    char* cwd = g_get_current_dir();
    const std::string here = cwd;
    g_free(cwd);
    struct Case { std::string in, out; };
    const Case cases[] = {
        {"http://example.org/a", "http://example.org/a"},
        {"https://example.org", "https://example.org"},
        {"file:///tmp/x.html", "file:///tmp/x.html"},
        {"mailto:someone@example.org", "mailto:someone@example.org"},
        // Not URLs although they contain "http" or "file:".
        {"/data/http-notes/readme file:1.html", "file:///data/http-notes/readme%20file:1.html"},
        {"/tmp/report.html", "file:///tmp/report.html"},
        {"help/index.html", "file://" + here + "/help/index.html"},
        {"C:/x.html", "file://" + here + "/C:/x.html"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(UrlForOpening(c.in), c.out);
    }
}

TEST(SmallUtils, SpawnKeepsArgumentsWhole) {
    fs::path dir = fs::temp_directory_path() / ("vekspawn" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path script = dir / "standin.sh";
    fs::path log = dir / "args.txt";
    std::ofstream(script) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> " << log.string() << "; done\n";
    fs::permissions(script, fs::perms::owner_all);

    std::string error;
    EXPECT_EQ(SpawnCommand("", {}, error), -1);
    EXPECT_EQ(error, "no executable provided");
    ASSERT_EQ(SpawnCommand(script.string(), {"one two", "it's; rm -rf x"}, error), 0) << error;
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in(log);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "one two\nit's; rm -rf x\n");

    fs::remove(log);
    ::setenv("BROWSER", script.c_str(), 1);
    EXPECT_TRUE(OpenUrl("/tmp/a b.html", "ignored"));
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in2(log);
    std::string line;
    std::getline(in2, line);
    EXPECT_EQ(line, "file:///tmp/a%20b.html");
    ::unsetenv("BROWSER");
    // The configured browser program is the one started.
    fs::remove(log);
    EXPECT_TRUE(OpenUrl("https://example.org/x?a=1&b=2", script.c_str()));
    for (int i = 0; i < 200 && !fs::exists(log); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::ifstream in3(log);
    std::getline(in3, line);
    EXPECT_EQ(line, "https://example.org/x?a=1&b=2");
    EXPECT_EQ(SpawnCommand((dir / "nonexistent").string(), {"a b"}, error), -1);
    EXPECT_NE(error.find("Failed to execute the following command : "), std::string::npos);
    EXPECT_NE(error.find("'a b'"), std::string::npos);
    fs::remove_all(dir);
}

TEST(SmallUtils, ComboItemsCountFromOne) {
    if (!gdk_display_get_default()) GTEST_SKIP() << "no display";
    const char* texts[] = {"xFirst", "ySecond", "zThird"};
    int index = -1;
    GtkWidget* combo = NewComboBox(nullptr, texts, 3, 0, &index, nullptr, false);
    EXPECT_EQ(GetComboActive(combo), 0); // active item 0: none
    EXPECT_STREQ(static_cast<const char*>(g_object_get_data(G_OBJECT(combo), "1")), "Second");
    SelectComboItem(combo, 2);
    EXPECT_EQ(index, 2);
    char* t = GetComboText(combo);
    EXPECT_STREQ(t, "ySecond");
    g_free(t);
    FillComboFromList(combo, {"a", "b"});
    EXPECT_EQ(CountComboItems(combo), 2);
    EXPECT_EQ(GetComboActive(combo), 1);
    EXPECT_EQ(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(combo), "b")), 1u);
    GtkWidget* align = GTK_WIDGET(g_object_get_data(G_OBJECT(combo), "parent"));
    g_object_ref_sink(align);
    gtk_widget_destroy(align);
    g_object_unref(align);
}

TEST(SmallUtils, WritableImageFormatsPngFirst) {
    std::vector<std::string> names, exts;
    std::string filter;
    int n = ListWritableImageFormats(names, exts, filter);
    ASSERT_GT(n, 0);
    EXPECT_EQ(names[0], "png");
    EXPECT_EQ(filter.rfind("*.png", 0), 0u);
    EXPECT_EQ(static_cast<int>(exts.size()), n);
}

TEST(SmallUtils, ResidueKindsByCode) {
    struct Case {
        int code;
        bool amino, nucleotide;
    } cases[] = {{1, true, false},    {21, true, false},  {22, false, true},  {26, false, true}, {27, false, false},
                 {499, false, false}, {500, true, false}, {600, false, true}, {601, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(IsAminoAcidResidue(c.code), c.amino);
        EXPECT_EQ(IsNucleotideResidue(c.code), c.nucleotide);
    }
}
