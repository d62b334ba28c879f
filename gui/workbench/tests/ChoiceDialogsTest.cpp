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

namespace {
bool RowSelected(GtkWidget* list, int row) {
    GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
    const bool on = gtk_tree_selection_path_is_selected(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), p);
    gtk_tree_path_free(p);
    return on;
}
void SelectOnly(GtkWidget* list, int row) {
    GtkTreeSelection* sel = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    gtk_tree_selection_unselect_all(sel);
    GtkTreePath* p = gtk_tree_path_new_from_indices(row, -1);
    gtk_tree_selection_select_path(sel, p);
    gtk_tree_path_free(p);
}
} // namespace

TEST(ChoiceDialog, CoreListQuestionsOfCifBlocksAndDiscardedAtoms) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    // The data block of a CIF file: the first row offered, the second chosen.
    std::string title;
    bool firstOffered = false;
    int pick = 0;
    {
        test::Responder act([&](GtkWindow* w) {
            title = gtk_window_get_title(w);
            GtkWidget* list = GetWidgetData(GTK_WIDGET(w), "scelte");
            firstOffered = RowSelected(list, 0);
            SelectOnly(list, 1);
            EXPECT_FALSE(GTK_WIDGET_VISIBLE(GetWidgetData(GTK_WIDGET(w), "cancel")));
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "ok")));
        });
        pick = ChooseCifBlock("CIF file", "2 crystal structures. Select one of them.", {"a (p 21/c)", "b (p -1)"});
    }
    EXPECT_EQ(title, "CIF file");
    EXPECT_TRUE(firstOffered);
    EXPECT_EQ(pick, 2);

    // The atoms to discard: those proposed (-1) selected at start; the
    // selection on OK comes back as 1, Cancel answers 3.
    const std::vector<std::string> entries{std::string("C7      B=   45.00") + '\0' + "   ",
                                           std::string("O2      B=   12.00") + '\0', std::string("N1      B=   30.00") + '\0',
                                           std::string(1, '\0')};
    std::vector<int32_t> checks{-1, 0, -1, 0};
    std::vector<bool> atStart;
    int button = 0;
    {
        test::Responder act([&](GtkWindow* w) {
            GtkWidget* list = GetWidgetData(GTK_WIDGET(w), "scelte");
            for (int r = 0; r < 3; ++r) atStart.push_back(RowSelected(list, r));
            GtkTreePath* p = gtk_tree_path_new_from_indices(2, -1);
            gtk_tree_selection_unselect_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), p);
            gtk_tree_path_free(p);
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "ok")));
        });
        ChooseAtomsToDiscard("Select atoms to delete", "Select to discard", entries, checks, 1 | 4, 0, button);
    }
    EXPECT_EQ(atStart, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(button, 1);
    EXPECT_EQ(checks, (std::vector<int32_t>{1, 0, 0, 0}));
    {
        test::Responder act([&](GtkWindow* w) { gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "cancel"))); });
        ChooseAtomsToDiscard("Select atoms to delete", "Select to discard", entries, checks, 1 | 4, 0, button);
    }
    EXPECT_EQ(button, 3);
}
