// Information dialog, chain button, list dialogs and their callback codes,
// sortable-list item numbers.
#include "GtkTestEnv.h"
#include "gui/toolkit/InfoDialogs.h"
#include "gui/toolkit/ListViews.h"

#include <gtest/gtest.h>

using namespace vek;

TEST(InfoDialogs, LinksAndHiding) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    InfoDialogContent c;
    c.title = "About Fourier";
    c.link[1] = "https://example.org/notes";
    GtkWidget* d = NewInfoDialog(nullptr, c);
    EXPECT_EQ(g_object_get_data(G_OBJECT(d), "htext1"), nullptr);
    EXPECT_NE(g_object_get_data(G_OBJECT(d), "htext2"), nullptr);
    EXPECT_EQ(g_object_get_data(G_OBJECT(d), "About Fourier"), d);
    gtk_widget_show(d);
    GdkEvent* ev = gdk_event_new(GDK_DELETE);
    ev->any.window = GDK_WINDOW(g_object_ref(d->window));
    gtk_main_do_event(ev);
    gdk_event_free(ev);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(d)); // hidden, not destroyed
    gtk_widget_show(d);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(d));
    gtk_widget_destroy(d);
}

namespace {
int ToggledState = -1;
void OnChainToggled(GtkWidget* b, gpointer) { ToggledState = mr_chain_button_get_active(b); }

std::vector<int> Codes;
void Record(int* code) { Codes.push_back(*code); }
} // namespace

TEST(InfoDialogs, ChainButton) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* b = mr_chain_button_new();
    g_signal_connect(b, "toggled", G_CALLBACK(OnChainToggled), nullptr);
    EXPECT_EQ(mr_chain_button_get_active(b), 0);
    mr_chain_button_set_active(b, 0);
    EXPECT_EQ(ToggledState, -1); // setting does not emit
    gtk_button_clicked(GTK_BUTTON(b));
    EXPECT_EQ(ToggledState, 1);
    EXPECT_EQ(mr_chain_button_get_active(b), 1);
    g_object_ref_sink(b);
    g_object_unref(b);
}

TEST(InfoDialogs, ListDialogCodes) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    EXPECT_EQ(ListDialogHeight(100, 15), 300);
    EXPECT_EQ(ListDialogHeight(3, 15), 90);
    Codes.clear();
    // The dialog exists before it is shown: the responder must know it as new.
    test::Responder r([](GtkWindow* w) {
        GtkWidget* view = GTK_WIDGET(g_object_get_data(G_OBJECT(w), "lista"));
        GtkTreeViewColumn* col = gtk_tree_view_get_column(GTK_TREE_VIEW(view), 0);
        GtkCellRenderer* toggle = GTK_CELL_RENDERER(g_object_get_data(G_OBJECT(col), "renderer"));
        g_signal_emit_by_name(toggle, "toggled", "0");
        g_signal_emit_by_name(toggle, "toggled", "0");
        SelectTreeRow(view, 2, false);
        gtk_dialog_response(GTK_DIALOG(w), 1);
    });
    OpenListDialog(7, 3, 5, {'B', 'I', 'A'}, {"Use", "N", "Name"}, "Solutions", "Pick one", 2, 0, Record);
    EXPECT_EQ(Codes, std::vector<int>{0});
    // A second open with the same tag keeps the window and does not report creation again.
    GtkWidget* first = ListDialogWindow(7);
    OpenListDialog(7, 3, 5, {'B', 'I', 'A'}, {"Use", "N", "Name"}, "Solutions", "Pick again", 2, 0, Record);
    EXPECT_EQ(ListDialogWindow(7), first);
    EXPECT_EQ(Codes, std::vector<int>{0});
    FillListColumn(7, 1, {0, 0, 0, 0, 0}, {}, {});
    FillListColumn(7, 2, {10, 20, 30, 40, 50}, {}, {});
    FillListColumn(7, 3, {}, {}, {"a", "b", "c", "d", "e"});
    EXPECT_EQ(Codes, (std::vector<int>{0, 6, -6, -3, 1}));
    EXPECT_EQ(ListDialogWindow(7), nullptr);
}

TEST(InfoDialogs, ItemNumbersOfSortedRows) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkListStore* store = gtk_list_store_new(1, G_TYPE_INT);
    for (int item : {3, 1, 2}) {
        GtkTreeIter it;
        gtk_list_store_append(store, &it);
        gtk_list_store_set(store, &it, 0, item, -1);
    }
    GtkWidget* view = gtk_tree_view_new_with_model(GTK_TREE_MODEL(store));
    gtk_tree_selection_set_mode(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)), GTK_SELECTION_MULTIPLE);
    std::vector<int> map(3, -1);
    RowsByItemNumber(view, map);
    EXPECT_EQ(map, (std::vector<int>{1, 2, 0}));
    SelectItemNumbers(view, 3, {0, 2}); // items 1 and 3
    std::vector<int> items;
    GetSelectedItemNumbers(view, items);
    std::sort(items.begin(), items.end());
    EXPECT_EQ(items, (std::vector<int>{0, 2}));
    g_object_unref(store);
    g_object_ref_sink(view);
    g_object_unref(view);
}
