// The per-user configuration file: creation, checks, repair, line rewrites
// under a lock, and the start-up blocks handed to the core.
#include "core/model/PovScene.h"
#include "core/run/ProgramBlocks.h"
#include "core/util/Gateway.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/Startup.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace vek;

namespace {

std::vector<std::string> ReadLines(const fs::path& p) {
    std::vector<std::string> lines;
    std::ifstream in(p);
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

void WriteLines(const fs::path& p, const std::vector<std::string>& lines) {
    std::ofstream out(p);
    for (const auto& l : lines) out << l << "\n";
}

class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("vekcfg" + std::to_string(::getpid()) + "_" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_ / "cfg");
        fs::create_directories(root_ / "data" / "examples" / "vek");
        fs::create_directories(root_ / "home");
        std::ofstream(root_ / "data" / "Vek.gru") << "groups\n";
        ::setenv("VEKCFGDIR", (root_ / "cfg").c_str(), 1);
        ::setenv("VEKDATA", (root_ / "data").c_str(), 1);
        ::setenv("HOME", (root_ / "home").c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("VEKCFGDIR");
        fs::remove_all(root_);
    }
    static ProgramConfig Workbench() { return ProgramConfig("Korvan", "Vek", "vekdir", "vek", 1, "", ""); }
    bool Open(ProgramConfig& c) {
        c.installDataDir = (root_ / "data").string();
        return c.OpenConfigDirectory();
    }
    fs::path File() const { return root_ / "cfg" / "Korvan-17.10.cfg"; }
    fs::path root_;
};

} // namespace

TEST_F(ConfigFile, CreatedWithDefaults) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    auto lines = ReadLines(File());
    ASSERT_EQ(lines.size(), 441u);
    EXPECT_EQ(lines[0], "Korvan;17.10");
    EXPECT_EQ(lines[1], (root_ / "cfg").string());
    EXPECT_EQ(lines[3], "povray");
    EXPECT_EQ(lines[4], (root_ / "cfg" / "Vek.gru").string());
    EXPECT_EQ(lines[5], (root_ / "home" / "share" / "qandor" / "examples" / "vek").string());
    EXPECT_EQ(lines[11], "3 1020 713 1 1 0 0 1 0  -99 -99");
    EXPECT_EQ(lines[12], "    0  0  0  0");
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lines[static_cast<std::size_t>(13 + i)], "#" + std::to_string(i + 1));
    EXPECT_EQ(lines[18], "0 0 0");
    EXPECT_EQ(lines[33], "255 255 0");
    EXPECT_EQ(lines[34], "0.000000 0.000000 0.000000 1.000000");
    EXPECT_EQ(lines[424], "18");
    EXPECT_EQ(lines[440], "18");
    EXPECT_TRUE(fs::exists(root_ / "cfg" / "Vek.gru"));
    EXPECT_TRUE(fs::exists(root_ / "cfg" / "Vekfonts.bu"));
    // A second start finds the file sound and leaves it as it is.
    auto before = ReadLines(File());
    auto again = Workbench();
    ASSERT_TRUE(Open(again));
    EXPECT_EQ(ReadLines(File()), before);
}

// Colours 16-373 of a new file come from the element, residue, chain,
// nucleotide and secondary-structure colour tables.
TEST_F(ConfigFile, DefaultColoursFromTheColourTables) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    auto lines = ReadLines(File());
    ASSERT_EQ(lines.size(), 441u);
    struct Case { int colour; float r, g, b; const char* what; };
    const Case cases[] = {
        {16 + 5, 144 / 255.f, 144 / 255.f, 144 / 255.f, "carbon"},
        {16 + 7, 1.0f, 13 / 255.f, 13 / 255.f, "oxygen"},
        {16 + 300, 1, 0, 0, "alanine"},
        {16 + 321, 192 / 255.f, 208 / 255.f, 1, "chain A"},
        {16 + 352, 1, 0, 0, "helix"},
        {16 + 357, 0, 0.8f, 0.8f, "last table colour"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        float r = -1, g = -1, b = -1, a = -1;
        ASSERT_EQ(std::sscanf(lines[static_cast<std::size_t>(34 + k.colour)].c_str(), "%f %f %f %f", &r, &g, &b, &a), 4);
        EXPECT_NEAR(r, k.r, 1e-5);
        EXPECT_NEAR(g, k.g, 1e-5);
        EXPECT_NEAR(b, k.b, 1e-5);
        EXPECT_NEAR(a, 1.0f, 1e-5);
    }
}

