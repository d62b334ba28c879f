// File > Export: the refusals before anything is written, the CIF
// question only with reflections, the ellipsoid-style dialog, and an XYZ
// export that writes the current model beside the project.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/ProjectActions.h"
#include "core/model/Display2D.h"
#include "core/run/RunState.h"
#include "core/util/Text.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/ExportCommand.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PlotExportDialog.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

using namespace vek;

namespace {

class ExportCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekexport");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        ProjectSession.ProjectDirectory = Padded(root_.string(), 256);
        WorkFileNames.ProjectStem = Padded("sucrose", 256);
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        CrystalData.nSpecies = 0;
        ReflectionCounts.Reset();
        Display2D.CurrentStyle = 0;
        Display2D.DisplayAtomCount = 0;
        ProjectSession.ProjectDirectory = std::string(256, ' ');
        WorkFileNames.ProjectStem.clear();
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    static void TwoAtoms() {
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesZ(2) = 8;
        AtomCounts.AtomCount = 2;
        AllocAtomi(-1);
        AtomCounts.AtomCount = 2;
        const char* labels[] = {"C1", "O1"};
        const int codes[] = {10001, 20001};
        for (std::size_t i = 1; i <= 2; ++i) {
            Atomi.AtLabel.Set(i, labels[i - 1]);
            Atomi.AtCode(i) = codes[i - 1];
            Atomi.AtPosition(1, i) = 0.1f * static_cast<float>(i);
            Atomi.AtPosition(2, i) = 0.2f;
            Atomi.AtPosition(3, i) = 0.3f;
        }
    }
    // The text of the message box the export shows ("" when none).
    static std::string Shown(int code, const char* button = "Close") {
        std::string text;
        test::Responder r([&](GtkWindow* w) {
            text = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), button);
        });
        RunExportCommand(code);
        test::Drain();
        return text;
    }
    std::filesystem::path root_;
};

} // namespace

TEST_F(ExportCommandTest, RefusalsBeforeAnythingIsWritten) {
    // The plot style is checked first, even without a model.
    Display2D.CurrentStyle = 7;
    EXPECT_EQ(Shown(7), "Operation not supported for this plot style");
    Display2D.CurrentStyle = 1;
    EXPECT_EQ(Shown(5), "No structural model available to export");
    EXPECT_EQ(Shown(3), "No phases available to export");
    TwoAtoms();
    // Maps need phases, not a model.
    EXPECT_EQ(Shown(4), "No phases available to export");
    for (const auto& e : std::filesystem::directory_iterator(root_))
        EXPECT_EQ(e.path().filename().string().rfind("sucrose", 0), std::string::npos) << e.path();
}

TEST_F(ExportCommandTest, XyzExportWritesTheCurrentModel) {
    TwoAtoms();
    EXPECT_EQ(Shown(11), "");
    const auto file = root_ / "sucrose.xyz";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    // Two atoms, the structure's title, one line per atom with its element.
    EXPECT_EQ(text.str().rfind("2\nStructure sucrose\nC ", 0), 0u) << text.str();
    EXPECT_NE(text.str().find("\nO "), std::string::npos) << text.str();
}

TEST_F(ExportCommandTest, CifQuestionOnlyWithReflections) {
    TwoAtoms();
    ReflectionCounts.nrefl = 0;
    std::string asked;
    {
        test::Responder r([&](GtkWindow* w) {
            asked = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), "No");
        });
        RunExportCommand(13);
        test::Drain();
    }
    EXPECT_EQ(asked.find("Do you want also produce"), std::string::npos);
    ReflectionCounts.nrefl = 40;
    EXPECT_EQ(Shown(13, "No"), "Do you want also produce a\nreflection file in CIF format?");
}

TEST_F(ExportCommandTest, EllipsoidStyleDialogStoresTheChoice) {
    EXPECT_EQ(EllipsoidStyle, 1);
    test::Responder r([&](GtkWindow* w) {
        EXPECT_STREQ(gtk_window_get_title(w), "Select style");
        // The frame's close is swallowed: only a button ends the dialog.
        GdkEvent* e = gdk_event_new(GDK_DELETE);
        e->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(w)->window));
        gtk_main_do_event(e);
        gdk_event_free(e);
        EXPECT_TRUE(GTK_WIDGET_VISIBLE(GTK_WIDGET(w)));
        gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), "style3")));
    });
    EXPECT_EQ(ChooseEllipsoidStyle(), 3);
    EXPECT_EQ(EllipsoidStyle, 3);
    EXPECT_EQ(MainState.depth, 0);
}

TEST_F(ExportCommandTest, PlotExportOptionsArePacked) {
    const struct {
        int kind;
        std::vector<const char*> choose;
        bool ok;
        const char* title;
        int answer;
    } cases[] = {{1, {}, true, "PostScript export", 10},
                 {2, {"2", "5", "7"}, true, "HPGL export", 23},
                 {1, {"3"}, true, "PostScript export", 30},
                 {1, {"2"}, false, "PostScript export", -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        std::string title;
        test::Responder r([&](GtkWindow* w) {
            title = gtk_window_get_title(w);
            for (const char* key : c.choose)
                gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(GTK_WIDGET(w), key)), TRUE);
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), c.ok ? "ok" : "cancel")));
        });
        EXPECT_EQ(AskPlotExportOptions(c.kind), c.answer);
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(MainState.depth, 0);
    }
    // Closing the window answers as Cancel.
    test::Responder r([&](GtkWindow* w) {
        GdkEvent* e = gdk_event_new(GDK_DELETE);
        e->any.window = GDK_WINDOW(g_object_ref(GTK_WIDGET(w)->window));
        gtk_main_do_event(e);
        gdk_event_free(e);
    });
    EXPECT_EQ(AskPlotExportOptions(1), -1);
}
