// The choice list: red, blue and preselected rows, a selection recoloured,
// the codes handed back on OK; only the buttons asked for; closing is 3.
#include "GtkTestEnv.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ChoiceDialogs.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace vek;

namespace {
std::string RowMarkup(GtkWidget* list, int row) {
    GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    GtkTreeIter it;
    gchar* s = nullptr;
    if (gtk_tree_model_iter_nth_child(m, &it, nullptr, row)) gtk_tree_model_get(m, &it, 0, &s, -1);
    std::string r = s ? s : "";
    g_free(s);
    return r;
}
} // namespace

TEST(ChoiceDialog, ColoursSelectionCodesAndButtons) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    std::string row0, row1, row0Picked;
    bool row2Selected = false;
    std::vector<int> codes{-1, 0, 1};
    {
        test::Responder act([&](GtkWindow* w) {
            GtkWidget* list = GetWidgetData(GTK_WIDGET(w), "scelte");
            GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
            row0 = RowMarkup(list, 0);
            row1 = RowMarkup(list, 1);
            GtkTreePath* p2 = gtk_tree_path_new_from_indices(2, -1);
            row2Selected = gtk_tree_selection_path_is_selected(sel, p2);
            gtk_tree_path_free(p2);
            GtkTreePath* p0 = gtk_tree_path_new_from_indices(0, -1);
            gtk_tree_selection_select_path(sel, p0);
            gtk_tree_path_free(p0);
            row0Picked = RowMarkup(list, 0);
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "ok")));
        });
        EXPECT_EQ(RunChoiceDialogOnTexts("Choose", {"C1", "O2", "N3"}, true, codes, "Atoms", 7), 1);
        EXPECT_TRUE(act.Fired());
    }
    EXPECT_NE(row0.find("foreground=\"red\""), std::string::npos) << row0;
    EXPECT_NE(row1.find("foreground=\"blue\""), std::string::npos) << row1;
    EXPECT_TRUE(row2Selected);
    EXPECT_NE(row0Picked.find("#ffcccc"), std::string::npos) << row0Picked;
    EXPECT_NE(row0Picked.find(">C1 <"), std::string::npos) << row0Picked;
    EXPECT_EQ(codes, (std::vector<int>{1, 0, 1}));

    // Only OK asked for; the window closed from its frame answers 3.
    bool allHidden = false, cancelHidden = false;
    codes = {0, 0};
    {
        test::Responder close([&](GtkWindow* w) {
            allHidden = !GTK_WIDGET_VISIBLE(GetWidgetData(GTK_WIDGET(w), "all"));
            cancelHidden = !GTK_WIDGET_VISIBLE(GetWidgetData(GTK_WIDGET(w), "cancel"));
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_DELETE_EVENT);
        });
        EXPECT_EQ(RunChoiceDialogOnTexts("Choose", {"a", "b"}, false, codes, "", 1), 3);
    }
    EXPECT_TRUE(allHidden);
    EXPECT_TRUE(cancelHidden);
    EXPECT_FALSE(watchdog.Bitten());
}