// A groups file lost from the configuration directory (or never copied,
// when the installation could not be found at creation) comes back at the
// next start; one the user keeps elsewhere is left alone.
TEST_F(ConfigFile, MissingGroupsFileCopiedAgain) {
    {
        auto c = Workbench();
        ASSERT_TRUE(Open(c));
    }
    const fs::path groups = root_ / "cfg" / "Vek.gru";
    fs::remove(groups);
    {
        auto c = Workbench();
        ASSERT_TRUE(Open(c));
        EXPECT_EQ(c.GetGroupsFilePath(), groups.string());
    }
    ASSERT_TRUE(fs::exists(groups));
    EXPECT_EQ(ReadLines(groups)[0], "groups");
    WriteLines(groups, {"my groups"});
    {
        auto c = Workbench();
        ASSERT_TRUE(Open(c));
    }
    EXPECT_EQ(ReadLines(groups)[0], "my groups"); // never copied over

    auto lines = ReadLines(File());
    const fs::path elsewhere = root_ / "home" / "mine.gru";
    lines[4] = elsewhere.string();
    WriteLines(File(), lines);
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    EXPECT_EQ(c.GetGroupsFilePath(), elsewhere.string());
    EXPECT_FALSE(fs::exists(elsewhere));
}

// The help page that the Help menu opens is the page the core checks at
// the start of every run: both look in the installation data directory.
TEST_F(ConfigFile, HelpPageInTheInstallationDataDirectory) {
    ::unsetenv("VEKDATA");
    auto c = Workbench();
    std::vector<char*> argv = {const_cast<char*>("korvan")};
    ASSERT_TRUE(c.InitProgramConfig(1, argv.data())) << c.lastError;
    EXPECT_EQ(c.GetShareDir(), InstallationDataDir());
    EXPECT_TRUE(fs::exists(c.GetShareDir() + "/Korvan.htm")) << c.GetShareDir();
}

TEST_F(ConfigFile, StaleOrForeignFileIsRecreated) {
    struct Case { const char* what; int line; std::string text; };
    const Case cases[] = {
        {"older version", 0, "Korvan;17.09"},
        {"other user's directory", 1, "/home/someone/.qandorx86_64"},
        {"no end mark", 424, "17"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.what);
        auto c = Workbench();
        ASSERT_TRUE(Open(c));
        auto lines = ReadLines(File());
        lines[3] = "my-povray";
        lines[static_cast<std::size_t>(k.line)] = k.text;
        WriteLines(File(), lines);
        auto d = Workbench();
        ASSERT_TRUE(Open(d));
        auto now = ReadLines(File());
        EXPECT_EQ(now.size(), 441u);
        EXPECT_EQ(now[3], "povray");
        EXPECT_EQ(now[0], "Korvan;17.10");
        fs::remove(File());
    }
}

TEST_F(ConfigFile, MissingLineRepairedAndRecentsReset) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    auto lines = ReadLines(File());
    lines[2] = "mybrowser";
    lines[3] = "";
    lines[13] = "/data/p1";
    lines[14] = "/data/p2";
    WriteLines(File(), lines);
    auto d = Workbench();
    ASSERT_TRUE(Open(d));
    EXPECT_EQ(d.recentCount, 2); // read before the repair
    auto now = ReadLines(File());
    EXPECT_EQ(now[2], "mybrowser");
    EXPECT_EQ(now[3], "povray");
    EXPECT_EQ(now[13], "#1");
    EXPECT_EQ(now[14], "#2");
    EXPECT_EQ(now.size(), 440u);
}

TEST_F(ConfigFile, SettingsCorrectedOnReading) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    struct Case { std::string line; int label, height; };
    const Case cases[] = {{"9 800 0 1 1 0 0 1 0  -99 -99", 3, 1},
                          {"7 800 -5 1 1 0 0 1 0  -99 -99", 7, 1},
                          {"0 800 600", 3, 600}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.line);
        c.ApplySettingsLine(k.line);
        EXPECT_EQ(c.labelMode, k.label);
        EXPECT_EQ(c.height, k.height);
    }
}

TEST_F(ConfigFile, HeightBelowOneClampedWhenSaved) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    c.height = 0;
    EXPECT_TRUE(c.SaveSettingsLine());
    EXPECT_EQ(c.height, 1);
    EXPECT_EQ(ReadLines(File())[11], "3 1020 1 1 1 0 0 1 0  -99 -99");
}

