#include "gui/viewer/TransformDialog.h"

#include "core/crystal/SymmetryData.h"
#include "core/viewer/ModelActions.h"
#include "core/viewer/ViewerFileServices.h"
#include "gui/services/BoundedText.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/ViewerDialogs.h"
#include "gui/viewer/ViewerMenus.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace vek {

namespace {

GtkWidget* Child(GtkWidget* dialog, const std::string& key) { return DialogChild(dialog, key); }

GtkWidget* TransformDialog() {
    GtkWidget* viewer = ViewerWindow();
    return viewer ? static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(viewer), "transform_model")) : nullptr;
}

std::string FloatText(float v) {
    std::ostringstream s;
    s << v;
    return s.str();
}

// R as integers, T in the stream format of a float.
void SetTransformEntries(const int r[9], GtkWidget* dialog, const float t[3]) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j)
            gtk_entry_set_text(GTK_ENTRY(Child(dialog, "T" + std::to_string(i) + std::to_string(j))),
                               std::to_string(r[3 * i + j]).c_str());
        gtk_entry_set_text(GTK_ENTRY(Child(dialog, "T" + std::to_string(i))), FloatText(t[i]).c_str());
    }
}

// A translation entry: blank (0) or one decimal number, nothing else.
bool ReadTranslation(const char* text, float& value) {
    std::string s = text ? text : "";
    s.erase(0, s.find_first_not_of(" \t"));
    s.erase(s.find_last_not_of(" \t") + 1);
    value = 0.0f;
    if (s.empty()) return true;
    std::size_t i = (s[0] == '+' || s[0] == '-') ? 1 : 0;
    bool digit = false, point = false;
    for (; i < s.size(); ++i) {
        if (s[i] >= '0' && s[i] <= '9') digit = true;
        else if (s[i] == '.' && !point) point = true;
        else return false;
    }
    if (!digit) return false;
    value = TextToFloat(s);
    return true;
}

// R and T of operator n into the entries.
void OnSymmetryOperatorSelected(GtkTreeSelection* selection, gpointer dialog) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    const int n = gtk_tree_path_get_indices(path)[0] + 1;
    gtk_tree_path_free(path);
    // R and T come from the operator's text, as the list shows it; a text
    // that is no operator leaves the entries as they are.
    int r[9];
    float t[3];
    if (!ParseSymmetryOperator(SymmetryOperatorText(n, 31).c_str(), r, t)) {
        std::printf("Something wrong with symmetry operators\n");
        std::fflush(stdout);
        return;
    }
    SetTransformEntries(r, GTK_WIDGET(dialog), t);
}

void CloseTransform(GtkWidget* dialog) {
    RunTransform(dialog, 4);
    if (GtkWidget* viewer = ViewerWindow()) g_object_set_data(G_OBJECT(viewer), "transform_model", nullptr);
    gtk_widget_destroy(dialog);
    SetViewerActionState(1);
}

void OnTransformResponse(GtkDialog* d, gint response, gpointer) {
    GtkWidget* dialog = GTK_WIDGET(d);
    if (response == 1 || response == 2) RunTransform(dialog, response);
    else CloseTransform(dialog);
}

gboolean OnTransformDelete(GtkWidget* dialog, GdkEvent*, gpointer) {
    gtk_dialog_response(GTK_DIALOG(dialog), 4);
    return TRUE;
}

GtkWidget* BuildTransformDialog(GtkWidget* parent) {
    GtkWidget* dialog = gtk_dialog_new_with_buttons("Transform Model", parent ? GTK_WINDOW(parent) : nullptr,
                                                    GTK_DIALOG_DESTROY_WITH_PARENT, "_Transform", 1, " _Copy", 2,
                                                    " _Close", 4, nullptr);
    GtkWidget* box = GTK_DIALOG(dialog)->vbox;
    gtk_container_set_border_width(GTK_CONTAINER(box), 4);
    auto keep = [&](const std::string& key, GtkWidget* w) { g_object_set_data(G_OBJECT(dialog), key.c_str(), w); };
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("Transform the X coordinates of the model to obtain"), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(box), gtk_label_new("X' = RX + T"), FALSE, FALSE, 4);
    GtkWidget* selected = gtk_check_button_new_with_label("Only on selected atoms");
    keep("on_selected", selected);
    gtk_box_pack_start(GTK_BOX(box), selected, FALSE, FALSE, 0);
    GtkListStore* store = gtk_list_store_new(2, G_TYPE_INT, G_TYPE_STRING);
    GtkWidget* list = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(list), FALSE);
    const char* titles[2] = {"Number", "x' y' z'"};
    for (int c = 0; c < 2; ++c)
        gtk_tree_view_append_column(GTK_TREE_VIEW(list),
                                    gtk_tree_view_column_new_with_attributes(titles[c], gtk_cell_renderer_text_new(), "text", c, nullptr));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    g_signal_connect(selection, "changed", G_CALLBACK(OnSymmetryOperatorSelected), dialog);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), list);
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_add(GTK_CONTAINER(frame), scroll);
    keep("symmops", list);
    keep("symmscroll", scroll);
    gtk_box_pack_start(GTK_BOX(box), frame, TRUE, TRUE, 0);
    GtkWidget* table = gtk_table_new(3, 4, FALSE);
    gtk_table_set_col_spacings(GTK_TABLE(table), 8);
    gtk_container_set_border_width(GTK_CONTAINER(table), 12);
    gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new("R ="), 0, 1, 1, 2);
    GtkWidget* grid = gtk_table_new(3, 3, TRUE);
    gtk_table_set_col_spacings(GTK_TABLE(grid), 4);
    GtkWidget* column = gtk_table_new(3, 1, TRUE);
    gtk_table_set_row_spacings(GTK_TABLE(column), 8);
    for (guint i = 0; i < 3; ++i) {
        for (guint j = 0; j < 3; ++j) {
            GtkWidget* e = gtk_entry_new();
            gtk_entry_set_width_chars(GTK_ENTRY(e), 4);
            gtk_editable_set_editable(GTK_EDITABLE(e), FALSE);
            keep("T" + std::to_string(i) + std::to_string(j), e);
            gtk_table_attach_defaults(GTK_TABLE(grid), e, j, j + 1, i, i + 1);
        }
        GtkWidget* e = gtk_entry_new();
        gtk_entry_set_width_chars(GTK_ENTRY(e), 4);
        gtk_entry_set_text(GTK_ENTRY(e), "0");
        keep("T" + std::to_string(i), e);
        gtk_table_attach_defaults(GTK_TABLE(column), e, 0, 1, i, i + 1);
    }
    gtk_table_attach_defaults(GTK_TABLE(table), grid, 1, 2, 0, 3);
    gtk_table_attach_defaults(GTK_TABLE(table), gtk_label_new("T ="), 2, 3, 1, 2);
    gtk_table_attach_defaults(GTK_TABLE(table), column, 3, 4, 0, 3);
    gtk_box_pack_start(GTK_BOX(box), table, FALSE, FALSE, 0);
    g_signal_connect(dialog, "response", G_CALLBACK(OnTransformResponse), nullptr);
    g_signal_connect(dialog, "delete-event", G_CALLBACK(OnTransformDelete), nullptr);
    return dialog;
}

} // namespace

