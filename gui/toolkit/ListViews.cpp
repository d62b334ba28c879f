// List views and editable tables.
#include "gui/toolkit/ListViews.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace vek {

namespace {

gpointer CopyPixText(gpointer p) {
    auto* s = static_cast<PixText*>(p);
    auto* d = g_new0(PixText, 1);
    d->image = s->image ? GDK_PIXBUF(g_object_ref(s->image)) : nullptr;
    d->text = g_strdup(s->text);
    return d;
}
void FreePixText(gpointer p) {
    auto* s = static_cast<PixText*>(p);
    g_free(s->text);
    if (s->image) g_object_unref(s->image);
    g_free(s);
}
gpointer CopyPixNum(gpointer p) {
    auto* s = static_cast<PixNum*>(p);
    auto* d = g_new0(PixNum, 1);
    d->number = s->number;
    d->image = s->image ? GDK_PIXBUF(g_object_ref(s->image)) : nullptr;
    return d;
}
void FreePixNum(gpointer p) {
    auto* s = static_cast<PixNum*>(p);
    if (s->image) g_object_unref(s->image);
    g_free(s);
}

void PixTextImage(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    PixText* v = nullptr;
    gtk_tree_model_get(model, iter, 0, &v, -1);
    g_object_set(cell, "pixbuf", v ? v->image : nullptr, nullptr);
    if (v) FreePixText(v);
}
void PixTextText(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer) {
    PixText* v = nullptr;
    gtk_tree_model_get(model, iter, 0, &v, -1);
    g_object_set(cell, "markup", v ? v->text : "", nullptr);
    if (v) FreePixText(v);
}

void OnSelectedToggled(GtkCellRendererToggle*, gchar* path, gpointer store) {
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(GTK_TREE_MODEL(store), &it, path)) return;
    gboolean v = FALSE;
    gtk_tree_model_get(GTK_TREE_MODEL(store), &it, 0, &v, -1);
    gtk_list_store_set(GTK_LIST_STORE(store), &it, 0, !v, -1);
}

GtkWidget* Header(const char* title, const char* colour, bool styled) {
    GtkWidget* l = styled ? NewStyledLabel(title, colour, 1.1f, true) : NewMnemonicLabel(title, colour);
    gtk_widget_show(l);
    return l;
}

void FloatCell(GtkTreeViewColumn* column, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer index) {
    float v = 0;
    gtk_tree_model_get(model, iter, GPOINTER_TO_INT(index), &v, -1);
    int precision = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(column), "precision"));
    g_object_set(cell, "text", FormatFixedRight(precision, v).c_str(), nullptr);
}

void PixNumText(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer index) {
    PixNum* v = nullptr;
    gtk_tree_model_get(model, iter, GPOINTER_TO_INT(index), &v, -1);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%d", v ? v->number : 0);
    g_object_set(cell, "text", buf, nullptr);
    if (v) FreePixNum(v);
}
void PixNumImage(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* model, GtkTreeIter* iter, gpointer index) {
    PixNum* v = nullptr;
    gtk_tree_model_get(model, iter, GPOINTER_TO_INT(index), &v, -1);
    g_object_set(cell, "pixbuf", v ? v->image : nullptr, nullptr);
    if (v) FreePixNum(v);
}

void OnEditingStarted(GtkCellRenderer*, GtkCellEditable* editable, gchar* path, gpointer store) {
    g_object_set_data(G_OBJECT(store), "insospeso", GINT_TO_POINTER(1));
    g_object_set_data_full(G_OBJECT(store), "path", g_strdup(path), g_free);
    g_object_set_data(G_OBJECT(store), "celleditable", editable);
}

