#include "gui/workbench/PlotExportDialog.h"

#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"

#include <string>

namespace vek {

namespace {

int PlotExportAnswer = -1;

bool Active(GtkWidget* dialog, const char* key) {
    GtkWidget* b = GetWidgetData(dialog, key);
    return b && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(b));
}

} // namespace

GtkWidget* BuildPlotExportDialog() {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 5);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, TRUE, TRUE, 0);
    GtkWidget* box = gtk_vbox_new(FALSE, 4);
    gtk_container_set_border_width(GTK_CONTAINER(box), 5);
    gtk_container_add(GTK_CONTAINER(frame), box);
    auto radio = [&](GtkWidget* into, GtkWidget* groupOf, const char* key, const char* label) {
        GtkWidget* b = groupOf ? gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(groupOf), label)
                               : gtk_radio_button_new_with_label(nullptr, label);
        gtk_box_pack_start(GTK_BOX(into), b, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(dialog), key, b);
        return b;
    };
    GtkWidget* first = radio(box, nullptr, "1", "Preview only");
    radio(box, first, "2", "File only");
    radio(box, first, "3", "Both preview & file");
    gtk_box_pack_start(GTK_BOX(box), gtk_hseparator_new(), FALSE, FALSE, 0);
    GtkWidget* colours = gtk_hbox_new(TRUE, 4);
    gtk_box_pack_start(GTK_BOX(box), colours, FALSE, FALSE, 0);
    GtkWidget* colour = radio(colours, nullptr, "4", "Color");
    radio(colours, colour, "5", "B / W");
    gtk_box_pack_start(GTK_BOX(box), gtk_hseparator_new(), FALSE, FALSE, 0);
    GtkWidget* views = gtk_hbox_new(TRUE, 4);
    gtk_box_pack_start(GTK_BOX(box), views, FALSE, FALSE, 0);
    GtkWidget* normal = radio(views, nullptr, "6", "Normal");
    radio(views, normal, "7", "Stereo");

    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, 1);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnPlotExportChoice), GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(dialog), "ok", ok);
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, 2);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnPlotExportChoice), GINT_TO_POINTER(0));
    g_object_set_data(G_OBJECT(dialog), "cancel", cancel);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel"));
    return dialog;
}

void OnPlotExportChoice(GtkWidget* button, gpointer ok) {
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    if (GPOINTER_TO_INT(ok)) {
        int output = 1;
        for (int k = 1; k <= 3; ++k)
            if (Active(dialog, std::to_string(k).c_str())) output = k;
        PlotExportAnswer = 10 * output + (Active(dialog, "5") ? 2 : 0) + (Active(dialog, "7") ? 1 : 0);
    } else {
        PlotExportAnswer = -1;
    }
    PopWindow();
    gtk_widget_destroy(dialog);
    gtk_main_quit();
}

int AskPlotExportOptions(int kind) {
    PlotExportAnswer = -1;
    GtkWidget* dialog = BuildPlotExportDialog();
    gtk_window_set_title(GTK_WINDOW(dialog), kind == 1 ? "PostScript export" : "HPGL export");
    gtk_widget_show_all(dialog);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, "1")), TRUE);
    PushWindow(dialog);
    gtk_main();
    return PlotExportAnswer;
}

} // namespace vek
