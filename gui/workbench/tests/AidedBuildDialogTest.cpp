// Build > Aided and Build > Automatic under Xvfb on sucrose (P 21): the
// operator list of the space group, Accept sending 1000 op + cells + 555
// and listing the condition, Undo of the selected condition, Reset, the
// conditions shown again at the next opening, and the automatic growth.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/gui_bridge/SymmetryBuildEntries.h"
#include "core/model/Display2D.h"
#include "core/model/ModelRecords.h"
#include "core/model/StructureFiles.h"
#include "core/util/Messages.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/AidedBuildDialog.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace fs = std::filesystem;
using namespace vek;

namespace {

GtkWidget* Part(const char* key) { return GetWidgetData(AidedBuildDialogWindow(), key); }
int Rows() { return CountTreeRows(Part("appcond")); }
void Click(const char* key) { gtk_button_clicked(GTK_BUTTON(Part(key))); }

class AidedBuildDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekaided");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallAidedBuildDialogs();
        if (ElementTable.count == 0) ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        AtomCounts.Reset();
        Display2D.Reset();
        AllocMolcom(1);
        AidedBuild.Reset();
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res", 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        SyncMainModelToCore(atoms, bonds);
        Display2D.AsymAtomCount = 45;
    }
    void TearDown() override {
        if (GtkWidget* d = AidedBuildDialogWindow()) gtk_widget_hide(d);
        ProcedureDialogs = {};
        AllocMolcom(2);
        Display2D.Reset();
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        AidedBuild.Reset();
        test::EndWorkbenchWindow(root_);
    }
    fs::path root_;
};

} // namespace

TEST_F(AidedBuildDialogTest, ConditionsAreAddedTakenBackAndShownAgain) {
    EXPECT_EQ(AidedBuildCode(1, 0, 0, 0), 1555);
    EXPECT_EQ(AidedBuildCode(2, -3, 0, 3), 2258);
    OnAidedBuild(nullptr, nullptr);
    test::Drain();
    ASSERT_NE(AidedBuildDialogWindow(), nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(AidedBuildDialogWindow())), "Aided Build");
    GtkComboBox* combo = GTK_COMBO_BOX(Part("combosymop"));
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(combo), nullptr), 2);
    EXPECT_EQ(gtk_combo_box_get_active(combo), 0);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part("ncelll"))), "0, 0, 0");
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part("undo")));
    EXPECT_EQ(MainState.depth, 1);
    // Operator 2 one cell along c.
    gtk_combo_box_set_active(combo, 1);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Part("sp2")), 1);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part("ncelll"))), "0, 0, 1");
    Click("accept_button");
    EXPECT_EQ(AidedBuild.Codes, (std::vector<int32_t>{2556}));
    EXPECT_EQ(Display2D.DisplayAtomCount, 90);
    ASSERT_EQ(Rows(), 1);
    // Then the identity, which adds a row but no atom.
    gtk_combo_box_set_active(combo, 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Part("sp2")), 0);
    Click("accept_button");
    EXPECT_EQ(AidedBuild.Codes, (std::vector<int32_t>{2556, 1555}));
    EXPECT_EQ(Rows(), 2);
    // Undo of the first row.
    SelectTreeRow(Part("appcond"), 0, false);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(Part("undo")));
    Click("undo");
    EXPECT_EQ(AidedBuild.Codes, (std::vector<int32_t>{1555}));
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(Display2D.DisplayAtomCount, 45);
    // Cancel, then the next opening shows the kept condition without applying it.
    Click("cancel_button");
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(AidedBuildDialogWindow()));
    EXPECT_EQ(MainState.depth, 0);
    ShowAidedBuildDialog();
    EXPECT_EQ(Rows(), 1);
    EXPECT_EQ(AidedBuild.Codes, (std::vector<int32_t>{1555}));
    // Reset drops every condition.
    Click("reset_button");
    EXPECT_TRUE(AidedBuild.Codes.empty());
    EXPECT_EQ(Rows(), 0);
}

TEST_F(AidedBuildDialogTest, AutomaticGrowsTheDisplayBySymmetry) {
    OnAutomaticBuild(nullptr, nullptr);
    EXPECT_GT(Display2D.DisplayAtomCount, 45);
    EXPECT_EQ(AidedBuild.SymmetryState, 1);
}
