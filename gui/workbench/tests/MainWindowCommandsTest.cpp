// The main window's small commands through their menu and tool-bar actions:
// what reaches the core (recording doubles), the procedure dialogs' entries,
// the terminal, the contour credits box, the "Alien Programs" settings and
// the hard copy; and the label moving with the safe over a label table.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/gui_bridge/CommandEntries.h"
#include "core/data/Molcom.h"
#include "core/gui_bridge/PickEntries.h"
#include "core/gui_bridge/RunStatus.h"
#include "core/gui_bridge/ViewPan.h"
#include "core/util/Gateway.h"
#include "gui/services/PlotCanvas.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/GraphicsMouse.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/KeyboardShortcuts.h"
#include "gui/workbench/MainWindowTables.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/PickTool.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/ShellRegistration.h"
#include "platform/SharedArrays.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vek;

namespace {

std::vector<int> Discards, Solves, Anneals;
int ViewerCalls = 0;
bool WindowVisibleInSession = true;
int SessionCalls = 0;

GtkAction* Action(const char* name) {
    return GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), name));
}

// Activates the action while the message dialog it opens is answered;
// returns the message shown ("" when none).
std::string MessageOf(const std::function<void()>& command) {
    std::string text;
    test::Responder r([&](GtkWindow* w) {
        text = test::FindMessageText(GTK_WIDGET(w));
        gtk_widget_destroy(GTK_WIDGET(w));
    });
    command();
    test::Drain();
    return text;
}

std::string ConfigLine(int index) {
    std::ifstream in(WorkbenchConfig.GetConfigFilePath());
    std::string line;
    for (int i = 0; i <= index && std::getline(in, line); ++i) {
    }
    return line;
}

class MainWindowCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekcommands");
        MainState.Reset();
        Discards.clear();
        Solves.clear();
        Anneals.clear();
        ViewerCalls = SessionCalls = 0;
        ASSERT_TRUE(test::StartWorkbenchWindow());
    }
    void TearDown() override {
        CommandEntries = {};
        ProcedureDialogs = {};
        PlotCanvas = nullptr; // a test's own canvas record
        GuiSide.MainWindowBuilt = 0;
        ClearSharedArrays();
        Molcom.MolcomCount = 0;
        GraphicsMouse.Reset();
        PickState.selectedLabel = -1;
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!root_.empty()) fs::remove_all(root_);
    }
    fs::path root_;
};

} // namespace

TEST_F(MainWindowCommandsTest, CoreCommandsReachTheirEntries) {
    CommandEntries.DiscardHighBAtoms = [](int mode) {
        Discards.push_back(mode);
        return 0;
    };
    CommandEntries.ShowModelInViewer = [] { return ++ViewerCalls; };
    gtk_action_activate(Action("Thermal Factor"));
    EXPECT_EQ(Discards, std::vector<int>{0});
    // View > Ovix, the main tool bar's View and the run tool bar's viewer.
    for (const char* name : {"Ovix", "View", "ovix"}) {
        SCOPED_TRACE(name);
        ASSERT_NE(g_object_get_data(G_OBJECT(MainState.window), name), nullptr);
    }
    gtk_action_activate(Action("Ovix"));
    EXPECT_EQ(ViewerCalls, 1);
    EXPECT_EQ(ViewStructureCommand(nullptr, GINT_TO_POINTER(11)), 2); // the core's answer comes back
}

