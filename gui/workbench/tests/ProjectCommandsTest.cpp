// The File menu's project commands on the real core: Load & Go through the
// file dialog, Save, the backup restore (a broken backup refused, a good one
// put in place), the import of a structure file, and File > Exit.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/run/ProgramBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowTables.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/ProjectCommands.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;
using namespace vek;

namespace {

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

bool Sensitive(const char* action) {
    auto* a = GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), action));
    return a && gtk_action_get_sensitive(a);
}

// Clicks the dialog's close-like button, whatever the dialog is.
void CloseMessage(GtkWindow* w) {
    if (!test::ClickButton(GTK_WIDGET(w), "Close") && !test::ClickButton(GTK_WIDGET(w), "OK"))
        gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
}

// Answers the first visible window that passes the test (whatever other
// windows earlier tests left on the screen), once, from a timer.
class AnswerWhen {
public:
    using Test = std::function<bool(GtkWindow*)>;
    using Act = std::function<void(GtkWindow*)>;
    AnswerWhen(Test test, Act act) : test_(std::move(test)), act_(std::move(act)) {
        source_ = g_timeout_add(50, Tick, this);
    }
    ~AnswerWhen() {
        if (source_) g_source_remove(source_);
    }
    bool Fired() const { return fired_; }

private:
    static gboolean Tick(gpointer data) {
        auto* self = static_cast<AnswerWhen*>(data);
        GList* all = gtk_window_list_toplevels();
        GtkWindow* hit = nullptr;
        for (GList* l = all; l && !hit; l = l->next)
            if (GTK_WIDGET_VISIBLE(GTK_WIDGET(l->data)) && self->test_(GTK_WINDOW(l->data))) hit = GTK_WINDOW(l->data);
        g_list_free(all);
        if (!hit) return TRUE;
        self->fired_ = true;
        self->source_ = 0;
        self->act_(hit);
        return FALSE;
    }
    Test test_;
    Act act_;
    guint source_ = 0;
    bool fired_ = false;
};

AnswerWhen::Test Saying(const char* text) {
    return [text](GtkWindow* w) { return test::FindMessageText(GTK_WIDGET(w)).find(text) != std::string::npos; };
}

} // namespace

TEST(FileCommandKinds, TitlesFiltersAndStructureNames) {
    const struct {
        int kind;
        const char* title;
        const char* filter;
        bool output;
    } cases[] = {
        {0, "Load Vek input file", "Vek input file (*.vek)@Shelx input file (*.ins)", true},
        {101, "Load Vek input file", "Vek input file (*.vek)@Shelx input file (*.ins)", true},
        {1, "Load old project", "*.bin", true},
        {2, "Restore binary file", "*.sav", true},
        {4, "Import a fragment in Vek format", "*.fra", false},
        {6, "Import a Shelx file", "*.ins,*.res", false},
        {7, "Import a PDB file", "*.pdb,*.ent", false},
        {8, "Select reflections file", "*.hkl", false},
        {11, "Select executable for internet browser", "Programs (*)", false},
        {13, "Import structure information in CIF format", "*.cif", false},
        {15, "Import a fragment in Z-Matrix format (ACD)", "*.mop", false},
        {33, "Compare atoms", "*.cif", false},
        {3, "", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const FileCommandKind k = DescribeFileCommand(c.kind);
        EXPECT_EQ(k.title, c.title);
        if (*c.title) EXPECT_EQ(k.filter, c.filter);
        EXPECT_EQ(k.output, c.output);
    }
    EXPECT_TRUE(DescribeFileCommand(0).go);
    EXPECT_STREQ(DescribeFileCommand(8).parentKey, "new_project_dlg");
    EXPECT_EQ(StructureNameFromFile("/a/b/abc_vek.prj"), "abc");
    EXPECT_EQ(StructureNameFromFile("/a/b/abc.prj"), "abc.prj");
}

class ProjectCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        const fs::path data = fs::path(VEK_BINARY_DIR) / "data";
        if (!fs::exists(data / "Vek.egr")) GTEST_SKIP() << "the installation data are not in " << data;
        home_ = test::MakeScratchHome("vekprojcmd");
        ::setenv("VEKDATA", data.c_str(), 1);
        cwd_ = fs::current_path();
        work_ = home_ / "work";
        fs::create_directories(work_);
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "examples" / "sucrose" / "sucrose.hkl", work_ / "sucrose.hkl");
        fs::copy_file(fs::path(VEK_SOURCE_DIR) / "examples" / "sucrose" / "sucrose.vek", work_ / "sucrose.vek");
        fs::current_path(work_);
        MainState.Reset();
        ProjectSession.Reset();
        ProjectNames.Reset();
        char arg0[] = "korvan";
        char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
        ASSERT_EQ(InitGui(), 0);
        ASSERT_NE(BuildMainWindow(), nullptr);
        MainState.guiUp = 1;
        test::Drain();
    }
    void TearDown() override {
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!cwd_.empty()) fs::current_path(cwd_);
        if (!home_.empty()) fs::remove_all(home_);
    }
    fs::path home_, cwd_, work_;
};

