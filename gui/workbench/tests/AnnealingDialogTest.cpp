// Solve > Simulated Annealing under Xvfb: refused without reflections and
// without a model; the global-optimisation dialog filled from the core's
// records (cycle options for algorithm 2, annealing options for 1), the
// reflection count of a resolution, the fragment page with its limits
// pulled to each other and a one-atom fragment that cannot rotate, the
// torsion table and its Refine head, the anti-bump modes; Execute storing
// the conditions in the core and refusing a run without amplitudes,
// an automatic value left untouched; Quit and the window's close.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/gui_bridge/AnnealingEntries.h"
#include "core/run/RunState.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/AnnealingDialog.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vek;

namespace {

void TwoFragmentsTwoTorsions(std::vector<SaFragmentData>& fragments, std::vector<SaTorsionData>& torsions) {
    SaFragmentData ring;
    ring.Atoms = {1, 2, 3};
    ring.Refine = {1, 1, 1, 0, 0, 0};
    ring.Upper = {1, 1, 1};
    ring.Rotation = {0, 1};
    SaFragmentData ion;
    ion.Atoms = {4};
    ion.Upper = {0.5f, 0.5f, 0.5f};
    fragments = {ring, ion};
    SaTorsionData t1;
    t1.Atoms = {1, 2, 3, 4};
    t1.Value = 60;
    SaTorsionData t2;
    t2.Atoms = {4, 3, 2, 1};
    t2.Refine = 1;
    t2.Value = -30;
    torsions = {t1, t2};
}

GtkWidget* Part(GtkWidget* d, const std::string& key) { return GetWidgetData(d, key.c_str()); }
bool Visible(GtkWidget* w) { return GTK_WIDGET_VISIBLE(w); }
double Value(GtkWidget* spin) { return gtk_spin_button_get_value(GTK_SPIN_BUTTON(spin)); }
void SetValue(GtkWidget* spin, double v) { gtk_spin_button_set_value(GTK_SPIN_BUTTON(spin), v); }
void SetActive(GtkWidget* w, bool on) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on ? TRUE : FALSE); }
std::string LabelText(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(w)); }

class AnnealingDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekanneal");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallAnnealingDialog();
        Clear();
    }
    void TearDown() override {
        if (GlobalOpt.Dialog) gtk_widget_hide(GlobalOpt.Dialog);
        Clear();
        if (Riflessi.hkl.allocated()) AllocRiflessi(2);
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
        ProcedureDialogs = {};
        SaDialogHooks = {};
        test::EndWorkbenchWindow(root_);
    }
    static void Clear() {
        SaSettings.Reset();
        SaMoveOptions.Reset();
        SaCycleOptions.Reset();
        AntiBumpSettings.Reset();
        SaSetupHooks = {};
        ReflectionCounts.Reset();
        ReflectionStoreSize.nreflDim = 0;
        ReflectionDataState = 0;
        ResetMessageTexts();
    }
    // Five reflections of d = 1, 1.5, 2, 3 and 4 Å; four atoms.
    static void LoadDataAndModel() {
        ReflectionStoreSize.nreflDim = 5;
        ReflectionCounts.nrefl = 5;
        AllocRiflessi(1);
        const float d[5] = {1.0f, 1.5f, 2.0f, 3.0f, 4.0f};
        for (int i = 1; i <= 5; ++i) Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.25f / (d[i - 1] * d[i - 1]);
        ReflectionDataState = 2;
        AtomCounts.AtomCapacity = 4;
        AllocAtomi(1);
        AtomCounts.AtomCount = 4;
        const char* labels[4] = {"C1", "C2", "N3", "Cl4"};
        for (int i = 1; i <= 4; ++i) Atomi.AtLabel.Set(i, labels[i - 1]);
    }
    // Activates the menu command; answers any message box; its text.
    static std::string Open() {
        std::string text;
        test::Responder r(
            [&](GtkWindow* w) {
                text = test::FindMessageText(GTK_WIDGET(w));
                gtk_widget_destroy(GTK_WIDGET(w));
            },
            50, [](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
        gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Simulated Annealing")));
        test::Drain();
        return text;
    }
    static std::string Click(GtkWidget* button) {
        std::string text;
        test::Responder r(
            [&](GtkWindow* w) {
                text = test::FindMessageText(GTK_WIDGET(w));
                gtk_widget_destroy(GTK_WIDGET(w));
            },
            50, [](GtkWindow* w) { return GTK_IS_MESSAGE_DIALOG(w); });
        gtk_button_clicked(GTK_BUTTON(button));
        test::Drain();
        return text;
    }
    fs::path root_;
};

} // namespace