TEST_F(MainWindowCommandsTest, ProcedureDialogsSayWhenTheyAreMissingAndGetTheirCodes) {
    test::Watchdog watchdog;
    struct Case {
        const char* action;
        const char* message;
    };
    const Case cases[] = {{"Automatic", "Automatic build: not available in this build."},
                          {"Aided", "Aided build: not available in this build."},
                          {"Re-compute trial", "Re-compute trial: not available in this build."},
                          {"Develop new trials", "Develop new trials: not available in this build."},
                          {"Simulated Annealing", "Simulated Annealing: not available in this build."},
                          {"Fourier", "Fourier: not available in this build."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        EXPECT_EQ(MessageOf([&] { gtk_action_activate(Action(c.action)); }), c.message);
    }
    ProcedureDialogs.SolveTool = [](int code) { Solves.push_back(code); };
    ProcedureDialogs.SimulatedAnnealing = [](int origin) { Anneals.push_back(origin); };
    gtk_action_activate(Action("Re-compute trial"));
    gtk_action_activate(Action("Simulated Annealing"));
    EXPECT_EQ(Solves, std::vector<int>{5});
    EXPECT_EQ(Anneals, std::vector<int>{1});
    // The annealing driver's request: the next wait opens the dialog with origin 0, once.
    RunStatusServices.Reset();
    RegisterWorkbenchShell();
    // The shell installs the real dialog; the recorder stands in for it.
    ProcedureDialogs.SimulatedAnnealing = [](int origin) { Anneals.push_back(origin); };
    RequestAnnealingDialog();
    EXPECT_EQ(MainState.pendingAnnealing, 1);
    OpenRequestedAnnealingDialog();
    OpenRequestedAnnealingDialog();
    EXPECT_EQ(Anneals, (std::vector<int>{1, 0}));
    EXPECT_EQ(MainState.pendingAnnealing, 0);
}

TEST_F(MainWindowCommandsTest, TerminalHidesTheWindowWhileTheConsoleRuns) {
    CommandEntries.RunConsoleSession = [] {
        ++SessionCalls;
        WindowVisibleInSession = GTK_WIDGET_VISIBLE(MainState.window);
    };
    TerminalCommand(nullptr, nullptr);
    EXPECT_EQ(SessionCalls, 1);
    EXPECT_FALSE(WindowVisibleInSession);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(MainState.window));
}

TEST_F(MainWindowCommandsTest, ContourCreditsBoxIsBuiltOnceAndShownAgain) {
    auto visibleCredits = [] {
        std::vector<GtkWidget*> found;
        GList* tops = gtk_window_list_toplevels();
        for (GList* l = tops; l; l = l->next) {
            const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
            if (t && std::strcmp(t, "About Contour Routine") == 0 && GTK_WIDGET_VISIBLE(l->data))
                found.push_back(GTK_WIDGET(l->data));
        }
        g_list_free(tops);
        return found;
    };
    gtk_action_activate(Action("InfoCont"));
    test::Drain();
    auto first = visibleCredits();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_TRUE(test::ClickButton(first[0], "OK"));
    test::Drain();
    EXPECT_TRUE(visibleCredits().empty());
    gtk_action_activate(Action("InfoCont"));
    test::Drain();
    auto second = visibleCredits();
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(second[0], first[0]);
    gtk_widget_hide(second[0]);
}

TEST_F(MainWindowCommandsTest, AlienProgramsStoresBothPathsAndCancelKeepsThem) {
    WorkbenchConfig.povray = "/usr/bin/povray";
    WorkbenchConfig.browser = "firefox";
    gtk_action_activate(Action("Alien Programs"));
    test::Drain();
    GtkWidget* dialog = GetWidgetData(MainState.window, "alien_dlg");
    ASSERT_NE(dialog, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Alien Programs");
    GtkWidget* povray = GetWidgetData(dialog, "povray");
    GtkWidget* browser = GetWidgetData(dialog, "ib");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(povray)), "/usr/bin/povray");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(browser)), "firefox");
    EXPECT_EQ(MainState.windowStack[static_cast<std::size_t>(MainState.depth)], dialog);

    // Cancel after typing: nothing stored, the next opening shows the settings.
    gtk_entry_set_text(GTK_ENTRY(povray), "/typed/but/cancelled");
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(dialog, "cancel")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));
    EXPECT_EQ(WorkbenchConfig.povray, "/usr/bin/povray");
    gtk_action_activate(Action("Alien Programs"));
    EXPECT_EQ(GetWidgetData(MainState.window, "alien_dlg"), dialog);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(povray)), "/usr/bin/povray");

    // OK: the settings and lines 3 and 4 of the configuration file.
    const std::string bin = (root_ / "bin" / "povray").string();
    gtk_entry_set_text(GTK_ENTRY(povray), bin.c_str());
    gtk_entry_set_text(GTK_ENTRY(browser), "/opt/browser");
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(dialog, "ok")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));
    EXPECT_EQ(WorkbenchConfig.povray, bin);
    EXPECT_EQ(WorkbenchConfig.browser, "/opt/browser");
    EXPECT_EQ(ConfigLine(3), bin);
    EXPECT_EQ(ConfigLine(2), "/opt/browser");

    // The frame's close acts as Cancel and keeps the dialog.
    gtk_action_activate(Action("Alien Programs"));
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = GDK_WINDOW(g_object_ref(dialog->window));
    gtk_widget_event(dialog, e);
    gdk_event_free(e);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));
    EXPECT_EQ(GetWidgetData(MainState.window, "alien_dlg"), dialog);
}

