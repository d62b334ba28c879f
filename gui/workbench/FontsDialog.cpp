#include "gui/workbench/FontsDialog.h"

#include "gui/toolkit/ColourWidgets.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

namespace vek {

namespace {

GtkWidget* Settings = nullptr;

std::string FontOfRole(int role) {
    return WorkbenchConfig.GetFontName(role == 0 ? 'P' : role == 1 ? 'N' : 'U');
}

std::string Shown(const std::string& name) { return name.size() < 3 ? std::string("to be set") : name; }

int ActiveRole(GtkWidget* dialog) {
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, "fspacingp")))) return 0;
    if (gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(GetWidgetData(dialog, "fspacingf")))) return 1;
    return 2;
}

void ShowRoleFont(GtkWidget* dialog, int role) {
    static const char* labels[] = {"fnamep", "fnamen", "fnameu"};
    const std::string font = FontOfRole(role);
    if (font.size() >= 3)
        gtk_font_selection_set_font_name(GTK_FONT_SELECTION(GetWidgetData(dialog, "fontselection")), font.c_str());
    gtk_label_set_text(GTK_LABEL(GetWidgetData(dialog, labels[role])), Shown(font).c_str());
}

void OnFontRoleToggled(GtkToggleButton* button, gpointer role) {
    if (!gtk_toggle_button_get_active(button) || !Settings) return;
    ShowRoleFont(Settings, GPOINTER_TO_INT(role));
}

GtkWidget* BuildSettingsDialog() {
    char* title = g_strdup_printf("Settings for %s", WorkbenchConfig.displayName);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    g_free(title);
    gtk_container_set_border_width(GTK_CONTAINER(GTK_DIALOG(dialog)->vbox), 4);
    GtkWidget* notebook = gtk_notebook_new();
    GTK_WIDGET_UNSET_FLAGS(notebook, GTK_CAN_FOCUS);
    g_object_set_data(G_OBJECT(dialog), "notebook", notebook);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), notebook, TRUE, TRUE, 0);
    GtkWidget* page = gtk_vbox_new(FALSE, 4);
    GtkWidget* sel = gtk_font_selection_new();
    gtk_container_set_border_width(GTK_CONTAINER(sel), 8);
    char* preview = g_strdup_printf("Selected font for %s", WorkbenchConfig.displayName);
    gtk_font_selection_set_preview_text(GTK_FONT_SELECTION(sel), preview);
    g_free(preview);
    g_object_set_data(G_OBJECT(dialog), "fontselection", sel);
    gtk_box_pack_start(GTK_BOX(page), sel, TRUE, TRUE, 0);
    GtkWidget* row = gtk_hbox_new(FALSE, 8);
    gtk_box_pack_start(GTK_BOX(page), row, FALSE, FALSE, 4);
    GtkWidget* radios = gtk_vbox_new(FALSE, 2);
    GtkWidget* names = gtk_vbox_new(FALSE, 2);
    gtk_box_pack_start(GTK_BOX(row), radios, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(row), names, TRUE, TRUE, 0);
    const struct {
        const char* key;
        const char* text;
        const char* label;
    } roles[] = {{"fspacingp", "Proportional Font", "fnamep"},
                 {"fspacingf", "Non proportional Font", "fnamen"},
                 {"fspacingu", "Menu and Windows Font", "fnameu"}};
    GSList* group = nullptr;
    for (int r = 0; r < 3; ++r) {
        GtkWidget* b = gtk_radio_button_new_with_label(group, roles[r].text);
        group = gtk_radio_button_get_group(GTK_RADIO_BUTTON(b));
        g_object_set_data(G_OBJECT(dialog), roles[r].key, b);
        g_signal_connect(b, "toggled", G_CALLBACK(OnFontRoleToggled), GINT_TO_POINTER(r));
        gtk_box_pack_start(GTK_BOX(radios), b, FALSE, FALSE, 0);
        GtkWidget* frame = gtk_frame_new(nullptr);
        GtkWidget* l = gtk_label_new("");
        gtk_container_add(GTK_CONTAINER(frame), l);
        g_object_set_data(G_OBJECT(dialog), roles[r].label, l);
        gtk_box_pack_start(GTK_BOX(names), frame, FALSE, FALSE, 0);
        if (r == 2) g_object_set_data(G_OBJECT(dialog), "fnameu_frame", frame);
    }
    gtk_notebook_append_page(GTK_NOTEBOOK(notebook), page, gtk_label_new("Fonts"));
    const struct {
        const char* label;
        const char* image;
        const char* name;
        int response;
    } buttons[] = {{"   _OK", "ok.png", "okay", GTK_RESPONSE_OK},
                   {"_Accept", "apply.png", "apply", GTK_RESPONSE_APPLY},
                   {"  _Cancel", "cancel.png", "cancel", GTK_RESPONSE_CANCEL}};
    for (const auto& b : buttons) {
        GtkWidget* w = NewImageButton(b.label, b.image);
        gtk_widget_set_name(w, b.name);
        gtk_dialog_add_action_widget(GTK_DIALOG(dialog), w, b.response);
    }
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(gtk_widget_hide_on_delete), nullptr);
    gtk_widget_show_all(GTK_DIALOG(dialog)->vbox);
    gtk_widget_show_all(GTK_DIALOG(dialog)->action_area);
    return dialog;
}

} // namespace