TEST_F(AnnealingDialogTest, RefusedWithoutReflectionsOrModel) {
    Open();
    EXPECT_EQ(Trimmed(MessageText), "No reflections loaded !!!");
    EXPECT_FALSE(GlobalOpt.Dialog && Visible(GlobalOpt.Dialog));
    EXPECT_EQ(MainState.depth, 0);
    LoadDataAndModel();
    AtomCounts.AtomCount = 0;
    // The offer of a starting model is the import chooser; cancelled, no dialog.
    std::string title;
    {
        test::Responder r(
            [&](GtkWindow* w) {
                title = gtk_window_get_title(w);
                gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CANCEL);
            },
            50, [](GtkWindow* w) { return GTK_IS_FILE_CHOOSER(w); });
        gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Simulated Annealing")));
        test::Drain();
    }
    EXPECT_EQ(title, "Import starting model for Simulated Annealing");
    EXPECT_FALSE(GlobalOpt.Dialog && Visible(GlobalOpt.Dialog));
    EXPECT_EQ(MainState.depth, 0);
}

TEST_F(AnnealingDialogTest, ConditionsFromTheCoreAndExecuteStoresThem) {
    LoadDataAndModel();
    Open();
    GtkWidget* d = GlobalOpt.Dialog;
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(Visible(d));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Global optimization dialog");
    EXPECT_EQ(MainState.depth, 1);
    // Algorithm 2: the cycles frame only.
    EXPECT_TRUE(Visible(Part(d, "frame_cycles")));
    EXPECT_FALSE(Visible(Part(d, "sa_frame")));
    EXPECT_FALSE(Visible(Part(d, "vbox_DiffMap")));
    EXPECT_EQ(gtk_combo_box_get_active(GTK_COMBO_BOX(Part(d, "cost_combo"))), 0);
    EXPECT_EQ(Value(Part(d, "Nrun_spin")), 10.0);
    EXPECT_EQ(Value(Part(d, "ran_seed_spin")), 1.0);
    double low = 0, high = 0;
    gtk_spin_button_get_range(GTK_SPIN_BUTTON(Part(d, "spinres")), &low, &high);
    EXPECT_NEAR(low, 1.0, 1e-4);
    EXPECT_NEAR(high, 4.0, 1e-4);
    EXPECT_NEAR(Value(Part(d, "spinres")), 2.0, 1e-4);
    // Without a set-up of its own the fragments are the model's connected
    // fragments: here four lone atoms (no torsion).
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_combo_box_get_model(GTK_COMBO_BOX(Part(d, "combo_frags"))), nullptr), 4);
    EXPECT_EQ(Part(d, "refine1"), nullptr);
    EXPECT_EQ(LabelText(Part(d, "numRefPar")), "0");
    // The reflections from 3 Å up to the largest spacing; below the data
    // the labels stay.
    SetValue(Part(d, "spinres"), 3.0);
    EXPECT_EQ(LabelText(Part(d, "nrefl")), "N. of reflections: 2");
    EXPECT_EQ(LabelText(Part(d, "thmax")), "2thmax: 0.000");
    // Execute reads the cycle options (automatic: the cycles untouched).
    SetValue(Part(d, "Nrun_spin"), 5);
    SetValue(Part(d, "Ncycles_spin"), 40);
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part(d, "cost_combo")), 1);
    SetActive(Part(d, "auto_cycles_check"), true);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "Ncycles_spin")));
    ResetMessageTexts();
    Click(Part(d, "okbutton1"));
    EXPECT_EQ(Trimmed(MessageText), "Simulated Annealing: no parameter to refine or no reflections within the resolution.");
    EXPECT_EQ(SaSettings.Int(16), 5);
    EXPECT_EQ(SaSettings.Int(13), 2);
    EXPECT_NEAR(SaSettings.Real(12), 3.0f, 1e-4);
    EXPECT_EQ(SaCycleOptions.Int(6), SaTrue);
    EXPECT_EQ(SaCycleOptions.Int(2), 0);
    EXPECT_TRUE(Visible(d));
    EXPECT_EQ(MainState.depth, 1);
    EXPECT_EQ(MainState.busyFlag, 0);
    SetActive(Part(d, "auto_cycles_check"), false);
    Click(Part(d, "okbutton1"));
    EXPECT_EQ(SaCycleOptions.Int(2), 40);
    EXPECT_EQ(SaCycleOptions.Int(6), 0);
    // Closing the window is Quit: hidden, kept, off the stack.
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = GDK_WINDOW(g_object_ref(d->window));
    gtk_main_do_event(e);
    gdk_event_free(e);
    test::Drain();
    EXPECT_FALSE(Visible(d));
    EXPECT_EQ(GlobalOpt.Dialog, d);
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_TRUE(GlobalOpt.AtomRows.empty());
    // Opened again from the core's records: algorithm 1 shows the
    // annealing options; an automatic temperature is left untouched.
    SaSettings.SetInt(40, 1);
    SaMoveOptions.SetInt(9, SaTrue);
    SaMoveOptions.SetReal(1, 7.5f);
    Open();
    EXPECT_TRUE(Visible(Part(d, "sa_frame")));
    EXPECT_FALSE(Visible(Part(d, "frame_cycles")));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "start_temp_spin")));
    EXPECT_EQ(Value(Part(d, "Ncycles_spin")), 40.0);
    SetValue(Part(d, "Nmoves_spin"), 300);
    SetValue(Part(d, "cool_rate_spin"), 0.85);
    Click(Part(d, "okbutton1"));
    EXPECT_EQ(SaMoveOptions.Int(9), SaTrue);
    EXPECT_FLOAT_EQ(SaMoveOptions.Real(1), 7.5f);
    EXPECT_EQ(SaMoveOptions.Int(5), 300);
    EXPECT_NEAR(SaMoveOptions.Real(2), 0.85f, 1e-5);
    Click(Part(d, "cancelbutton1"));
    EXPECT_EQ(MainState.depth, 0);
}