void OnEditingCanceled(GtkCellRenderer* renderer, gpointer store) {
    // A cancelled edit (Escape) commits what was typed.
    if (!g_object_get_data(G_OBJECT(store), "insospeso")) return;
    g_object_set_data(G_OBJECT(store), "insospeso", nullptr);
    auto* editable = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(store), "celleditable"));
    const char* path = static_cast<const char*>(g_object_get_data(G_OBJECT(store), "path"));
    if (editable && GTK_IS_ENTRY(editable) && path)
        g_signal_emit_by_name(renderer, "edited", path, gtk_entry_get_text(GTK_ENTRY(editable)));
}

GtkWidget* FrameAndScroll(GtkWidget* parent, bool horizontal, bool aligned) {
    GtkWidget* frame = gtk_frame_new(nullptr);
    gtk_container_set_border_width(GTK_CONTAINER(frame), 6);
    if (parent) {
        if (aligned) {
            GtkWidget* align = gtk_alignment_new(0.5f, 0, 0.1f, 1);
            gtk_container_add(GTK_CONTAINER(align), frame);
            gtk_widget_show(align);
            gtk_container_add(GTK_CONTAINER(parent), align);
        } else if (GTK_IS_BOX(parent)) {
            gtk_box_pack_start(GTK_BOX(parent), frame, TRUE, TRUE, 0);
        } else if (GTK_IS_CONTAINER(parent)) {
            gtk_container_add(GTK_CONTAINER(parent), frame);
        }
    }
    gtk_widget_show(frame);
    GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
    gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), horizontal ? GTK_POLICY_AUTOMATIC : GTK_POLICY_NEVER,
                                   GTK_POLICY_AUTOMATIC);
    gtk_container_add(GTK_CONTAINER(frame), scroll);
    gtk_widget_show(scroll);
    return scroll;
}

GtkListStore* StoreOf(GtkWidget* view) {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    return GTK_IS_LIST_STORE(m) ? GTK_LIST_STORE(m) : nullptr;
}

ChainSelectionHandler ChainHandler = nullptr;

void OnChainSelectionChanged(GtkTreeSelection* selection, gpointer data) {
    if (ChainHandler) ChainHandler(selection, data);
}

void OnChainTreeRealize(GtkWidget* view, gpointer) { gtk_tree_view_collapse_all(GTK_TREE_VIEW(view)); }

// Only one branch open: close every other one, then open this one again
// without coming back here.
void OnChainRowExpanded(GtkTreeView* view, GtkTreeIter*, GtkTreePath* path, gpointer) {
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(view), keys::Handler));
    if (id) g_signal_handler_block(view, id);
    gtk_tree_view_collapse_all(view);
    gtk_tree_view_expand_row(view, path, FALSE);
    if (id) g_signal_handler_unblock(view, id);
}

void BlockSelection(GtkTreeSelection* sel, bool block, bool on) {
    gulong id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(sel), keys::Handler));
    if (!block || !id) return;
    if (on) g_signal_handler_block(sel, id);
    else g_signal_handler_unblock(sel, id);
}

} // namespace

GType PixTextGetType() {
    static GType t = 0;
    if (!t) t = g_boxed_type_register_static("PixText", CopyPixText, FreePixText);
    return t;
}

GType PixNumGetType() {
    static GType t = 0;
    if (!t) t = g_boxed_type_register_static("PixNum", CopyPixNum, FreePixNum);
    return t;
}

