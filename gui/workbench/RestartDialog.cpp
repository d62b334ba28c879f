#include "gui/workbench/RestartDialog.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/StrategyFrame.h"
#include "gui/workbench/TrialDialogs.h"

#include <vector>

namespace vek {

namespace {

GtkWidget* Restart = nullptr;

GtkWidget* Named(GtkWidget* d, const char* key) { return GetWidgetData(d, key); }
bool IsActive(GtkWidget* d, const char* key) {
    GtkWidget* w = Named(d, key);
    return w && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(w));
}
void Activate(GtkWidget* d, const char* key, bool on) {
    if (GtkWidget* w = Named(d, key)) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(w), on ? TRUE : FALSE);
}

void OnRestartCancel(GtkButton*, gpointer d) { CloseProcedureDialog(static_cast<GtkWidget*>(d)); }

void OnRestartGo(GtkButton*, gpointer d) {
    GtkWidget* dialog = static_cast<GtkWidget*>(d);
    CloseProcedureDialog(dialog);
    RunPhaseSetup(RestartChoicesFromDialog(dialog));
    RestoreMainMenusAfterRun();
}

GtkWidget* BuildRestartDialog() {
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), "Define the Restart Strategy");
    g_object_set_data(G_OBJECT(d), "tune_window", d);
    BuildStrategyFrame(GTK_DIALOG(d)->vbox, d);
    gtk_widget_show(Named(d, "Frame_solve"));
    AddGoAndCancel(d, G_CALLBACK(OnRestartGo), d, G_CALLBACK(OnRestartCancel), d);
    gtk_widget_show_all(GTK_DIALOG(d)->action_area);
    return d;
}

} // namespace

GtkWidget* RestartDialogWindow() { return Restart; }

void DevelopNewTrials() {
    auto& S = StrategyFrame;
    std::vector<float> e;
    RestartStrategyRecord record{};
    if (GetRestartStrategyData(e, record, S.PhasingBlocks) != 0) return;
    if (!Restart) {
        Restart = BuildRestartDialog();
        g_object_add_weak_pointer(G_OBJECT(Restart), reinterpret_cast<gpointer*>(&Restart));
    }
    GtkWidget* d = Restart;
    S.WizardMode = 2;
    // No simulated annealing on a restart.
    gtk_widget_hide(Named(d, "frame_sa"));
    gtk_widget_hide(Named(d, "SACheck"));
    GtkComboBox* combo = GTK_COMBO_BOX(Named(d, "combosize"));
    gtk_combo_box_set_active(combo, -1);
    gtk_combo_box_set_active(combo, 7);
    S.SizeClass = static_cast<int>(record[4]);
    OnSizeChanged(combo, Named(d, "labelsize"));
    // The automatic strategy, its handler run even when it was chosen before.
    Activate(d, "void", true);
    Activate(d, "AutoCheck", true);
    ApplyRestartOptions(d, record);
    gtk_widget_show(Named(d, "Resetst"));
    S.RadiationKind = 0;
    GtkWidget* threshold = Named(d, "Rsoglia");
    if (record[9] < 0.0f) {
        gtk_widget_hide(threshold);
        S.RadiationKind = 2;
    } else {
        gtk_widget_show(threshold);
        gtk_spin_button_set_value(GTK_SPIN_BUTTON(threshold), record[9]);
    }
    Activate(d, "defaults", false);
    Activate(d, "defaults", true);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(d), GTK_WINDOW(MainState.window));
    const bool shown = GTK_WIDGET_VISIBLE(d);
    gtk_widget_show(d);
    gtk_window_present(GTK_WINDOW(d));
    if (!shown) PushWindow(d);
}

RestartChoices RestartChoicesFromDialog(GtkWidget* d) {
    auto& S = StrategyFrame;
    RestartChoices v{};
    struct Strategy {
        const char* key;
        float code;
    };
    for (const Strategy& s : {Strategy{"TangentCheck", 3}, Strategy{"PattersonCheck", 4}, Strategy{"VLDCheck", 5},
                              Strategy{"MDMCheck", 2}, Strategy{"AutoCheck", 1}, Strategy{"SACheck", 6}})
        if (IsActive(d, s.key)) v[0] = s.code;
    v[1] = IsActive(d, "defaults") ? 0.0f : static_cast<float>(ReadPhasingBlocks(d));
    GtkWidget* relax = Named(d, "Relax");
    if (!relax || !GTK_WIDGET_SENSITIVE(relax)) v[2] = 1;
    else if (IsActive(d, "Never")) v[2] = 2;
    else if (IsActive(d, "Automatic")) v[2] = 3;
    else if (IsActive(d, "Always")) v[2] = 4;
    v[3] = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Named(d, "Rsoglia"))));
    v[4] = static_cast<float>(S.SizeChoice < 8 ? S.SizeChoice : S.SizeClass);
    GtkWidget* reset = Named(d, "Resetst");
    v[8] = reset && GTK_WIDGET_VISIBLE(reset) && IsActive(d, "Resetst") ? 1.0f : 0.0f;
    return v;
}

void RunPhaseSetup(const RestartChoices& choices) {
    MainState.interaction = 0;
    SetBusyStateRunning();
    RunPhaseFromDialog(choices, StrategyFrame.PhasingBlocks);
    RestoreBusyState();
    MainState.interaction = 1;
}

void InstallRestartDialog() { ProcedureDialogs.DevelopNewTrials = DevelopNewTrials; }

} // namespace vek
