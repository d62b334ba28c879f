#include "gui/viewer/BondSettingsDialog.h"

#include "core/viewer/BondSettings.h"
#include "gui/services/Tables.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"

#include <cmath>
#include <cstdlib>
#include <string>

namespace vek {

namespace {

std::vector<BondRangeRow> bondRows;

enum { ColNumber, ColAtom1, ColAtom2, ColMin, ColMax, ColType, ColCount };
enum { ResponseApply = 1, ResponseDefaults = 2 };

GtkWidget* Child(GtkWidget* dialog, const char* key) { return DialogChild(dialog, key); }
std::string Symbol(int z) { return ElementSymbolText(z); }
int CurrentModelNumber() { return CurrentViewerModelNumber(); }
void CloseBondSettings(GtkWidget* dialog) { CloseKeyedDialog(dialog, "bond_setting"); }

void Call(int operation, std::array<float, 3>& settings) {
    int count = static_cast<int>(bondRows.size());
    EditBondDistanceTable(operation, bondRows, settings, count, CurrentModelNumber());
}

void OnBondResponse(GtkDialog* d, gint response, gpointer) {
    GtkWidget* dialog = GTK_WIDGET(d);
    std::array<float, 3> settings{};
    ReadBondSettings(dialog, bondRows, settings);
    switch (response) {
    case GTK_RESPONSE_OK:
        CloseBondSettings(dialog);
        Call(1, settings);
        break;
    case ResponseApply: Call(3, settings); break;
    case ResponseDefaults:
        Call(4, settings);
        ShowBondSettings(dialog, bondRows, settings);
        break;
    default:
        CloseBondSettings(dialog);
        Call(2, settings);
        break;
    }
}

gboolean OnBondDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
    return TRUE;
}

void OnBondCellEdited(GtkCellRendererText* cell, gchar* path, gchar* text, gpointer store) {
    const int column = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(cell), "column"));
    float value = 0;
    if (!AcceptDistanceText(text, value)) return;
    GtkTreeIter it;
    if (gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store), &it, path))
        gtk_list_store_set(GTK_LIST_STORE(store), &it, column, value, -1);
}

void FloatCell(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer column) {
    gfloat v = 0;
    gtk_tree_model_get(model, iter, GPOINTER_TO_INT(column), &v, -1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", v);
    g_object_set(cell, "text", buf, nullptr);
}

GtkWidget* BuildBondSettingsDialog(GtkWidget* parent, const std::vector<BondRangeRow>& rows, const std::array<float, 3>& settings) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Bond Settings", parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_DIALOG_DESTROY_WITH_PARENT, "   _OK", GTK_RESPONSE_OK, "  _Apply",
                                                    ResponseApply, " _Defaults", ResponseDefaults, "_Cancel",
                                                    GTK_RESPONSE_CANCEL, nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    GtkWidget* box = GTK_DIALOG(dialog)->vbox;
    auto keep = [&](const char* key, GtkWidget* w) { g_object_set_data(G_OBJECT(dialog), key, w); };
    GtkWidget* range = gtk_table_new(2, 3, FALSE);
    gtk_table_set_row_spacings(GTK_TABLE(range), 10);
    gtk_table_set_col_spacings(GTK_TABLE(range), 4);
    const char* labels[2] = {"distance >= MinDist ", "distance <= MaxDist "};
    const char* signs[2] = {"signmin", "signmax"};
    const char* spins[2] = {"tolmin", "tolmax"};
    for (guint r = 0; r < 2; ++r) {
        GtkWidget* sign = NewSignCombo(false);
        GtkWidget* spin = gtk_spin_button_new_with_range(0, 1.5, 0.01);
        gtk_spin_button_set_digits(GTK_SPIN_BUTTON(spin), 2);
        gtk_entry_set_width_chars(GTK_ENTRY(spin), 4);
        keep(signs[r], sign);
        keep(spins[r], spin);
        gtk_table_attach_defaults(GTK_TABLE(range), gtk_label_new(labels[r]), 0, 1, r, r + 1);
        gtk_table_attach_defaults(GTK_TABLE(range), sign, 1, 2, r, r + 1);
        gtk_table_attach_defaults(GTK_TABLE(range), spin, 2, 3, r, r + 1);
    }
    GtkWidget* frame = gtk_frame_new("Bond distance range");
    gtk_container_add(GTK_CONTAINER(frame), range);
    gtk_box_pack_start(GTK_BOX(box), frame, FALSE, FALSE, 4);
    GtkWidget* angles = gtk_hbox_new(FALSE, 4);
    GtkWidget* angb = gtk_spin_button_new_with_range(0, 180, 1);
    gtk_spin_button_set_digits(GTK_SPIN_BUTTON(angb), 1);
    keep("angb", angb);
    gtk_box_pack_start(GTK_BOX(angles), gtk_label_new("Bond Angles >= "), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(angles), angb, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(angles), gtk_label_new(" degrees"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), angles, FALSE, FALSE, 4);
    GtkListStore* store = gtk_list_store_new(ColCount, G_TYPE_INT, G_TYPE_STRING, G_TYPE_STRING, G_TYPE_FLOAT, G_TYPE_FLOAT, G_TYPE_INT);
    for (std::size_t k = 0; k < rows.size(); ++k) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, ColNumber, static_cast<int>(k + 1), ColAtom1, Symbol(rows[k].z1).c_str(), ColAtom2,
                           Symbol(rows[k].z2).c_str(), ColMin, rows[k].dmin, ColMax, rows[k].dmax, ColType, rows[k].order, -1);
    }
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    const char* titles[ColCount] = {"No.", "Atom 1", "Atom 2", "MinDist", "MaxDist", "Type"};
    for (int c = 0; c < ColCount; ++c) {
        GtkCellRenderer* cell = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* column;
        if (c == ColMin || c == ColMax) {
            g_object_set(cell, "editable", TRUE, nullptr);
            g_object_set_data(G_OBJECT(cell), "column", GINT_TO_POINTER(c));
            g_signal_connect(cell, "edited", G_CALLBACK(OnBondCellEdited), store);
            column = gtk_tree_view_column_new_with_attributes(titles[c], cell, nullptr);
            gtk_tree_view_column_set_cell_data_func(column, cell, FloatCell, GINT_TO_POINTER(c), nullptr);
        } else {
            column = gtk_tree_view_column_new_with_attributes(titles[c], cell, "text", c, nullptr);
        }
        gtk_tree_view_append_column(GTK_TREE_VIEW(list), column);
    }
    g_object_unref(store);
    keep("bond_table", list);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    gtk_widget_set_size_request(scroll, -1, static_cast<int>(std::min(15.0, 1.7 * static_cast<double>(rows.size())) * 16));
    keep("scrollwin", scroll);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 4);
    g_object_set_data(G_OBJECT(dialog), "numT", GINT_TO_POINTER(static_cast<int>(rows.size())));
    g_signal_connect(dialog, "response", G_CALLBACK(OnBondResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnBondDelete), nullptr);
    ShowBondSettings(dialog, rows, settings);
    gtk_widget_show_all(dialog);
    return dialog;
}

} // namespace