GtkWidget* NewListView(gpointer owner, GtkWidget* parent, const char* title, const char* key, int code,
                       const char* titleColour) {
    bool horizontal = code >= 10;
    if (horizontal) code -= 10;
    GtkWidget* scroll = FrameAndScroll(parent, horizontal, false);
    GtkWidget* view = gtk_tree_view_new();
    g_object_set_data(G_OBJECT(view), keys::Frame, gtk_widget_get_parent(scroll));
    g_object_set_data(G_OBJECT(view), keys::ScrollWin, scroll);
    g_object_set_data(G_OBJECT(view), "formato", GINT_TO_POINTER(code));
    GtkListStore* store = nullptr;
    GtkWidget* lastHeader = nullptr;
    GtkTreeView* tv = GTK_TREE_VIEW(view);
    if (code == 1 || code == 3) {
        store = gtk_list_store_new(1, PixTextGetType());
        GtkTreeViewColumn* col = gtk_tree_view_column_new();
        GtkCellRenderer* img = gtk_cell_renderer_pixbuf_new();
        GtkCellRenderer* txt = gtk_cell_renderer_text_new();
        gtk_tree_view_column_pack_start(col, img, FALSE);
        gtk_tree_view_column_pack_start(col, txt, TRUE);
        gtk_tree_view_column_set_cell_data_func(col, img, PixTextImage, nullptr, nullptr);
        gtk_tree_view_column_set_cell_data_func(col, txt, PixTextText, nullptr, nullptr);
        if (title) gtk_tree_view_column_set_widget(col, lastHeader = Header(title, titleColour, false));
        gtk_tree_view_append_column(tv, col);
    } else if (code == 2) {
        store = gtk_list_store_new(2, G_TYPE_STRING, G_TYPE_BOOLEAN);
        GtkTreeViewColumn* text = gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "markup", 0, nullptr);
        gtk_tree_view_column_set_sizing(text, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(text, 80);
        GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
        GtkTreeViewColumn* def = gtk_tree_view_column_new_with_attributes("", toggle, "active", 1, nullptr);
        gtk_tree_view_column_set_sizing(def, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(def, 30);
        g_object_set_data(G_OBJECT(view), "togglerenderer", toggle);
        if (title) {
            gtk_tree_view_column_set_widget(text, Header(title, titleColour, true));
            gtk_tree_view_column_set_widget(def, lastHeader = Header("Def", titleColour, true));
        }
        gtk_tree_view_append_column(tv, text);
        gtk_tree_view_append_column(tv, def);
    } else if (code == 4) {
        store = gtk_list_store_new(2, G_TYPE_BOOLEAN, G_TYPE_STRING);
        GtkCellRenderer* toggle = gtk_cell_renderer_toggle_new();
        g_signal_connect(toggle, "toggled", G_CALLBACK(OnSelectedToggled), store);
        GtkTreeViewColumn* sel = gtk_tree_view_column_new_with_attributes("", toggle, "active", 0, nullptr);
        GtkTreeViewColumn* text = gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "markup", 1, nullptr);
        gtk_tree_view_column_set_sizing(text, GTK_TREE_VIEW_COLUMN_FIXED);
        gtk_tree_view_column_set_fixed_width(text, 80);
        g_object_set_data(G_OBJECT(view), "togglerenderer", toggle);
        if (title) {
            gtk_tree_view_column_set_widget(sel, Header("Selected", titleColour, true));
            gtk_tree_view_column_set_widget(text, lastHeader = Header(title, titleColour, true));
        }
        gtk_tree_view_append_column(tv, sel);
        gtk_tree_view_append_column(tv, text);
    } else {
        store = gtk_list_store_new(1, G_TYPE_STRING);
        GtkTreeViewColumn* text = gtk_tree_view_column_new_with_attributes("", gtk_cell_renderer_text_new(), "markup", 0, nullptr);
        if (title) gtk_tree_view_column_set_widget(text, lastHeader = Header(title, titleColour, false));
        gtk_tree_view_append_column(tv, text);
    }
    gtk_tree_view_set_model(tv, GTK_TREE_MODEL(store));
    g_object_unref(store);
    if (owner && key) g_object_set_data(G_OBJECT(owner), key, view);
    gtk_widget_show(view);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    if (title) g_object_set_data(G_OBJECT(view), "titolo", lastHeader);
    else gtk_tree_view_set_headers_visible(tv, FALSE);
    return view;
}

