// Information dialog, chain button, list dialogs and sortable-list helpers.
#include "gui/toolkit/InfoDialogs.h"

#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Labels.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/SmallUtils.h"
#include "gui/toolkit/Widgets.h"

#include <algorithm>
#include <map>
#include <utility>

namespace vek {

// ------------------------------------------------------------------ info dialog

namespace {
void OnInfoOk(GtkButton* b, gpointer) { gtk_widget_hide(gtk_widget_get_toplevel(GTK_WIDGET(b))); }
gboolean OnInfoDelete(GtkWidget*, GdkEvent*, gpointer ok) {
    gtk_button_clicked(GTK_BUTTON(ok));
    return TRUE;
}
} // namespace

GtkWidget* NewInfoDialog(GtkWidget* parent, const InfoDialogContent& c) {
    GtkWidget* d = gtk_dialog_new();
    if (parent) {
        g_object_set_data(G_OBJECT(d), keys::MainWindow, parent);
        gtk_window_set_transient_for(GTK_WINDOW(d), GTK_WINDOW(parent));
    }
    if (c.title) {
        gtk_window_set_title(GTK_WINDOW(d), c.title);
        g_object_set_data(G_OBJECT(d), c.title, d);
    }
    gtk_container_set_border_width(GTK_CONTAINER(d), 8);
    gtk_window_set_position(GTK_WINDOW(d), GTK_WIN_POS_CENTER);
    gtk_window_set_resizable(GTK_WINDOW(d), FALSE);
    gtk_box_set_spacing(GTK_BOX(GTK_DIALOG(d)->vbox), 8);
    GtkWidget* row = gtk_hbox_new(FALSE, 8);
    if (c.image) {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_NONE);
        GtkWidget* align = gtk_alignment_new(0.5f, 0.5f, 0, 0);
        gtk_container_set_border_width(GTK_CONTAINER(align), 8);
        gtk_container_add(GTK_CONTAINER(align), NewImageFromFile(c.image));
        gtk_container_add(GTK_CONTAINER(frame), align);
        gtk_box_pack_start(GTK_BOX(row), frame, TRUE, FALSE, 0);
    }
    GtkWidget* col = gtk_vbox_new(FALSE, 4);
    for (int i = 0; i < 5; ++i) {
        if (c.markup[i]) {
            GtkWidget* l = gtk_label_new(nullptr);
            gtk_label_set_markup(GTK_LABEL(l), c.markup[i]);
            gtk_label_set_justify(GTK_LABEL(l), GTK_JUSTIFY_CENTER);
            gtk_box_pack_start(GTK_BOX(col), l, FALSE, FALSE, 0);
        }
        if (c.link[i]) {
            GtkWidget* link = NewLinkLabel(c.link[i], c.browser);
            gtk_box_pack_start(GTK_BOX(col), link, FALSE, FALSE, 0);
            std::string key = "htext" + std::to_string(i + 1);
            g_object_set_data(G_OBJECT(d), key.c_str(), link);
        }
    }
    gtk_box_pack_end(GTK_BOX(row), col, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(GTK_DIALOG(d)->vbox), row, TRUE, TRUE, 0);
    gtk_widget_show_all(row);
    GtkWidget* ok = NewImageButton("   _OK", "ok.png");
    gtk_dialog_add_action_widget(GTK_DIALOG(d), ok, GTK_RESPONSE_OK);
    GTK_WIDGET_SET_FLAGS(ok, GTK_CAN_DEFAULT);
    gtk_widget_grab_default(ok);
    g_signal_connect(ok, "clicked", G_CALLBACK(OnInfoOk), nullptr);
    g_signal_connect(d, "delete_event", G_CALLBACK(OnInfoDelete), ok);
    return d;
}

// ------------------------------------------------------------------ chain button

