// The peak list dialog: its rows, the user's marks and the three buttons.
#include "GtkTestEnv.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PeakListDialog.h"

#include <gtest/gtest.h>

#include <cstring>

namespace vek {
namespace {

std::vector<PeakChoiceRow> Rows() {
    return {{21, "Q1", 71.6f, 1.234f, "C1"}, {22, "Q2", 56.0f, 2.5f, "O3"}, {23, "Q3", 46.0f, 0.9f, "C1"}};
}

// Finds the open dialog, selects rows 0 and 2 and presses the button.
struct Press {
    int button;
    int interaction = -1; // the graphics interaction flag while the list is up
};
gboolean PressButton(gpointer data) {
    const int button = static_cast<Press*>(data)->button;
    static_cast<Press*>(data)->interaction = MainState.interaction;
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l != nullptr; l = l->next) {
        GtkWidget* w = GTK_WIDGET(l->data);
        const char* t = gtk_window_get_title(GTK_WINDOW(w));
        if (t == nullptr || std::strcmp(t, "Select peaks to accept") != 0) continue;
        GtkWidget* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(w), "scelte"));
        GtkTreeSelection* s = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
        for (const char* path : {"0", "2"}) {
            GtkTreePath* p = gtk_tree_path_new_from_string(path);
            gtk_tree_selection_select_path(s, p);
            gtk_tree_path_free(p);
        }
        // 0 stands for the window manager's close.
        gtk_dialog_response(GTK_DIALOG(w), button == 0 ? GTK_RESPONSE_DELETE_EVENT : button);
    }
    g_list_free(tops);
    return FALSE;
}

TEST(PeakListDialog, RowsMarksAndAnswers) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    GtkWidget* dialog = BuildPeakListDialog(true, "3 new peaks found.");
    FillPeakList(dialog, Rows());
    GtkWidget* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "scelte"));
    GtkTreeModel* model = gtk_tree_view_get_model(GTK_TREE_VIEW(list));
    EXPECT_EQ(gtk_tree_model_iter_n_children(model, nullptr), 3);
    const char* titles[] = {"Number", "Label", "Intensity", "Minimum distance", "From"};
    for (int c = 0; c < 5; ++c) {
        GtkWidget* header = gtk_tree_view_column_get_widget(gtk_tree_view_get_column(GTK_TREE_VIEW(list), c));
        EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(header)), titles[c]);
    }
    GtkTreeIter it;
    ASSERT_TRUE(gtk_tree_model_get_iter_first(model, &it));
    int number = 0, intensity = 0;
    gchar* label = nullptr;
    gtk_tree_model_get(model, &it, 0, &number, 1, &label, 2, &intensity, -1);
    EXPECT_EQ(number, 21);
    EXPECT_STREQ(label, "Q1");
    EXPECT_EQ(intensity, 71);
    g_free(label);
    gtk_widget_destroy(dialog);
    struct Case {
        int press, answer;
    } cases[] = {{1, 1}, {2, 2}, {3, 3}, {0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        Press press{c.press};
        g_timeout_add(50, PressButton, &press);
        std::vector<int32_t> marks;
        EXPECT_EQ(RunPeakListDialog("Select peaks to accept", "3 new peaks found.", Rows(), marks), c.answer);
        EXPECT_EQ(marks, (std::vector<int32_t>{1, 0, 1}));
        EXPECT_EQ(press.interaction, 0);
        EXPECT_EQ(MainState.interaction, 1);
    }
}

} // namespace
} // namespace vek

namespace vek {
namespace {
std::vector<std::vector<int>> Selected;
void RecordSelection(const std::vector<int>& atoms) { Selected.push_back(atoms); }
} // namespace

TEST(PeakListDialog, SelectedRowsSelectTheirAtomsInTheViewer) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    Selected.clear();
    SetPeakSelectionService(RecordSelection);
    GtkWidget* dialog = BuildPeakListDialog(true, "3 new peaks found.");
    FillPeakList(dialog, Rows());
    EXPECT_TRUE(Selected.empty()); // filling the list selects nothing
    GtkWidget* list = static_cast<GtkWidget*>(g_object_get_data(G_OBJECT(dialog), "scelte"));
    GtkTreeSelection* s = gtk_tree_view_get_selection(GTK_TREE_VIEW(list));
    for (const char* path : {"0", "2"}) {
        GtkTreePath* p = gtk_tree_path_new_from_string(path);
        gtk_tree_selection_select_path(s, p);
        gtk_tree_path_free(p);
    }
    ASSERT_FALSE(Selected.empty());
    EXPECT_EQ(Selected.back(), (std::vector<int>{21, 23}));
    gtk_tree_selection_unselect_all(s);
    EXPECT_TRUE(Selected.back().empty());
    SetPeakSelectionService(nullptr);
    gtk_widget_destroy(dialog);
}

} // namespace vek
