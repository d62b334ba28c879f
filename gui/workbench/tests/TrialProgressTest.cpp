// The trial progress panel under a real display: the section list of the
// run, step marking, the counters and the bar, and the panel moving out of
// and back into the main window.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "core/data/ReflectionBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/run/StatusLine.h"
#include "core/util/RunFlags.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/ShellRegistration.h"
#include "gui/workbench/TrialProgress.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vek;

TEST(TrialCounterText, WordsAndCountsByWhatIsGiven) {
    struct Case { int trial, trialCount, block, blockCount, kind; const char* expected; };
    const Case cases[] = {
        {5, 10, 2, 3, 0, "Block #2 of 3\nPhasing\n5 of 10"},
        {0, 10, 2, 3, 0, "Block #2 of 3\n"},
        {7, 20, 0, 1, 0, "Phasing\n7 of 20"},
        {0, 0, 0, 0, 0, "\n"},
        {5, 10, 2, 3, 1, "Trial #2 of 3\nCycle\n5 of 10"},
        {4, 9, 0, 0, 1, "Cycle\n4 of 9"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        char text[100];
        EXPECT_STREQ(TrialCounterText(c.trial, c.trialCount, c.block, c.blockCount, c.kind, text, sizeof text),
                     c.expected);
    }
}

namespace {

class TrialPanelTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        root_ = test::MakeScratchHome("vektrial");
    }
    static void TearDownTestSuite() { fs::remove_all(root_); }

    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        MainState.Reset();
        ResetRunState();
        SectionProgram.Reset();
        SolveOptions.Reset();
        char arg0[] = "korvan";
        char* argv[] = {arg0, nullptr};
        ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
        ASSERT_EQ(InitGui(), 0);
        ASSERT_NE(BuildMainWindow(), nullptr);
        MainState.busyFlag = 0;
        test::Drain();
        // data, graphics, phase, end
        const int codes[] = {23, 10, 4, 7};
        SectionProgram.SectionCount = 4;
        for (int i = 0; i < 4; ++i) SectionProgram.SectionCodes(static_cast<std::size_t>(i + 1)) = codes[i];
    }
    void TearDown() override {
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        SectionProgram.Reset();
        SolveOptions.Reset();
        RunFlags.Reset();
        RunProgressHooks.Reset();
        test::Drain();
    }

    static GtkWidget* Part(const char* key) { return GetWidgetData(MainState.window, key); }
    static GtkTextBuffer* ListBuffer() { return gtk_text_view_get_buffer(GTK_TEXT_VIEW(Part("listacom"))); }
    static int LineCount() { return gtk_text_buffer_get_line_count(ListBuffer()); }
    static std::string LineText(int line) {
        GtkTextIter a, b;
        gtk_text_buffer_get_iter_at_line(ListBuffer(), &a, line);
        b = a;
        gtk_text_iter_forward_to_line_end(&b);
        gchar* t = gtk_text_buffer_get_text(ListBuffer(), &a, &b, FALSE);
        std::string s = t;
        g_free(t);
        return s;
    }
    static GdkPixbuf* LineIcon(int line) {
        GtkTextIter a;
        gtk_text_buffer_get_iter_at_line(ListBuffer(), &a, line);
        return gtk_text_iter_get_pixbuf(&a);
    }
    // Tags on the line's first letter (after the icon).
    static bool LineHas(int line, const char* tag) {
        GtkTextIter a;
        gtk_text_buffer_get_iter_at_line_offset(ListBuffer(), &a, line, 1);
        GtkTextTag* t = gtk_text_tag_table_lookup(gtk_text_buffer_get_tag_table(ListBuffer()), tag);
        return t && gtk_text_iter_has_tag(&a, t);
    }
    static std::string LabelOf(const char* key) {
        GtkWidget* label = gtk_bin_get_child(GTK_BIN(Part(key)));
        return gtk_label_get_text(GTK_LABEL(label));
    }
    static std::vector<GtkWidget*> BoxChildren() {
        std::vector<GtkWidget*> out;
        GList* children = gtk_container_get_children(GTK_CONTAINER(Part(keys::BoxScr)));
        for (GList* l = children; l; l = l->next) out.push_back(GTK_WIDGET(l->data));
        g_list_free(children);
        return out;
    }

    static fs::path root_;
};
fs::path TrialPanelTest::root_;

} // namespace