TEST_F(ConfigFile, LongLineReadWhole) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    std::string longPath = "/" + std::string(400, 'w') + "/work";
    ASSERT_TRUE(c.ReplaceConfigLine(5, longPath));
    ASSERT_TRUE(c.ReplaceConfigLine(13, "/data/project1"));
    auto d = Workbench();
    ASSERT_TRUE(Open(d));
    EXPECT_EQ(d.workDir, longPath);
    EXPECT_EQ(d.recentCount, 1); // not re-created: the recent project survives
    EXPECT_EQ(ReadLines(File())[13], "/data/project1");
}

TEST_F(ConfigFile, ColourRoundTrip) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    c.colours[100] = {0.25f, 0.5f, 0.75f, 1.0f};
    c.configuredPalette[3] = {1, 2, 3};
    ASSERT_TRUE(c.SaveColourSettings());
    EXPECT_EQ(ReadLines(File()).size(), 425u);
    auto d = Workbench();
    ASSERT_TRUE(Open(d));
    EXPECT_FLOAT_EQ(d.colours[100].r, 0.25f);
    EXPECT_FLOAT_EQ(d.colours[100].b, 0.75f);
    EXPECT_EQ(d.configuredPalette[3], (std::array<int, 3>{1, 2, 3}));
}

TEST_F(ConfigFile, NoConfigWritesNothing) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    auto before = ReadLines(File());
    c.noConfig = 1;
    c.width = 500;
    c.colours[7] = {0.1f, 0.1f, 0.1f, 1};
    c.textFont = "Courier 9";
    EXPECT_TRUE(c.SaveSettingsLine());
    EXPECT_TRUE(c.SaveColourSettings());
    EXPECT_TRUE(c.SaveFontLines());
    EXPECT_EQ(ReadLines(File()), before);
    EXPECT_NE(ReadLines(root_ / "cfg" / "Vekfonts.bu")[0], "Courier 9");
}

TEST_F(ConfigFile, FailedRewriteReported) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    fs::remove(File());
    fs::create_directory(File()); // the file name is taken by a directory
    EXPECT_FALSE(c.ReplaceConfigLine(2, "x"));
    EXPECT_FALSE(c.lastError.empty());
    fs::remove(File());
}

TEST_F(ConfigFile, ConcurrentRewritesLoseNothing) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    pid_t child = ::fork();
    if (child == 0) {
        auto mine = Workbench();
        mine.configDir = c.configDir;
        mine.configFile = c.configFile;
        bool ok = true;
        for (int i = 0; i < 40; ++i) ok = ok && mine.ReplaceConfigLine(2, "browser-" + std::to_string(i));
        ::_exit(ok ? 0 : 1);
    }
    for (int i = 0; i < 40; ++i) ASSERT_TRUE(c.ReplaceConfigLine(3, "povray-" + std::to_string(i)));
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    auto lines = ReadLines(File());
    EXPECT_EQ(lines[2], "browser-39");
    EXPECT_EQ(lines[3], "povray-39");
    EXPECT_EQ(lines.size(), 440u);
    for (const auto& e : fs::directory_iterator(root_ / "cfg"))
        if (e.path().extension() != ".lock") {
            EXPECT_EQ(e.path().string().find(".cfg."), std::string::npos) << "temporary left: " << e.path();
        }
}

TEST_F(ConfigFile, BlankDisplayNameKeepsDefaults) {
    ProgramConfig v(" ", "ovix", "ovixdir", "viewer", 4, " ", " ");
    v.colours[5] = {0.3f, 0.3f, 0.3f, 1};
    EXPECT_TRUE(v.InitViewerConfig(nullptr));
    EXPECT_FLOAT_EQ(v.colours[5].r, DefaultTableA[5].r);
    EXPECT_FALSE(fs::exists(root_ / "cfg" / " -17.10.cfg"));
    EXPECT_TRUE(v.configDir.empty());
}

TEST_F(ConfigFile, UserExampleNeverOverwritten) {
    std::ofstream(root_ / "data" / "examples" / "vek" / "a.vek") << "installed\n";
    std::ofstream(root_ / "data" / "examples" / "vek" / "b.vek") << "installed\n";
    fs::path user = root_ / "home" / "share" / "qandor" / "examples" / "vek";
    fs::create_directories(user);
    std::ofstream(user / "a.vek") << "mine\n";
    auto c = Workbench();
    c.examplesDir = (root_ / "data" / "examples" / "vek").string();
    c.PrepareUserExamples();
    EXPECT_EQ(ReadLines(user / "a.vek")[0], "mine");
    EXPECT_EQ(ReadLines(user / "b.vek")[0], "installed");
}