GtkWidget* SettingsDialogWindow() { return Settings; }

void ApplyFontRole(int role, const std::string& font) {
    if (role < 0 || role > 2) return;
    const char letter = role == 0 ? 'P' : role == 1 ? 'N' : 'U';
    WorkbenchConfig.SetFontName(letter, font);
    WorkbenchConfig.SaveFontsBackup();
    if (MainState.window) ReloadFontByRole(letter);
}

int ApplySelectedFont(GtkWidget* dialog) {
    gchar* name = gtk_font_selection_get_font_name(GTK_FONT_SELECTION(GetWidgetData(dialog, "fontselection")));
    std::string font = name ? name : "";
    g_free(name);
    if (font.find_first_not_of(" \t") == std::string::npos) {
        RunMessageDialog(nullptr, 0, 0, dialog, 3, 2, "You must specify a font name!");
        return -1;
    }
    const int role = ActiveRole(dialog);
    if (role == 1 && !IsMonospaceFont(font.c_str())) {
        RunMessageDialog(nullptr, 0, 0, dialog, 3, 2, "You must specify a fixed width font!");
        return -1;
    }
    if (role == 0) gtk_label_set_text(GTK_LABEL(GetWidgetData(dialog, "fnamep")), font.c_str());
    if (role == 1) gtk_label_set_text(GTK_LABEL(GetWidgetData(dialog, "fnamen")), font.c_str());
    ApplyFontRole(role, font);
    return 0;
}

void RunSettingsDialog() {
    if (!Settings) Settings = BuildSettingsDialog();
    GtkWidget* dialog = Settings;
    ShowRoleFont(dialog, ActiveRole(dialog) == 1 ? 1 : 0);
    for (int r = 0; r < 2; ++r)
        gtk_label_set_text(GTK_LABEL(GetWidgetData(dialog, r == 0 ? "fnamep" : "fnamen")), Shown(FontOfRole(r)).c_str());
    gtk_widget_hide(GetWidgetData(dialog, "fnameu_frame"));
    gtk_widget_hide(GetWidgetData(dialog, "fspacingu"));
    gtk_notebook_set_current_page(GTK_NOTEBOOK(GetWidgetData(dialog, "notebook")), 0);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    gtk_window_set_modal(GTK_WINDOW(dialog), TRUE);
    GtkWidget* menubar = MainState.window ? GetWidgetData(MainState.window, "menubar") : nullptr;
    GtkWidget* toolbar = MainState.window ? GetWidgetData(MainState.window, "toolbar_main") : nullptr;
    if (MainState.window) StartBusyAnimation(MainState.window);
    if (menubar) gtk_widget_set_sensitive(menubar, FALSE);
    if (toolbar) gtk_widget_set_sensitive(toolbar, FALSE);
    gtk_widget_show(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    for (;;) {
        const int response = gtk_dialog_run(GTK_DIALOG(dialog));
        if (response == GTK_RESPONSE_OK || response == GTK_RESPONSE_APPLY) {
            if (ApplySelectedFont(dialog) != 0) continue;
            if (response == GTK_RESPONSE_OK) break;
            continue;
        }
        if (response == GTK_RESPONSE_CANCEL || response == GTK_RESPONSE_DELETE_EVENT || response == GTK_RESPONSE_NONE)
            break;
    }
    gtk_widget_hide(dialog);
    if (menubar) gtk_widget_set_sensitive(menubar, TRUE);
    if (toolbar) gtk_widget_set_sensitive(toolbar, TRUE);
    if (MainState.window) StopBusyAnimation(MainState.window);
}

void OnFontsAndColours(GtkAction*, gpointer) { RunSettingsDialog(); }

} // namespace vek
