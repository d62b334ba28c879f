// Solve > Develop new trials under Xvfb: refused without reflections; the
// restart dialog as the core's data open it (no simulated annealing, the
// size left to the program with the core's class described, the threshold
// hidden for electron data); the strategy buttons reconfiguring the frame
// (MDM, Patterson and VLD values, block rows, the G limit on S, fragments
// emptied); Go handing the choices to the core's phasing run with the
// window busy.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/RestartEntries.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/RestartDialog.h"
#include "gui/workbench/StrategyFrame.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vek;

namespace {

struct SolveSeen {
    DialogSolvePlanBlock plan;
    int interaction = -1;
};
std::vector<SolveSeen> Solves;

void RecordSolve(int& status) {
    Solves.push_back({DialogSolvePlan, MainState.interaction});
    status = 0;
}
void NoFiles(int&) {}

GtkWidget* Part(GtkWidget* d, const char* key) { return GetWidgetData(d, key); }
GtkWidget* Block(GtkWidget* d, const std::string& key) { return GetWidgetData(Part(d, "lista_blocchi"), key.c_str()); }
bool Visible(GtkWidget* w) { return GTK_WIDGET_VISIBLE(w); }
bool Active(GtkWidget* d, const char* key) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part(d, key))); }
void Choose(GtkWidget* d, const char* key) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, key)), TRUE); }
int Value(GtkWidget* spin) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin)); }
double High(GtkWidget* spin) {
    double low = 0, high = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &low, &high);
    return high;
}
void SetValue(GtkWidget* spin, double v) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), v); }

class RestartDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekrestart");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallRestartDialog();
        Clear();
        RestartRunHooks.Solve = RecordSolve;
        RestartRunHooks.FinalModelFiles = NoFiles;
    }
    void TearDown() override {
        if (GtkWidget* d = RestartDialogWindow()) gtk_widget_hide(d);
        Clear();
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
        ProcedureDialogs = {};
        test::EndWorkbenchWindow(root_);
    }
    static void Clear() {
        Solves.clear();
        RestartRunHooks = {};
        DialogSolvePlan.Reset();
        SolvePlan.Reset();
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 0;
        ReflectionDataState = 0;
        StrategyFrame.Reset();
    }
    static void LoadReflections(int sizeClass, int radiation) {
        ReflectionStoreSize.nreflDim = 4;
        ReflectionCounts.nrefl = 4;
        ReflectionCounts.NPhasing = 240;
        ReflectionCounts.SizeClass = sizeClass;
        ReflectionCounts.RadiationKind = radiation;
        AllocRiflessi(1);
        for (int i = 1; i <= 4; ++i) Riflessi.eObs(static_cast<std::size_t>(i)) = 3.0f - 0.5f * static_cast<float>(i);
        ReflectionDataState = 2;
    }
    static GtkWidget* Open() {
        gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Develop new trials")));
        test::Drain();
        return RestartDialogWindow();
    }
    fs::path root_;
};

} // namespace

