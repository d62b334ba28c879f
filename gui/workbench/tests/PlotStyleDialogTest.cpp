// Plot Style under Xvfb: the dialog opens on the model's style with "All",
// Rods and Van der Waals force "All", the radius and probability frames
// follow the style, Accept applies and stays open, OK applies, saves the
// style in the settings line and closes, Cancel changes nothing.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/model/Display2D.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/PlotStyleDialog.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;
using namespace vek;

namespace {

GtkWidget* Part(const char* key) { return GetWidgetData(PlotStyleDialogWindow(), key); }
int Combo(const char* key) { return gtk_combo_box_get_active(GTK_COMBO_BOX(Part(key))); }
void Choose(const char* key, int item) { gtk_combo_box_set_active(GTK_COMBO_BOX(Part(key)), item); }
bool Sensitive(const char* key) { return GTK_WIDGET_SENSITIVE(Part(key)); }
int StyleOfItem(int i) { return Molcom.McColour(static_cast<std::size_t>(i)); }

class PlotStyleDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekplotstyle");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallPlotStyleDialog();
        PlotStyleSettings.Reset();
        AtomCounts.Reset();
        AtomCounts.AtomCapacity = 4;
        AllocAtomi(1);
        Molcom = MolcomSet{};
        AllocMolcom(1);
        AtomCounts.AtomCount = 2;
        Molcom.MolcomCount = 2;
        for (int i = 1; i <= 2; ++i) {
            Atomi.AtCode(static_cast<std::size_t>(i)) = 10000;
            Molcom.McParent(static_cast<std::size_t>(i)) = i;
            Molcom.McColour(static_cast<std::size_t>(i)) = 3;
        }
        CurrentModelState.CurrentPlotStyle = 3;
    }
    void TearDown() override {
        if (GtkWidget* d = PlotStyleDialogWindow()) gtk_widget_hide(d);
        ProcedureDialogs = {};
        AllocMolcom(2);
        Molcom = MolcomSet{};
        AllocAtomi(2);
        AtomCounts.Reset();
        Display2D = Display2DBlock{};
        CurrentModelState.CurrentPlotStyle = 1;
        test::EndWorkbenchWindow(root_);
    }
    fs::path root_;
};

} // namespace

TEST_F(PlotStyleDialogTest, StylesFramesAndTheButtons) {
    OnPlotStyleDialog(nullptr, nullptr); // the menu item's handler
    test::Drain();
    ASSERT_NE(PlotStyleDialogWindow(), nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(PlotStyleDialogWindow())), "Define Plot Style");
    EXPECT_EQ(Combo("selections"), 3); // All
    EXPECT_EQ(Combo("plotstyles"), 2); // Simple, the model's style
    EXPECT_FALSE(Sensitive("frame_list"));
    // Rods and Van der Waals: always all atoms.
    for (int item : {1, 6}) {
        SCOPED_TRACE(item);
        Choose("selections", 0);
        Choose("plotstyles", item);
        EXPECT_EQ(Combo("selections"), 3);
        EXPECT_FALSE(Sensitive("selections"));
    }
    // The radius frame for the sphere styles, the probability for ellipsoids, with All.
    struct Case {
        int item;
        bool radius, probability;
    } cases[] = {{3, true, false}, {4, true, false}, {5, true, false}, {7, false, true}, {0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        Choose("plotstyles", c.item);
        EXPECT_TRUE(Sensitive("selections"));
        EXPECT_EQ(Sensitive("fRadius"), c.radius);
        EXPECT_EQ(Sensitive("fProbability"), c.probability);
    }
    Choose("selections", 0);
    EXPECT_TRUE(Sensitive("frame_list"));
    EXPECT_FALSE(Sensitive("fProbability"));
    // Accept with All and Bubbles: applied, the dialog stays.
    Choose("selections", 3);
    Choose("plotstyles", 4);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part("r3")), TRUE);
    gtk_button_clicked(GTK_BUTTON(Part("accept_button")));
    EXPECT_EQ(StyleOfItem(1), 5);
    EXPECT_EQ(StyleOfItem(2), 5);
    EXPECT_EQ(CurrentModelState.CurrentPlotStyle, 5);
    EXPECT_EQ(Display2D.AtomRadiusMode, 3);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(PlotStyleDialogWindow()));
    // Cancel changes nothing.
    Choose("plotstyles", 0);
    gtk_button_clicked(GTK_BUTTON(Part("cancel_button")));
    EXPECT_EQ(StyleOfItem(1), 5);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(PlotStyleDialogWindow()));
    EXPECT_EQ(MainState.depth, 0);
    // OK: applied and kept in the settings line.
    ShowPlotStyleDialog();
    EXPECT_EQ(Combo("plotstyles"), 4);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part("r3"))));
    Choose("plotstyles", 7);
    gtk_button_clicked(GTK_BUTTON(Part("ok_button")));
    EXPECT_EQ(StyleOfItem(2), 8);
    EXPECT_EQ(WorkbenchConfig.setting4, 8);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(PlotStyleDialogWindow()));
    std::ifstream in(WorkbenchConfig.GetConfigFilePath());
    std::string line;
    for (int i = 0; i <= 11 && std::getline(in, line); ++i) {
    }
    EXPECT_NE(line.find(" 8 "), std::string::npos) << line;
}
