#include "gui/workbench/ModelStyleDialog.h"

#include "core/util/Gateway.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <string>

namespace vek {

ModelStyleStateBlock ModelStyleState;

namespace {

GtkWidget* ToolbarBoxOfTop() {
    const std::string name = MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)];
    GtkWidget* tb = MainState.window ? GetWidgetData(MainState.window, name.c_str()) : nullptr;
    return tb ? GetWidgetData(tb, keys::HBox) : nullptr;
}

} // namespace

GtkWidget* NewModelStyleDialog() {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Model & Plot Style");
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    GtkWidget* content = GTK_DIALOG(dialog)->vbox;
    gtk_container_set_border_width(GTK_CONTAINER(content), 10);

    GtkWidget* model = NewFrameWithTitle("Model", nullptr, 0.99f, false);
    gtk_box_pack_start(GTK_BOX(content), model, TRUE, TRUE, 10);
    GtkWidget* column = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(model), column);
    struct Atoms { const char* label; const char* key; int code; };
    const Atoms atoms[] = {{"Draw all atoms in the cell", "All", 1},
                           {"Draw only atoms related to section(s)", "Sect", 11},
                           {"No atoms", "None", 0}};
    GSList* group = nullptr;
    for (const auto& a : atoms) {
        GtkWidget* b = gtk_radio_button_new_with_label(group, a.label);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        gtk_box_pack_start(GTK_BOX(column), b, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(dialog), a.key, b);
        g_signal_connect(b, "toggled", G_CALLBACK(OnAtomsShownToggled), GINT_TO_POINTER(a.code));
    }

    GtkWidget* style = NewFrameWithTitle("Plot Style", nullptr, 0.99f, false);
    gtk_box_pack_start(GTK_BOX(content), style, TRUE, TRUE, 10);
    g_object_set_data(G_OBJECT(dialog), "plotstyle", style);
    GtkWidget* table = gtk_table_new(3, 2, TRUE);
    gtk_container_add(GTK_CONTAINER(style), table);
    const char* styles[] = {"Sticks", "Simple", "Bubbles", "Shaded", "Ellipsoids"};
    group = nullptr;
    for (int i = 0; i < 5; ++i) {
        GtkWidget* b = gtk_radio_button_new_with_label(group, styles[i]);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        const guint col = static_cast<guint>(i % 2), row = static_cast<guint>(i / 2);
        gtk_table_attach_defaults(GTK_TABLE(table), b, col, col + 1, row, row + 1);
        g_object_set_data(G_OBJECT(dialog), std::to_string(i).c_str(), b);
    }
    GtkWidget* labels = gtk_check_button_new_with_label("Labels");
    gtk_misc_set_alignment(GTK_MISC(gtk_bin_get_child(GTK_BIN(labels))), 0.0f, 0.5f);
    gtk_table_attach_defaults(GTK_TABLE(table), labels, 1, 2, 2, 3);
    g_object_set_data(G_OBJECT(dialog), "Labels", labels);

    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, 1);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnModelStyleResponse), GINT_TO_POINTER(1));
    g_object_set_data(G_OBJECT(dialog), "ok", ok);
    GtkWidget* cancel = NewImageButton("  _Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, 2);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnModelStyleResponse), GINT_TO_POINTER(0));
    g_object_set_data(G_OBJECT(dialog), "cancel", cancel);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel"));
    return dialog;
}

void ModelStyleCommand(GtkAction*, gpointer) {
    if (!ModelStyleState.dialog) {
        ModelStyleState.dialog = NewModelStyleDialog();
        GtkWidget* none = GetWidgetData(ModelStyleState.dialog, "None");
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(none), TRUE);
        OnAtomsShownToggled(GTK_TOGGLE_BUTTON(none), GINT_TO_POINTER(0));
    }
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(ModelStyleState.dialog, "Labels")),
                                 GuiState.LabelToggle != 0);
    gtk_widget_show_all(ModelStyleState.dialog);
    PushWindow(ModelStyleState.dialog);
}

void OnAtomsShownToggled(GtkToggleButton*, gpointer code) {
    ModelStyleState.atomsShown = GPOINTER_TO_INT(code);
    if (!ModelStyleState.dialog) return;
    if (GtkWidget* frame = GetWidgetData(ModelStyleState.dialog, "plotstyle"))
        gtk_widget_set_sensitive(frame, ModelStyleState.atomsShown != 0);
}

void OnModelStyleResponse(GtkWidget*, gpointer accepted) {
    GtkWidget* dialog = ModelStyleState.dialog;
    if (!dialog) return;
    if (GPOINTER_TO_INT(accepted)) {
        // The active button's code (the toggles run loser first, winner last).
        int code = ModelStyleState.atomsShown;
        int mode = code;
        if (code != 0) {
            for (int i = 0; i < 5; ++i)
                if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, std::to_string(i).c_str()))))
                    mode += i;
            const bool on = gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, "Labels")));
            GuiState.LabelToggle = on ? 1 : 0;
            WorkbenchConfig.moveLabels = GuiState.LabelToggle;
        }
        ModelStyleState.contourModelOverlay = mode;
        GtkWidget* box = ToolbarBoxOfTop();
        if (box) gtk_widget_set_sensitive(box, FALSE);
        if (MainState.area.area) gtk_widget_queue_draw(MainState.area.area);
        if (box) gtk_widget_set_sensitive(box, TRUE);
    }
    PopWindow();
    gtk_widget_hide(dialog);
}

} // namespace vek