TEST_F(MainWindowCommandsTest, HardCopyWritesThePngChosen) {
    test::Watchdog watchdog;
    const fs::path cwd = fs::current_path();
    fs::current_path(root_);
    const fs::path target = root_ / "copy.png";
    RegisterWorkbenchShell();
    GuiSide.MainWindowBuilt = 1;
    GuiSide.MainWindow = MainState.window;
    PlotCanvasRecord canvas;
    canvas.area = GetWidgetData(MainState.window, keys::AreaGrafica);
    PlotCanvas = &canvas;
    SelectMainDrawingTarget();
    ASSERT_NE(CurrentSurface(), nullptr);
    {
        test::Responder r(
            [&](GtkWindow* w) {
                // The folder loads asynchronously: let it settle before the
                // name is typed and OK pressed (a loaded machine lost the OK).
                gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(w), root_.c_str());
                test::Drain();
                gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(w), "copy.png");
                test::Drain();
                test::ClickButton(GTK_WIDGET(w), "OK");
            },
            50, [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER(w); });
        gtk_action_activate(Action("HardCopy"));
        EXPECT_TRUE(r.Fired());
    }
    fs::current_path(cwd);
    GuiSide.MainWindowBuilt = 0;
    PlotCanvas = nullptr;
    ASSERT_TRUE(fs::exists(target));
    GdkPixbuf* pb = gdk_pixbuf_new_from_file(target.c_str(), nullptr);
    ASSERT_NE(pb, nullptr);
    EXPECT_GT(gdk_pixbuf_get_width(pb), 0);
    g_object_unref(pb);
}

namespace {

// Two items of the 2D display as the core shares them: positions, label
// anchors, shown flags and 60-character texts.
struct SharedItems {
    int32_t pixel[3 * 2] = {95, 105, 0, 195, 155, 0};
    int32_t anchor[2 * 2] = {100, 100, 200, 150};
    int32_t shown[2] = {1, 1};
    char text[2 * 60];
    SharedItems() {
        std::memset(text, ' ', sizeof text);
        std::memcpy(text, "C1", 2);
        std::memcpy(text + 60, "O2", 2);
        SetGuiIntTable(pixel, 1, 3, 2);
        SetGuiIntTable(anchor, 2, 2, 2);
        SetGuiIntColumn(shown, 1, 2);
        SetGuiTextColumn(text, 2);
        Molcom.MolcomCount = 2;
    }
};

// The event goes to the widget's handlers (the pick tool bar holding the
// safe is not shown in these tests).
void SendButton(GtkWidget* w, GdkEventType type, double x, double y) {
    GdkEvent* e = gdk_event_new(type);
    e->any.window = GDK_WINDOW(g_object_ref(MainState.window->window));
    e->button.button = 1;
    e->button.x = x;
    e->button.y = y;
    e->button.time = GDK_CURRENT_TIME;
    gboolean handled = FALSE;
    g_signal_emit_by_name(w, type == GDK_BUTTON_PRESS ? "button_press_event" : "button_release_event", e, &handled);
    gdk_event_free(e);
}

} // namespace

