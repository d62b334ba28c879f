// The main window under a real display: construction, its picture, the
// menus and toolbars, sensitivity codes, the window stack, the busy
// indicator, the toolbar stack, and File > Exit ending the wait.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/UiBuilder.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MessageArea.h"
#include "gui/workbench/SideView.h"
#include "gui/workbench/TextWindow.h"
#include "platform/SharedArrays.h"

#include <cstring>
#include "gui/workbench/ProgramConfig.h"
#include "gui/services/Shell.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vek;

namespace {

GtkAction* Action(const char* name) {
    return GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), name));
}

std::vector<std::string> TopMenuLabels() {
    std::vector<std::string> labels;
    GtkWidget* bar = GetWidgetData(MainState.window, keys::MenuBar);
    GList* items = gtk_container_get_children(GTK_CONTAINER(bar));
    for (GList* l = items; l; l = l->next) {
        GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
        labels.emplace_back(child && GTK_IS_LABEL(child) ? gtk_label_get_text(GTK_LABEL(child)) : "?");
    }
    g_list_free(items);
    return labels;
}

class MainWindowTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = test::MakeScratchHome("vekmain");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void Open(int recent) {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        MainState.Reset();
        char arg0[] = "korvan";
        char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
        WorkbenchConfig.recentCount = recent;
        for (int i = 0; i < recent; ++i)
            WorkbenchConfig.recentProjects[static_cast<std::size_t>(i)] = "/data/project" + std::to_string(i + 1);
        ASSERT_EQ(InitGui(), 0);
        ASSERT_NE(BuildMainWindow(), nullptr);
        test::Drain();
    }
    void TearDown() override {
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
    }
    static fs::path root_;
};
fs::path MainWindowTest::root_;

} // namespace

TEST_F(MainWindowTest, OpensWithTitleStatusMenusAndPicture) {
    Open(0);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(MainState.window)), "Korvan");
    GtkWidget* status = GetWidgetData(MainState.window, keys::StatusBar);
    ASSERT_NE(status, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(GTK_STATUSBAR(status)->label)), " Welcome to Korvan V.17.10");
    EXPECT_EQ(TopMenuLabels(), (std::vector<std::string>{"File", "Settings", "View", "Solve", "Refine", "Help"}));
    GtkUIManager* ui = GTK_UI_MANAGER(g_object_get_data(G_OBJECT(MainState.window), keys::UiManager));
    EXPECT_TRUE(gtk_menu_item_get_right_justified(GTK_MENU_ITEM(gtk_ui_manager_get_widget(ui, "/MenuBar/Help"))));
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FALSE(gtk_action_get_visible(Action(("recent" + std::to_string(i)).c_str())));
    }
    // Only the main toolbar's box is shown.
    for (const char* tb : {"toolbar_main", "toolbar_four", "toolbar_idro", "toolbar_contour", "toolbar_run",
                           "toolbar_g1", "toolbar_run2"}) {
        SCOPED_TRACE(tb);
        GtkWidget* box = GetWidgetData(GetWidgetData(MainState.window, tb), keys::HBox);
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(GTK_WIDGET_VISIBLE(box) != 0, std::string(tb) == "toolbar_main");
    }
    GtkWidget* spin = GetWidgetData(MainState.window, "spinG1");
    ASSERT_NE(spin, nullptr);
    EXPECT_DOUBLE_EQ(gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)), 1.5);
    double lo = 0, hi = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &lo, &hi);
    EXPECT_DOUBLE_EQ(lo, 0.85);
    EXPECT_DOUBLE_EQ(hi, 4);
    EXPECT_FALSE(gtk_action_get_sensitive(Action("Plot Style")));
    EXPECT_STREQ(gtk_action_get_tooltip(Action("Exit")), "Exit Korvan");
    EXPECT_NE(g_object_get_data(G_OBJECT(MainState.window), "iconFourDist"), nullptr);

    // The picture of the window: menus on top, the welcome picture below.
    GdkPixbuf* shot = CaptureMainWindow();
    ASSERT_NE(shot, nullptr);
    gdk_pixbuf_save(shot, (std::string(VEK_BINARY_DIR) + "/korvan-main-window.png").c_str(), "png", nullptr, nullptr);
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    int ax = 0, ay = 0;
    gtk_widget_translate_coordinates(area, MainState.window, 0, 0, &ax, &ay);
    const int n = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
    const guchar* px = gdk_pixbuf_get_pixels(shot);
    auto at = [&](int x, int y) { return px + y * stride + x * n; };
    // Bottom of the graphics area: the red end of the background gradient.
    const guchar* p = at(ax + 3, ay + area->allocation.height - 12);
    EXPECT_GT(p[0], 180);
    EXPECT_LT(p[1], 60);
    // The centre shows the picture: not the plain gradient colour.
    int reddish = 0, other = 0;
    for (int x = ax + area->allocation.width / 4; x < ax + 3 * area->allocation.width / 4; x += 3) {
        const guchar* q = at(x, ay + area->allocation.height / 2);
        (q[1] > 100 ? other : reddish)++;
    }
    EXPECT_GT(other, 5);
    // The menu bar row carries dark text on a light ground.
    GtkWidget* bar = GetWidgetData(MainState.window, keys::MenuBar);
    int bx = 0, by = 0;
    gtk_widget_translate_coordinates(bar, MainState.window, 0, 0, &bx, &by);
    int dark = 0, light = 0;
    for (int y = by; y < by + bar->allocation.height; ++y)
        for (int x = bx; x < bx + bar->allocation.width / 3; ++x) {
            const guchar* q = at(x, y);
            int lum = (q[0] + q[1] + q[2]) / 3;
            (lum < 80 ? dark : lum > 180 ? light : other)++;
        }
    EXPECT_GT(dark, 20);
    EXPECT_GT(light, dark);
    g_object_unref(shot);
}