TEST_F(AnnealingDialogTest, FragmentsTorsionsAndAntiBumpPages) {
    LoadDataAndModel();
    SaSetupHooks.DescribeModel = TwoFragmentsTwoTorsions;
    Open();
    GtkWidget* d = GlobalOpt.Dialog;
    ASSERT_NE(d, nullptr);
    // Fragment 1 shown: its atoms and flags.
    EXPECT_EQ(LabelText(Part(d, "label_frame")), "Parameters for fragment n. 1");
    GtkTextBuffer* atoms = gtk_text_view_get_buffer(GTK_TEXT_VIEW(Part(d, "l_atoms")));
    GtkTextIter a, b;
    gtk_text_buffer_get_bounds(atoms, &a, &b);
    gchar* text = gtk_text_buffer_get_text(atoms, &a, &b, FALSE);
    EXPECT_STREQ(text, "C1 C2 N3 ");
    g_free(text);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part(d, "check_trans0"))));
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(Part(d, "check_rot")));
    // 3 translations + two torsion labels: the count of refined parameters.
    EXPECT_EQ(CountSaRefinedParameters(), 4);
    EXPECT_EQ(LabelText(Part(d, "numRefPar")), "4");
    // A lower limit above the upper one is pulled back to it.
    SetValue(Part(d, "upper_tr1"), 0.4);
    SetValue(Part(d, "lower_tr1"), 0.7);
    EXPECT_NEAR(Value(Part(d, "lower_tr1")), 0.4, 1e-6);
    EXPECT_NEAR(GlobalOpt.Fragments[0].Lower[1], 0.4f, 1e-6);
    // The rotation flag sets all three rotational flags.
    SetActive(Part(d, "check_rot"), true);
    EXPECT_EQ(GlobalOpt.Fragments[0].Refine[5], 1);
    EXPECT_EQ(LabelText(Part(d, "numRefPar")), "7");
    // A one-atom fragment cannot rotate.
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part(d, "combo_frags")), 1);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "check_rot")));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "lower_rot")));
    // No fragment chosen: the page and the rows stay.
    gtk_combo_box_set_active(GTK_COMBO_BOX(Part(d, "combo_frags")), -1);
    EXPECT_EQ(LabelText(Part(d, "label_frame")), "Parameters for fragment n. 2");
    // The torsions: labels from the atoms, the Refine head ticks them all.
    GtkWidget* table = Part(d, "table_tors");
    GList* children = gtk_container_get_children(GTK_CONTAINER(table));
    bool labelled = false;
    for (GList* c = children; c; c = c->next)
        if (GTK_IS_ENTRY(c->data) && std::string(gtk_entry_get_text(GTK_ENTRY(c->data))) == "Cl4:N3:C2:C1") labelled = true;
    g_list_free(children);
    EXPECT_TRUE(labelled);
    EXPECT_FALSE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part(d, "refine1"))));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "value1")));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "refine_head")), TRUE);
    EXPECT_EQ(GlobalOpt.Torsions[0].Refine, 1);
    EXPECT_EQ(LabelText(Part(d, "numRefPar")), "8");
    // Anti-bump: "None" leaves the list insensitive; the other modes not.
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part(d, "bact0"))));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part(d, "frameabRestraints")));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Part(d, "bump_weight"))), "1.000");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(Part(d, "bump_scale"))), "0.700");
    SetActive(Part(d, "bact1"), true);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(Part(d, "frameabRestraints")));
    gtk_entry_set_text(GTK_ENTRY(Part(d, "bump_weight")), "two");
    gtk_entry_set_text(GTK_ENTRY(Part(d, "bump_scale")), "0.8");
    // Execute: the rows go to the core, which keeps the torsions as sent.
    SetValue(Part(d, "Ncycles_spin"), 12);
    Click(Part(d, "okbutton1"));
    EXPECT_EQ(AntiBumpSettings.Mode, 1);
    EXPECT_FLOAT_EQ(AntiBumpSettings.Weight, 0.0f); // not a number reads as 0
    EXPECT_FLOAT_EQ(AntiBumpSettings.Scale, 0.8f);
    EXPECT_EQ(SaSettings.Int(1), 8);
    SaTorsionData t;
    ASSERT_TRUE(GetTorsionRow(1, t));
    EXPECT_EQ(t.Refine, 1);
    EXPECT_FLOAT_EQ(Value(Part(d, "value2")), -30.0);
    Click(Part(d, "cancelbutton1"));
    EXPECT_FALSE(GetTorsionRow(1, t)); // released with the dialog
}