namespace {
struct MrChainButton {
    GtkButton parent;
    int active;
    GtkWidget* image;
};
struct MrChainButtonClass {
    GtkButtonClass parentClass;
    void (*toggled)(MrChainButton*);
};
guint ToggledSignal = 0;
GObjectClass* ChainParentClass = nullptr;

bool IsChain(gpointer b) { return b && G_TYPE_CHECK_INSTANCE_TYPE(b, mr_chain_button_get_type()); }

void ShowChainImage(MrChainButton* b) {
    GdkPixbuf* p = LoadPixbuf(b->active ? "vchain" : "vchain_broken");
    gtk_image_set_from_pixbuf(GTK_IMAGE(b->image), p);
    g_object_unref(p);
}

void ChainClicked(GtkButton* button, gpointer) {
    mr_chain_button_set_active(GTK_WIDGET(button), !mr_chain_button_get_active(GTK_WIDGET(button)));
    g_signal_emit(button, ToggledSignal, 0);
}

void ChainConstructed(GObject* object) {
    if (ChainParentClass->constructed) ChainParentClass->constructed(object);
    ShowChainImage(reinterpret_cast<MrChainButton*>(object));
}

void ChainClassInit(gpointer klass, gpointer) {
    ChainParentClass = G_OBJECT_CLASS(g_type_class_peek_parent(klass));
    G_OBJECT_CLASS(klass)->constructed = ChainConstructed;
    ToggledSignal = g_signal_new("toggled", G_TYPE_FROM_CLASS(klass), G_SIGNAL_RUN_FIRST,
                                 G_STRUCT_OFFSET(MrChainButtonClass, toggled), nullptr, nullptr,
                                 g_cclosure_marshal_VOID__VOID, G_TYPE_NONE, 0);
}

void ChainInit(GTypeInstance* instance, gpointer) {
    auto* b = reinterpret_cast<MrChainButton*>(instance);
    b->active = 0;
    b->image = gtk_image_new();
    gtk_container_add(GTK_CONTAINER(instance), b->image);
    gtk_widget_show(b->image);
    gtk_button_set_relief(GTK_BUTTON(instance), GTK_RELIEF_NONE);
    g_signal_connect(instance, "clicked", G_CALLBACK(ChainClicked), nullptr);
}
} // namespace

GType mr_chain_button_get_type() {
    static GType type = 0;
    if (!type) {
        GTypeInfo info{};
        info.class_size = sizeof(MrChainButtonClass);
        info.class_init = ChainClassInit;
        info.instance_size = sizeof(MrChainButton);
        info.instance_init = ChainInit;
        type = g_type_register_static(GTK_TYPE_BUTTON, "MrChainButton", &info, GTypeFlags(0));
    }
    return type;
}

GtkWidget* mr_chain_button_new() { return GTK_WIDGET(g_object_new(mr_chain_button_get_type(), nullptr)); }

void mr_chain_button_set_active(GtkWidget* button, int active) {
    g_return_if_fail(IsChain(button));
    auto* b = reinterpret_cast<MrChainButton*>(button);
    int v = active ? 1 : 0;
    if (v == b->active) return;
    b->active = v;
    ShowChainImage(b);
}

int mr_chain_button_get_active(GtkWidget* button) {
    g_return_val_if_fail(IsChain(button), 0);
    return reinterpret_cast<MrChainButton*>(button)->active;
}

// ------------------------------------------------------------------ list dialogs

namespace {
struct ListDialogTable {
    ListDialogCallback callback;
    int tag;
    int columns, rows;
    std::vector<GType> types;
    std::vector<std::string> titles;
    std::vector<int> precisions;
    GtkWidget* view = nullptr;
    GtkWidget* dialog = nullptr;
};
std::map<int, ListDialogTable*> Registry;

void Call(ListDialogTable* t, int code) {
    if (t->callback) t->callback(&code);
}

void OnListSelection(GtkTreeSelection* sel, gpointer p) {
    int r = GetSelectedRow(sel);
    if (r >= 0) Call(static_cast<ListDialogTable*>(p), -(r + 1));
}

struct ToggleData {
    ListDialogTable* table;
    int column;
};

void OnListToggled(GtkCellRendererToggle*, gchar* path, gpointer p) {
    auto* d = static_cast<ToggleData*>(p);
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(d->table->view));
    GtkTreeIter it;
    if (!gtk_tree_model_get_iter_from_string(m, &it, path)) return;
    gboolean v = FALSE;
    gtk_tree_model_get(m, &it, d->column, &v, -1);
    v = !v;
    gtk_list_store_set(GTK_LIST_STORE(m), &it, d->column, v, -1);
    GtkTreePath* tp = gtk_tree_model_get_path(m, &it);
    int r = gtk_tree_path_get_indices(tp)[0];
    gtk_tree_path_free(tp);
    int code = r + d->table->rows + 1;
    Call(d->table, v ? code : -code);
}