bool AcceptDistanceText(const char* text, float& value) {
    if (!text) return false;
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    if (end == text || !(v > 0)) return false;
    value = v;
    return true;
}

void ShowBondSettings(GtkWidget* dialog, const std::vector<BondRangeRow>& rows, const std::array<float, 3>& settings) {
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Child(dialog, "tolmin")), std::fabs(settings[0]));
    gtk_combo_box_set_active(GTK_COMBO_BOX(Child(dialog, "signmin")), settings[0] > 0 ? 1 : 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Child(dialog, "tolmax")), std::fabs(settings[1]));
    gtk_combo_box_set_active(GTK_COMBO_BOX(Child(dialog, "signmax")), settings[1] >= 0 ? 1 : 0);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(Child(dialog, "angb")), settings[2]);
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(Child(dialog, "bond_table")));
    GtkTreeIter it;
    bool more = gtk_tree_model_get_iter_first(model, &it);
    for (std::size_t k = 0; more && k < rows.size(); ++k) {
        gtk_list_store_set(GTK_LIST_STORE(model), &it, ColMin, rows[k].dmin, ColMax, rows[k].dmax, -1);
        more = gtk_tree_model_iter_next(model, &it);
    }
}

void ReadBondSettings(GtkWidget* dialog, std::vector<BondRangeRow>& rows, std::array<float, 3>& settings) {
    const float low = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Child(dialog, "tolmin"))));
    const float high = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Child(dialog, "tolmax"))));
    settings[0] = gtk_combo_box_get_active(GTK_COMBO_BOX(Child(dialog, "signmin"))) == 0 ? -low : low;
    settings[1] = gtk_combo_box_get_active(GTK_COMBO_BOX(Child(dialog, "signmax"))) == 0 ? -high : high;
    settings[2] = static_cast<float>(gtk_spin_button_get_value(GTK_SPIN_BUTTON(Child(dialog, "angb"))));
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(Child(dialog, "bond_table")));
    GtkTreeIter it;
    bool more = gtk_tree_model_get_iter_first(model, &it);
    for (std::size_t k = 0; more && k < rows.size(); ++k) {
        gfloat dmin = 0, dmax = 0;
        gtk_tree_model_get(model, &it, ColMin, &dmin, ColMax, &dmax, -1);
        rows[k].dmin = dmin;
        rows[k].dmax = dmax;
        more = gtk_tree_model_iter_next(model, &it);
    }
}

void OnBondSettings(GtkAction*, gpointer) {
    GtkWidget* viewer = ViewerWindow();
    if (!viewer) return;
    if (GtkWidget* open = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "bond_setting"))) {
        gtk_window_present(GTK_WINDOW(open));
        return;
    }
    std::vector<BondRangeRow> rows;
    std::array<float, 3> settings{};
    int count = 0;
    EditBondDistanceTable(0, rows, settings, count, 1);
    rows.resize(static_cast<std::size_t>(std::max(count, 0)));
    bondRows = rows;
    GtkWidget* dialog = BuildBondSettingsDialog(viewer, bondRows, settings);
    g_object_set_data(G_OBJECT(viewer), "bond_setting", dialog);
}

} // namespace vek