namespace {

// Answers the atomic-parameters dialog: the occupancy of atom 1 and the
// B[iso] of atom 2 edited, the shift of atom 2 ticked, then the response.
void AnswerAtomicParameters(int response, bool& seen) {
    seen = false;
    test::Responder r(
        [&](GtkWindow* w) {
            seen = true;
            GtkWidget* d = GTK_WIDGET(w);
            g_signal_emit_by_name(g_object_get_data(G_OBJECT(d), "renderer1"), "edited", "0", "0.333333");
            g_signal_emit_by_name(g_object_get_data(G_OBJECT(d), "renderer2"), "edited", "1", "7.5");
            g_signal_emit_by_name(g_object_get_data(G_OBJECT(d), "renderer4"), "toggled", "1");
            gtk_dialog_response(GTK_DIALOG(d), response);
        },
        50, [](GtkWindow* w) { return std::string(gtk_window_get_title(w) ? gtk_window_get_title(w) : "") == "Atomic parameters refinement"; });
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(GlobalOpt.Dialog, "atomic_button")));
    test::Drain();
}

} // namespace

TEST_F(AnnealingDialogTest, AtomicParametersOkKeepsTheCellsCancelUndoesThem) {
    LoadDataAndModel();
    for (std::size_t i = 1; i <= 4; ++i) {
        Atomi.AtOccupancy(i) = 1.0f;
        Atomi.AtBiso(i) = 3.0f;
    }
    // A set-up without fragments: only the atoms' own shifts count.
    SaSetupHooks.DescribeModel = [](std::vector<SaFragmentData>& f, std::vector<SaTorsionData>& t) {
        f.clear();
        t.clear();
    };
    Open();
    GtkWidget* d = GlobalOpt.Dialog;
    ASSERT_NE(d, nullptr);
    bool seen = false;
    AnswerAtomicParameters(GTK_RESPONSE_OK, seen);
    ASSERT_TRUE(seen);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(d));
    // The occupancy as read back from its 5-decimal cell.
    EXPECT_FLOAT_EQ(Atomi.AtOccupancy(1), 0.33333f);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 7.5f);
    EXPECT_EQ(GlobalOpt.Moves[1], 1);
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(GetAtomShiftFlag(2, c), 1) << c;
    EXPECT_EQ(GetAtomShiftFlag(1, 1), 0);
    EXPECT_EQ(LabelText(GetWidgetData(d, "numRefPar")), "3");
    // Cancel brings everything back, the cells the list already wrote too.
    AnswerAtomicParameters(GTK_RESPONSE_CANCEL, seen);
    ASSERT_TRUE(seen);
    EXPECT_FLOAT_EQ(Atomi.AtOccupancy(1), 0.33333f);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 7.5f);
    EXPECT_EQ(GlobalOpt.Moves[1], 1); // the second tick was taken back
    EXPECT_EQ(GetAtomShiftFlag(2, 1), 1);
    EXPECT_EQ(LabelText(GetWidgetData(d, "numRefPar")), "3");
    Click(GetWidgetData(d, "cancelbutton1"));
}

