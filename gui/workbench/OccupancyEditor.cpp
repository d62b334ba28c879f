#include "gui/workbench/OccupancyEditor.h"

#include "gui/services/BoundedText.h"
#include "gui/services/PlotCanvas.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace vek {

namespace {
std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t") - b + 1);
}

std::vector<std::string> CellContentSpecies() {
    std::vector<std::string> out;
    for (int i = 0; i < GuiTable.rows && i < 18; ++i)
        if (GuiTable.first[i]) out.emplace_back(GuiTable.first[i]);
    return out;
}
} // namespace

bool CheckOccupancyRows(const std::array<std::string, 5>& species, const std::array<float, 5>& occupancies,
                        const std::vector<std::string>& cellSpecies, std::vector<std::string>& messages) {
    bool valid = true;
    float sum = 0.0f;
    for (std::size_t i = 0; i < 5; ++i) {
        const std::string s = Trim(species[i]);
        const float occ = occupancies[i];
        if (!s.empty()) {
            bool known = false;
            for (const auto& c : cellSpecies) known = known || g_ascii_strcasecmp(Trim(c).c_str(), s.c_str()) == 0;
            if (!known) {
                messages.push_back("Species " + s + " not in unit cell content");
                valid = false;
            }
            if (occ > 1.0f) {
                messages.push_back("Occupancy must be less or equal than 1");
                valid = false;
            } else if (occ <= 0.0f) {
                messages.push_back("Occupancy must be greather than 0");
                valid = false;
            } else {
                sum += occ;
            }
        } else if (occ != 0.0f) {
            messages.push_back("A species must be specified");
            valid = false;
        }
    }
    if (sum > 1.0f + 1e-6f) {
        messages.push_back("Total occupancy must be less than 1");
        return false;
    }
    return valid;
}

int EditAtomOccupancies(const char* label, char* species, float* occupancies, int rows, int labelLength,
                        int fieldLength) {
    if (!MainState.guiUp || !species || !occupancies || fieldLength < 1) return 0;
    std::string name = label ? std::string(label, strnlen(label, static_cast<std::size_t>(std::max(0, labelLength))))
                             : std::string();
    if (name.size() > 40) name.resize(40);
    char* title = g_strdup_printf("Atom %s", name.c_str());
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), title);
    g_free(title);
    gtk_window_move(GTK_WINDOW(dialog), 0, 0);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 12);
    GtkWidget* note = gtk_label_new(nullptr);
    gtk_label_set_markup(GTK_LABEL(note),
                         "<span foreground=\"blue\" size=\"larger\">The sum of occupancies must be\nless or equal than 1.0</span>");
    gtk_container_add(GTK_CONTAINER(frame), note);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), frame, FALSE, FALSE, 0);
    GtkWidget* table = gtk_table_new(6, 2, FALSE);
    gtk_container_set_border_width(GTK_CONTAINER(table), 12);
    gtk_table_set_row_spacings(GTK_TABLE(table), 8);
    gtk_table_set_col_spacings(GTK_TABLE(table), 30);
    gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new("Species"), 0, 1, 0, 1);
    gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new("Occupancy"), 1, 2, 0, 1);
    GtkWidget* at[5];
    GtkWidget* occ[5];
    for (int i = 0; i < 5; ++i) {
        at[i] = gtk_entry_new();
        occ[i] = gtk_entry_new();
        gtk_widget_set_size_request(at[i], 60, 20);
        gtk_widget_set_size_request(occ[i], 70, 20);
        const std::string ka = "at" + std::to_string(i), ko = "occ" + std::to_string(i);
        g_object_set_data(G_OBJECT(dialog), ka.c_str(), at[i]);
        g_object_set_data(G_OBJECT(dialog), ko.c_str(), occ[i]);
        gtk_table_attach_defaults(GTK_TABLE(table), at[i], 0, 1, static_cast<guint>(i + 1), static_cast<guint>(i + 2));
        gtk_table_attach_defaults(GTK_TABLE(table), occ[i], 1, 2, static_cast<guint>(i + 1), static_cast<guint>(i + 2));
    }
    gtk_editable_set_editable(GTK_EDITABLE(at[0]), FALSE);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(dialog)->vbox), table, FALSE, FALSE, 0);
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), ok, 1);
    g_object_set_data(G_OBJECT(dialog), "ok", ok);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("  _Cancel", "cancel.png"), 0);
    gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(dialog)->action_area), GTK_BUTTONBOX_SPREAD);
    PushWindow(dialog);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    const auto field = static_cast<std::size_t>(fieldLength);
    for (int i = 0; i < std::min(rows, 5); ++i) {
        const char* f = species + static_cast<std::size_t>(i) * field;
        gtk_entry_set_text(GTK_ENTRY(at[i]), Trim(std::string(f, strnlen(f, field))).c_str());
        char t[32];
        std::snprintf(t, sizeof t, "%f", static_cast<double>(occupancies[i]));
        gtk_entry_set_text(GTK_ENTRY(occ[i]), t);
    }
    gtk_widget_show_all(dialog);
    gtk_widget_grab_focus(ok);
    int result = 0;
    for (;;) {
        if (gtk_dialog_run(GTK_DIALOG(dialog)) != 1) break;
        std::array<std::string, 5> sp;
        std::array<float, 5> oc{};
        for (std::size_t i = 0; i < 5; ++i) {
            char* f = species + i * field;
            CopiaStringa(f, field, gtk_entry_get_text(GTK_ENTRY(at[i])));
            sp[i] = std::string(f, strnlen(f, field));
            oc[i] = static_cast<float>(std::atof(gtk_entry_get_text(GTK_ENTRY(occ[i]))));
            occupancies[i] = oc[i];
        }
        std::vector<std::string> messages;
        const bool valid = CheckOccupancyRows(sp, oc, CellContentSpecies(), messages);
        for (const auto& m : messages) RunMessageDialog(nullptr, 0, 0, dialog, 3, 2, "%s", m.c_str());
        if (valid) {
            result = 1;
            break;
        }
    }
    gtk_widget_destroy(dialog);
    PopWindow();
    return result;
}

} // namespace vek
