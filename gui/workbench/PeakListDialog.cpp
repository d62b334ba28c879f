#include "gui/workbench/PeakListDialog.h"

#include <algorithm>

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/ListViews.h"
#include "gui/workbench/MainWindow.h"

namespace vek {

namespace {

constexpr const char* kList = "scelte";

GtkWidget* ListOf(GtkWidget* dialog) { return static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), kList)); }

PeakSelectionService SelectInViewer = nullptr;

} // namespace

void SetPeakSelectionService(PeakSelectionService service) { SelectInViewer = service; }

void OnPeakListSelection(GtkTreeSelection* selection, gpointer) {
    if (!SelectInViewer || !selection) return;
    GtkTreeModel* model = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(selection, &model);
    std::vector<int> atoms;
    for (GList* l = rows; l; l = l->next) {
        GtkTreeIter it;
        if (!gtk_tree_model_get_iter(model, &it, static_cast<GtkTreePath*>(l->data))) continue;
        int number = 0;
        gtk_tree_model_get(model, &it, 0, &number, -1);
        atoms.push_back(number);
    }
    for (GList* l = rows; l; l = l->next) gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    g_list_free(rows);
    SelectInViewer(atoms);
}

GtkWidget* BuildPeakListDialog(bool multiple, const char* frameTitle) {
    GtkWidget* dialog = gtk_dialog_new();
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 6);
    GtkWidget* area = gtk_dialog_get_content_area(GTK_DIALOG(dialog));
    GtkWidget* parent = area;
    if (frameTitle != nullptr && std::char_traits<char>::length(frameTitle) > 1) {
        GtkWidget* frame = gtk_frame_new(frameTitle);
        gtk_frame_set_label_align(GTK_FRAME(frame), 0.5f, 0.5f);
        gtk_box_pack_start(GTK_BOX(area), frame, TRUE, TRUE, 0);
        GtkWidget* box = gtk_vbox_new(FALSE, 0);
        gtk_container_add(GTK_CONTAINER(frame), box);
        parent = box;
    }
    const char* titles[] = {"Number", "Label", "Intensity", "Minimum distance", "From"};
    const GType types[] = {G_TYPE_INT, G_TYPE_STRING, G_TYPE_INT, G_TYPE_FLOAT, G_TYPE_STRING};
    const int precisions[] = {0, 0, 0, 3, 0};
    GtkWidget* list = NewEditableTable(dialog, parent, kList, 5, titles, nullptr, types, precisions, nullptr, nullptr);
    g_object_set_data(G_OBJECT(dialog), kList, list);
    PangoFontDescription* mono = pango_font_description_from_string("Monospace");
    gtk_widget_modify_font(list, mono);
    pango_font_description_free(mono);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_set_mode(selection, multiple ? GTK_SELECTION_MULTIPLE : GTK_SELECTION_SINGLE);
    const gulong handler = g_signal_connect(selection, "changed", G_CALLBACK(OnPeakListSelection), nullptr);
    g_object_set_data(G_OBJECT(selection), "hnd", GSIZE_TO_POINTER(handler));
    g_object_set_data(G_OBJECT(list), "hnd", GSIZE_TO_POINTER(handler));
    gtk_dialog_add_button(GTK_DIALOG(dialog), "   _OK", 1);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "   _All", 2);
    gtk_dialog_add_button(GTK_DIALOG(dialog), "_Cancel", 3);
    if (MainState.window != nullptr) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    return dialog;
}

void FillPeakList(GtkWidget* dialog, const std::vector<PeakChoiceRow>& rows) {
    GtkWidget* list = ListOf(dialog);
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(list)));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    const gulong handler = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(list), "hnd")));
    if (handler) g_signal_handler_block(selection, handler);
    gtk_list_store_clear(store);
    for (const PeakChoiceRow& r : rows) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, r.Number, 1, r.Label.c_str(), 2, static_cast<int>(r.Intensity), 3, r.MinimumDistance, 4,
                           r.From.c_str(), -1);
    }
    // At most ten lines high; longer lists scroll.
    if (handler) g_signal_handler_unblock(selection, handler);
    GtkWidget* scroll = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(list), keys::ScrollWin));
    if (scroll != nullptr) gtk_widget_set_size_request(scroll, -1, std::min(2 * 18 * (static_cast<int>(rows.size()) + 1), 10 * 18));
}

int32_t RunPeakListDialog(const std::string& title, const std::string& message, const std::vector<PeakChoiceRow>& rows,
                          std::vector<int32_t>& marks) {
    GtkWidget* dialog = BuildPeakListDialog(true, message.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
    FillPeakList(dialog, rows);
    gtk_widget_show_all(dialog);
    const bool stacked = MainState.window != nullptr;
    if (stacked) PushWindow(dialog);
    // Clicks on the graphics area do not reach the 2D display while the list is up.
    MainState.interaction = 0;
    gint response = gtk_dialog_run(GTK_DIALOG(dialog));
    MainState.interaction = 1;
    if (response != 1 && response != 2) response = 3;
    GtkWidget* list = ListOf(dialog);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    marks.assign(rows.size(), 0);
    GtkTreeIter it;
    std::size_t row = 0;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok && row < marks.size(); ok = gtk_tree_model_iter_next(model, &it), ++row)
        marks[row] = gtk_tree_selection_iter_is_selected(selection, &it) ? 1 : 0;
    if (stacked) PopWindow();
    gtk_widget_destroy(dialog);
    return response;
}

} // namespace vek
