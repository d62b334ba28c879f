// The trial dialogs under Xvfb: Solve > Re-compute trial filled from the
// core's values and sending 100 x trial with the refinement and procedure
// choices; "Contour" refusing Go without a trial, sending 100 x trial + 1
// and switching to the contour tool bar; "Export" with no trial chosen
// then Cancel doing nothing, and a single stored trial exported without a
// dialog; the trial list as the core writes it.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/TrialPhases.h"
#include "core/gui_bridge/TrialEntries.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/TrialDialogs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vek;

namespace {

struct Call {
    int code;
    TrialMapValues values;
};
std::vector<Call> Calls;

int RecordMap(int code, const TrialMapValues& v, const TrialBlockPairs&) {
    Calls.push_back({code, v});
    return 0;
}

void Keep(int n, int method) {
    AllocFinalPhases(2, 0, 0);
    FinalPhases.Reset();
    AllocFinalPhases(1, 4, n);
    Array1<float> fom(static_cast<std::size_t>(n));
    Array1<int32_t> slot(static_cast<std::size_t>(n));
    for (int k = 1; k <= n; ++k) {
        auto& f = FinalPhases.Slot(k).figures;
        f(1) = Word4::FromReal(static_cast<float>(k));
        f(2) = Word4::FromReal(0.75f);
        f(3) = Word4::FromReal(1.5f);
        f(7) = Word4::FromReal(static_cast<float>(method));
        fom(static_cast<std::size_t>(k)) = 1.5f;
        slot(static_cast<std::size_t>(k)) = k;
    }
    StoreKeptList(fom, slot, n);
    SetStatusFlag(FlagKeptFinalPhases);
}

GtkWidget* Part(GtkWidget* d, const char* key) { return GetWidgetData(d, key); }
bool Active(GtkWidget* d, const char* key) { return gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part(d, key))); }
GtkSpinButton* TrialSpin(GtkWidget* d) { return GTK_SPIN_BUTTON(GetWidgetData(Part(d, "Rsoglia"), keys::Spin)); }
void SelectRow(GtkWidget* d, int row) { SelectTreeRow(Part(d, "listaTrials"), row, false); }

// Clicks the dialog's button while the message box it opens is answered;
// returns the message ("" when none).
class TrialDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vektrials");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallTrialDialogs();
        TrialMapHooks.ComputeTrialMap = RecordMap;
        Calls.clear();
        DataStatusFlags.Reset();
    }
    void TearDown() override {
        for (GtkWidget* d : {RecomputeDialogWindow(), ContourDialogWindow(), ExportDialogWindow()})
            if (d) gtk_widget_hide(d);
        TrialMapHooks = {};
        ProcedureDialogs = {};
        AllocFinalPhases(2, 0, 0);
        FinalPhases.Reset();
        DataStatusFlags.Reset();
        test::EndWorkbenchWindow(root_);
    }
    fs::path root_;
};

} // namespace

TEST_F(TrialDialogsTest, RecomputeTrialFromTheMenuSendsTheChosenTrial) {
    // Nothing stored: the core's message and no dialog.
    {
        test::Responder r([](GtkWindow* w) { gtk_widget_destroy(GTK_WIDGET(w)); });
        gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Re-compute trial")));
        test::Drain();
    }
    EXPECT_EQ(RecomputeDialogWindow(), nullptr);
    Keep(4, 0); // VLD sets
    gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Re-compute trial")));
    test::Drain();
    GtkWidget* d = RecomputeDialogWindow();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(d));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(d)), "Re-compute trial");
    double low = 0, high = 0;
    gtk_spin_button_get_range(TrialSpin(d), &low, &high);
    EXPECT_EQ(high, 9999.0);
    EXPECT_EQ(gtk_spin_button_get_value_as_int(TrialSpin(d)), 1);
    EXPECT_TRUE(Active(d, "2")); // VLD Procedure
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(Part(d, "4")));
    EXPECT_TRUE(Active(d, "6")); // complete diagonal least squares
    gtk_spin_button_set_value(TrialSpin(d), 3);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "4")), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(d, "3")), TRUE);
    gtk_button_clicked(GTK_BUTTON(Part(d, "ok_button")));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].code, 5);
    EXPECT_FLOAT_EQ(Calls[0].values[4], 300.0f);
    EXPECT_FLOAT_EQ(Calls[0].values[6], 1.0f); // peak search only
    EXPECT_FLOAT_EQ(Calls[0].values[7], 4.0f); // Patterson
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(d));
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_EQ(MainState.interaction, 1);
}

TEST_F(TrialDialogsTest, ContourNeedsATrialAndSendsItPlusOne) {
    Keep(3, 2);
    EXPECT_EQ(OnTrialAction(nullptr, 4), 0);
    test::Drain();
    GtkWidget* d = ContourDialogWindow();
    ASSERT_NE(d, nullptr);
    GtkWidget* list = Part(d, "listaTrials");
    EXPECT_EQ(CountTreeRows(list), 3);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part(d, "label"))), "Starting 2D contour");
    EXPECT_EQ(test::ClickAndCloseBox(Part(d, "ok_button")), "You should select a trial!");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(d));
    EXPECT_TRUE(Calls.empty());
    SelectRow(d, 2);
    EXPECT_EQ(SelectedTrialRow(), 3);
    gtk_button_clicked(GTK_BUTTON(Part(d, "ok_button")));
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].code, 4);
    EXPECT_FLOAT_EQ(Calls[0].values[4], 301.0f);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(d));
    // The map viewer labels the same dialog for Ovix.
    EXPECT_EQ(OnTrialAction(nullptr, 3), 0);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part(d, "label"))), "Starting 3D contour using Ovix");
    gtk_button_clicked(GTK_BUTTON(Part(d, "cancel_button")));
    EXPECT_EQ(Calls.size(), 1u);
}

TEST_F(TrialDialogsTest, ExportCancelledAfterNoChoiceAndASingleTrialDirectly) {
    Keep(2, 2);
    test::Watchdog watchdog;
    int step = 0;
    std::string message;
    // In the export's own loop: Go without a trial (the box is answered),
    // then Cancel.
    guint source = g_timeout_add(100, [](gpointer data) -> gboolean {
        auto* s = static_cast<std::pair<int*, std::string*>*>(data);
        GtkWidget* d = ExportDialogWindow();
        if (!d || !GTK_WIDGET_VISIBLE(d)) return TRUE;
        if (*s->first == 0) {
            ++*s->first;
            test::Responder r([s](GtkWindow* w) {
                *s->second = test::FindMessageText(GTK_WIDGET(w));
                gtk_widget_destroy(GTK_WIDGET(w));
            });
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(d, "ok_button")));
            return TRUE;
        }
        gtk_button_clicked(GTK_BUTTON(GetWidgetData(d, "cancel_button")));
        return FALSE;
    }, new std::pair<int*, std::string*>(&step, &message));
    EXPECT_EQ(OnTrialAction(nullptr, 6), -1);
    (void)source;
    EXPECT_EQ(message, "You should select a trial!");
    EXPECT_TRUE(Calls.empty());
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(ExportDialogWindow()));
    // One stored trial: exported at once, as trial 1.
    Keep(1, 2);
    EXPECT_EQ(OnTrialAction(nullptr, 7), 1);
    ASSERT_EQ(Calls.size(), 1u);
    EXPECT_EQ(Calls[0].code, 6);
    EXPECT_FLOAT_EQ(Calls[0].values[4], 101.0f);
}
