#include "gui/viewer/ListExport.h"

#include "gui/toolkit/FileSelector.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/MessageDialog.h"
#include "gui/toolkit/Widgets.h"
#include "gui/viewer/BarChart.h"
#include "gui/viewer/GlWindow.h"
#include "gui/viewer/InfoDialog.h"
#include "gui/viewer/ViewerDialogs.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace vek {

namespace {

constexpr int kCellsPerRow = 10;

std::string Field(const std::string& text, std::size_t width) {
    return text.size() >= width ? text : text + std::string(width - text.size(), ' ');
}

void OnColumnCheckToggled(GtkToggleButton* button, gpointer flag) {
    *static_cast<bool*>(flag) = gtk_toggle_button_get_active(button) != FALSE;
}

} // namespace

std::vector<ListCell> CollectListRows(GtkWidget* view) {
    std::vector<ListCell> cells;
    if (!view || !GTK_IS_TREE_VIEW(view))
        return cells;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    if (!model)
        return cells;
    const int columns = std::min(gtk_tree_model_get_n_columns(model), kCellsPerRow);
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok;
         ok = gtk_tree_model_iter_next(model, &it)) {
        for (int k = 0; k < kCellsPerRow; ++k) {
            ListCell cell;
            if (k < columns) {
                GValue v = G_VALUE_INIT;
                gtk_tree_model_get_value(model, &it, k, &v);
                const GType type = G_VALUE_TYPE(&v);
                if (type == G_TYPE_INT)
                    cell.number = g_value_get_int(&v);
                else if (type == G_TYPE_FLOAT)
                    cell.value = g_value_get_float(&v);
                else if (type == G_TYPE_DOUBLE)
                    cell.value = static_cast<float>(g_value_get_double(&v));
                else if (type == G_TYPE_STRING && g_value_get_string(&v))
                    cell.text = g_value_get_string(&v);
                else if (type == PixNumGetType() && g_value_get_boxed(&v))
                    cell.number = static_cast<const PixNum*>(g_value_get_boxed(&v))->number;
                g_value_unset(&v);
            }
            cells.push_back(std::move(cell));
        }
    }
    return cells;
}

std::vector<ListColumn> ListColumns(GtkWidget* view) {
    std::vector<ListColumn> columns;
    if (!view || !GTK_IS_TREE_VIEW(view))
        return columns;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GList* list = gtk_tree_view_get_columns(GTK_TREE_VIEW(view));
    int k = 0;
    for (GList* p = list; p; p = p->next, ++k) {
        GtkTreeViewColumn* column = GTK_TREE_VIEW_COLUMN(p->data);
        ListColumn c;
        GtkWidget* header = gtk_tree_view_column_get_widget(column);
        if (header && GTK_IS_LABEL(header))
            c.title = gtk_label_get_text(GTK_LABEL(header));
        else if (const char* t = gtk_tree_view_column_get_title(column))
            c.title = t;
        c.type = model && k < gtk_tree_model_get_n_columns(model)
                     ? gtk_tree_model_get_column_type(model, k)
                     : G_TYPE_NONE;
        c.precision = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "precision"));
        columns.push_back(std::move(c));
    }
    g_list_free(list);
    return columns;
}

void WriteListTable(const std::vector<ListColumn>& columns, const std::vector<ListCell>& cells,
                    std::ostream& out) {
    for (const ListColumn& c : columns) {
        if (!c.chosen)
            continue;
        if (c.type == G_TYPE_FLOAT) {
            const int g = std::abs(static_cast<int>(c.title.size()) - c.precision - 5);
            if (g - 1 > 0)
                out << std::string(static_cast<std::size_t>(g - 1), ' ');
            out << Field(c.title, static_cast<std::size_t>(std::max(13 - g, 0)));
        } else {
            out << Field(c.title, 12);
        }
    }
    out << "\n";
    const std::size_t rows = cells.size() / kCellsPerRow;
    for (std::size_t r = 0; r < rows; ++r) {
        for (std::size_t k = 0; k < columns.size() && k < static_cast<std::size_t>(kCellsPerRow);
             ++k) {
            const ListColumn& c = columns[k];
            if (!c.chosen)
                continue;
            const ListCell& cell = cells[r * kCellsPerRow + k];
            if (c.type == G_TYPE_STRING)
                out << Field(StripBlanks(cell.text), 12);
            else if (c.type == G_TYPE_FLOAT)
                out << Field(FormatFixedRight(c.precision, cell.value), 12);
            else
                out << Field(std::to_string(cell.number), 12); // int, and the numbered swatches
        }
        out << "\n";
    }
}

