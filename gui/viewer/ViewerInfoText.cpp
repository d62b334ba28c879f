#include "gui/viewer/ViewerInfoText.h"

#include "core/viewer/KeyboardHelp.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/GlWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>

namespace vek {

namespace {

GtkWidget* helpDialog = nullptr;

std::string Heading(const char* text) { return std::string("<span foreground=\"blue\">") + text + "</span>"; }

std::string Fixed3(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", x);
    return buf;
}

std::string Stripped(const std::string& s) {
    const auto first = s.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r\n") - first + 1);
}

void OnHelpOk(GtkWidget*, gpointer dialog) { gtk_widget_hide(GTK_WIDGET(dialog)); }

gboolean OnHelpDelete(GtkWidget*, GdkEvent*, gpointer button) {
    gtk_button_clicked(GTK_BUTTON(button));
    return TRUE;
}

} // namespace

double ViewerCellVolume(const std::array<float, 6>& c) {
    const double r = 0.017453292519943295;
    const double ca = std::cos(c[3] * r), cb = std::cos(c[4] * r), cg = std::cos(c[5] * r);
    return static_cast<double>(c[0]) * c[1] * c[2] * std::sqrt(std::max(0.0, 1 - ca * ca - cb * cb - cg * cg + 2 * ca * cb * cg));
}

std::string CrystalCellMarkup(bool haveData) {
    const std::string p = "\n   ";
    std::string text = Heading("Cell Parameters:") + p;
    GlWindow* w = ViewerGlWindow();
    const bool data = haveData && w;
    if (data) {
        const auto& c = w->cell;
        text += Fixed3(c[0]) + " " + Fixed3(c[1]) + " " + Fixed3(c[2]) + p + Fixed3(c[3]) + " " + Fixed3(c[4]) + " " + Fixed3(c[5]);
    }
    text += "\n\n" + Heading("Cell Volume:") + p;
    if (data) {
        text += Fixed3(ViewerCellVolume(w->cell));
    }
    return text;
}

std::string CrystalSymmetryMarkup(bool haveData) {
    const std::string p = "\n   ";
    std::string text = Heading("Space group:") + p;
    GlWindow* w = ViewerGlWindow();
    const bool data = haveData && w;
    if (data) {
        const std::string group = Stripped(w->spaceGroup);
        gchar* escaped = g_markup_escape_text(group.empty() ? "n.a." : group.c_str(), -1);
        text += std::string(escaped) + "\n";
        g_free(escaped);
    }
    text += "\n\n" + Heading("Number of symm. operators:") + p;
    if (data) text += std::to_string(w->symOpCount);
    return text;
}

void BuildCrystalInfoText(GtkWidget* dialog, bool haveData) {
    if (!dialog) return;
    if (auto* cell = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "cellp")))
        gtk_label_set_markup(GTK_LABEL(cell), CrystalCellMarkup(haveData).c_str());
    if (auto* sym = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "symp")))
        gtk_label_set_markup(GTK_LABEL(sym), CrystalSymmetryMarkup(haveData).c_str());
}

GtkWidget* KeyboardHelpWindow(const std::string& file, GtkWidget* parent) {
    std::ifstream in(file);
    if (!in) {
        ShowErrorBox(parent, "Error in open file:\n%s", file.c_str());
        return nullptr;
    }
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Help on keyboard & mouse");
    gtk_window_set_default_size(GTK_WINDOW(dialog), 300, 300);
    GtkWidget* scrolled = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scrolled), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), scrolled, TRUE, TRUE, 0);
    GtkListStore* store = gtk_list_store_new(5, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_STRING, GDK_TYPE_PIXBUF);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_set_data(G_OBJECT(dialog), "store", store);
    g_object_unref(store);
    gtk_container_add(GTK_CONTAINER(scrolled), view);
    static const char* const kHeaders[5] = {"Category", "Command", "Keys", "Description", "Icon"};
    for (int k = 0; k < 5; ++k) {
        GtkCellRenderer* r = k < 4 ? gtk_cell_renderer_text_new() : gtk_cell_renderer_pixbuf_new();
        GtkTreeViewColumn* column =
            gtk_tree_view_column_new_with_attributes("", r, k < 4 ? "text" : "pixbuf", k, nullptr);
        GtkWidget* header = NewStyledLabel(kHeaders[k], "red", 1.2f, false);
        gtk_widget_show(header);
        gtk_tree_view_column_set_widget(column, header);
        gtk_tree_view_column_set_clickable(column, FALSE);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    }
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, 1);
    GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
    gtk_widget_grab_default(ok);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnHelpOk), dialog);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(OnHelpDelete), ok);
    for (const KeyboardHelpRow& row : ParseKeyboardHelp(in)) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, row.Category.c_str(), 1, row.Command.c_str(), 2, row.Keys.c_str(), 3,
                           row.Description.c_str(), -1);
        if (!row.Icon.empty()) {
            if (GdkPixbuf* icon = LoadPixbuf(row.Icon.c_str())) {
                gtk_list_store_set(store, &it, 4, icon, -1);
                g_object_unref(icon);
            }
        }
    }
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_NONE);
    return dialog;
}

void ShowKeyboardHelp(const std::string& file, GtkWidget* parent) {
    if (!helpDialog) {
        helpDialog = KeyboardHelpWindow(file, parent);
        if (!helpDialog) return;
    }
    if (parent) gtk_window_set_transient_for(GTK_WINDOW(helpDialog), GTK_WINDOW(parent));
    gtk_widget_show_all(helpDialog);
    if (helpDialog->window) gdk_window_raise(helpDialog->window);
}

GtkWidget* KeyboardHelpDialog() { return helpDialog; }

} // namespace vek
