// List layouts by format code, filling, selection by row, cell number formats.
#include "GtkTestEnv.h"
#include "gui/toolkit/ListViews.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(ListViews, NumberFormats) {
    struct L { int d; float v; const char* out; };
    for (const auto& c : {L{2, 3.14159f, "3.14        "}, L{0, 2.5f, "3"}, L{3, 0.000000001f, " "}}) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(FormatFixedLeft(c.d, c.v), c.out);
    }
    for (const auto& c : {L{0, 7.6f, "       8"}, L{-3, -1.0f, "    -"}, L{-3, 1.0f, "   1.000"},
                          L{2, 0.000000001f, "   0.00"}}) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(FormatFixedRight(c.d, c.v), c.out);
    }
}

TEST(ListViews, CodesFillAndSelection) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    GObject* owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    GtkWidget* v12 = NewListView(owner, box, "Atoms", "atoms", 12, "blue");
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(v12), "formato")), 2);
    EXPECT_EQ(g_object_get_data(owner, "atoms"), v12);
    GtkPolicyType h, v;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(g_object_get_data(G_OBJECT(v12), "scrollwin")), &h, &v);
    EXPECT_EQ(h, GTK_POLICY_AUTOMATIC);
    EXPECT_NE(g_object_get_data(G_OBJECT(v12), "titolo"), nullptr);

    GtkWidget* plain = NewListView(owner, box, nullptr, "plain", 0, nullptr);
    EXPECT_FALSE(gtk_tree_view_get_headers_visible(GTK_TREE_VIEW(plain)));
    EXPECT_EQ(g_object_get_data(G_OBJECT(plain), "titolo"), nullptr);

    FillListFromTwoLists(v12, {"C1", "C2", "", "O1"}, {1, 0, 1, 1});
    EXPECT_EQ(CountTreeRows(v12), 3);
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(v12)), GTK_SELECTION_MULTIPLE);
    EXPECT_EQ(GetSelectedRowIndex(v12), -1);
    SelectTreeRow(v12, 2, true);
    char* t = GetSelectedRowText(v12);
    EXPECT_STREQ(t, "O1"); // code 2: text in column 0
    g_free(t);

    GtkWidget* v4 = NewListView(owner, box, "Pick", "sel", 4, nullptr);
    GtkListStore* s4 = GTK_LIST_STORE(gtk_tree_view_get_model(GTK_TREE_VIEW(v4)));
    GtkTreeIter it;
    gtk_list_store_append(s4, &it);
    gtk_list_store_set(s4, &it, 0, TRUE, 1, "row text", -1);
    GtkTreePath* p = gtk_tree_path_new_from_indices(0, -1);
    t = GetRowText(v4, p);
    EXPECT_STREQ(t, "row text"); // code 4: text in column 1
    g_free(t);
    gtk_tree_path_free(p);

    FillListFromList(plain, {"a", "b", "c", "d", "e"});
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(plain));
    gtk_tree_selection_set_mode(sel, GTK_SELECTION_MULTIPLE);
    for (int r : {1, 3, 4}) SelectTreeRow(plain, r, false);
    int flags[5];
    GetSelectedRowFlags(plain, flags);
    EXPECT_EQ((std::vector<int>(flags, flags + 5)), (std::vector<int>{0, 1, 0, 1, 1}));
    DeleteSelectedRows(plain);
    EXPECT_EQ(CountTreeRows(plain), 2);
    UnselectAllRows(plain, true);
    EXPECT_EQ(GetSelectedRow(sel), -1);
    g_object_unref(owner);
    g_object_ref_sink(box);
    gtk_widget_destroy(box);
    g_object_unref(box);
}

TEST(ListViews, EditableTableColumns) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const char* titles[] = {"Name", "Occ", "Hidden"};
    const int widths[] = {0, 60, -1};
    const GType types[] = {G_TYPE_STRING, G_TYPE_FLOAT, G_TYPE_INT};
    const int precisions[] = {0, 2, 0};
    const int editable[] = {1, 0, 0};
    GtkWidget* view = NewEditableTable(nullptr, nullptr, nullptr, 3, titles, widths, types, precisions, editable, nullptr);
    EXPECT_EQ(GPOINTER_TO_INT(g_object_get_data(G_OBJECT(view), "formato")), 3);
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
    EXPECT_EQ(gtk_tree_model_get_n_columns(m), 3);
    EXPECT_FALSE(gtk_tree_view_column_get_visible(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 2)));
    EXPECT_TRUE(gtk_tree_view_column_get_visible(gtk_tree_view_get_column(GTK_TREE_VIEW(view), 1)));
    g_object_ref_sink(view);
    g_object_unref(view);
}

namespace {
struct ChainCall {
    int calls = 0;
    gpointer data = nullptr;
    std::string path;
};
ChainCall LastChainCall;
void RecordChainSelection(GtkTreeSelection* selection, gpointer data) {
    ++LastChainCall.calls;
    LastChainCall.data = data;
    LastChainCall.path = GetSelectedPathText(GTK_WIDGET(gtk_tree_selection_get_tree_view(selection)));
}
GtkTreePath* Path(const char* text) { return gtk_tree_path_new_from_string(text); }
bool Expanded(GtkWidget* view, const char* path) {
    GtkTreePath* p = Path(path);
    bool r = gtk_tree_view_row_expanded(GTK_TREE_VIEW(view), p);
    gtk_tree_path_free(p);
    return r;
}
} // namespace