void RefreshTransformDialog() {
    GtkWidget* dialog = TransformDialog();
    if (!dialog) return;
    const int which = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel"));
    if (which < 1 || which > 5) return;
    gtk_widget_set_sensitive(Child(dialog, "on_selected"), !ViewerModels[static_cast<std::size_t>(which - 1)].selectedAtoms.empty());
    GtkTreeView* list = GTK_TREE_VIEW(Child(dialog, "symmops"));
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(list));
    gtk_list_store_clear(store);
    const int ops = std::min(SymmetryData.generalPositionCount, kMaxGeneralPositions);
    for (int n = 1; n <= ops; ++n) {
        std::string text = SymmetryOperatorText(n, 31);
        text.erase(text.find_last_not_of(' ') + 1);
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, n, 1, text.empty() ? "Error" : text.c_str(), -1);
    }
    gtk_widget_set_size_request(Child(dialog, "symmscroll"), -1, std::min(20 * (ops + 1), 400));
    GtkTreePath* first = gtk_tree_path_new_from_indices(0, -1);
    if (ops > 0) gtk_tree_selection_select_path(gtk_tree_view_get_selection(list), first);
    gtk_tree_path_free(first);
}

void RunTransform(GtkWidget* dialog, int mode) {
    const int model = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel"));
    if (model < 1 || model > 5) return;
    std::array<float, 3> t{};
    for (int i = 0; i < 3; ++i) {
        const char* text = gtk_entry_get_text(GTK_ENTRY(Child(dialog, "T" + std::to_string(i))));
        if (!ReadTranslation(text, t[static_cast<std::size_t>(i)]) && (mode == 1 || mode == 2)) {
            ShowErrorBox(dialog, "Sorry. The translation \"%s\" of row %d is not a number.", text, i + 1);
            return;
        }
    }
    int op = 0;
    GtkTreeModel* tree = nullptr;
    GtkTreeIter it;
    if (gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(Child(dialog, "symmops"))), &tree, &it)) {
        GtkTreePath* path = gtk_tree_model_get_path(tree, &it);
        op = gtk_tree_path_get_indices(path)[0] + 1;
        gtk_tree_path_free(path);
    }
    std::vector<int32_t> atoms;
    GtkWidget* selected = Child(dialog, "on_selected");
    const ViewerModel& m = ViewerModels[static_cast<std::size_t>(model - 1)];
    if (GTK_WIDGET_SENSITIVE(selected) && gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(selected)) && !m.selectedAtoms.empty())
        atoms = m.selectedAtoms;
    TransformModelBySymmetry(mode, op, t, model, atoms);
    if (mode == 1 || mode == 2)
        for (int i = 0; i < 3; ++i)
            gtk_entry_set_text(GTK_ENTRY(Child(dialog, "T" + std::to_string(i))), FloatText(t[static_cast<std::size_t>(i)]).c_str());
}

void OnTransformModel(GtkAction*, gpointer) {
    GlWindow* w = ViewerGlWindow();
    GtkWidget* viewer = ViewerWindow();
    if (!w || !viewer || w->modelCount == 0) return;
    GtkWidget* dialog = TransformDialog();
    if (dialog) {
        gtk_window_present(GTK_WINDOW(dialog));
    } else {
        dialog = BuildTransformDialog(viewer);
        g_object_set_data(G_OBJECT(viewer), "transform_model", dialog);
        g_object_set_data(G_OBJECT(dialog), "whichModel", GINT_TO_POINTER(1));
    }
    SetViewerActionState(3);
    RefreshTransformDialog();
    gtk_widget_show_all(dialog);
    RunTransform(dialog, 3);
}

} // namespace vek
