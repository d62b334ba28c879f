#include "gui/viewer/ListSorting.h"

#include "gui/toolkit/ListViews.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace vek {

namespace {

// One row's sort value and the entry number it shows in column 0.
struct SortRow {
    int position = 0;
    int entry = 0;
    int number = 0;
    double value = 0;
    std::string text;
};

enum class KeyKind { Number, Real, Text };

KeyKind KindOf(GType type) {
    if (type == G_TYPE_FLOAT || type == G_TYPE_DOUBLE) return KeyKind::Real;
    if (type == G_TYPE_STRING) return KeyKind::Text;
    return KeyKind::Number;
}

// An int, a float or double, a text or the number of a swatch cell.
void ReadCell(GtkTreeModel* model, GtkTreeIter* it, int column, int& number, double& value, std::string& text) {
    GValue v = G_VALUE_INIT;
    gtk_tree_model_get_value(model, it, column, &v);
    const GType type = G_VALUE_TYPE(&v);
    if (type == G_TYPE_INT)
        number = g_value_get_int(&v);
    else if (type == G_TYPE_FLOAT)
        value = g_value_get_float(&v);
    else if (type == G_TYPE_DOUBLE)
        value = g_value_get_double(&v);
    else if (type == G_TYPE_STRING)
        text = g_value_get_string(&v) ? g_value_get_string(&v) : "";
    else if (type == PixNumGetType() && g_value_get_boxed(&v))
        number = static_cast<const PixNum*>(g_value_get_boxed(&v))->number;
    g_value_unset(&v);
}

int EntryNumber(GtkTreeModel* model, GtkTreeIter* it) {
    int number = 0;
    double value = 0;
    std::string text;
    ReadCell(model, it, 0, number, value, text);
    return number;
}

void BlockRowsHandler(GtkTreeSelection* selection, bool block) {
    const gulong id = static_cast<gulong>(GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(selection), "hnd")));
    if (id == 0) return;
    if (block)
        g_signal_handler_block(selection, id);
    else
        g_signal_handler_unblock(selection, id);
}

// a below b, a value that is no number after every number: an order the
// sort can rely on.
bool RealBefore(double a, double b) {
    if (std::isnan(a)) return false;
    if (std::isnan(b)) return true;
    return a < b;
}

} // namespace

void SortTableRows(GtkWidget* table, int key, int order) {
    if (!table || !GTK_IS_TREE_VIEW(table)) return;
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(table));
    if (!model || !GTK_IS_LIST_STORE(model) || key < 0 || key >= gtk_tree_model_get_n_columns(model)) return;
    const KeyKind kind = KindOf(gtk_tree_model_get_column_type(model, key));
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(table));
    std::vector<SortRow> rows;
    std::set<int> picked;
    GtkTreeIter it;
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it)) {
        SortRow r;
        r.position = static_cast<int>(rows.size());
        r.entry = EntryNumber(model, &it);
        ReadCell(model, &it, key, r.number, r.value, r.text);
        if (gtk_tree_selection_iter_is_selected(selection, &it)) picked.insert(r.entry);
        rows.push_back(std::move(r));
    }
    if (rows.size() < 2) return;
    const bool up = order > 0;
    auto before = [&](const SortRow& a, const SortRow& b) {
        switch (kind) {
        case KeyKind::Number: return up ? a.number < b.number : a.number > b.number;
        case KeyKind::Real: return up ? RealBefore(a.value, b.value) : RealBefore(b.value, a.value);
        case KeyKind::Text: {
            const int c = g_ascii_strcasecmp(a.text.c_str(), b.text.c_str());
            return up ? c < 0 : c > 0;
        }
        }
        return false;
    };
    std::sort(rows.begin(), rows.end(), before);
    std::vector<gint> newOrder;
    newOrder.reserve(rows.size());
    for (const SortRow& r : rows) newOrder.push_back(r.position);
    // The rows move as a whole; the picked entries are picked again at their
    // new places without telling the model.
    BlockRowsHandler(selection, true);
    gtk_tree_selection_unselect_all(selection);
    gtk_list_store_reorder(GTK_LIST_STORE(model), newOrder.data());
    for (gboolean ok = gtk_tree_model_get_iter_first(model, &it); ok; ok = gtk_tree_model_iter_next(model, &it))
        if (picked.count(EntryNumber(model, &it))) gtk_tree_selection_select_iter(selection, &it);
    BlockRowsHandler(selection, false);
}

void OnListColumnClicked(GtkTreeViewColumn* column, gpointer key) {
    const int was = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "set_order"));
    const int order = was <= 0 ? 1 : -1;
    g_object_set_data(G_OBJECT(column), "set_order", GINT_TO_POINTER(order));
    GtkWidget* table = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(column), "father"));
    SortTableRows(table, GPOINTER_TO_INT(key), order);
}

void MakeColumnsSortable(GtkWidget* table, const int* keys) {
    if (!table || !GTK_IS_TREE_VIEW(table)) return;
    GList* columns = gtk_tree_view_get_columns(GTK_TREE_VIEW(table));
    int k = 0;
    for (GList* p = columns; p; p = p->next, ++k) {
        GtkTreeViewColumn* column = GTK_TREE_VIEW_COLUMN(p->data);
        g_object_set_data(G_OBJECT(column), "set_order", GINT_TO_POINTER(-1));
        g_object_set_data(G_OBJECT(column), "father", table);
        gtk_tree_view_column_set_clickable(column, TRUE);
        g_signal_connect(column, "clicked", G_CALLBACK(OnListColumnClicked), GINT_TO_POINTER(keys ? keys[k] : k));
    }
    g_list_free(columns);
    gtk_tree_view_set_headers_clickable(GTK_TREE_VIEW(table), TRUE);
}

} // namespace vek