namespace vek {
namespace {

// Three runs, then the solutions menu: the best one shown at once, Cancel
// back to it, Save of another keeps it, and the menu opens on it next time.
TEST_F(AnnealingDialogTest, SolutionsMenuShowsKeepsAndCancels) {
    LoadDataAndModel();
    const int hkl[5][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}};
    for (std::size_t i = 1; i <= 5; ++i) {
        for (std::size_t k = 1; k <= 3; ++k) Riflessi.hkl(k, i) = hkl[i - 1][k - 1];
        Riflessi.fObs(i) = 12.0f - 2.0f * static_cast<float>(i);
    }
    for (std::size_t i = 1; i <= 4; ++i) Atomi.AtPosition(1, i) = 0.1f * static_cast<float>(i);
    WorkFileNames.ProjectStem = (root_ / "sa").string();
    // No run yet: nothing to show.
    Open();
    GtkWidget* d = GlobalOpt.Dialog;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(test::ClickAndCloseBox(Part(d, "solutions_button")), "No solutions available.");
    SetValue(Part(d, "Nrun_spin"), 3);
    SetActive(Part(d, "auto_cycles_check"), false);
    SetValue(Part(d, "Ncycles_spin"), 1);
    Click(Part(d, "okbutton1"));
    std::vector<int32_t> runs;
    std::vector<float> costs;
    std::string name;
    ASSERT_EQ(ListSaSolutions(runs, costs, name), 3);
    EXPECT_LE(costs[0], costs[1]);
    EXPECT_LE(costs[1], costs[2]);
    EXPECT_TRUE(fs::exists(root_ / "sa_best1.cif"));
    EXPECT_TRUE(fs::exists(root_ / "sa_best3.cif"));
    // The menu opens on the best solution, already shown.
    Atomi.AtPosition(1, 1) = 0.77f;
    Click(Part(d, "solutions_button"));
    GtkWidget* menu = GlobalOpt.SolutionsMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_FALSE(Visible(d));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(menu)), "Solutions menu");
    GtkWidget* list = Part(menu, "listaSoluzioni");
    EXPECT_EQ(gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(list)), nullptr), 3);
    const float best = Atomi.AtPosition(1, 1);
    EXPECT_NE(best, 0.77f);
    // Looking at the third, then Cancel: the best one again.
    GtkTreePath* path = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
    gtk_tree_path_free(path);
    const float third = Atomi.AtPosition(1, 1);
    Click(Part(menu, "cancel_button"));
    EXPECT_EQ(GlobalOpt.SolutionsMenu, nullptr);
    EXPECT_TRUE(Visible(d));
    EXPECT_EQ(Atomi.AtPosition(1, 1), best);
    // Save of the third keeps it, and the next opening starts there.
    Click(Part(d, "solutions_button"));
    menu = GlobalOpt.SolutionsMenu;
    ASSERT_NE(menu, nullptr);
    list = Part(menu, "listaSoluzioni");
    path = gtk_tree_path_new_from_indices(2, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), path);
    gtk_tree_path_free(path);
    // The kept structure is reported on the listing.
    std::FILE* listing = std::tmpfile();
    AttachUnit(6, listing);
    Click(Part(menu, "save_button"));
    AttachUnit(6, nullptr);
    std::string report;
    std::rewind(listing);
    for (int c = std::fgetc(listing); c != EOF; c = std::fgetc(listing)) report.push_back(static_cast<char>(c));
    std::fclose(listing);
    EXPECT_NE(report.find(" Solution n. 3 was selected using Solutions menu"), std::string::npos) << report;
    EXPECT_NE(report.find("Structure solution"), std::string::npos);
    EXPECT_EQ(Atomi.AtPosition(1, 1), third);
    Click(Part(d, "solutions_button"));
    menu = GlobalOpt.SolutionsMenu;
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetSelectedRowIndex(Part(menu, "listaSoluzioni")), 2);
    // Save without a row: the box, and the menu closes.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(Part(menu, "listaSoluzioni"))));
    EXPECT_EQ(test::ClickAndCloseBox(Part(menu, "save_button")), "No solutions selected.");
    EXPECT_EQ(GlobalOpt.SolutionsMenu, nullptr);
    Click(Part(d, "cancelbutton1"));
    WorkFileNames.ProjectStem.clear();
}

} // namespace
} // namespace vek
