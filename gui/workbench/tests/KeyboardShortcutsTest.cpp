// Keys of the main window sent as synthetic GDK events: the display
// commands they run, the continuous rotation and the Control toggles.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "core/data/ModelCounts.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "core/util/Gateway.h"
#include "gui/workbench/KeyboardShortcuts.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <gdk/gdkkeysyms.h>

#include <filesystem>
#include <vector>

using namespace vek;

namespace {
std::vector<int> Ran;
int Record(int code, int) {
    Ran.push_back(code);
    return 0;
}

gboolean SendKey(guint keyval, guint state) {
    GdkEvent* e = gdk_event_new(GDK_KEY_PRESS);
    e->key.window = GDK_WINDOW(g_object_ref(MainState.window->window));
    e->key.keyval = keyval;
    e->key.state = state;
    e->key.time = GDK_CURRENT_TIME;
    gboolean handled = gtk_widget_event(MainState.window, e);
    gdk_event_free(e);
    return handled;
}
} // namespace

TEST(KeyboardShortcuts, MovementRotationAndToggles) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekkeys");
    MainState.Reset();
    DisplayKeys.Reset();
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
    ASSERT_EQ(InitGui(), 0);
    ASSERT_NE(BuildMainWindow(), nullptr);
    gtk_widget_show(MainState.window);
    test::Drain();
    SetDisplayCommandRunner(Record);

    // Without a model the movement keys are not taken.
    AtomCounts.AtomCount = 0;
    Ran.clear();
    EXPECT_FALSE(SendKey(GDK_Left, 0));
    EXPECT_TRUE(Ran.empty());

    AtomCounts.AtomCount = 3;
    const struct {
        guint key, state;
        int code;
    } cases[] = {
        {GDK_Left, 0, 9},           {GDK_Left, GDK_CONTROL_MASK, 3},  {GDK_Left, GDK_SHIFT_MASK, 33},
        {GDK_Right, 0, 10},         {GDK_Down, GDK_CONTROL_MASK, 2},  {GDK_Up, GDK_SHIFT_MASK, 31},
        {GDK_Page_Down, 0, 13},     {GDK_KP_Page_Up, 0, 14},          {GDK_Home, GDK_SHIFT_MASK, 17},
        {GDK_Left, GDK_CONTROL_MASK | GDK_SHIFT_MASK, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        Ran.clear();
        EXPECT_TRUE(SendKey(c.key, c.state));
        ASSERT_EQ(Ran.size(), 1u);
        EXPECT_EQ(Ran[0], c.code);
    }
    // A continuous rotation takes a speed from the digits and stops on End.
    SendKey(GDK_Right, GDK_SHIFT_MASK);
    EXPECT_EQ(DisplayKeys.rotationActive, 1);
    EXPECT_TRUE(SendKey(GDK_4, 0));
    EXPECT_EQ(DisplayKeys.rotationSpeed, 5);
    GuiState.RunActionCode = 0;
    EXPECT_TRUE(SendKey(GDK_End, 0));
    EXPECT_EQ(GuiState.RunActionCode, 1);
    EXPECT_EQ(DisplayKeys.rotationSpeed, 10);
    GuiState.RunActionCode = 0;

    // Control toggles: labels, background, unit cell.
    const int labels = GuiState.LabelToggle, background = GuiState.BackgroundToggle;
    EXPECT_TRUE(SendKey(GDK_l, GDK_CONTROL_MASK));
    EXPECT_EQ(GuiState.LabelToggle, 1 - labels);
    EXPECT_TRUE(SendKey(GDK_B, GDK_CONTROL_MASK));
    EXPECT_EQ(GuiState.BackgroundToggle, 1 - background);
    EXPECT_TRUE(SendKey(GDK_e, GDK_CONTROL_MASK));
    EXPECT_EQ(DisplayKeys.cellOn, 1);
    EXPECT_FALSE(SendKey(GDK_x, GDK_CONTROL_MASK));

    // Control+P: the plot-style dialog with a model outside the map view.
    static int plotStyles = 0;
    plotStyles = 0;
    ProcedureDialogs.PlotStyle = [] { ++plotStyles; };
    EXPECT_TRUE(SendKey(GDK_p, GDK_CONTROL_MASK));
    EXPECT_EQ(plotStyles, 1);
    ContourState.MapMode = 1;
    EXPECT_TRUE(SendKey(GDK_P, GDK_CONTROL_MASK));
    ContourState.MapMode = 0;
    AtomCounts.AtomCount = 0;
    EXPECT_TRUE(SendKey(GDK_p, GDK_CONTROL_MASK));
    EXPECT_EQ(plotStyles, 1);
    ProcedureDialogs = {};

    SetDisplayCommandRunner(nullptr);
    AtomCounts.AtomCount = 0;
    GuiState.LabelToggle = labels;
    GuiState.BackgroundToggle = background;
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    std::filesystem::remove_all(root);
}