TEST_F(RestartDialogTest, NoReflectionsNoDialog) {
    ResetMessageTexts();
    {
        test::Responder r([&](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
        Open();
    }
    EXPECT_EQ(Trimmed(MessageText), "No reflections supplied !!!");
    EXPECT_EQ(RestartDialogWindow(), nullptr);
    EXPECT_TRUE(Solves.empty());
}

TEST_F(RestartDialogTest, ElectronDataOpenTheDialogWithoutThresholdAndGoRunsVld) {
    LoadReflections(4, 2);
    GtkWidget* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Visible(d));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Define the Restart Strategy");
    EXPECT_EQ(MainState.depth, 1);
    // No simulated annealing on a restart; the size left to the program,
    // the core's class described.
    EXPECT_FALSE(Visible(Part(d, "SACheck")));
    EXPECT_FALSE(Visible(Part(d, "frame_sa")));
    EXPECT_FALSE(Visible(Part(d, "void")));
    EXPECT_FALSE(Visible(Part(d, "Relax")));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(Part(d, "combosize"))), 7);
    EXPECT_EQ(StrategyFrame.SizeChoice, 8);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part(d, "labelsize"))), "301-600 non-H atoms in asymmetric unit      ");
    EXPECT_TRUE(Active(d, "AutoCheck"));
    EXPECT_FALSE(Visible(Part(d, "frame_blocks")));
    EXPECT_TRUE(Visible(Part(d, "Resetst")));
    EXPECT_TRUE(Active(d, "defaults"));
    EXPECT_FALSE(Visible(Part(d, "Rsoglia")));
    // VLD: the EDM-DEDM heading; the threshold row stays hidden.
    Choose(d, "VLDCheck");
    EXPECT_TRUE(Visible(Part(d, "frame_blocks")));
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part(d, "label_trials"))), "EDM-DEDM iterations    ");
    EXPECT_EQ(Value(Block(d, "G1")), 20);
    EXPECT_EQ(Value(Block(d, "S1")), 300);
    EXPECT_FALSE(Visible(Part(d, "Rsoglia_l")));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Block(d, "G1")));
    // While VLD is chosen G no longer limits S.
    gtk_widget_set_sensitive(Block(d, "G1"), TRUE);
    SetValue(Block(d, "G1"), 12);
    EXPECT_EQ(Value(Block(d, "S1")), 300);
    gtk_button_clicked(GTK_BUTTON(Part(d, "ok_button")));
    test::Drain();
    ASSERT_EQ(Solves.size(), 1u);
    EXPECT_EQ(Solves[0].interaction, 0);
    EXPECT_EQ(Solves[0].plan.Route, 3);
    // The defaults were used: the electron pair of VLD.
    EXPECT_EQ(Solves[0].plan.VldTrials, 5);
    EXPECT_EQ(Solves[0].plan.VldCycles, 300);
    EXPECT_EQ(Solves[0].plan.SizeClass, 4);
    EXPECT_EQ(Solves[0].plan.ResetStartingTrial, 1);
    EXPECT_FALSE(Visible(d));
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_EQ(MainState.interaction, 1);
    EXPECT_EQ(MainState.busyFlag, 0);
}