TEST_F(TrialPanelTest, BeginShowsTheHeadingAndTheSectionsWithoutGraphics) {
    const char* caption = "At 10:00:00 \nKorvan starts on: \nmy_cryst";
    ShowTrialProgress(0, 0, 0, 0, 0, 0, caption);
    GtkWidget* panel = TrialProgressPanelWidget();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(panel));
    // At the start of the box, beside the graphics area.
    const auto children = BoxChildren();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0], panel);
    EXPECT_EQ(children[1], Part(keys::DABox));
    EXPECT_EQ(LabelOf("intestazione"), caption);
    EXPECT_EQ(LineCount(), 4); // three lines and the empty one after the last line end
    const char* words[] = {"Data", "Phase", "End"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(words[i]);
        EXPECT_EQ(LineText(i), words[i]);
        EXPECT_EQ(LineIcon(i), TrialPanelIcon(false));
        EXPECT_TRUE(LineHas(i, "yellow_foreground"));
        EXPECT_TRUE(LineHas(i, "font_p"));
        EXPECT_TRUE(LineHas(i, "wide_margins"));
    }
    EXPECT_NE(TrialPanelIcon(false), TrialPanelIcon(true));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(Part("dati_trial")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(Part("phase_preview")));
    EXPECT_EQ(gtk_progress_bar_get_orientation(GTK_PROGRESS_BAR(Part("phase_preview"))), GTK_PROGRESS_BOTTOM_TO_TOP);
    EXPECT_STREQ(gtk_widget_get_name(Part("phase_preview")), "myprogress");
    EXPECT_FALSE(gtk_text_view_get_editable(GTK_TEXT_VIEW(Part("listacom"))));
}

TEST_F(TrialPanelTest, MarkingStepsLeavesOtherLinesAlone) {
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "start");
    // Step 1: only the first line changes.
    ShowTrialProgress(1, 0, 0, 0, 0, 0, "DATA");
    EXPECT_EQ(LineText(0), "DATA");
    EXPECT_TRUE(LineHas(0, "blue_foreground"));
    EXPECT_FALSE(LineHas(0, "yellow_foreground"));
    EXPECT_EQ(LineIcon(0), TrialPanelIcon(false));
    for (int i = 1; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(LineHas(i, "yellow_foreground"));
        EXPECT_FALSE(LineHas(i, "blue_foreground"));
    }
    EXPECT_EQ(LineText(1), "Phase");
    EXPECT_EQ(LineCount(), 4);

    // Step 3 straight after the list was filled.
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "again");
    ShowTrialProgress(3, 0, 0, 0, 0, 0, "END");
    EXPECT_EQ(LineCount(), 4);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(LineHas(i, "gray_foreground"));
        EXPECT_FALSE(LineHas(i, "yellow_foreground"));
    }
    EXPECT_EQ(LineText(0), "Data");
    EXPECT_EQ(LineIcon(0), TrialPanelIcon(false));
    EXPECT_EQ(LineText(1), "Phase");
    EXPECT_EQ(LineIcon(1), TrialPanelIcon(true));
    EXPECT_EQ(LineText(2), "END");
    EXPECT_TRUE(LineHas(2, "blue_foreground"));
    EXPECT_EQ(LineIcon(2), TrialPanelIcon(false));
    EXPECT_TRUE(LineHas(2, "font_p"));
}

