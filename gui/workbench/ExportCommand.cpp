#include "gui/workbench/ExportCommand.h"

#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/ExportEntries.h"
#include "core/model/Display2D.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PlotExportDialog.h"
#include "gui/workbench/ProgramConfig.h"

#include <sys/stat.h>

namespace vek {

int EllipsoidStyle = 1;

namespace {

void ErrorClose(const char* text) { RunMessageDialog(nullptr, 0, 0, MainState.window, 3, 2, "%s", text); }

gboolean SwallowDelete(GtkWidget*, GdkEvent*, gpointer) { return TRUE; }

void StartPovray(const std::string& scene) {
    const std::string program = GetPovrayProgram();
    struct stat st {};
    if (program.empty() || ::stat(program.c_str(), &st) != 0) {
        RunMessageDialog(nullptr, 0, 0, MainState.window, 1, 2,
                         "To start PovRay, it has to be installed in %s, using the tool\n'Alien Programs' in 'Settings'",
                         WorkbenchConfig.displayName ? WorkbenchConfig.displayName : "Korvan");
        return;
    }
    std::string error;
    char* utf8 = g_filename_to_utf8(program.c_str(), -1, nullptr, nullptr, nullptr);
    const std::string path = utf8 ? utf8 : program;
    g_free(utf8);
    if (SpawnCommand(path, PovrayArguments(scene), error) == -1 && error.find_first_not_of(" \t\n") != std::string::npos)
        ShowErrorBox(MainState.window, "%s", error.c_str());
}

} // namespace

std::string GetPovrayProgram() { return WorkbenchConfig.povray; }

std::vector<std::string> PovrayArguments(const std::string& scene) {
    return {"-V", "-GW", "-GA", "+P", "+W800", "+H600", "+FN", "+I" + scene};
}

void ExportCommand(GtkAction*, gpointer code) { RunExportCommand(GPOINTER_TO_INT(code)); }

void RunExportCommand(int code) {
    std::string fileName;
    int option = 3;
    if (code == 7 && (Display2D.CurrentStyle == 2 || Display2D.CurrentStyle == 7)) {
        ErrorClose("Operation not supported for this plot style");
        return;
    }
    if (code == 7 || code == 8) option = AskPlotExportOptions(code - 6);
    if (code == 12 && HasEllipsoidAtoms()) option = ChooseEllipsoidStyle();
    if (code == 13 && ReflectionCounts.nrefl > 0) {
        option = RunMessageDialog(nullptr, 0, 0, MainState.window, 2, 4, "%s",
                                  "Do you want also produce a\nreflection file in CIF format?") == GTK_RESPONSE_YES
                     ? 2
                     : 3;
    }
    if (code != 3 && code != 4 && !HasModelToExport()) {
        ErrorClose("No structural model available to export");
        return;
    }
    if ((code == 3 || code == 4) && !HasPhasesToExport()) {
        ErrorClose("No phases available to export");
        return;
    }
    if (option >= 0) {
        SetBusyStateRunning();
        ExportStructure(code, option, fileName);
        RestoreBusyState();
    }
    if (code == 12 && !fileName.empty()) StartPovray(fileName);
}

GtkWidget* NewEllipsoidStyleDialog() {
    GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 7);
    gtk_window_set_title(GTK_WINDOW(dialog), "Select style");
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_MOUSE);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    g_signal_connect(dialog, "delete_event", G_CALLBACK(SwallowDelete), nullptr);
    GtkWidget* vbox = gtk_vbox_new(FALSE, 4);
    gtk_container_add(GTK_CONTAINER(dialog), vbox);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_ETCHED_OUT);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 4);
    GtkWidget* label = gtk_label_new("Select the ellipsoid style");
    gtk_label_set_justify(GTK_LABEL(label), GTK_JUSTIFY_CENTER);
    gtk_container_add(GTK_CONTAINER(frame), label);
    gtk_box_pack_start(GTK_BOX(vbox), frame, FALSE, FALSE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 4);
    gtk_box_pack_start(GTK_BOX(vbox), row, FALSE, FALSE, 0);
    const char* images[] = {"ellisse1.png", "ellisse2.png", "ellisse3.png"};
    for (int i = 0; i < 3; ++i) {
        if (i > 0) gtk_box_pack_start(GTK_BOX(row), gtk_vseparator_new(), FALSE, FALSE, 0);
        GtkWidget* button = NewImageButton(nullptr, images[i]);
        const std::string key = "style" + std::to_string(i + 2);
        gtk_widget_set_name(button, key.c_str());
        g_object_set_data(G_OBJECT(dialog), key.c_str(), button);
        g_signal_connect(button, "clicked", G_CALLBACK(OnEllipsoidStyleClicked), GINT_TO_POINTER(i + 2));
        gtk_box_pack_start(GTK_BOX(row), button, TRUE, TRUE, 0);
    }
    gtk_box_pack_start(GTK_BOX(vbox), gtk_hseparator_new(), FALSE, FALSE, 0);
    return dialog;
}

void OnEllipsoidStyleClicked(GtkWidget* button, gpointer style) {
    EllipsoidStyle = GPOINTER_TO_INT(style);
    PopWindow();
    gtk_widget_destroy(gtk_widget_get_toplevel(button));
    gtk_main_quit();
}

int ChooseEllipsoidStyle() {
    GtkWidget* dialog = NewEllipsoidStyleDialog();
    gtk_widget_show_all(dialog);
    PushWindow(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    gtk_main();
    return EllipsoidStyle;
}

} // namespace vek