GtkWidget* NewEditableTable(gpointer owner, GtkWidget* parent, const char* key, int n, const char* const* titles,
                            const int* widths, const GType* types, const int* precisions, const int* editable,
                            CellEditedHandler edited) {
    std::vector<GType> t(static_cast<std::size_t>(n), G_TYPE_STRING);
    std::vector<int> p(static_cast<std::size_t>(n), 0), e(static_cast<std::size_t>(n), 0);
    for (int i = 0; i < n; ++i) {
        if (types) t[static_cast<std::size_t>(i)] = types[i];
        if (precisions) p[static_cast<std::size_t>(i)] = precisions[i];
        if (editable) e[static_cast<std::size_t>(i)] = editable[i];
    }
    GtkWidget* scroll = FrameAndScroll(parent, false, true);
    GtkWidget* view = gtk_tree_view_new();
    g_object_set_data(G_OBJECT(view), "formato", GINT_TO_POINTER(n));
    g_object_set_data(G_OBJECT(view), keys::Frame, gtk_widget_get_parent(scroll));
    g_object_set_data(G_OBJECT(view), keys::ScrollWin, scroll);
    GtkListStore* store = gtk_list_store_newv(n, t.data());
    g_object_set_data(G_OBJECT(store), "father", owner);
    for (int i = 0; i < n; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        GtkTreeViewColumn* col = gtk_tree_view_column_new();
        GtkCellRenderer* renderer;
        if (t[k] == PixNumGetType()) {
            renderer = gtk_cell_renderer_text_new();
            GtkCellRenderer* img = gtk_cell_renderer_pixbuf_new();
            gtk_tree_view_column_pack_start(col, renderer, TRUE);
            gtk_tree_view_column_pack_start(col, img, FALSE);
            gtk_tree_view_column_set_cell_data_func(col, renderer, PixNumText, GINT_TO_POINTER(i), nullptr);
            gtk_tree_view_column_set_cell_data_func(col, img, PixNumImage, GINT_TO_POINTER(i), nullptr);
        } else {
            if (t[k] == G_TYPE_STRING && p[k] != 0) {
                renderer = gtk_cell_renderer_combo_new();
                g_object_set(renderer, "has-entry", FALSE, nullptr);
            } else {
                renderer = gtk_cell_renderer_text_new();
            }
            gtk_tree_view_column_pack_start(col, renderer, TRUE);
            if (t[k] == G_TYPE_FLOAT) {
                g_object_set_data(G_OBJECT(col), "precision", GINT_TO_POINTER(p[k]));
                gtk_tree_view_column_set_cell_data_func(col, renderer, FloatCell, GINT_TO_POINTER(i), nullptr);
            } else {
                gtk_tree_view_column_add_attribute(col, renderer, "text", i);
            }
        }
        g_object_set_data(G_OBJECT(col), "renderer", renderer);
        if (e[k]) {
            g_object_set(renderer, "editable", TRUE, nullptr);
            if (edited) g_signal_connect(renderer, "edited", G_CALLBACK(edited), store);
            g_signal_connect(renderer, "editing-started", G_CALLBACK(OnEditingStarted), store);
            g_signal_connect(renderer, "editing-canceled", G_CALLBACK(OnEditingCanceled), store);
        }
        g_object_set_data(G_OBJECT(renderer), "column", GINT_TO_POINTER(i));
        g_object_set_data(G_OBJECT(renderer), "gtype", GSIZE_TO_POINTER(t[k]));
        GtkWidget* header = NewMnemonicLabel(titles && titles[i] ? titles[i] : "", nullptr);
        gtk_widget_show(header);
        gtk_tree_view_column_set_widget(col, header);
        gtk_tree_view_column_set_alignment(col, 0.5f);
        int w = widths ? widths[i] : 0;
        if (w < 1) gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
        else {
            gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_FIXED);
            gtk_tree_view_column_set_fixed_width(col, w);
        }
        gtk_tree_view_column_set_visible(col, w >= 0);
        gtk_tree_view_append_column(GTK_TREE_VIEW(view), col);
    }
    gtk_tree_view_set_model(GTK_TREE_VIEW(view), GTK_TREE_MODEL(store));
    g_object_unref(store);
    gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(view), TRUE);
    if (owner && key) g_object_set_data(G_OBJECT(owner), key, view);
    gtk_container_add(GTK_CONTAINER(scroll), view);
    return view;
}