TEST_F(MainWindowTest, RequestedSizeFitsTheMonitor) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    MainState.Reset();
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
    ASSERT_EQ(InitGui(), 0);
    WorkbenchConfig.width = 4000;
    WorkbenchConfig.height = 3000;
    ASSERT_NE(BuildMainWindow(), nullptr);
    GdkRectangle g{};
    gdk_screen_get_monitor_geometry(gdk_screen_get_default(), 0, &g);
    EXPECT_EQ(WorkbenchConfig.width, g.width - 50);
    EXPECT_EQ(WorkbenchConfig.height, g.height - 50);
}

TEST_F(MainWindowTest, RecentProjectsShown) {
    Open(3);
    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        GtkAction* a = Action(("recent" + std::to_string(i)).c_str());
        EXPECT_EQ(gtk_action_get_visible(a) != 0, i <= 3);
        if (i <= 3) {
            EXPECT_EQ(std::string(gtk_action_get_label(a)), "/data/project" + std::to_string(i));
        }
    }
}

TEST_F(MainWindowTest, SensitivityCodesAndWindowStack) {
    Open(0);
    // Code 0 turns off every top-level menu but Help, leaving submenus as they were.
    ApplyMenuSensitivity(MainState.window, 0);
    for (const char* m : {"File", "Settings", "Solve", "Refine"}) EXPECT_FALSE(gtk_action_get_sensitive(Action(m))) << m;
    EXPECT_TRUE(gtk_action_get_sensitive(Action("Help")));
    EXPECT_TRUE(gtk_action_get_sensitive(Action("New")));
    // -1 restores the construction state exactly.
    ApplyMenuSensitivity(MainState.window, -1);
    EXPECT_TRUE(gtk_action_get_sensitive(Action("File")));
    EXPECT_FALSE(gtk_action_get_sensitive(Action("Solve")));
    EXPECT_FALSE(gtk_action_get_sensitive(Action("Save")));
    // Display mode 2 with code 1: View and Ovix on, Solve off; in File only three items.
    MainState.runDisplayMode = 2;
    ApplyMenuSensitivity(MainState.window, 1);
    EXPECT_TRUE(gtk_action_get_sensitive(Action("ViewMenu")));
    EXPECT_TRUE(gtk_action_get_sensitive(Action("Ovix")));
    EXPECT_FALSE(gtk_action_get_sensitive(Action("Solve")));
    for (const char* m : {"View output file", "Exit", "HardCopy"}) EXPECT_TRUE(gtk_action_get_sensitive(Action(m))) << m;
    for (const char* m : {"New", "Old Project", "Restore"}) EXPECT_FALSE(gtk_action_get_sensitive(Action(m))) << m;
    MainState.runDisplayMode = 0;
    MainState.atomCount = 3001;
    ApplyMenuSensitivity(MainState.window, 2);
    EXPECT_FALSE(gtk_action_get_sensitive(Action("Refine")));
    MainState.atomCount = 0;
    ApplyMenuSensitivity(MainState.window, -1);

    // Two nested dialogs: after both pops the menus and indicator are as before.
    MainState.busyCurrent = 1;
    GtkWidget* d1 = gtk_dialog_new();
    GtkWidget* d2 = gtk_dialog_new();
    PushWindow(d1);
    EXPECT_EQ(MainState.busyCurrent, 5);
    EXPECT_FALSE(gtk_action_get_sensitive(Action("File")));
    PushWindow(d2);
    PopWindow();
    EXPECT_EQ(MainState.busyCurrent, 5);
    PopWindow();
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_EQ(MainState.busyCurrent, 1);
    EXPECT_TRUE(gtk_action_get_sensitive(Action("File")));
    EXPECT_FALSE(gtk_action_get_sensitive(Action("Solve")));
    gtk_widget_destroy(d1);
    gtk_widget_destroy(d2);
}