// Chains as top-level rows with their residues below, one branch open at a
// time, and the selection handed to the installed chain handler.
TEST(ListViews, ChainTree) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(window), box);
    GObject* owner = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    GObject* dialog = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    SetChainSelectionHandler(nullptr);
    GtkWidget* tree = NewChainTree(owner, box, dialog);
    EXPECT_EQ(g_object_get_data(owner, "Chains"), tree);
    auto* frame = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(tree), "frame"));
    ASSERT_TRUE(frame);
    EXPECT_EQ(gtk_widget_get_parent(frame), box);
    EXPECT_EQ(gtk_container_get_border_width(GTK_CONTAINER(frame)), 6u);
    GtkPolicyType h, v;
    gtk_scrolled_window_get_policy(GTK_SCROLLED_WINDOW(g_object_get_data(G_OBJECT(tree), "scrollwin")), &h, &v);
    EXPECT_EQ(h, GTK_POLICY_NEVER);
    EXPECT_EQ(v, GTK_POLICY_AUTOMATIC);
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(tree));
    EXPECT_EQ(gtk_tree_selection_get_mode(sel), GTK_SELECTION_SINGLE);
    GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(tree), 0);
    ASSERT_TRUE(col);
    EXPECT_EQ(gtk_tree_view_get_column(GTK_TREE_VIEW(tree), 1), nullptr);
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(gtk_tree_view_column_get_widget(col))), "Chains");
    EXPECT_FALSE(gtk_tree_view_column_get_clickable(col));

    // The caller fills the store: chains, then their residues.
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(tree));
    ASSERT_TRUE(GTK_IS_TREE_STORE(model));
    ASSERT_EQ(gtk_tree_model_get_n_columns(model), 1);
    EXPECT_EQ(gtk_tree_model_get_column_type(model, 0), G_TYPE_STRING);
    GtkTreeStore* store = GTK_TREE_STORE(model);
    const std::vector<std::pair<const char*, std::vector<const char*>>> chains = {
        {"<b>A</b>", {"1 ALA", "2 GLY", "3 SER"}}, {"<b>B</b>", {"1 MET"}}, {"<b>C</b>", {"5 HOH", "6 HOH"}}};
    for (const auto& [chain, residues] : chains) {
        GtkTreeIter c, r;
        gtk_tree_store_append(store, &c, nullptr);
        gtk_tree_store_set(store, &c, 0, chain, -1);
        for (const char* res : residues) {
            gtk_tree_store_append(store, &r, &c);
            gtk_tree_store_set(store, &r, 0, res, -1);
        }
    }
    EXPECT_EQ(CountTreeRows(tree), 3);
    struct Row { const char* path; const char* text; };
    for (const Row& row : {Row{"0", "<b>A</b>"}, Row{"0:2", "3 SER"}, Row{"1:0", "1 MET"}, Row{"2:1", "6 HOH"}}) {
        SCOPED_TRACE(row.path);
        GtkTreePath* p = Path(row.path);
        char* t = GetRowText(tree, p);
        EXPECT_STREQ(t, row.text);
        g_free(t);
        gtk_tree_path_free(p);
    }

    // Realising the view closes every branch opened before.
    GtkTreePath* p = Path("0");
    gtk_tree_view_expand_row(GTK_TREE_VIEW(tree), p, FALSE);
    gtk_tree_path_free(p);
    gtk_widget_show_all(window);
    test::Drain();
    for (const char* c : {"0", "1", "2"}) EXPECT_FALSE(Expanded(tree, c)) << c;

    // Opening a branch closes the one that was open.
    for (const char* open : {"0", "2", "1"}) {
        SCOPED_TRACE(open);
        p = Path(open);
        gtk_tree_view_expand_row(GTK_TREE_VIEW(tree), p, FALSE);
        gtk_tree_path_free(p);
        for (const char* c : {"0", "1", "2"}) EXPECT_EQ(Expanded(tree, c), std::string(c) == open) << c;
    }

    // No handler installed: a selection does nothing.
    LastChainCall = {};
    p = Path("0:1");
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(tree), p);
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
    EXPECT_EQ(LastChainCall.calls, 0);
    EXPECT_EQ(GetSelectedPathText(tree), "0:1");

    // Installed: every change reaches it with the data object, except a
    // selection made with the handler blocked.
    SetChainSelectionHandler(RecordChainSelection);
    p = Path("1:0");
    gtk_tree_view_expand_to_path(GTK_TREE_VIEW(tree), p);
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
    EXPECT_GE(LastChainCall.calls, 1);
    EXPECT_EQ(LastChainCall.data, dialog);
    EXPECT_EQ(LastChainCall.path, "1:0");
    const int before = LastChainCall.calls;
    SelectTreeRow(tree, 2, true);
    EXPECT_EQ(LastChainCall.calls, before);
    EXPECT_EQ(GetSelectedPathText(tree), "2");
    SetChainSelectionHandler(nullptr);

    gtk_widget_destroy(window);
    g_object_unref(owner);
    g_object_unref(dialog);
}
