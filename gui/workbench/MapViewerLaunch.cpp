#include "gui/workbench/MapViewerLaunch.h"

#include "core/gui_bridge/MapViewerEntries.h"
#include "core/gui_bridge/ProjectActions.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"

namespace vek {

int ChooseMapType(int& withMap, int& difference) {
    const bool offerNone = withMap != 0;
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), offerNone ? "Best Model" : "Map Viewer");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 10);
    gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox), 4);
    GtkWidget* hbox = gtk_hbox_new(FALSE, 10);
    gtk_container_set_border_width(GTK_CONTAINER(hbox), 6);
    g_object_set_data(G_OBJECT(dialog), "hbox1", hbox);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), hbox, TRUE, TRUE, 0);
    GtkWidget* align = gtk_alignment_new(0.0f, 0.5f, 0, 0);
    gtk_container_add(GTK_CONTAINER(align), NewImageFromFile("viewmap.png"));
    gtk_box_pack_start(GTK_BOX(hbox), align, TRUE, TRUE, 0);
    GtkWidget* frame = NewFrameWithTitle("Map type", nullptr, 0.99f, false);
    gtk_box_pack_start(GTK_BOX(hbox), frame, TRUE, TRUE, 0);
    GtkWidget* column = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(frame), column);
    GSList* group = nullptr;
    GtkWidget* none = nullptr;
    auto radio = [&](const char* label, const char* key) {
        GtkWidget* b = gtk_radio_button_new_with_label(group, label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        gtk_box_pack_start(GTK_BOX(column), b, TRUE, TRUE, 0);
        g_object_set_data(G_OBJECT(dialog), key, b);
        return b;
    };
    if (offerNone) none = radio("No map", "nomap");
    radio("Observed", "observed");
    GtkWidget* diff = radio("Fobs - Fcalc", "difference");
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, GTK_RESPONSE_OK);
    g_object_set_data(G_OBJECT(dialog), "ok", ok);
    GtkWidget* cancel = NewImageButton("_Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, GTK_RESPONSE_CANCEL);
    g_object_set_data(G_OBJECT(dialog), "cancel", cancel);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    gtk_widget_show_all(dialog);
    const int response = gtk_dialog_run(GTK_DIALOG(dialog));
    difference = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(diff)) ? 1 : 0;
    if (offerNone) withMap = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(none)) ? 0 : 1;
    gtk_widget_destroy(dialog);
    return response;
}

void BestModelCommand(GtkWidget*, gpointer) {
    GtkWidget* area = MainState.window ? GetWidgetData(MainState.window, keys::AreaGrafica) : nullptr;
    int withMap = 1, difference = 0;
    if (ChooseMapType(withMap, difference) != GTK_RESPONSE_OK) return;
    if (area && area->window) {
        GdkCursor* watch = gdk_cursor_new(GDK_WATCH);
        gdk_window_set_cursor(area->window, watch);
        gdk_cursor_unref(watch);
    }
    ShowBestModel(difference, withMap);
    if (area && area->window)
        gdk_window_set_cursor(area->window, static_cast<GdkCursor*>(g_object_get_data(G_OBJECT(area), keys::DefCursor)));
    const int s = ProjectSession.ProgramStateCode;
    MainState.programStateCode = s;
    GtkWidget* mainToolbar = MainState.window ? GetWidgetData(MainState.window, "toolbar_main") : nullptr;
    if (s != 0) {
        if (MainState.window) ApplyMenuSensitivity(MainState.window, s);
        ApplyToolbarSensitivity(mainToolbar, s);
        MainState.interaction = s >= 2 ? s - 1 : 0;
    } else {
        if (MainState.window) ApplyMenuSensitivity(MainState.window, -1);
        ApplyToolbarSensitivity(mainToolbar, -1);
        MainState.interaction = 0;
        DrawWelcomePicture();
    }
}

void MapViewerCommand(GtkAction*, gpointer) {
    int withMap = 0, difference = 0;
    if (ChooseMapType(withMap, difference) != GTK_RESPONSE_OK) return;
    MapForViewer(difference);
}

} // namespace vek