TEST_F(MainWindowTest, CloseDialogModes) {
    Open(0);
    // 31: pop the window stack, destroy the dialog, leave the nested loop.
    GtkWidget* d = gtk_dialog_new();
    GtkWidget* button = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(GTK_DIALOG(d)->vbox), button);
    gtk_widget_show_all(d);
    PushWindow(d);
    bool destroyed = false;
    g_signal_connect(d, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &destroyed);
    g_idle_add([](gpointer b) -> gboolean {
        OnCloseDialog(GTK_WIDGET(b), GINT_TO_POINTER(31));
        return FALSE;
    }, button);
    gtk_main(); // left by the close callback
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(MainState.depth, 0);
    // 10: only destroys; 0: only hides.
    GtkWidget* d2 = gtk_dialog_new();
    GtkWidget* b2 = gtk_button_new();
    gtk_container_add(GTK_CONTAINER(GTK_DIALOG(d2)->vbox), b2);
    gtk_widget_show_all(d2);
    OnCloseDialog(b2, GINT_TO_POINTER(0));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(d2));
    EXPECT_EQ(MainState.depth, 0);
    gtk_widget_destroy(d2);
}

TEST_F(MainWindowTest, BusyAndIdle) {
    Open(0);
    GtkWidget* menubar = GetWidgetData(MainState.window, keys::MenuBar);
    MainState.busyCurrent = MainState.busyPrevious = 1;
    SetMainWindowBusyMode(1);
    EXPECT_EQ(MainState.busyCurrent, 3);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(menubar));
    SetMainWindowBusyMode(2);
    EXPECT_EQ(MainState.busyCurrent, 1);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(menubar));
    // Busy while a stacked dialog is open keeps the state from before the dialog.
    MainState.busyCurrent = 5;
    MainState.busyPrevious = 1;
    SetMainWindowBusy();
    SetMainWindowIdle();
    EXPECT_EQ(MainState.busyCurrent, 1);
    MainState.busyCurrent = 5;
    MarkBusyFailure();
    EXPECT_EQ(MainState.busyPrevious, 5);
    EXPECT_EQ(MainState.busyCurrent, 2);
}

