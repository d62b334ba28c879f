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
