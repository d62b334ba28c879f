#include "TestSupport.h"

#include "gui/services/Scripts.h"
#include "gui/services/Shell.h"
#include "platform/Files.h"

#include <glib.h>

#include <chrono>
#include <sys/stat.h>
#include <thread>

using namespace vek;
using namespace vektest;

namespace {

// Waits (bounded) until a stand-in program has finished writing its file.
std::string WaitForFile(const fs::path& p) {
    for (int i = 0; i < 400; ++i) {
        if (fs::exists(p)) {
            const std::string s = Slurp(p);
            if (s.find("END\n") != std::string::npos) return s;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return Slurp(p);
}

std::string gErrorShown;
int RecordError(const char*, int, int, GtkWidget*, int kind, int buttons, const char* text) {
    EXPECT_EQ(kind, 3);
    EXPECT_EQ(buttons, 2);
    gErrorShown = text;
    return GTK_RESPONSE_CLOSE;
}

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        GuiSide.Reset();
        ShellServices.Reset();
        GuiSide.MainWindowBuilt = 1;
        GuiSide.ProgramDirectory = bin.str();
        out = bin.path() / "args.txt";
        Write(bin.path() / "ovix", "#!/bin/sh\nfor a in \"$@\"; do echo \"[$a]\"; done > '" + out.string() + ".part'\necho END >> '" +
                                       out.string() + ".part'\nmv '" + out.string() + ".part' '" + out.string() + "'\n",
              true);
    }
    void TearDown() override {
        GuiSide.Reset();
        ShellServices.Reset();
    }
    TempDir bin;
    fs::path out;
};

} // namespace

TEST(RunScript, RunsInItsDirectoryAndLeavesOursAlone) {
    CwdGuard keep;
    TempDir tmp;
    const fs::path dir = tmp.path() / "refmac run";
    fs::create_directories(dir);
    const fs::path script = dir / "refine.sh";
    Write(script, "#!/bin/sh\npwd > where.txt\nexit 4\n");
    const std::string before = CurrentDirectory();
    EXPECT_EQ(RunScript(script.c_str()), 4);
    EXPECT_EQ(CurrentDirectory(), before);
    EXPECT_EQ(Slurp(dir / "where.txt"), dir.string() + "\n");
    struct stat st {};
    ASSERT_EQ(stat(script.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    // No interpreter line: the shell reads it, from an argument vector.
    const fs::path plain = dir / "cad_obs.cmd";
    Write(plain, "echo plain > plain.txt\n");
    ASSERT_EQ(chdir(tmp.str().c_str()), 0);
    EXPECT_EQ(RunScript("refmac run/cad_obs.cmd"), 0);
    EXPECT_EQ(Slurp(dir / "plain.txt"), "plain\n");
    EXPECT_EQ(CurrentDirectory(), tmp.str());
}

TEST(RunScript, FailureIsLoggedAndTheCallerGoesOn) {
    TempDir tmp;
    std::string logged;
    const guint id = g_log_set_handler(
        nullptr, G_LOG_LEVEL_WARNING,
        [](const gchar*, GLogLevelFlags, const gchar* message, gpointer data) {
            *static_cast<std::string*>(data) = message;
        },
        &logged);
    const fs::path dir = tmp.path() / "gone";
    EXPECT_EQ(RunScript((dir / "missing.sh").c_str()), -1);
    g_log_remove_handler(nullptr, id);
    EXPECT_EQ(logged.rfind("Error spawning file: ", 0), 0u) << logged;
}

TEST(SplitOptions, TableOfOptionTexts) {
    struct Case {
        const char* text;
        std::vector<std::string> args;
    };
    const Case cases[] = {
        {"-a -b -s=ct -c=ss", {"-a ", "-b ", "-s=ct ", "-c=ss"}},
        {"--x", {"--x"}},
        {"-\"a b\"", {"-a b"}},
        {"-f \"my-file.pdb\"", {"-f my-file.pdb"}},
        {"pre -x", {"pre ", "-x"}},
        {"", {""}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> args = {"kept"};
        EXPECT_EQ(SplitOptions(c.text, args), static_cast<int>(c.args.size()));
        ASSERT_EQ(args.size(), c.args.size() + 1);
        EXPECT_EQ(args[0], "kept");
        for (std::size_t i = 0; i < c.args.size(); ++i) EXPECT_EQ(args[i + 1], c.args[i]);
    }
}

TEST_F(ViewerFixture, OptionsThenAbsoluteFileNames) {
    CwdGuard keep;
    TempDir work;
    ASSERT_EQ(chdir(work.str().c_str()), 0);
    const char* texts[] = {"-a -b -s=ct -c=ss", "  \t ", "_tmp.xyz", "my-model.pdb", "/abs/$(x);y.cif", "-v"};
    StartViewer(texts, 6);
    EXPECT_EQ(WaitForFile(out), "[-a ]\n[-b ]\n[-s=ct ]\n[-c=ss]\n[" + work.str() + "/_tmp.xyz]\n[" + work.str() +
                                    "/my-model.pdb]\n[/abs/$(x);y.cif]\n[-v]\nEND\n");
}

TEST_F(ViewerFixture, NothingWithoutTheMainWindowAndAnErrorBoxOnFailure) {
    GuiSide.MainWindowBuilt = 0;
    const char* texts[] = {"a.cif"};
    StartViewer(texts, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(fs::exists(out));

    GuiSide.MainWindowBuilt = 1;
    GuiSide.ProgramDirectory = (bin.path() / "nowhere").string();
    ShellServices.MessageDialog = RecordError;
    gErrorShown.clear();
    StartViewer(texts, 1);
    EXPECT_EQ(gErrorShown.rfind("Failed to execute the following command : '" + bin.str() + "/nowhere/ovix'", 0), 0u)
        << gErrorShown;
    EXPECT_NE(gErrorShown.find("\nCHECK SETTINGS!\nError message from glib : \n"), std::string::npos);

    std::string error;
    EXPECT_EQ(SpawnCommand("", {}, &error), -1);
    EXPECT_EQ(error, "no executable provided");
}