bool RunColumnChooser(const std::vector<std::string>& titles, std::vector<bool>& flags) {
    GtkWidget* viewer = ViewerWindow();
    if (!viewer)
        return false;
    flags.resize(titles.size(), true);
    GtkWidget* dialog = gtk_dialog_new();
    gtk_window_set_title(GTK_WINDOW(dialog), "Details selection");
    gtk_container_set_border_width(GTK_CONTAINER(dialog), 8);
    gtk_window_set_destroy_with_parent(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_transient_for(GTK_WINDOW(dialog), GTK_WINDOW(viewer));
    GtkWidget* area = GTK_DIALOG(dialog)->vbox;
    gtk_box_pack_start(GTK_BOX(area), NewTitledFrame("Select the columns to be saved."), FALSE,
                       FALSE, 4);
    GtkWidget* labels = gtk_hbox_new(TRUE, 0);
    GtkWidget* checks = gtk_hbox_new(TRUE, 0);
    GtkSizeGroup* group = gtk_size_group_new(GTK_SIZE_GROUP_HORIZONTAL);
    // std::vector<bool> has no addressable elements: the check buttons
    // write into plain flags copied back at the end.
    auto* state = new bool[titles.size() + 1];
    for (std::size_t k = 0; k < titles.size(); ++k) {
        GtkWidget* label = gtk_label_new(titles[k].c_str());
        GtkWidget* check = gtk_check_button_new();
        state[k] = flags[k];
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(check), state[k]);
        g_signal_connect(check, "toggled", G_CALLBACK(OnColumnCheckToggled), &state[k]);
        gtk_size_group_add_widget(group, label);
        gtk_size_group_add_widget(group, check);
        gtk_box_pack_start(GTK_BOX(labels), label, TRUE, TRUE, 0);
        gtk_box_pack_start(GTK_BOX(checks), check, TRUE, TRUE, 0);
        g_object_set_data(G_OBJECT(dialog), ("check" + std::to_string(k)).c_str(), check);
    }
    g_object_unref(group);
    gtk_box_pack_start(GTK_BOX(area), labels, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(area), checks, FALSE, FALSE, 0);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("   _OK", "ok.png"),
                                 GTK_RESPONSE_OK);
    gtk_dialog_add_action_widget(GTK_DIALOG(dialog), NewImageButton("_Cancel", "cancel.png"),
                                 GTK_RESPONSE_CANCEL);
    gtk_widget_show_all(dialog);
    const bool ok = gtk_dialog_run(GTK_DIALOG(dialog)) == GTK_RESPONSE_OK;
    gtk_widget_destroy(dialog);
    for (std::size_t k = 0; k < titles.size(); ++k)
        flags[k] = ok ? state[k] : true;
    delete[] state;
    return ok;
}

std::string ExportFilePath(const std::string& folder, const std::string& name) {
    return folder + name.substr(0, name.find('.')) + ".txt";
}

bool WriteInfoPage(GtkWidget* dialog, int page, const std::vector<bool>& chosen,
                   const std::string& path) {
    GtkWidget* notebook = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "nb"));
    if (!notebook)
        return false;
    std::ostringstream text;
    if (page == 5)
        return SaveBarChartPng(dialog, path);
    if (page == 0) {
        const int n = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(dialog), "whichModel"));
        GlWindow* w = ViewerGlWindow();
        if (n < 1 || n > 5 || !w)
            return false;
        WriteStructureSummary(ViewerModels[static_cast<std::size_t>(n - 1)], *w, text, false);
    } else {
        const std::string key = std::to_string(page);
        GtkWidget* view =
            static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(notebook), key.c_str()));
        if (!view || !GTK_IS_TREE_VIEW(view))
            return false;
        std::vector<ListColumn> columns = ListColumns(view);
        if (page == 1 && !columns.empty())
            columns.pop_back(); // the hidden atomic number
        for (std::size_t k = 0; k < columns.size(); ++k)
            columns[k].chosen = k < chosen.size() ? chosen[k] : true;
        WriteListTable(columns, CollectListRows(view), text);
    }
    std::ofstream out(path, std::ios::trunc);
    if (!out)
        return false;
    out << text.str();
    return static_cast<bool>(out);
}

void OnInfoSaveClicked(GtkWidget* dialog) {
    GtkWidget* notebook = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "nb"));
    if (!notebook)
        return;
    const int page = gtk_notebook_get_current_page(GTK_NOTEBOOK(notebook));
    if (page == 5) {
        // The chart as a PNG picture, under the name as typed.
        const std::string path =
            RunFileChooser(dialog, "", 1, "*.png", false, nullptr, false, nullptr);
        if (path.find_first_not_of(" \t\n\v\r") == std::string::npos)
            return;
        if (!SaveBarChartPng(dialog, path))
            ShowErrorBox(dialog, "Cannot write file %s", path.c_str());
        return;
    }
    std::vector<bool> chosen;
    if (page != 0) {
        GtkWidget* view = static_cast<GtkWidget*>(
            g_object_get_data(G_OBJECT(notebook), std::to_string(page).c_str()));
        std::vector<ListColumn> columns = ListColumns(view);
        if (page == 1 && !columns.empty())
            columns.pop_back();
        std::vector<std::string> titles;
        for (const ListColumn& c : columns)
            titles.push_back(c.title);
        chosen.assign(titles.size(), true);
        if (!RunColumnChooser(titles, chosen))
            return;
    }
    FileSelectorRequest request;
    {
        KeepWorkingDirectory keep;
        request = NewSaveAsSelector(dialog, "*.txt", nullptr, false);
    }
    if (request.status != 1 || request.fileName.empty())
        return;
    WriteInfoPage(dialog, page, chosen, ExportFilePath(request.directoryPath, request.fileName));
}

} // namespace vek