TEST_F(MainWindowCommandsTest, LabelsMoveInsideTheAreaHideInTheSafeAndComeBack) {
    SharedItems shared;
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    GtkWidget* safe = GetWidgetData(MainState.window, "icon_cest");
    ASSERT_NE(area, nullptr);
    ASSERT_NE(safe, nullptr);
    const int width = area->allocation.width, height = area->allocation.height;
    ASSERT_GT(width, 10);

    // Dropped beyond the left and top edges: 2 pixels in, one font height down.
    GraphicsMouse.labelMoving = 1;
    PickState.selectedLabel = 0;
    GraphicsMouse.dropX = -40;
    GraphicsMouse.dropY = -3;
    SendButton(area, GDK_BUTTON_RELEASE, 10, 10);
    EXPECT_EQ(shared.anchor[0], 2);
    EXPECT_EQ(shared.anchor[1], GuiFonts.PlotLineHeight);
    EXPECT_EQ(shared.shown[0], 1);
    EXPECT_EQ(MainState.interaction, 0);

    // Dropped beyond the bottom edge: one font height above it.
    PickState.selectedLabel = 1;
    GraphicsMouse.dropX = 50;
    GraphicsMouse.dropY = height + 30;
    SendButton(area, GDK_BUTTON_RELEASE, 10, 10);
    EXPECT_EQ(shared.anchor[2], 50);
    EXPECT_EQ(shared.anchor[3], height - GuiFonts.PlotLineHeight);

    // Released over the tool bar outside the safe: back at its anchor, shown.
    shared.shown[1] = 0;
    SendButton(area, GDK_BUTTON_RELEASE, -500, -1);
    EXPECT_EQ(shared.shown[1], 1);
    EXPECT_EQ(shared.anchor[2], 50);

    // A grabbed label released on the safe is hidden; the safe opens.
    GraphicsMouse.labelGrabbed = 1;
    SendButton(safe, GDK_BUTTON_RELEASE, 2, 2);
    EXPECT_EQ(shared.shown[1], 0);
    EXPECT_EQ(shared.shown[0], 1);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(safe), "safe-open")), 1);
    EXPECT_EQ(GraphicsMouse.released, 1);

    // A press on the open safe offers the menu; its first item restores.
    SendButton(safe, GDK_BUTTON_PRESS, 2, 2);
    auto* menu = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(safe), "safe-menu"));
    ASSERT_NE(menu, nullptr);
    GList* items = gtk_container_get_children(GTK_CONTAINER(menu));
    ASSERT_EQ(g_list_length(items), 2u);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_bin_get_child(GTK_BIN(items->data)))), "Restore hidden labels");
    gtk_menu_item_activate(GTK_MENU_ITEM(items->data));
    g_list_free(items);
    gtk_menu_popdown(GTK_MENU(menu));
    EXPECT_EQ(shared.shown[1], 1);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(safe), "safe-open")), 0);
}

namespace {
std::vector<std::vector<int>> HandleMoves, Translations;
int Refreshes = 0;
int HandleX = 300, HandleY = 200;
} // namespace

TEST_F(MainWindowCommandsTest, PanByTheHandleTranslatesTheViewByTheDifference) {
    HandleMoves.clear();
    Translations.clear();
    Refreshes = 0;
    PickOperations.TranslationHandle = [](int& x, int& y) {
        x = HandleX;
        y = HandleY;
        return 1;
    };
    ViewPan.MoveTranslationHandle = [](int x, int y, int state) { HandleMoves.push_back({x, y, state}); };
    ViewPan.TranslateView = [](int dx, int dy) { Translations.push_back({dx, dy}); };
    ViewPan.Refresh2DModel = [] { ++Refreshes; };
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    GraphicsMouse.panDrag = 1;
    SendButton(area, GDK_BUTTON_RELEASE, 320, 190);
    PickOperations = {};
    ViewPan = {};
    EXPECT_EQ(GraphicsMouse.panDrag, 0);
    EXPECT_EQ(HandleMoves, (std::vector<std::vector<int>>{{320, 190, 1}}));
    EXPECT_EQ(Translations, (std::vector<std::vector<int>>{{20, -10}}));
    EXPECT_EQ(Refreshes, 1);
}

TEST_F(MainWindowCommandsTest, ExitStopsTheRotationAndNoChangesNothing) {
    test::Watchdog watchdog;
    auto answer = [](const char* button) {
        return std::make_unique<test::Responder>([button](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), button); });
    };
    DisplayKeys.rotationActive = 1;
    GuiState.RunActionCode = 0;
    WorkbenchConfig.windowX = 17;
    {
        auto r = answer("No");
        EXPECT_NE(ExitCommand(nullptr, const_cast<char*>("Exit")), GTK_RESPONSE_YES);
    }
    EXPECT_EQ(DisplayKeys.rotationActive, 1);
    EXPECT_EQ(GuiState.RunActionCode, 0);
    EXPECT_EQ(WorkbenchConfig.windowX, 17);
    {
        auto r = answer("Yes");
        EXPECT_EQ(ExitCommand(nullptr, const_cast<char*>("Exit")), GTK_RESPONSE_YES);
    }
    EXPECT_EQ(DisplayKeys.rotationActive, 0);
    EXPECT_EQ(GuiState.RunActionCode, 1);
    GuiState.RunActionCode = 0;
}