void SetChainSelectionHandler(ChainSelectionHandler handler) { ChainHandler = handler; }

GtkWidget* NewChainTree(gpointer owner, GtkWidget* parent, gpointer data) {
    GtkWidget* scroll = FrameAndScroll(parent, false, false);
    GtkTreeStore* store = gtk_tree_store_new(1, G_TYPE_STRING);
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    g_object_unref(store);
    g_object_set_data(G_OBJECT(view), keys::Frame, gtk_widget_get_parent(scroll));
    g_object_set_data(G_OBJECT(view), keys::ScrollWin, scroll);
    GtkTreeSelection* selection = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    gtk_tree_selection_set_mode(selection, GTK_SELECTION_SINGLE);
    gulong changed = g_signal_connect(selection, "changed", G_CALLBACK(OnChainSelectionChanged), data);
    g_object_set_data(G_OBJECT(selection), keys::Handler, GSIZE_TO_POINTER(changed));
    GtkTreeViewColumn* column =
        gtk_tree_view_column_new_with_attributes("Chains", gtk_cell_renderer_text_new(), "markup", 0, nullptr);
    gtk_tree_view_column_set_clickable(column, FALSE);
    GtkWidget* header = NewMnemonicLabel("Chains", nullptr);
    gtk_widget_show(header);
    gtk_tree_view_column_set_widget(column, header);
    gtk_tree_view_append_column(GTK_TREE_VIEW(view), column);
    if (owner) g_object_set_data(G_OBJECT(owner), "Chains", view);
    g_signal_connect(view, "realize", G_CALLBACK(OnChainTreeRealize), nullptr);
    gulong expanded = g_signal_connect(view, "row-expanded", G_CALLBACK(OnChainRowExpanded), nullptr);
    g_object_set_data(G_OBJECT(view), keys::Handler, GSIZE_TO_POINTER(expanded));
    gtk_container_add(GTK_CONTAINER(scroll), view);
    gtk_widget_show(view);
    return view;
}

void ClearListView(GtkWidget* view) {
    if (GtkListStore* s = StoreOf(view)) gtk_list_store_clear(s);
}

void AppendListRow(GtkWidget* view, const char* value) {
    GtkListStore* s = StoreOf(view);
    if (!s) return;
    GtkTreeIter it;
    gtk_list_store_append(s, &it);
    gtk_list_store_set(s, &it, 0, value, -1);
}

void FillListFromList(GtkWidget* view, const std::vector<std::string>& texts) {
    ClearListView(view);
    for (const auto& t : texts)
        if (!t.empty()) AppendListRow(view, t.c_str());
}

void FillListFromTwoLists(GtkWidget* view, const std::vector<std::string>& texts, const std::vector<int>& values) {
    ClearListView(view);
    GtkListStore* s = StoreOf(view);
    if (!s) return;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (texts[i].empty()) continue;
        GtkTreeIter it;
        gtk_list_store_append(s, &it);
        gtk_list_store_set(s, &it, 0, texts[i].c_str(), 1, i < values.size() ? values[i] : 0, -1);
    }
}

void FillListFromArray(GtkWidget* view, const char* const* texts, int count) {
    ClearListView(view);
    for (int i = 0; i < count; ++i)
        if (texts[i] && *texts[i]) AppendListRow(view, texts[i]);
}

int CountTreeRows(GtkWidget* view) {
    return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(view)), nullptr);
}

int GetSelectedRow(GtkTreeSelection* sel) {
    GList* rows = gtk_tree_selection_get_selected_rows(sel, nullptr);
    int r = rows ? gtk_tree_path_get_indices(static_cast<GtkTreePath*>(rows->data))[0] : -1;
    for (GList* l = rows; l; l = l->next) gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    g_list_free(rows);
    return r;
}