TEST_F(ConfigFile, StartupOptionsAndArgumentTable) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    struct Case {
        std::vector<std::string> args;
        int count, interactive, noConfig;
        std::string second;
    };
    const Case cases[] = {
        {{"korvan", "--sub", "job.vek", "job.out"}, 3, 0, 0, "job.vek"},
        {{"korvan", "job.vek", "--nocfg"}, 2, 1, 1, "job.vek"},
        {{"korvan", "--nocfg", "--SUB", "--sub"}, 2, 0, 1, "--SUB"},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.args.size());
        c.noConfig = 0;
        std::vector<char*> argv;
        for (auto& a : k.args) argv.push_back(const_cast<char*>(a.c_str()));
        std::string error;
        ASSERT_TRUE(FillCoreBlocks(c, static_cast<int>(argv.size()), argv.data(), error)) << error;
        EXPECT_EQ(ArgumentTable.Count, k.count);
        EXPECT_EQ(c.interactive, k.interactive);
        EXPECT_EQ(c.noConfig, k.noConfig);
        EXPECT_EQ(ProgramInfo.NoConfig, k.noConfig);
        EXPECT_EQ(std::string(ArgumentTable.Argument(1).substr(0, 6)), "korvan");
        EXPECT_EQ(ArgumentTable.Argument(2).substr(0, k.second.size()), k.second);
        EXPECT_EQ(ArgumentTable.Argument(2).size(), 256u);
    }
    EXPECT_EQ(ProgramInfo.Name(), "Korvan");
    EXPECT_EQ(ProgramInfo.Version(), "qandor 17.10");
    EXPECT_EQ(RunPaths.ConfigFile.substr(0, File().string().size()), File().string());
}

// The display settings read from the file reach the core's GUI state, and
// the two message codes the core may use before the window opens are set.
TEST_F(ConfigFile, DisplaySettingsHandedToTheCore) {
    {
        auto c = Workbench();
        ASSERT_TRUE(Open(c));
    }
    auto lines = ReadLines(File());
    ASSERT_GT(lines.size(), 12u);
    lines[11] = "5 900 600 7 1 1 0 1 0  -99 -99";
    WriteLines(File(), lines);
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    GuiState.Reset();
    MessageColours.Reset();
    std::vector<char*> argv = {const_cast<char*>("korvan")};
    std::string error;
    c.povray = "/opt/render/bin/povray";
    ASSERT_TRUE(FillCoreBlocks(c, 1, argv.data(), error)) << error;
    EXPECT_EQ(PovraySettings.Program, "/opt/render/bin/povray"); // the configured renderer
    PovraySettings.Reset();
    EXPECT_EQ(GuiState.LabelMode, 5);
    EXPECT_EQ(GuiState.SettingFour, 7);
    EXPECT_EQ(GuiState.BackgroundToggle, 1);
    EXPECT_EQ(GuiState.LabelToggle, 1);
    for (int w = 1; w <= MessageColoursBlock::WordCount; ++w) {
        SCOPED_TRACE(w);
        EXPECT_EQ(MessageColours.Word(w), w == 17 ? 2 : w == 20 ? 5 : 0);
    }
    // The codes agree with what opening the window writes later.
    MessageColoursBlock opened;
    opened.SetOpenedValues();
    EXPECT_EQ(opened.Word(17), 2);
    EXPECT_EQ(opened.Word(20), 5);
}

TEST_F(ConfigFile, OverlongArgumentRefused) {
    auto c = Workbench();
    ASSERT_TRUE(Open(c));
    std::string longArg(256, 'a');
    std::vector<char*> argv = {const_cast<char*>("korvan"), longArg.data()};
    std::string error;
    EXPECT_FALSE(FillCoreBlocks(c, 2, argv.data(), error));
    EXPECT_NE(error.find("too long"), std::string::npos);
    std::string justFits(255, 'b');
    argv[1] = justFits.data();
    EXPECT_TRUE(FillCoreBlocks(c, 2, argv.data(), error));
    EXPECT_EQ(ArgumentTable.Argument(2).substr(0, 255), justFits);
}