TEST_F(TrialPanelTest, CountersAndBarShowAndHide) {
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "start");
    ShowTrialProgress(-2, 0, 10, 2, 3, 0, " ");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(Part("dati_trial")));
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(Part("phase_preview")));
    EXPECT_EQ(LabelOf("dati_trial"), "Block #2 of 3\n");
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(Part("phase_preview"))), 0.0);
    ShowTrialProgress(-2, 4, 10, 2, 3, 0, " ");
    EXPECT_EQ(LabelOf("dati_trial"), "Block #2 of 3\nPhasing\n4 of 10");
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(Part("phase_preview"))), 0.4);
    // A trial count of 0 gives an empty bar, not a division by zero.
    ShowTrialProgress(-2, 3, 0, 0, 0, 1, " ");
    EXPECT_EQ(LabelOf("dati_trial"), "Cycle\n3 of 0");
    EXPECT_DOUBLE_EQ(gtk_progress_bar_get_fraction(GTK_PROGRESS_BAR(Part("phase_preview"))), 0.0);
    ShowTrialProgress(-3, 0, 0, 0, 0, 0, " ");
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(Part("dati_trial")));
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(Part("phase_preview")));
}

TEST_F(TrialPanelTest, EndTakesThePanelOutAndBeginPutsTheSameBack) {
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "first");
    GtkWidget* panel = TrialProgressPanelWidget();
    ShowTrialProgress(-1, 0, 0, 0, 0, 0, " ");
    EXPECT_EQ(gtk_widget_get_parent(panel), nullptr);
    EXPECT_EQ(TrialProgressPanelWidget(), panel);
    EXPECT_EQ(BoxChildren(), (std::vector<GtkWidget*>{Part(keys::DABox)}));
    // Something else took the start of the box meanwhile: it makes room.
    GtkWidget* other = gtk_label_new("other");
    gtk_box_pack_start(GTK_BOX(Part(keys::BoxScr)), other, FALSE, FALSE, 0);
    g_object_add_weak_pointer(G_OBJECT(other), reinterpret_cast<gpointer*>(&other));
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "second");
    EXPECT_EQ(TrialProgressPanelWidget(), panel);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(BoxChildren(), (std::vector<GtkWidget*>{panel, Part(keys::DABox)}));
    EXPECT_EQ(LabelOf("intestazione"), "second");
    EXPECT_EQ(LineText(0), "Data");
    // Modes below -3 mark nothing.
    ShowTrialProgress(-7, 0, 0, 0, 0, 0, "x");
    EXPECT_EQ(LineText(0), "Data");
    EXPECT_EQ(LineCount(), 4);
}

TEST_F(TrialPanelTest, NothingWhileTheGuiIsDown) {
    MainState.guiUp = 0;
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "x");
    EXPECT_EQ(Part("listacom"), nullptr);
    EXPECT_EQ(BoxChildren().size(), 1u);
}

// The core lists the run's steps through the hook the shell installs.
TEST_F(TrialPanelTest, CoreRunStepsThroughTheInstalledHook) {
    RegisterWorkbenchShell();
    ASSERT_EQ(RunProgressHooks.UpdateTrialProgress, &UpdateTrialProgressHook);
    RunFlags.GraphicsWanted = 1;
    ShowTrialProgress(0, 0, 0, 0, 0, 0, "start");
    SectionProgram.SectionPointer = 3; // data, graphics, phase
    ShowRunSteps();
    EXPECT_EQ(LineText(0), "DATA");
    EXPECT_EQ(LineIcon(0), TrialPanelIcon(true));
    EXPECT_TRUE(LineHas(0, "gray_foreground"));
    EXPECT_EQ(LineText(1), "PHASE"); // the padded section word arrives trimmed
    EXPECT_TRUE(LineHas(1, "blue_foreground"));
    EXPECT_EQ(LineText(2), "End");
    EXPECT_TRUE(LineHas(2, "yellow_foreground"));
    // During a VLD run the counters speak of trials and cycles.
    SolveOptions.VldRun = 1;
    RunProgressHooks.UpdateTrialProgress(-2, 2, 8, 1, 4, " ");
    EXPECT_EQ(LabelOf("dati_trial"), "Trial #1 of 4\nCycle\n2 of 8");
}
