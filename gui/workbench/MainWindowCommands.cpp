#include "gui/workbench/MainWindowCommands.h"

#include "core/gui_bridge/CommandEntries.h"
#include "gui/services/BoundedText.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/InfoDialogs.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/FileEntryBox.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/ProjectCommands.h"

#include <string>

namespace vek {

ProcedureDialogServices ProcedureDialogs;

namespace {

void NotAvailable(const char* name) {
    RunMessageDialog(nullptr, 0, 0, MainState.window, 0, 1, "%s: not available in this build.", name);
}

const char* const AlienDialogKey = "alien_dlg";

} // namespace

void HardCopyCommand(GtkAction*, gpointer) { HardCopy(); }

void ThermalFactorCommand(GtkAction*, gpointer) { (void)DiscardHighBAtoms(0); }

int ViewStructureCommand(GtkAction*, gpointer) { return ShowModelInViewer(); }

void TerminalCommand(GtkAction*, gpointer) {
    GtkWidget* window = MainState.window;
    if (window) gtk_widget_hide(window);
    while (gtk_events_pending()) gtk_main_iteration();
    (void)RunConsoleSession();
    if (window) {
        gtk_widget_show(window);
        gtk_window_present(GTK_WINDOW(window));
    }
}

void CopyBaseName(const char* path, char* buffer) {
    if (!buffer) return;
    gchar* base = g_path_get_basename(path ? path : "");
    CopiaStringa(buffer, 256, base);
    g_free(base);
}

void ShowContourCredits(GtkWidget* parent) {
    static GtkWidget* box = nullptr;
    if (!box) {
        const std::string browser = WorkbenchConfig.GetBrowserPath();
        InfoDialogContent c;
        c.title = "About Contour Routine";
        c.image = "contourb.png";
        c.markup[0] = "<span size='medium'>The iso-lines of the 2D maps are traced by the contouring routines of</span>\n"
                      "<span size='large' foreground='#008050'>the Vek development team</span>";
        c.browser = browser.c_str();
        box = NewInfoDialog(parent, c);
        g_object_add_weak_pointer(G_OBJECT(box), reinterpret_cast<gpointer*>(&box));
    }
    gtk_widget_show_all(box);
    gtk_window_present(GTK_WINDOW(box));
}

void ContourCreditsCommand(GtkAction*, gpointer) { ShowContourCredits(MainState.window); }

// ---------------------------------------------------------------- alien programs

namespace {

void OnAlienBrowse(GtkButton*, gpointer kind) { (void)RunFileCommand(MainState.window, GPOINTER_TO_INT(kind)); }

GtkWidget* AlienProgramRow(GtkWidget* dialog, const char* image, const char* title, int kind, const char* key) {
    GtkWidget* row = gtk_vbox_new(FALSE, 4);
    GtkWidget* head = gtk_hbox_new(FALSE, 20);
    gtk_box_pack_start(GTK_BOX(head), NewImageFromFile(image), FALSE, FALSE, 0);
    GtkWidget* label = NewMnemonicLabel(title, nullptr);
    gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
    gtk_box_pack_start(GTK_BOX(head), label, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), head, FALSE, FALSE, 0);
    GtkWidget* line = gtk_hbox_new(FALSE, 4);
    GtkWidget* entry = gtk_entry_new();
    gtk_box_pack_start(GTK_BOX(line), entry, TRUE, TRUE, 0);
    GtkWidget* browse = NewImageButton(nullptr, "browse.png");
    gtk_container_set_border_width(GTK_CONTAINER(browse), 4);
    gtk_widget_set_tooltip_text(browse, "Click to browse");
    g_signal_connect(browse, "clicked", G_CALLBACK(OnAlienBrowse), GINT_TO_POINTER(kind));
    gtk_box_pack_end(GTK_BOX(line), browse, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), line, FALSE, FALSE, 0);
    g_object_set_data(G_OBJECT(dialog), key, entry);
    g_object_set_data(G_OBJECT(entry), keys::Browse, browse);
    return row;
}

void CloseAlienDialog(GtkButton* button, gpointer) {
    GtkWidget* dialog = gtk_widget_get_toplevel(GTK_WIDGET(button));
    PopWindow();
    gtk_widget_hide(dialog);
}

gboolean AlienDialogDelete(GtkWidget*, GdkEvent*, gpointer cancel) {
    gtk_button_clicked(GTK_BUTTON(cancel));
    return TRUE;
}

