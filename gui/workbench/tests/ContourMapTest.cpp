// The contour map view with a recording double of the contour display:
// entering it (refused without reflections), the caption, the section
// steps that wrap, the view along b, Back, and the levels, limits and
// sections dialogs.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "core/util/Gateway.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ColourGrid.h"
#include "gui/workbench/ContourMap.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowTables.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vek;

namespace {

struct Record {
    int inits = 0, draws = 0, limits = 0, levels = 0, leaves = 0;
    std::vector<int> commands;
};
Record Rec;

class ContourMapTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekcontour");
        MainState.Reset();
        ContourState.Reset();
        GuiState.Reset();
        Rec = Record{};
        ASSERT_TRUE(test::StartWorkbenchWindow());
        ContourEntries.InitMap = [](std::array<int, 3>& counts) {
            ++Rec.inits;
            counts = {10, 12, 8};
            return 0;
        };
        ContourEntries.DrawSections = [] { ++Rec.draws; };
        ContourEntries.ApplyLimits = [] { ++Rec.limits; };
        ContourEntries.LevelsChanged = [] { ++Rec.levels; };
        ContourEntries.Leave = [] { ++Rec.leaves; };
        SetDisplayCommandRunner([](int code, int) {
            Rec.commands.push_back(code);
            return 0;
        });
    }
    void TearDown() override {
        ContourEntries = {};
        SetDisplayCommandRunner(nullptr);
        for (int k = 1; k <= 3; ++k)
            if (GtkWidget* d = ContourDialog(k)) gtk_widget_hide(d);
        ContourState.Reset();
        GuiState.Reset();
        ReflectionCounts.Reset();
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    static std::string Top() { return MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)]; }
    static GtkWidget* W(GtkWidget* d, const std::string& key) { return GetWidgetData(d, key.c_str()); }
    std::filesystem::path root_;
};

} // namespace

TEST_F(ContourMapTest, EnteringStepsViewsAndBack) {
    // Without reflections the core refuses ("No reflections stored"): no push.
    ContourToolbarCommand(nullptr, nullptr);
    EXPECT_EQ(Top(), "toolbar_main");
    EXPECT_EQ(Rec.inits, 0);

    ReflectionCounts.NStored = 100;
    ContourToolbarCommand(nullptr, nullptr);
    ASSERT_EQ(Top(), "toolbar_contour");
    EXPECT_EQ(ContourState.MapMode, 1);
    EXPECT_EQ(SectionCaption(), "Section 1 of 8 along C;    Z = 0.000");

    // One section: stepping past the last wraps to the first, and back.
    ContourState.First = ContourState.Last = 7;
    ChangeSection(nullptr, GINT_TO_POINTER(2));
    EXPECT_EQ(SectionCaption(), "Section 1 of 8 along C;    Z = 0.000");
    ChangeSection(nullptr, GINT_TO_POINTER(0));
    EXPECT_EQ(ContourState.First, 7);
    // A window of sections: each end wraps on its own.
    ContourState.First = 6;
    ContourState.Last = 7;
    EXPECT_EQ(SectionCaption(), "Sections 7 to 8 of 8 along C;    0.750 < Z < 0.875");
    ChangeSection(nullptr, GINT_TO_POINTER(2));
    EXPECT_EQ(ContourState.First, 7);
    EXPECT_EQ(ContourState.Last, 0);
    EXPECT_EQ(Rec.draws, 3);

    ContourViewCommand(nullptr, GINT_TO_POINTER(22));
    EXPECT_EQ(Rec.commands, std::vector<int>{22});
    EXPECT_EQ(SectionCaption(), "Section 1 of 12 along B;    Y = 0.000");

    GtkWidget* back = GetWidgetData(GetWidgetData(MainState.window, "toolbar_contour"), "Back");
    ASSERT_NE(back, nullptr);
    gtk_button_clicked(GTK_BUTTON(back));
    EXPECT_EQ(Rec.leaves, 1);
    EXPECT_EQ(ContourState.MapMode, 0);
    EXPECT_EQ(Top(), "toolbar_main");
}