TEST_F(MainWindowTest, ToolbarStack) {
    Open(0);
    auto box = [](const char* tb) { return GetWidgetData(GetWidgetData(MainState.window, tb), keys::HBox); };
    PushToolbar(MainState.window, "four");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(box("toolbar_four")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(box("toolbar_main")));
    EXPECT_FALSE(gtk_action_get_sensitive(Action("File")));
    PopToolbar(MainState.window);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(box("toolbar_main")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(box("toolbar_four")));
    EXPECT_TRUE(gtk_action_get_sensitive(Action("File")));
    PopToolbar(MainState.window); // main on top stays at index 0
    EXPECT_EQ(MainState.toolbarTop, 0);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(box("toolbar_main")));
    ShowMainToolbars(0);
    PushToolbar(MainState.window, "run");
    EXPECT_EQ(MainState.toolbarTop, 0);
    ShowMainToolbars(1);
    SetRunToolbar(1, nullptr);
    SetRunToolbar(3, "cycle 3 of 10");
    GtkWidget* entry = GetWidgetData(MainState.window, "entry");
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(entry)), "cycle 3 of 10");
    SetRunToolbar(2, nullptr);
    EXPECT_EQ(MainState.toolbarTop, 0);
}

TEST_F(MainWindowTest, MessageLines) {
    Open(0);
    ShowMessageArea();
    int colour = -1;
    SetDefaultMessageColour(4);
    SetMessageLineStyle(colour, 10, 3, 7);
    EXPECT_EQ(colour, 4);
    SetMessageLineText(3, "   a < b & c  ");
    GtkWidget* line = GetWidgetData(MainState.window, "messaggi3");
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(line)), "a < b & c");
    float xa = 1, ya = 1;
    gtk_misc_get_alignment(GTK_MISC(line), &xa, &ya);
    EXPECT_FLOAT_EQ(xa, 0.0f);
    SetMessageLineText(13, "ignored");
    ClearMessageLines();
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(line)), " ");
}

TEST_F(MainWindowTest, ExitAsksAndEndsTheWait) {
    Open(0);
    // "No" keeps the program waiting; "Yes" ends the wait with command 0.
    int answers = 0;
    std::unique_ptr<test::Responder> second;
    test::Responder first([&](GtkWindow* w) {
        ++answers;
        EXPECT_EQ(test::FindMessageText(GTK_WIDGET(w)), "\nDo you really want\nstop the program?\n");
        test::ClickButton(GTK_WIDGET(w), "No");
        second = std::make_unique<test::Responder>([&](GtkWindow* w2) {
            ++answers;
            test::ClickButton(GTK_WIDGET(w2), "Yes");
        });
        g_idle_add([](gpointer) -> gboolean {
            gtk_action_activate(Action("Exit"));
            return FALSE;
        }, nullptr);
    });
    g_idle_add([](gpointer) -> gboolean {
        gtk_action_activate(Action("Exit"));
        return FALSE;
    }, nullptr);
    GuiSide.GuiCommand = 77;
    int result = -1;
    WaitCommand(0, result);
    EXPECT_EQ(answers, 2);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(first.SeenTitle(), "Korvan Exit");
    // A nested wait is refused and leaves the result alone.
    MainState.waiting = 1;
    int untouched = 5;
    WaitCommand(0, untouched);
    EXPECT_EQ(untouched, 5);
    MainState.waiting = 0;
    // aux != 0 gives the stored code without waiting.
    GuiSide.GuiCommand = 9;
    WaitCommand(1, result);
    EXPECT_EQ(result, 9);
}

namespace {
int Draws = 0;
void CountDraw(int&, int&) { ++Draws; }
} // namespace

