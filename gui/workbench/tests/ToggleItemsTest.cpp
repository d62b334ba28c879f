// The toggle items of the tool bars: labels (kept in the settings), unit
// cell and the contour grid follow the item's state.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/util/Gateway.h"
#include "gui/toolkit/Keys.h"
#include "gui/workbench/KeyboardShortcuts.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vek;

TEST(ToggleItems, LabelsCellAndGridFollowTheItems) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vektoggles");
    MainState.Reset();
    GuiState.Reset();
    DisplayKeys.Reset();
    ContourState.Reset();
    ASSERT_TRUE(test::StartWorkbenchWindow(false));
    auto* group = static_cast<GtkActionGroup*>(g_object_get_data(G_OBJECT(MainState.window), keys::ActionGroup));
    ASSERT_NE(group, nullptr);
    // The handlers read the item's state whatever fired them.
    for (const char* name : {"LabTog", "LabTogF", "LabTogH"}) {
        SCOPED_TRACE(name);
        GtkAction* a = gtk_action_group_get_action(group, name);
        ASSERT_NE(a, nullptr);
        gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(a), TRUE);
        OnLabelsToggled(a, nullptr);
        EXPECT_EQ(GuiState.LabelToggle, 1);
        EXPECT_EQ(WorkbenchConfig.moveLabels, 1);
        gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(a), FALSE);
        OnLabelsToggled(a, nullptr);
        EXPECT_EQ(GuiState.LabelToggle, 0);
    }
    GtkAction* cell = gtk_action_group_get_action(group, "CellOnC");
    GtkAction* grid = gtk_action_group_get_action(group, "Grid On/Off");
    ASSERT_NE(cell, nullptr);
    ASSERT_NE(grid, nullptr);
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(cell), TRUE);
    OnCellToggled(cell, nullptr);
    EXPECT_EQ(DisplayKeys.cellOn, 1);
    gtk_toggle_action_set_active(GTK_TOGGLE_ACTION(grid), TRUE);
    OnGridToggled(grid, nullptr);
    EXPECT_EQ(ContourState.Grid, 1);
    ContourState.Reset();
    DisplayKeys.Reset();
    GuiState.Reset();
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    std::filesystem::remove_all(root);
}
