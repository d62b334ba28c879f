// Compare Atoms with a recording double of the core's comparison: the
// dialog's limit and the kept limit, the results window's header and pair
// list, centring on a pair, the overlay flags, Quit and the close box,
// a second run replacing the window, and saving onto a read-only file.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/ComparisonEntries.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ComparisonWindow.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace vek;
namespace fs = std::filesystem;

namespace {

struct Record {
    std::vector<float> limits;
    std::vector<std::string> centred;
    std::vector<std::pair<int, int>> overlays;
    int ends = 0;
};
Record Rec;

class ComparisonTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekcompare");
        MainState.Reset();
        ComparisonState.Reset();
        Rec = Record{};
        ASSERT_TRUE(test::StartWorkbenchWindow());
        ComparisonEntries.CompareModels = [](float limit) {
            Rec.limits.push_back(limit);
            return 0;
        };
        ComparisonEntries.CentrePlotOnPair = [](const char* row, int n) { Rec.centred.emplace_back(row, static_cast<std::size_t>(n)); };
        ComparisonEntries.ShowOverlay = [](int m, int l) { Rec.overlays.emplace_back(m, l); };
        ComparisonEntries.EndComparison = [] { ++Rec.ends; };
        pairs_ = root_ / "tmp.tmp";
        std::ofstream(pairs_) << "Comparison of models   \nlimit 0.500\n Atom   Atom   Dist\n-----------------   \n"
                                 "C1     C1b    0.012  \nO2     O2b    0.250\n";
    }
    void TearDown() override {
        ComparisonEntries = {};
        ComparisonState.Reset();
        ReflectionCounts.Reset();
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!root_.empty()) fs::remove_all(root_);
    }
    static int Rows(GtkWidget* w) {
        return gtk_tree_model_iter_n_children(gtk_tree_view_get_model(GTK_TREE_VIEW(GetWidgetData(w, "listacoppie"))), nullptr);
    }
    static std::string Header(GtkWidget* w) { return gtk_label_get_text(GTK_LABEL(GetWidgetData(w, "intestazione"))); }
    fs::path root_, pairs_;
};

} // namespace

TEST_F(ComparisonTest, ResultsWindowListsPairsAndDrivesTheDisplay) {
    ShowResultFile("Comparison results", pairs_.c_str(), -1);
    GtkWidget* w = GetWidgetData(MainState.window, "compare_w");
    ASSERT_NE(w, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Comparison results");
    EXPECT_EQ(MainState.depth, 1);
    EXPECT_EQ(Header(w), "Comparison of models\nlimit 0.500\n Atom   Atom   Dist\n");
    ASSERT_EQ(Rows(w), 2);
    GtkWidget* list = GetWidgetData(w, "listacoppie");
    GtkTreePath* p = gtk_tree_path_new_from_indices(1, -1);
    gtk_tree_selection_select_path(gtk_tree_view_get_selection(GTK_TREE_VIEW(list)), p);
    gtk_tree_path_free(p);
    EXPECT_EQ(Rec.centred, std::vector<std::string>{"O2     O2b    0.250"});

    GtkWidget* labels = GetWidgetData(w, "drawlabels");
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(labels));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(w, "viewmodel")), TRUE);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(labels));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(labels), TRUE);
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(w, "viewmodel")), FALSE);
    EXPECT_EQ(Rec.overlays, (std::vector<std::pair<int, int>>{{1, 0}, {1, 1}, {0, 0}}));

    // A second run replaces the window.
    bool destroyed = false;
    g_signal_connect(w, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer flag) { *static_cast<bool*>(flag) = true; }),
                     &destroyed);
    ShowResultFile("Comparison results", pairs_.c_str(), -1);
    GtkWidget* second = GetWidgetData(MainState.window, "compare_w");
    EXPECT_TRUE(destroyed);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(MainState.depth, 1);
    // The close box acts as Quit.
    ComparisonState.State = 2;
    GdkEvent* e = gdk_event_new(GDK_DELETE);
    e->any.window = GDK_WINDOW(g_object_ref(second->window));
    gtk_main_do_event(e);
    gdk_event_free(e);
    test::Drain();
    EXPECT_EQ(Rec.ends, 1);
    EXPECT_EQ(ComparisonState.State, 1);
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_EQ(GetWidgetData(MainState.window, "compare_w"), nullptr);
}

TEST_F(ComparisonTest, FileWithoutRuleIsAllHeaderAndReadOnlyIsRefused) {
    const fs::path plain = root_ / "plain.txt";
    std::ofstream(plain) << "one\ntwo\n";
    GtkWidget* w = NewComparisonResultsWindow(plain.c_str(), "*.txt", 0, nullptr);
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(w)), "Editor");
    EXPECT_EQ(Header(w), "one\ntwo\n");
    EXPECT_EQ(Rows(w), 0);

    const fs::path locked = root_ / "locked.txt";
    std::ofstream(locked) << "keep";
    ::chmod(locked.c_str(), 0444);
    std::string text;
    if (::access(locked.c_str(), W_OK) != 0) { // not as root
        test::Responder r([&](GtkWindow* d) {
            text = test::FindMessageText(GTK_WIDGET(d));
            test::ClickButton(GTK_WIDGET(d), "Close");
        });
        SaveComparisonText(w, locked.string());
        EXPECT_EQ(text, "The file '" + locked.string() + "' is READ_ONLY!");
        std::ifstream in(locked);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "keep");
    }
    const fs::path copy = root_ / "copy.txt";
    SaveComparisonText(w, copy.string());
    std::ifstream in(copy);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\ntwo\n");
    gtk_widget_destroy(w);
}

TEST_F(ComparisonTest, DialogRunsTheComparisonWithTheLimit) {
    ReflectionCounts.NStored = 10;
    ComparisonState.State = 1; // a second model is loaded
    for (double limit : {0.8, 0.805}) {
        SCOPED_TRACE(limit);
        test::Responder r([&](GtkWindow* d) {
            EXPECT_STREQ(gtk_window_get_title(d), "Load model to compare");
            EXPECT_FALSE(GTK_WIDGET_SENSITIVE(GetWidgetData(GTK_WIDGET(d), "formats")));
            gtk_spin_button_set_value(GTK_SPIN_BUTTON(GetWidgetData(GTK_WIDGET(d), "spindist")), limit);
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(d), "ok")));
        });
        CompareAtomsCommand(nullptr, nullptr);
    }
    // The second limit differs by 0.01 or less: the kept one stays.
    EXPECT_EQ(Rec.limits.size(), 2u);
    EXPECT_NEAR(Rec.limits[0], 0.8f, 1e-6);
    EXPECT_NEAR(Rec.limits[1], 0.8f, 1e-6);
    EXPECT_EQ(ComparisonState.State, 2);

    // The close box ends the command like Cancel and leaves no dialog.
    test::Responder r([&](GtkWindow* d) {
        GdkEvent* e = gdk_event_new(GDK_DELETE);
        e->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(d)->window));
        gtk_main_do_event(e);
        gdk_event_free(e);
    });
    CompareAtomsCommand(nullptr, nullptr);
    test::Drain();
    EXPECT_EQ(Rec.limits.size(), 2u);
    for (GList* l = gtk_window_list_toplevels(); l; l = l->next)
        EXPECT_STRNE(gtk_window_get_title(GTK_WINDOW(l->data)), "Load model to compare");
}