TEST_F(MainWindowTest, SideViewWindow) {
    Open(0);
    SideView.Reset();
    HideMessageArea();
    Draws = 0;
    int mode = 1, w = 160, h = 120, tools = 1;
    EXPECT_EQ(OpenSideView(mode, w, h, tools, "Trial view", CountDraw, nullptr), 0);
    ASSERT_NE(SideView.window, nullptr);
    GtkWidget* first = SideView.window;
    test::Drain();
    EXPECT_EQ(Draws, 1); // drawn when its surface was made
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(first)), "Trial view");
    EXPECT_EQ(OpenSideView(mode, w, h, tools, "Again", CountDraw, nullptr), 0);
    EXPECT_EQ(SideView.window, first); // a second open does nothing
    // A configure at the present size makes no new surface and no redraw.
    GtkWidget* area = GetWidgetData(first, keys::Viewer);
    ViewConfigure(area, nullptr, &SideView.record);
    EXPECT_EQ(Draws, 1);
    // Closing during a run only asks the run to close it.
    SideView.ownedByRun = true;

    {
        GdkEvent* ev = gdk_event_new(GDK_DELETE);
        ev->any.window = GDK_WINDOW(g_object_ref(first->window));
        gtk_main_do_event(ev);
        gdk_event_free(ev);
    }
    EXPECT_EQ(SideView.actionCode, 8);
    EXPECT_EQ(SideView.window, first);
    SideView.ownedByRun = false;
    mode = 5;
    OpenSideView(mode, w, h, tools, nullptr, nullptr, nullptr);
    EXPECT_EQ(SideView.window, nullptr);
    EXPECT_EQ(SideView.viewActive, 0);
    // Restoring a closed view window is a programming error.
    std::string text;
    test::Responder r([&](GtkWindow* dlg) {
        text = test::FindMessageText(GTK_WIDGET(dlg));
        test::ClickButton(GTK_WIDGET(dlg), "Close");
    });
    mode = 4;
    EXPECT_EQ(OpenSideView(mode, w, h, tools, nullptr, nullptr, nullptr), -1);
    EXPECT_EQ(text, "Attempt to restore closed viewer");
    EXPECT_EQ(r.SeenTitle(), "Programming Error");
}

TEST_F(MainWindowTest, TextWindowShowsTheNamesAndRestores) {
    Open(0);
    static char names[3 * 60];
    std::memset(names, ' ', sizeof names);
    std::memcpy(names, "C1   ", 5);
    std::memcpy(names + 60, "O2", 2);
    names[62] = '\0';
    std::memcpy(names + 120, "N3 x", 4);
    SetGuiTextColumn(names, 3);
    EXPECT_EQ(GuiNameLines(3), (std::vector<std::string>{"C1", "O2", "N3 x"}));
    std::string shown;
    bool menusOff = false;
    test::Responder r([&](GtkWindow* w) {
        GtkWidget* view = nullptr;
        GList* all = gtk_container_get_children(GTK_CONTAINER(GTK_DIALOG(w)->vbox));
        if (all) view = gtk_bin_get_child(GTK_BIN(all->data));
        g_list_free(all);
        if (view) {
            GtkTextBuffer* b = gtk_text_view_get_buffer(GTK_TEXT_VIEW(view));
            GtkTextIter s, e;
            gtk_text_buffer_get_bounds(b, &s, &e);
            char* t = gtk_text_buffer_get_text(b, &s, &e, FALSE);
            shown = t;
            g_free(t);
        }
        menusOff = !gtk_action_get_sensitive(Action("File"));
        test::ClickButton(GTK_WIDGET(w), "Cancel");
    });
    int count = 3;
    OpenTextWindow("Names", count);
    EXPECT_EQ(shown, "C1\nO2\nN3 x\n");
    EXPECT_TRUE(menusOff);
    EXPECT_TRUE(gtk_action_get_sensitive(Action("File")));
    EXPECT_EQ(MainState.depth, 0);
    SetGuiTextColumn(nullptr, 0);
}