TEST_F(ProjectCommandsTest, LoadAndGoSaveRestoreAndExit) {
    test::Watchdog watchdog(60000);
    // Nothing loaded: Save is off.
    EXPECT_FALSE(Sensitive("Save"));

    // Load & Go: the dialog opens on the remembered input, Go starts the run.
    ProjectNames.ProjectInputName = (work_ / "sucrose.vek").string();
    std::string title;
    {
        test::Responder go(
            [&](GtkWindow* w) {
                title = gtk_window_get_title(w);
                gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "go_filesel")));
            },
            50,
            [&](GtkWindow* w) {
                if (!GTK_IS_FILE_CHOOSER(w)) return false;
                char* n = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
                const bool ok = n && fs::path(n) == work_ / "sucrose.vek";
                g_free(n);
                return ok;
            });
        EXPECT_EQ(RunFileCommand(MainState.window, 0), 1);
        EXPECT_TRUE(go.Fired());
    }
    EXPECT_EQ(title, "Load Vek input file");
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);
    EXPECT_EQ(ProjectNames.ProjectBinName, "sucrose.bin");
    EXPECT_EQ(RunPaths.WorkDirectory, work_.string());
    EXPECT_EQ(MainState.busyCurrent, 1);
    EXPECT_EQ(MainState.interaction, 1);
    EXPECT_TRUE(Sensitive("Save"));

    // Save writes the save copy.
    gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Save")));
    ASSERT_TRUE(fs::exists(work_ / "sucrose.sav"));
    const std::string saved = ReadAll(work_ / "sucrose.sav");

    // A broken backup is refused before anything is copied or loaded.
    { std::ofstream(work_ / "broken.sav") << "not a project\n"; }
    {
        std::string message;
        AnswerWhen close(Saying("Impossible"), [&](GtkWindow* w) {
            message = test::FindMessageText(GTK_WIDGET(w));
            CloseMessage(w);
        });
        EXPECT_EQ(RestoreBackupFile(work_.string(), "broken.sav", "broken.out"), -1);
        EXPECT_TRUE(close.Fired());
        EXPECT_NE(message.find("Impossible to restore"), std::string::npos) << message;
    }
    EXPECT_FALSE(fs::exists(work_ / "broken.bin"));
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);

    // The good backup replaces the project file and is loaded.
    { std::ofstream(work_ / "sucrose.bin", std::ios::app) << "changed"; }
    EXPECT_EQ(RestoreBackupFile(work_.string(), "sucrose.sav", "sucrose.out"), 0);
    EXPECT_TRUE(ReadAll(work_ / "sucrose.bin") == saved);
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);
    EXPECT_TRUE(Sensitive("Save"));

    // Restore in place when the run holds a restore point.
    ProjectSession.RestorePointFlag = 1;
    gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Restore")));
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);
    EXPECT_EQ(MainState.busyFlag, 0);

    // A name longer than the core's field starts nothing.
    {
        AnswerWhen close(Saying("too long"), CloseMessage);
        EXPECT_EQ(StartProjectFile(std::string(300, 'a') + ".vek", "x.out", "vek"), -1);
        EXPECT_TRUE(close.Fired());
    }
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);

    // File > Exit saves the project and ends the wait with status 0.
    {
        AnswerWhen yes(
            [](GtkWindow* w) {
                const char* t = gtk_window_get_title(w);
                return t && std::strstr(t, "Exit") != nullptr;
            },
            [](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Yes"); });
        ExitCommand(nullptr, const_cast<char*>("Exit"));
        EXPECT_TRUE(yes.Fired());
    }
    EXPECT_EQ(GuiSide.GuiCommand, 0);
    EXPECT_EQ(ProjectSession.ProjectOpen, 0);
    EXPECT_FALSE(watchdog.Bitten());
}

TEST_F(ProjectCommandsTest, ImportNamesTheProjectAndAFailureMarksTheWindow) {
    test::Watchdog watchdog(30000);
    {
        std::ofstream f(work_ / "frag.fra");
        f << "C1 0.1 0.2 0.3\nO1 0.2 0.2 0.3\n";
    }
    ImportFileIntoProject(20, "frag.fra", work_.string());
    EXPECT_EQ(ProjectSession.ProgramStateCode, 2);
    EXPECT_EQ(ProjectSession.ProjectOpen, 1);
    EXPECT_EQ(ProjectNames.ProjectBinName, "frag.bin");
    EXPECT_EQ(MainState.busyCurrent, 1);

    // A file of another kind than the item's: refused, the window marked.
    {
        AnswerWhen close(Saying("Unrecognized"), CloseMessage);
        ImportFileIntoProject(23, "frag.fra", work_.string());
    }
    EXPECT_EQ(ProjectSession.ProgramStateCode, -1);
    EXPECT_EQ(MainState.busyCurrent, 2);
    EXPECT_FALSE(Sensitive("Save"));
    EXPECT_FALSE(watchdog.Bitten());
}

TEST_F(ProjectCommandsTest, HelpContentNoticeBrowserAndRunToolbarCodes) {
    test::Watchdog watchdog(30000);
    // A stand-in browser records its arguments.
    const fs::path browser = home_ / "browser";
    const fs::path record = home_ / "browser.args";
    {
        std::ofstream f(browser);
        // Written aside and renamed, so the file is whole once it exists.
        f << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << record.string() << ".part' && mv '"
          << record.string() << ".part' '" << record.string() << "'\n";
    }
    fs::permissions(browser, fs::perms::owner_all);
    WorkbenchConfig.browser = browser.string();

    gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Content")));
    GtkWidget* notice = HelpNoticeWindow();
    ASSERT_NE(notice, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(notice)), "Browser Info");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(notice));
    const std::string text = test::FindMessageText(notice);
    EXPECT_NE(text.find("Starting Internet Browser on:"), std::string::npos) << text;
    EXPECT_NE(text.find("Korvan.htm"), std::string::npos) << text;
    // OK hides the notice; a second Content shows the same window again.
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(notice, "button1")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(notice));
    gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Content")));
    EXPECT_EQ(HelpNoticeWindow(), notice);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(notice));
    for (int i = 0; i < 500 && !fs::exists(record); ++i) g_usleep(20000);
    std::string arg = ReadAll(record);
    EXPECT_EQ(arg.rfind("file://", 0), 0u) << arg;
    EXPECT_NE(arg.find("/Korvan.htm"), std::string::npos) << arg;
    gtk_widget_hide(notice);

    // Skip and Stop of the run tool bar store their codes for the stop poll.
    GuiState.RunActionCode = 0;
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(MainState.window), "Skip")));
    EXPECT_EQ(GuiState.RunActionCode, 1);
    gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(MainState.window), "SkiporStop")));
    EXPECT_EQ(GuiState.RunActionCode, 2);
    GuiState.RunActionCode = 0;

    // A report file that is not there is said, not passed over.
    {
        std::string message;
        AnswerWhen close(Saying("does not exist"), [&](GtkWindow* w) {
            message = test::FindMessageText(GTK_WIDGET(w));
            CloseMessage(w);
        });
        ShowResultFile("Output", "missing.out", 5);
        EXPECT_TRUE(close.Fired());
        EXPECT_NE(message.find("missing.out does not exist"), std::string::npos) << message;
    }
    EXPECT_FALSE(watchdog.Bitten());
}