void RealCell(GtkTreeViewColumn*, GtkCellRenderer* cell, GtkTreeModel* m, GtkTreeIter* it, gpointer column) {
    float v = 0;
    gtk_tree_model_get(m, it, GPOINTER_TO_INT(column), &v, -1);
    g_object_set(cell, "text", FormatFixedRight(3, v).c_str(), nullptr);
}
} // namespace

int ListDialogHeight(int rows, int h) { return std::min(20 * h, static_cast<int>(1.5 * (rows + 1) * h)); }

GtkWidget* ListDialogWindow(int tag) {
    auto it = Registry.find(tag);
    return it == Registry.end() ? nullptr : it->second->dialog;
}

void OpenListDialog(int tag, int columns, int rows, const std::vector<char>& typeCodes,
                    const std::vector<std::string>& titles, const char* windowTitle, const char* message, int buttons,
                    int selectedRow, ListDialogCallback callback) {
    PangoFontDescription* font = NewMonospaceFont(1.0);
    int cw = 0, h = 15;
    GetFontCharSize(font, &cw, &h);
    ListDialogTable* t;
    bool fresh = !Registry.count(tag);
    GtkWidget* label;
    if (!fresh) {
        t = Registry[tag];
        label = GetWidgetData(t->view, "msg");
    } else {
        t = new ListDialogTable{callback, tag, columns, rows, {}, titles, {}};
        t->dialog = gtk_dialog_new();
        gtk_window_set_title(GTK_WINDOW(t->dialog), windowTitle ? windowTitle : "");
        gtk_container_set_border_width(GTK_CONTAINER(t->dialog), 10);
        if (GtkWidget* main = ToolkitMainWindow()) gtk_window_set_transient_for(GTK_WINDOW(t->dialog), GTK_WINDOW(main));
        label = NewStyledLabel("", nullptr, 1.1f, false);
        gtk_misc_set_alignment(GTK_MISC(label), 0, 0.5f);
        gtk_box_pack_start(GTK_BOX(GTK_DIALOG(t->dialog)->vbox), label, FALSE, FALSE, 10);
        for (int c = 0; c < columns; ++c) {
            char code = c < static_cast<int>(typeCodes.size()) ? typeCodes[static_cast<std::size_t>(c)] : 'A';
            t->types.push_back(code == 'B' ? G_TYPE_BOOLEAN : code == 'I' ? G_TYPE_INT : code == 'R' ? G_TYPE_FLOAT : G_TYPE_STRING);
            t->precisions.push_back(code == 'R' ? 3 : 0);
        }
        GtkWidget* scroll = gtk_scrolled_window_new(nullptr, nullptr);
        gtk_scrolled_window_set_policy(GTK_SCROLLED_WINDOW(scroll), GTK_POLICY_NEVER, GTK_POLICY_AUTOMATIC);
        GtkListStore* store = gtk_list_store_newv(columns, t->types.data());
        t->view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
        g_object_unref(store);
        g_object_set_data(G_OBJECT(t->view), "formato", GINT_TO_POINTER(columns));
        g_object_set_data(G_OBJECT(t->view), keys::ScrollWin, scroll);
        for (int c = 0; c < columns; ++c) {
            std::size_t k = static_cast<std::size_t>(c);
            GtkTreeViewColumn* col = gtk_tree_view_column_new();
            GtkCellRenderer* r;
            if (t->types[k] == G_TYPE_BOOLEAN) {
                r = gtk_cell_renderer_toggle_new();
                gtk_tree_view_column_pack_start(col, r, TRUE);
                gtk_tree_view_column_add_attribute(col, r, "active", c);
                auto* td = new ToggleData{t, c};
                g_signal_connect_data(r, "toggled", G_CALLBACK(OnListToggled), td,
                                      [](gpointer p, GClosure*) { delete static_cast<ToggleData*>(p); }, GConnectFlags(0));
            } else {
                r = gtk_cell_renderer_text_new();
                gtk_tree_view_column_pack_start(col, r, TRUE);
                if (t->types[k] == G_TYPE_FLOAT) {
                    g_object_set_data(G_OBJECT(col), "precision", GINT_TO_POINTER(3));
                    gtk_tree_view_column_set_cell_data_func(col, r, RealCell, GINT_TO_POINTER(c), nullptr);
                } else {
                    gtk_tree_view_column_add_attribute(col, r, "text", c);
                }
            }
            g_object_set_data(G_OBJECT(col), "renderer", r);
            g_object_set_data(G_OBJECT(r), "column", GINT_TO_POINTER(c));
            g_object_set_data(G_OBJECT(r), "gtype", GSIZE_TO_POINTER(t->types[k]));
            GtkWidget* header = gtk_label_new(k < titles.size() ? titles[k].c_str() : "");
            gtk_widget_show(header);
            gtk_tree_view_column_set_widget(col, header);
            gtk_tree_view_column_set_alignment(col, 0.5f);
            gtk_tree_view_column_set_sizing(col, GTK_TREE_VIEW_COLUMN_AUTOSIZE);
            gtk_tree_view_append_column(GTK_TREE_VIEW(t->view), col);
        }
        gtk_tree_view_set_headers_visible(GTK_TREE_VIEW(t->view), TRUE);
        gtk_widget_modify_font(t->view, font);
        Registry[tag] = t;
        g_object_set_data(G_OBJECT(t->view), "msg", label);
        g_object_set_data(G_OBJECT(t->dialog), "mylist", t);
        g_object_set_data(G_OBJECT(t->dialog), "lista", t->view);
        g_object_set_data(G_OBJECT(t->view), "father", t->dialog);
        gtk_container_add(GTK_CONTAINER(scroll), t->view);
        GtkWidget* align = gtk_alignment_new(0.5f, 0, 0.1f, 1);
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_container_add(GTK_CONTAINER(frame), scroll);
        gtk_container_add(GTK_CONTAINER(align), frame);
        gtk_box_pack_start(GTK_BOX(GTK_DIALOG(t->dialog)->vbox), align, TRUE, TRUE, 10);
        GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(t->view));
        gulong id = g_signal_connect(sel, "changed", G_CALLBACK(OnListSelection), t);
        g_object_set_data(G_OBJECT(sel), keys::Handler, GSIZE_TO_POINTER(id));
        g_object_set_data(G_OBJECT(t->view), keys::Handler, GSIZE_TO_POINTER(id));
        gtk_widget_show_all(align);
    }
    if (message && !IsBlankOrNull(message)) {
        gtk_label_set_text(GTK_LABEL(label), message);
        gtk_widget_show(label);
    } else {
        gtk_widget_hide(label);
    }
    t->rows = rows;
    GtkListStore* store = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(t->view)));
    gtk_list_store_clear(store);
    for (int r = 0; r < rows; ++r) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
    }
    if (selectedRow > 0) SelectTreeRow(t->view, selectedRow - 1, true);
    GtkWidget* scroll = GetWidgetData(t->view, keys::ScrollWin);
    gtk_widget_set_size_request(scroll, -1, ListDialogHeight(rows, h));
    pango_font_description_free(font);
    if (fresh) {
        gtk_dialog_add_action_widget(GTK_DIALOG(t->dialog), NewImageButton("   _OK", "ok.png"), 1);
        gtk_button_box_set_layout(GTK_BUTTON_BOX(GTK_DIALOG(t->dialog)->action_area), GTK_BUTTONBOX_SPREAD);
        if (buttons == 2) gtk_dialog_add_action_widget(GTK_DIALOG(t->dialog), NewImageButton("_Cancel", "cancel.png"), 2);
        Call(t, 0);
    }
}