GtkWidget* BuildAlienProgramsDialog() {
    GtkWidget* d = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(d), "Alien Programs");
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    gtk_window_set_default_size(GTK_WINDOW(d), 400, 300);
    gtk_container_set_border_width(GTK_CONTAINER(d), 12);
    GtkWidget* content = GTK_DIALOG(d)->vbox;

    char* text = g_strdup_printf("Install alien programs in %s", WorkbenchConfig.displayName);
    GtkWidget* banner = NewInfoFrame(text);
    g_free(text);
    gtk_box_pack_start(GTK_BOX(content), banner, FALSE, FALSE, 10);
    // The programs of this system are plain executables (no extension).
    gtk_box_pack_start(GTK_BOX(content), AlienProgramRow(d, "povray.png", "PovRay (povray)", 12, "povray"), FALSE, FALSE, 10);
    gtk_box_pack_start(GTK_BOX(content), AlienProgramRow(d, "browser.png", "Internet Browser", 11, "ib"), FALSE, FALSE, 10);

    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(d), ok, 1);
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(d), cancel, 2);
    g_object_set_data(G_OBJECT(d), "ok", ok);
    g_object_set_data(G_OBJECT(d), "cancel", cancel);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnAlienProgramsOk), d);
    g_signal_connect(ok, "clicked", G_CALLBACK(CloseAlienDialog), nullptr);
    g_signal_connect(cancel, "clicked", G_CALLBACK(CloseAlienDialog), nullptr);
    g_signal_connect(d, "delete_event", G_CALLBACK(AlienDialogDelete), cancel);
    return d;
}

} // namespace

void ShowAlienProgramsDialog(GtkAction*, gpointer) {
    static GtkWidget* dialog = nullptr;
    if (!dialog) {
        dialog = BuildAlienProgramsDialog();
        g_object_add_weak_pointer(G_OBJECT(dialog), reinterpret_cast<gpointer*>(&dialog));
    }
    if (MainState.window) g_object_set_data(G_OBJECT(MainState.window), AlienDialogKey, dialog);
    gtk_entry_set_text(GTK_ENTRY(GetWidgetData(dialog, "povray")), WorkbenchConfig.povray.c_str());
    gtk_entry_set_text(GTK_ENTRY(GetWidgetData(dialog, "ib")), WorkbenchConfig.browser.c_str());
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    const bool shown = GTK_WIDGET_VISIBLE(dialog);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    if (!shown) PushWindow(dialog); // opened again while open: the stack holds it already
}

void OnAlienProgramsOk(GtkButton*, gpointer dialog) {
    GtkWidget* d = static_cast<GtkWidget*>(dialog);
    WorkbenchConfig.browser = gtk_entry_get_text(GTK_ENTRY(GetWidgetData(d, "ib")));
    (void)WorkbenchConfig.ReplaceConfigLine(2, WorkbenchConfig.browser);
    WorkbenchConfig.povray = gtk_entry_get_text(GTK_ENTRY(GetWidgetData(d, "povray")));
    (void)WorkbenchConfig.ReplaceConfigLine(3, WorkbenchConfig.povray);
}

// ---------------------------------------------------------------- procedure dialogs

void OnAutomaticBuild(GtkAction*, gpointer) {
    if (ProcedureDialogs.AutomaticBuild) ProcedureDialogs.AutomaticBuild();
    else NotAvailable("Automatic build");
}

void OnAidedBuild(GtkAction*, gpointer) {
    if (ProcedureDialogs.AidedBuild) ProcedureDialogs.AidedBuild();
    else NotAvailable("Aided build");
}

void OnPlotStyleDialog(GtkAction*, gpointer) {
    if (ProcedureDialogs.PlotStyle) ProcedureDialogs.PlotStyle();
    else NotAvailable("Plot Style");
}

void OnSolveTool(GtkAction*, gpointer code) {
    if (ProcedureDialogs.SolveTool) ProcedureDialogs.SolveTool(GPOINTER_TO_INT(code));
    else NotAvailable("Re-compute trial");
}

void OnDevelopNewTrials(GtkAction*, gpointer) {
    if (ProcedureDialogs.DevelopNewTrials) ProcedureDialogs.DevelopNewTrials();
    else NotAvailable("Develop new trials");
}

void OnSimulatedAnnealing(GtkAction*, gpointer) {
    if (ProcedureDialogs.SimulatedAnnealing) ProcedureDialogs.SimulatedAnnealing(1);
    else NotAvailable("Simulated Annealing");
}

void OpenRequestedAnnealingDialog() {
    if (!MainState.pendingAnnealing) return;
    MainState.pendingAnnealing = 0;
    if (ProcedureDialogs.SimulatedAnnealing) ProcedureDialogs.SimulatedAnnealing(0);
    else NotAvailable("Simulated Annealing");
}

void OnFourierDialog(GtkAction*, gpointer) {
    if (ProcedureDialogs.FourierDialog) ProcedureDialogs.FourierDialog();
    else NotAvailable("Fourier");
}

} // namespace vek
