// The "Best trials" dialog with a recording double of the kept-trial
// store: the list's columns and formats, the preview of the selected row,
// Load and its refusal without a selection, and the single trial that is
// loaded without a dialog.
#include "GtkTestEnv.h"
#include "core/gui_bridge/BestTrialEntries.h"
#include "gui/toolkit/ListViews.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/BestTrialsDialog.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vek;

namespace {

struct Record {
    int count = 0;
    std::vector<std::string> texts;
    std::vector<int> previews, restores;
};
Record Rec;

class BestTrialsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        saved_ = BestTrialEntries;
        Rec = Record{};
        BestTrialEntries.KeptTrialCount = [] { return Rec.count; };
        BestTrialEntries.FillLists = [](std::vector<int>& n, std::vector<float>& r, std::vector<std::string>& t) {
            n = {17, 4, 9};
            r = {12.345f, 20.0f, 31.5f};
            t = Rec.texts;
        };
        BestTrialEntries.Preview = [](int i) { Rec.previews.push_back(i); };
        BestTrialEntries.Restore = [](int i) { Rec.restores.push_back(i); };
    }
    void TearDown() override {
        BestTrialEntries = saved_;
        test::Drain();
    }
    static std::string Cell(GtkWidget* view, int row, int column) {
        GtkTreeModel* m = gtk_tree_view_get_model(GTK_TREE_VIEW(view));
        GtkTreeIter it;
        if (!gtk_tree_model_iter_nth_child(m, &it, nullptr, row)) return "<none>";
        gchar* s = nullptr;
        gtk_tree_model_get(m, &it, column, &s, -1);
        std::string out = s ? s : "";
        g_free(s);
        return out;
    }
    BestTrialServices saved_;
};

} // namespace

TEST_F(BestTrialsTest, ListColumnsAndFormats) {
    const struct {
        std::vector<std::string> texts;
        int columns;
        const char* group1;
    } cases[] = {{{"a_t17.cif", "a_t4.cif", "a_t9.cif"}, 3, nullptr},
                 {{"a_t17.cif", "a_t4.cif;P 21 21 21", "a_t9.cif"}, 4, "P 21 21 21"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.columns);
        GtkWidget* dialog = NewBestTrialsDialog({17, 4, 9}, 3, {12.345f, 20.0f, 31.5f}, c.texts);
        GtkWidget* view = GetWidgetData(dialog, "listaBestT");
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(static_cast<int>(g_list_length(gtk_tree_view_get_columns(GTK_TREE_VIEW(view)))), c.columns);
        EXPECT_EQ(Cell(view, 0, 0), "    17");
        EXPECT_EQ(Cell(view, 0, 1), "       12.35%");
        EXPECT_EQ(Cell(view, 1, 2), "a_t4.cif");
        if (c.group1) {
            EXPECT_EQ(Cell(view, 1, 3), c.group1);
            EXPECT_EQ(Cell(view, 0, 3), "");
        }
        EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Best trials");
        gtk_widget_destroy(dialog);
    }
}

TEST_F(BestTrialsTest, SelectionPreviewsAndLoadRestores) {
    Rec.count = 3;
    Rec.texts = {"a_t17.cif", "a_t4.cif", "a_t9.cif"};
    BestTrialsCommand(nullptr, nullptr);
    test::Drain();
    GtkWidget* dialog = nullptr;
    for (GList* l = gtk_window_list_toplevels(); l; l = l->next)
        if (GTK_WIDGET_VISIBLE(l->data) && g_strcmp0(gtk_window_get_title(GTK_WINDOW(l->data)), "Best trials") == 0)
            dialog = GTK_WIDGET(l->data);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(Rec.previews, std::vector<int>{1}); // the first row is selected and previewed
    GtkWidget* view = GetWidgetData(dialog, "listaBestT");
    SelectTreeRow(view, 2, false);
    EXPECT_EQ(Rec.previews, (std::vector<int>{1, 3}));

    // Load without a selection keeps the dialog and says why.
    gtk_tree_selection_unselect_all(gtk_tree_view_get_selection(GTK_TREE_VIEW(view)));
    std::string text;
    {
        test::Responder r([&](GtkWindow* w) {
            text = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), "Close");
        });
        gtk_button_clicked(GTK_BUTTON(GetWidgetData(dialog, "load")));
    }
    EXPECT_EQ(text, "No trials selected.");
    EXPECT_TRUE(Rec.restores.empty());
    SelectTreeRow(view, 1, false);
    gtk_button_clicked(GTK_BUTTON(GetWidgetData(dialog, "load")));
    EXPECT_EQ(Rec.restores, std::vector<int>{2});
}

TEST_F(BestTrialsTest, OneOrNoTrialIsRestoredWithoutADialog) {
    for (int n : {1, 0}) {
        SCOPED_TRACE(n);
        Rec.count = n;
        Rec.restores.clear();
        BestTrialsCommand(nullptr, nullptr);
        EXPECT_EQ(Rec.restores, std::vector<int>{n});
        EXPECT_TRUE(Rec.previews.empty());
    }
}