void FillListColumn(int tag, int column, const std::vector<int>& integers, const std::vector<float>& reals,
                    const std::vector<std::string>& texts) {
    auto found = Registry.find(tag);
    if (found == Registry.end()) return;
    ListDialogTable* t = found->second;
    int c = column - 1;
    if (c < 0 || c >= t->columns) return;
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(t->view));
    GtkTreeIter it;
    int r = 0;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it), ++r) {
        std::size_t k = static_cast<std::size_t>(r);
        GType type = t->types[static_cast<std::size_t>(c)];
        if (type == G_TYPE_BOOLEAN) gtk_list_store_set(GTK_LIST_STORE(m), &it, c, k < integers.size() && integers[k] != 0, -1);
        else if (type == G_TYPE_INT) gtk_list_store_set(GTK_LIST_STORE(m), &it, c, k < integers.size() ? integers[k] : 0, -1);
        else if (type == G_TYPE_FLOAT) gtk_list_store_set(GTK_LIST_STORE(m), &it, c, k < reals.size() ? reals[k] : 0.0f, -1);
        else gtk_list_store_set(GTK_LIST_STORE(m), &it, c, k < texts.size() ? texts[k].c_str() : "", -1);
    }
    if (column != t->columns) return;
    gtk_widget_show(t->dialog);
    int response = gtk_dialog_run(GTK_DIALOG(t->dialog));
    Call(t, response == 1 ? 1 : 2);
    Registry.erase(tag);
    gtk_widget_destroy(t->dialog);
    delete t;
}