int GetSelectedRowIndex(GtkWidget* view) { return GetSelectedRow(gtk_tree_view_get_selection(GTK_TREE_VIEW(view))); }

char* GetRowText(GtkWidget* view, GtkTreePath* path) {
    int code = GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "formato"));
    int column = code <= 3 ? 0 : code <= 9 ? 1 : 2;
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter(m, &it, path)) return nullptr;
    if (gtk_tree_model_get_column_type(m, column) != G_TYPE_STRING) return nullptr;
    char* text = nullptr;
    gtk_tree_model_get(m, &it, column, &text, -1);
    return text;
}

char* GetSelectedRowText(GtkWidget* view) {
    int row = GetSelectedRowIndex(view);
    if (row < 0) return nullptr;
    GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
    char* t = GetRowText(view, p);
    gtk_tree_path_free(p);
    return t;
}

std::string GetSelectedPathText(GtkWidget* view) {
    // The whole path: "3" in a list, "1:0" for a residue row of a chain tree.
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), nullptr);
    std::string text;
    if (rows) {
        char* t = gtk_tree_path_to_string(static_cast<GtkTreePath*>(rows->data));
        text = t ? t : "";
        g_free(t);
    }
    for (GList* l = rows; l; l = l->next) gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    g_list_free(rows);
    return text;
}

void GetSelectedRowFlags(GtkWidget* view, int* flags) {
    int n = CountTreeRows(view);
    for (int i = 0; i < n; ++i) flags[i] = 0;
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), nullptr);
    for (GList* l = rows; l; l = l->next) {
        int r = gtk_tree_path_get_indices(static_cast<GtkTreePath*>(l->data))[0];
        if (r < n) flags[r] = 1;
        gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    }
    g_list_free(rows);
}

void SelectTreeRow(GtkWidget* view, int row, bool block) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    BlockSelection(sel, block, true);
    GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
    BlockSelection(sel, block, false);
}

void UnselectAllRows(GtkWidget* view, bool block) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(view));
    BlockSelection(sel, block, true);
    gtk_tree_selection_unselect_all(sel);
    BlockSelection(sel, block, false);
}

void DeleteSelectedRows(GtkWidget* view) {
    GtkListStore* s = StoreOf(view);
    if (!s) return;
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), nullptr);
    rows = g_list_reverse(rows);
    for (GList* l = rows; l; l = l->next) {
        GtkTreeIter it;
        if (gtk_tree_model_get_iter(GTK_TREE_MODEL(s), &it, static_cast<GtkTreePath*>(l->data)))
            gtk_list_store_remove(s, &it);
        gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    }
    g_list_free(rows);
}

std::string FormatFixedLeft(int decimals, float value) {
    if (std::fabs(value) < 1e-8f) return " ";
    char buf[64];
    if (decimals < 1) std::snprintf(buf, sizeof buf, "%d", static_cast<int>(std::floor(value + 0.5)));
    else std::snprintf(buf, sizeof buf, "%-*.*f", decimals + 10, decimals, static_cast<double>(value));
    return buf;
}

std::string FormatFixedRight(int decimals, float value) {
    if (std::fabs(value) < 1e-8f) value = 0;
    char buf[64];
    if (decimals == 0) {
        std::snprintf(buf, sizeof buf, "%8d", static_cast<int>(std::floor(value + 0.5)));
    } else if (decimals < 0) {
        int d = -decimals;
        if (value < 0) return std::string(static_cast<std::size_t>((d + 5) / 2), ' ') + "-";
        std::snprintf(buf, sizeof buf, "%*.*f", d + 5, d, static_cast<double>(value));
    } else {
        std::snprintf(buf, sizeof buf, "%*.*f", decimals + 5, decimals, static_cast<double>(value));
    }
    return buf;
}

} // namespace vek
