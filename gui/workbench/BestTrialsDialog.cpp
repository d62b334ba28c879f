#include "gui/workbench/BestTrialsDialog.h"

#include "core/gui_bridge/BestTrialEntries.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"

#include <glib/gprintf.h>

namespace vek {

namespace {

constexpr const char* ListKey = "listaBestT";

GtkWidget* NewColumnsView(GtkWidget* box, GtkWidget* dialog, const std::vector<const char*>& titles) {
    const int n = static_cast<int>(titles.size());
    std::vector<GType> types(titles.size(), G_TYPE_STRING);
    GtkListStore* store = gtk_list_store_newv(n, types.data());
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    for (int i = 0; i < n; ++i) {
        GtkCellRenderer* r = gtk_cell_renderer_text_new();
        GtkTreeViewColumn* col = gtk_tree_view_column_new_with_attributes(nullptr, r, "text", i, nullptr);
        GtkWidget* header = gtk_label_new(nullptr);
        char* markup = g_markup_printf_escaped("<span foreground=\"blue\">%s</span>", titles[static_cast<std::size_t>(i)]);
        gtk_label_set_markup(GTK_LABEL(header), markup);
        g_free(markup);
        gtk_widget_show(header);
        gtk_tree_view_column_set_widget(col, header);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_SINGLE);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_AUTOMATIC, GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_box_pack_start(GTK_BOX(box), scroll, TRUE, TRUE, 0);
    g_object_set_data(G_OBJECT(dialog), ListKey, view);
    return view;
}

int SelectedRow(GtkWidget* view) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &model, &it)) return -1;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    return row;
}

} // namespace

void BestTrialsCommand(GtkAction*, gpointer) {
    const int n = GetKeptTrialCount();
    if (n > 1) {
        std::vector<int> numbers;
        std::vector<float> r;
        std::vector<std::string> texts;
        StoreBestTrialLists(numbers, r, texts);
        ShowBestTrialsDialog(n, numbers, r, texts);
    } else {
        RestoreTrial(n);
    }
}

void FillBestTrialList(int n, GtkWidget* view, const std::vector<int>& numbers, const std::vector<float>& rPercent,
                       const std::vector<std::string>& fileNames, const std::vector<std::string>& spaceGroups) {
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(view)));
    gtk_list_store_clear(store);
    const bool groups = !spaceGroups.empty();
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        char number[32], r[32];
        g_snprintf(number, sizeof number, "%6d", k < numbers.size() ? numbers[k] : 0);
        g_snprintf(r, sizeof r, "%12.2f%%", k < rPercent.size() ? static_cast<double>(rPercent[k]) : 0.0);
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, number, 1, r, 2, k < fileNames.size() ? fileNames[k].c_str() : "", -1);
        if (groups) gtk_list_store_set(store, &it, 3, k < spaceGroups.size() ? spaceGroups[k].c_str() : "", -1);
    }
    SelectTreeRow(view, 0, false);
}

GtkWidget* NewBestTrialsDialog(const std::vector<int>& numbers, int n, const std::vector<float>& rPercent,
                               const std::vector<std::string>& texts) {
    std::vector<std::string> files, groups;
    bool anyGroup = false;
    for (int i = 0; i < n && static_cast<std::size_t>(i) < texts.size(); ++i) {
        const std::string& t = texts[static_cast<std::size_t>(i)];
        const auto semi = t.find(';');
        files.push_back(semi == std::string::npos ? t : t.substr(0, semi));
        groups.push_back(semi == std::string::npos ? std::string() : t.substr(semi + 1));
        anyGroup = anyGroup || semi != std::string::npos;
    }
    if (!anyGroup) groups.clear();
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Best trials");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 10);
    gtk_widget_set_size_request(dialog, 400, 350);
    if (MainState.window) gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(MainState.window));
    std::vector<const char*> titles{"Trial", "R Factor", "Exported file name"};
    if (anyGroup) titles.push_back("Spacegroup");
    GtkWidget* view = NewColumnsView(GTK_DIALOG(dialog)->vbox, dialog, titles);
    FillBestTrialList(n, view, numbers, rPercent, files, groups);
    g_signal_connect(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), "changed", G_CALLBACK(OnBestTrialSelected), nullptr);
    GtkWidget* load = NewImageButton("   _Load ", "openvek.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), load, -5);
    g_signal_connect(load, "clicked", G_CALLBACK(OnBestTrialLoad), view);
    g_object_set_data(G_OBJECT(dialog), "load", load);
    GtkWidget* cancel = NewImageButton("_Cancel", "cancel.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), cancel, -6);
    g_signal_connect(cancel, "clicked", G_CALLBACK(OnBestTrialCancel), nullptr);
    g_object_set_data(G_OBJECT(dialog), "cancel", cancel);
    g_signal_connect(dialog, "delete_event", G_CALLBACK(ClickStoredButtonOnDelete), const_cast<char*>("cancel"));
    return dialog;
}

GtkWidget* ShowBestTrialsDialog(int n, const std::vector<int>& numbers, const std::vector<float>& rPercent,
                                const std::vector<std::string>& texts) {
    GtkWidget* dialog = NewBestTrialsDialog(numbers, n, rPercent, texts);
    gtk_widget_show_all(dialog);
    gtk_window_present(GTK_WINDOW(dialog));
    GtkWidget* view = GetWidgetData(dialog, ListKey);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_unselect_all(selection);
    SelectTreeRow(view, 0, false);
    return dialog;
}

void OnBestTrialSelected(GtkTreeSelection* selection, gpointer) {
    GtkTreeModel* model = nullptr;
    GtkTreeIter it;
    if (!gtk_tree_selection_get_selected(selection, &model, &it)) return;
    GtkTreePath* path = gtk_tree_model_get_path(model, &it);
    const int row = gtk_tree_path_get_indices(path)[0];
    gtk_tree_path_free(path);
    PreviewBestTrial(row + 1);
}

void OnBestTrialLoad(GtkWidget* button, gpointer view) {
    const int row = SelectedRow(GTK_WIDGET(view));
    GtkWidget* dialog = gtk_widget_get_toplevel(button);
    if (row < 0) {
        ShowErrorBox(dialog, "No trials selected.");
        return;
    }
    gtk_widget_destroy(dialog);
    RestoreTrial(row + 1);
}

void OnBestTrialCancel(GtkWidget* button, gpointer) { gtk_widget_destroy(gtk_widget_get_toplevel(button)); }

} // namespace vek