TEST_F(MainWindowCommandsTest, AlienProgramsBrowseFillsTheEntry) {
    test::Watchdog watchdog;
    const fs::path program = root_ / "bin" / "povray";
    fs::create_directories(program.parent_path());
    std::ofstream(program) << "#!/bin/sh\n";
    fs::permissions(program, fs::perms::owner_all);
    gtk_action_activate(Action("Alien Programs"));
    GtkWidget* dialog = GetWidgetData(MainState.window, "alien_dlg");
    ASSERT_NE(dialog, nullptr);
    GtkWidget* entry = GetWidgetData(dialog, "povray");
    std::string title;
    {
        test::Responder r(
            [&](GtkWindow* w) {
                title = gtk_window_get_title(w);
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_OK);
            },
            50,
            [&](GtkWindow* w) {
                if (!GTK_IS_FILE_CHOOSER(w)) return false;
                gtk_file_chooser_set_filename(GTK_FILE_CHOOSER(w), program.c_str());
                char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
                const bool ready = name && program == name;
                g_free(name);
                return ready;
            });
        gtk_button_clicked(GTK_BUTTON(g_object_get_data(G_OBJECT(entry), keys::Browse)));
    }
    EXPECT_EQ(title, "Select executable for PovRay");
    EXPECT_EQ(std::string(gtk_entry_get_text(GTK_ENTRY(entry))), program.string());
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(dialog, "cancel")));
}

namespace {
std::vector<std::string> HelpFiles;
} // namespace

TEST_F(MainWindowCommandsTest, KeyboardHelpOpensTheInstalledKeyFile) {
    test::Watchdog watchdog;
    EXPECT_EQ(MessageOf([] { gtk_action_activate(Action("Keyboard")); }), "Keyboard: not available in this build.");
    HelpFiles.clear();
    SetKeyboardHelpService([](const std::string& file, GtkWidget* parent) {
        HelpFiles.push_back(file);
        EXPECT_EQ(parent, MainState.window);
    });
    gtk_action_activate(Action("Keyboard"));
    SetKeyboardHelpService(nullptr);
    ASSERT_EQ(HelpFiles.size(), 1u);
    EXPECT_EQ(fs::path(HelpFiles[0]).filename(), "Vek.kbd");
    // The file the installation holds: category, command, keys, description.
    std::ifstream in(HelpFiles[0]);
    ASSERT_TRUE(in.good()) << HelpFiles[0];
    int lines = 0;
    for (std::string line; std::getline(in, line); ++lines) {
        SCOPED_TRACE(line);
        EXPECT_GE(std::count(line.begin(), line.end(), ','), 3);
    }
    EXPECT_GT(lines, 10);
}

TEST_F(MainWindowCommandsTest, ARunEndingInErrorMarksTheBusyIndicatorFailed) {
    RunStatusServices.Reset();
    RegisterWorkbenchShell();
    MainState.busyCurrent = 1;
    MainState.guiUp = 0;
    ShowFailureStatus(); // no window up: nothing
    EXPECT_EQ(MainState.busyCurrent, 1);
    MainState.guiUp = 1;
    ShowFailureStatus();
    EXPECT_EQ(MainState.busyCurrent, 2);
    EXPECT_EQ(MainState.busyPrevious, 1);
    MainState.guiUp = 0;
    RunStatusServices.Reset();
}

// The final summary sets the run-state icon back to the state it had
// before the run: a remembered "running" state shows as idle.
TEST_F(MainWindowCommandsTest, TheFinalSummarySetsTheRunStateIconBack) {
    RunStatusServices.Reset();
    RegisterWorkbenchShell();
    const struct {
        const char* name;
        int guiUp, previous, current, busyAfter;
    } cases[] = {
        {"idle before the run", 1, 1, 1, 0},
        {"running remembered", 1, 3, 1, 0},
        {"failure remembered", 1, 2, 2, 0},
        {"no window: nothing", 0, 2, 3, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainState.guiUp = c.guiUp;
        MainState.busyPrevious = c.previous;
        MainState.busyCurrent = 3;
        MainState.busyFlag = 1;
        RestoreRunIndicator();
        EXPECT_EQ(MainState.busyCurrent, c.current);
        EXPECT_EQ(MainState.busyFlag, c.busyAfter);
    }
    MainState.guiUp = 0;
    MainState.busyFlag = 0;
    RunStatusServices.Reset();
}

TEST(CopyBaseName, KeepsOnlyTheFileName) {
    struct Case {
        const char* path;
        const char* base;
    } cases[] = {{"/work/run/sucrose.vek", "sucrose.vek"}, {"sucrose.vek", "sucrose.vek"}, {"a/b/c", "c"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char buffer[256] = "old";
        CopyBaseName(c.path, buffer);
        EXPECT_STREQ(buffer, c.base);
    }
}