void UnregisterListDialog(int tag) { Registry.erase(tag); }

// ------------------------------------------------------------------ sortable lists

namespace {
bool ItemNumber(GtkTreeModel* m, GtkTreeIter* it, int& item) {
    GType type = gtk_tree_model_get_column_type(m, 0);
    if (type == G_TYPE_INT) {
        gtk_tree_model_get(m, it, 0, &item, -1);
        return true;
    }
    if (type == PixNumGetType()) {
        PixNum* p = nullptr;
        gtk_tree_model_get(m, it, 0, &p, -1);
        item = p ? p->number : 0;
        if (p) g_boxed_free(PixNumGetType(), p);
        return true;
    }
    return false;
}
} // namespace

void RowsByItemNumber(GtkWidget* view, std::vector<int>& map) {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    GtkTreeIter it;
    int row = 0;
    for (bool ok = gtk_tree_model_get_iter_first(m, &it); ok; ok = gtk_tree_model_iter_next(m, &it), ++row) {
        int item = 0;
        if (ItemNumber(m, &it, item) && item >= 1 && item <= static_cast<int>(map.size()))
            map[static_cast<std::size_t>(item - 1)] = row;
    }
}

void GetSelectedItemNumbers(GtkWidget* view, std::vector<int>& items) {
    GtkTreeModel* m = nullptr;
    GList* rows = gtk_tree_selection_get_selected_rows(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), &m);
    for (GList* l = rows; l; l = l->next) {
        GtkTreeIter it;
        int item = 0;
        if (gtk_tree_model_get_iter(m, &it, static_cast<GtkTreePath*>(l->data)) && ItemNumber(m, &it, item))
            items.push_back(item - 1);
        gtk_tree_path_free(static_cast<GtkTreePath*>(l->data));
    }
    g_list_free(rows);
}

void SelectItemNumbers(GtkWidget* view, int n, const std::vector<int>& items) {
    std::vector<int> map(static_cast<std::size_t>(std::max(n, 0)), -1);
    RowsByItemNumber(view, map);
    UnselectAllRows(view, true);
    for (int item : items)
        if (item >= 0 && item < n && map[static_cast<std::size_t>(item)] >= 0)
            SelectTreeRow(view, map[static_cast<std::size_t>(item)], true);
}

void CloseAndForget(GtkWidget* widget, gpointer data) {
    auto* pair = static_cast<std::pair<GtkWidget*, std::string>*>(data);
    if (pair && pair->first && GTK_IS_WIDGET(pair->first)) g_object_set_data(G_OBJECT(pair->first), pair->second.c_str(), nullptr);
    gtk_widget_destroy(gtk_widget_get_toplevel(widget));
}

} // namespace vek