TEST_F(RestartDialogTest, StrategyButtonsReconfigureTheFrame) {
    LoadReflections(2, 0);
    GtkWidget* d = Open();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Visible(Part(d, "Rsoglia")));
    EXPECT_EQ(Value(Part(d, "Rsoglia")), 25);
    GtkComboBox* combo = GTK_COMBO_BOX(Part(d, "combosize"));
    // MDM: 600 trials with a medium structure, else 100; S hidden at 300.
    gtk_combo_box_set_active(combo, 2);
    Choose(d, "MDMCheck");
    EXPECT_EQ(Value(Block(d, "G1")), 600);
    EXPECT_EQ(High(Block(d, "G1")), 10000.0);
    EXPECT_FALSE(Visible(Block(d, "S1")));
    EXPECT_EQ(Value(Block(d, "S1")), 300);
    EXPECT_TRUE(Active(d, "defaults"));
    Choose(d, "AutoCheck");
    gtk_combo_box_set_active(combo, 1);
    Choose(d, "MDMCheck");
    EXPECT_EQ(Value(Block(d, "G1")), 100);
    // Patterson: always 100 of at most 1000; the hidden Relax frame usable.
    gtk_combo_box_set_active(combo, 2);
    Choose(d, "PattersonCheck");
    EXPECT_EQ(Value(Block(d, "G1")), 100);
    EXPECT_EQ(High(Block(d, "G1")), 1000.0);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(Part(d, "Relax")));
    EXPECT_FALSE(Visible(Part(d, "Relax")));
    // Simulated annealing then another strategy: the fragments emptied.
    Choose(d, "SACheck");
    EXPECT_TRUE(Visible(Part(d, "frame_sa")));
    SetValue(Part(d, "nFrags"), 3);
    EXPECT_TRUE(Visible(Part(d, "frag_entry2")));
    EXPECT_FALSE(Visible(Part(d, "frag_entry3")));
    gtk_entry_set_text(GTK_ENTRY(Part(d, "frag_file1")), "ring.mol");
    Choose(d, "TangentCheck");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Part(d, "frag_file1"))), " ");
    EXPECT_EQ(Value(Part(d, "nFrags")), 1);
    EXPECT_FALSE(Visible(Part(d, "frame_sa")));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "Resetst")));
    // Standard direct methods with four blocks of the user's.
    Choose(d, "defaults");
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "defaults")), FALSE);
    SetValue(Block(d, "nblocchi"), 4);
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(Visible(Block(d, "G" + std::to_string(i)))) << i;
    EXPECT_FALSE(Visible(Block(d, "G5")));
    SetValue(Block(d, "S2"), 30);
    SetValue(Block(d, "G2"), 12);
    EXPECT_EQ(Value(Block(d, "S2")), 12);
    EXPECT_EQ(High(Block(d, "S2")), 12.0);
    // The defaults take the count back to one block.
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "defaults")), TRUE);
    EXPECT_EQ(Value(Block(d, "nblocchi")), 1);
    EXPECT_FALSE(Visible(Block(d, "G2")));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Block(d, "nblocchi")));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "defaults")), FALSE);
    SetValue(Block(d, "nblocchi"), 2);
    SetValue(Block(d, "G1"), 40);
    SetValue(Block(d, "S1"), 4);
    SetValue(Part(d, "Rsoglia"), 18);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "Resetst")), TRUE);
    const RestartChoices v = RestartChoicesFromDialog(d);
    EXPECT_FLOAT_EQ(v[0], 3.0f);
    EXPECT_FLOAT_EQ(v[1], 2.0f);
    EXPECT_FLOAT_EQ(v[2], 3.0f); // Relax usable, "Automatic"
    EXPECT_FLOAT_EQ(v[3], 18.0f);
    EXPECT_FLOAT_EQ(v[4], 3.0f); // "M: Medium"
    EXPECT_FLOAT_EQ(v[8], 1.0f);
    ASSERT_GE(StrategyFrame.PhasingBlocks.size(), 10u);
    EXPECT_EQ(StrategyFrame.PhasingBlocks[0], (std::array<int32_t, 2>{40, 4}));
    EXPECT_EQ(StrategyFrame.PhasingBlocks[1], (std::array<int32_t, 2>{12, 12}));
    EXPECT_EQ(StrategyFrame.PhasingBlocks[2], (std::array<int32_t, 2>{0, 0}));
    gtk_button_clicked(GTK_BUTTON(Part(d, "ok_button")));
    test::Drain();
    ASSERT_EQ(Solves.size(), 1u);
    EXPECT_EQ(Solves[0].plan.Route, 0);
    EXPECT_EQ(Solves[0].plan.BlockCount, 2);
    EXPECT_EQ(Solves[0].plan.Trials[1], 12);
    EXPECT_FLOAT_EQ(Solves[0].plan.ResidualThreshold, 18.0f);
    EXPECT_EQ(Solves[0].plan.ResetStartingTrial, 0);
}

TEST_F(RestartDialogTest, ClosingTheWindowIsCancel) {
    LoadReflections(2, 0);
    GtkWidget* d = Open();
    ASSERT_NE(d, nullptr);
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = GDK_WINDOW(g_object_ref(d->window));
    gtk_main_do_event(e);
    gdk_event_free(e);
    test::Drain();
    EXPECT_EQ(RestartDialogWindow(), d);
    EXPECT_FALSE(Visible(d));
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_TRUE(Solves.empty());
    // Opened again it is the same dialog, refreshed.
    EXPECT_EQ(Open(), d);
    EXPECT_TRUE(Visible(d));
}