TEST_F(ContourMapTest, LevelsDialog) {
    ContourState.LargestLevel = 40;
    ContourState.LevelValue = {12.7f, 5, 0, 0, 0};
    ContourState.LevelOn = {1, 0, 0, 0, 1};
    ContourDialogCommand(nullptr, GINT_TO_POINTER(1));
    GtkWidget* d = ContourDialog(1);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(MainState.depth, 1);
    GtkAdjustment* adj = gtk_range_get_adjustment(GTK_RANGE(W(d, "sc0")));
    EXPECT_EQ(adj->upper, 40);
    EXPECT_EQ(gtk_range_get_value(GTK_RANGE(W(d, "sc0"))), 12);
    // The background toggle swaps the colour sets; twice returns them.
    gtk_button_clicked(GTK_BUTTON(W(d, "bg")));
    EXPECT_EQ(SwatchColourNumber(W(d, "col0")), 378);
    gtk_button_clicked(GTK_BUTTON(W(d, "bg")));
    EXPECT_EQ(SwatchColourNumber(W(d, "col0")), 389);
    EXPECT_EQ(SwatchColourNumber(W(d, "col4")), 385);
    gtk_button_clicked(GTK_BUTTON(W(d, "bg")));
    EXPECT_EQ(SwatchColourNumber(W(d, "col4")), 382);
    gtk_button_clicked(GTK_BUTTON(W(d, "apply")));
    EXPECT_EQ(Rec.levels, 1);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(d));
    EXPECT_EQ(ContourState.LevelValue[0], 12.0f);
    EXPECT_EQ(ContourState.LevelColour[4], 382);
    EXPECT_EQ(GuiState.BackgroundToggle, 1);
    gtk_button_clicked(GTK_BUTTON(W(d, "cancel")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(d));
    EXPECT_EQ(MainState.depth, 0);
    EXPECT_EQ(Rec.levels, 1);
}

TEST_F(ContourMapTest, LimitsDialogReadsWholeTextsAndRefusesNonNumbers) {
    ContourState.LimitsKind = 4;
    ContourState.BoxSize = {10, 10, 10};
    ContourDialogCommand(nullptr, GINT_TO_POINTER(2));
    GtkWidget* d = ContourDialog(2);
    ASSERT_NE(d, nullptr);
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(W(d, "d0"))), "10.00");
    // Same kind, same values: nothing reaches the core.
    gtk_button_clicked(GTK_BUTTON(W(d, "ok")));
    EXPECT_EQ(Rec.limits, 0);
    EXPECT_EQ(MainState.depth, 0);

    ContourDialogCommand(nullptr, GINT_TO_POINTER(2));
    gtk_entry_set_text(GTK_ENTRY(W(d, "c0")), "0.1234567890");  // ten characters and more: read whole
    gtk_entry_set_text(GTK_ENTRY(W(d, "c1")), "abc");
    std::string text;
    {
        test::Responder r([&](GtkWindow* w) {
            text = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), "Close");
        });
        gtk_button_clicked(GTK_BUTTON(W(d, "ok")));
    }
    EXPECT_EQ(text, "\"abc\" is not a number.");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(d));
    EXPECT_EQ(Rec.limits, 0);
    EXPECT_EQ(ContourState.BoxCentre[0], 0.0f);
    gtk_entry_set_text(GTK_ENTRY(W(d, "c1")), " 0.5 ");
    gtk_button_clicked(GTK_BUTTON(W(d, "ok")));
    EXPECT_EQ(Rec.limits, 1);
    EXPECT_FLOAT_EQ(ContourState.BoxCentre[0], 0.123456789f);
    EXPECT_FLOAT_EQ(ContourState.BoxCentre[1], 0.5f);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(d));

    // A centre from an atom needs visible atoms.
    ContourDialogCommand(nullptr, GINT_TO_POINTER(2));
    text.clear();
    {
        test::Responder r([&](GtkWindow* w) {
            text = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), "Close");
        });
        gtk_button_clicked(GTK_BUTTON(W(d, "mouse")));
    }
    EXPECT_EQ(text, "Sorry. No atoms visible.");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(d));
    gtk_button_clicked(GTK_BUTTON(W(d, "cancel")));
}

TEST_F(ContourMapTest, SectionsDialogOrdersTheRange) {
    ContourState.SectionCount = {10, 12, 8};
    ContourDialogCommand(nullptr, GINT_TO_POINTER(3));
    GtkWidget* d = ContourDialog(3);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(W(d, "one")));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(W(d, "section0")), 6);
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(W(d, "sectionN")), 3);
    gtk_button_clicked(GTK_BUTTON(W(d, "ok")));
    EXPECT_EQ(ContourState.First, 2);
    EXPECT_EQ(ContourState.Last, 5);
    EXPECT_EQ(Rec.draws, 1);
    ContourDialogCommand(nullptr, GINT_TO_POINTER(3));
    gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(W(d, "radio1")), TRUE);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(W(d, "one")));
    gtk_spin_button_set_value(GTK_SPIN_BUTTON(W(d, "section")), 4);
    gtk_button_clicked(GTK_BUTTON(W(d, "ok")));
    EXPECT_EQ(ContourState.First, 3);
    EXPECT_EQ(ContourState.Last, 3);
    EXPECT_EQ(MainState.depth, 0);
}
