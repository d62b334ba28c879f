// "Model & Plot Style": the overlay mode the contour display gets from the
// atoms and style chosen, the labels flag, Cancel, and "No atoms".
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/util/Gateway.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ModelStyleDialog.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vek;

namespace {

class ModelStyleTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekstyle");
        MainState.Reset();
        ModelStyleState.Reset();
        GuiState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
    }
    void TearDown() override {
        if (ModelStyleState.dialog) gtk_widget_destroy(ModelStyleState.dialog);
        ModelStyleState.Reset();
        GuiState.Reset();
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    static GtkWidget* D(const char* key) { return GetWidgetData(ModelStyleState.dialog, key); }
    static void Set(const char* key, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(D(key)), on); }
    std::filesystem::path root_;
};

} // namespace

TEST_F(ModelStyleTest, OverlayModeLabelsAndCancel) {
    ModelStyleCommand(nullptr, nullptr);
    ASSERT_NE(ModelStyleState.dialog, nullptr);
    EXPECT_EQ(MainState.depth, 1);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(ModelStyleState.dialog)), "Model & Plot Style");
    // The first opening starts from "No atoms", the style frame off.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D("None"))));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(D("plotstyle")));

    Set("Sect", true);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(D("plotstyle")));
    Set("3", true);
    Set("Labels", true);
    gtk_button_clicked(GTK_BUTTON(D("ok")));
    EXPECT_EQ(ModelStyleState.contourModelOverlay, 14);
    EXPECT_EQ(GuiState.LabelToggle, 1);
    EXPECT_EQ(WorkbenchConfig.moveLabels, 1);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(ModelStyleState.dialog));
    EXPECT_EQ(MainState.depth, 0);

    // Cancel leaves everything as it was; the choices stay in the dialog.
    ModelStyleCommand(nullptr, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D("Sect"))));
    Set("All", true);
    Set("0", true);
    Set("Labels", false);
    gtk_button_clicked(GTK_BUTTON(D("cancel")));
    EXPECT_EQ(ModelStyleState.contourModelOverlay, 14);
    EXPECT_EQ(GuiState.LabelToggle, 1);

    // "No atoms": mode 0 whatever style is active; the labels flag is kept.
    ModelStyleCommand(nullptr, nullptr);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(D("Labels"))));
    Set("4", true);
    Set("None", true);
    Set("Labels", false);
    gtk_button_clicked(GTK_BUTTON(D("ok")));
    EXPECT_EQ(ModelStyleState.contourModelOverlay, 0);
    EXPECT_EQ(GuiState.LabelToggle, 1);
    EXPECT_EQ(MainState.depth, 0);
}
