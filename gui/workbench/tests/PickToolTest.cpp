// The atom-picking toolbar with a recording double of the core's pick
// entries: what each tool asks of the core, the clicks that press "Ok",
// the core's error codes, the two-step tools, the peak toolbars' Back and
// the least-squares selection that returns to its dialog.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/gui_bridge/PickEntries.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/PickTool.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

using namespace vek;

namespace {

struct CoreRecord {
    std::vector<int> operations, polygons, unlabelled;
    int applies = 0, closes = 0, clears = 0, finds = 0;
    int applyAnswer = 0, closeAnswer = 0, labelsAnswer = 0, peaks = 0, picked = 3;
    int renamedNumber = 0;
    std::string renamedText, foundText;
};
CoreRecord Core;

void InstallDouble() {
    Core = CoreRecord{};
    PickOperations.SetPickOperation = [](int op) {
        Core.operations.push_back(op);
        return 0;
    };
    PickOperations.StartPolygonSelection = [](int mode) {
        Core.polygons.push_back(mode);
        return 0;
    };
    PickOperations.PickAtom = [](int, int) { return Core.picked; };
    PickOperations.ApplyPickOperation = [] {
        ++Core.applies;
        return Core.applyAnswer;
    };
    PickOperations.ClosePolygonSelection = [] {
        ++Core.closes;
        return Core.closeAnswer;
    };
    PickOperations.ClearSelectionMode2D = [] { ++Core.clears; };
    PickOperations.CountMovableLabels = [](int& hidden) {
        hidden = 0;
        return Core.labelsAnswer;
    };
    PickOperations.FindAtom2D = [](const char* t, int n) {
        ++Core.finds;
        Core.foundText.assign(t, static_cast<std::size_t>(n));
        return 0;
    };
    PickOperations.RenameAtom2D = [](int number, const char* t, int n) {
        Core.renamedNumber = number;
        Core.renamedText.assign(t, static_cast<std::size_t>(n));
        return 0;
    };
    PickOperations.NewPeaksNotLabelled = [](int mode) {
        Core.unlabelled.push_back(mode);
        return mode == 0 ? Core.peaks : 0;
    };
}

class PickToolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekpick");
        MainState.Reset();
        PickState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallDouble();
    }
    void TearDown() override {
        PickOperations = {};
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        PickState.Reset();
        test::Drain();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    static GtkWidget* W(const char* key) { return GetWidgetData(MainState.window, key); }
    static bool Shown(const char* key) {
        GtkWidget* w = W(key);
        GtkWidget* item = w ? gtk_widget_get_parent(w) : nullptr;
        return w && item && GTK_WIDGET_VISIBLE(w) && GTK_WIDGET_VISIBLE(item);
    }
    static std::string Prompt() { return gtk_label_get_text(GTK_LABEL(W("labelG1"))); }
    static std::string Top() { return MainState.toolbarNames[static_cast<std::size_t>(MainState.toolbarTop)]; }
    static void Click(int x = 40, int y = 50) {
        GtkWidget* area = W(keys::AreaGrafica);
        GdkEvent* e = gdk_event_new(GDK_BUTTON_PRESS);
        e->button.window = GDK_WINDOW(g_object_ref(area->window));
        e->button.button = 1;
        e->button.x = x;
        e->button.y = y;
        gtk_widget_event(area, e);
        gdk_event_free(e);
    }
    // Runs the action while a message box answers Close (or the given
    // button); returns the box's text.
    template <typename F> static std::string Answered(F action, const char* button = "Close") {
        std::string text;
        test::Responder r([&](GtkWindow* w) {
            text = test::FindMessageText(GTK_WIDGET(w));
            test::ClickButton(GTK_WIDGET(w), button);
        });
        action();
        return text;
    }
    std::filesystem::path root_;
};

} // namespace

TEST_F(PickToolTest, EachToolArmsItsOperation) {
    const struct {
        const char* tool;
        const char* prompt;
        int operation, polygon, clicks, mark;
        bool ok, closePolygon, spin;
    } cases[] = {
        {"Who", "Info on selected atoms: Click on Atoms ", 1, 0, 1, 1, false, false, false},
        // Contains "delete" only with a capital: the atom row, not the polygon.
        {"Delete Atoms", "Delete atoms: Click on atoms to delete", 2, 0, 1, 0, true, false, false},
        {"delete", "Enclose in a polygon the atoms to delete", 0, 1, 1, 0, false, true, false},
        {"Move Atomsp2", "Move Atoms: Select atom to minimize distances", 7, 0, 1, 1, true, true, false},
        {"Move Atoms", "Enclose in a polygon the atoms to be moved", 0, 7, 1, 0, false, true, false},
        {"Tetrahedronp2", "Now click on two vertices of the tetrahedron to complete", 10, 0, 2, 0, true, false, false},
        {"Octahedron", "Octahedron: Click on central atom", 110, 0, 1, 0, true, false, false},
        {"Torsion Angles", "Torsion angles: Click on 4 atoms", 14, 0, 4, 1, false, false, false},
        {"Angles", "Angles: Click on 3 atoms", 13, 0, 3, 1, false, false, false},
        // The sphere and the distances share operation 12 and differ in clicks.
        {"Sphere", "Sphere: Click on atom(s). Radius of the sphere:", 12, 0, 1, 1, false, false, true},
        {"Distances", "Distances: Click on 2 atoms", 12, 0, 2, 1, false, false, false},
        {"Change species", "Change species: Click on atoms to change the atomic species", 3, 0, 1, 0, true, false, false},
        {"OneAtom", "Select atom as center of contour box", 80, 0, 1, 0, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tool);
        Core.operations.clear();
        Core.polygons.clear();
        EnterPickTool(nullptr, c.tool);
        EXPECT_EQ(Top(), "toolbar_g1");
        EXPECT_EQ(Prompt(), c.prompt);
        EXPECT_EQ(Core.operations, c.operation ? std::vector<int>{c.operation} : std::vector<int>{});
        EXPECT_EQ(Core.polygons, c.polygon ? std::vector<int>{c.polygon} : std::vector<int>{});
        if (c.polygon) {
            EXPECT_EQ(PickState.polygonMode, c.polygon);
        }
        EXPECT_EQ(PickState.clicksNeeded, c.clicks);
        EXPECT_EQ(PickState.markMode, c.mark);
        EXPECT_EQ(Shown("Ok"), c.ok);
        EXPECT_EQ(Shown("Close Polygon"), c.closePolygon);
        EXPECT_EQ(Shown("spinG1"), c.spin);
        EXPECT_FALSE(Shown("entryG1"));
        gtk_button_clicked(GTK_BUTTON(W("BackG1")));
        EXPECT_EQ(Top(), "toolbar_main");
        EXPECT_EQ(PickState.clicksNeeded, 0);
        PickState.boxCentre = 0;
    }
    // A name matching no tool pushes the toolbar and arms nothing.
    Core.operations.clear();
    EnterPickTool(nullptr, "Nothing like it");
    EXPECT_EQ(Top(), "toolbar_g1");
    EXPECT_TRUE(Core.operations.empty());
    EXPECT_EQ(PickState.clicksNeeded, 0);
}

TEST_F(PickToolTest, ClicksPressOkAndTheToolRearms) {
    EnterPickTool(nullptr, "Distances");
    Click();
    EXPECT_EQ(Core.applies, 0);
    EXPECT_EQ(PickState.clickCount, 1);
    Click();
    // The second click presses Ok: the core applies, the tool is armed again.
    EXPECT_EQ(Core.applies, 1);
    EXPECT_EQ(Core.operations, (std::vector<int>{12, 12}));
    EXPECT_EQ(PickState.clicksNeeded, 2);
    EXPECT_EQ(PickState.clickCount, 0);
    EXPECT_EQ(Top(), "toolbar_g1");

    // A click on no atom counts nothing.
    Core.picked = -1;
    Click();
    EXPECT_EQ(PickState.clickCount, 0);
    Core.picked = 3;

    // Mark mode 0 waits for the user's Ok.
    gtk_button_clicked(GTK_BUTTON(W("BackG1")));
    EnterPickTool(nullptr, "Change species");
    Click();
    Click();
    EXPECT_EQ(Core.applies, 1);
    EXPECT_EQ(PickState.clickCount, 2);
    gtk_button_clicked(GTK_BUTTON(W("Ok")));
    EXPECT_EQ(Core.applies, 2);
    EXPECT_EQ(PickState.clickCount, 0);
}

TEST_F(PickToolTest, CoreErrorsAreShownAndTheToolStaysArmed) {
    const struct {
        int answer;
        const char* text;
        int clears;
    } cases[] = {{2, "At the least you should click on three atoms!", 0},
                 {5, "No atoms selected!", 0},
                 {8, "No atoms selected to minimize distances!", 0},
                 {99, "Wrong operation required", 1}};
    EnterPickTool(nullptr, "Complete");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Core.applyAnswer = c.answer;
        Core.clears = 0;
        EXPECT_EQ(Answered([] { gtk_button_clicked(GTK_BUTTON(W("Ok"))); }), c.text);
        EXPECT_EQ(Core.clears, c.clears);
        EXPECT_EQ(Top(), "toolbar_g1");
        EXPECT_EQ(PickState.clicksNeeded, 5);
        EXPECT_EQ(Core.operations.back(), 8);
    }
    gtk_button_clicked(GTK_BUTTON(W("BackG1")));
    const struct {
        int answer;
        const char* text;
    } polygon[] = {{6, "No polygon!"}, {7, "No atoms in the polygon!"}, {3, "Wrong operation required"}};
    EnterPickTool(nullptr, "hide");
    for (const auto& c : polygon) {
        SCOPED_TRACE(c.answer);
        Core.closeAnswer = c.answer;
        Core.polygons.clear();
        EXPECT_EQ(Answered([] { gtk_button_clicked(GTK_BUTTON(W("Close Polygon"))); }), c.text);
        EXPECT_EQ(Core.polygons, std::vector<int>{2});
    }
}

TEST_F(PickToolTest, TwoStepToolsAlternate) {
    EnterPickTool(nullptr, "Move Atoms");
    EXPECT_EQ(Core.polygons, std::vector<int>{7});
    gtk_button_clicked(GTK_BUTTON(W("Close Polygon")));
    EXPECT_EQ(PickState.toolName, "Move Atomsp2");
    EXPECT_EQ(Core.operations, std::vector<int>{7});
    EXPECT_TRUE(Shown("Close Polygon"));
    Click(); // one pick presses Ok; after success the tool is back at its first step
    EXPECT_EQ(Core.applies, 1);
    EXPECT_EQ(PickState.toolName, "Move Atoms");
    EXPECT_EQ(Core.polygons, (std::vector<int>{7, 7}));
    EXPECT_EQ(Top(), "toolbar_g1");
    EXPECT_EQ(MainState.toolbarTop, 1);

    gtk_button_clicked(GTK_BUTTON(W("BackG1")));
    Core.operations.clear();
    EnterPickTool(nullptr, "Tetrahedron");
    Click();
    gtk_button_clicked(GTK_BUTTON(W("Ok")));
    EXPECT_EQ(PickState.toolName, "Tetrahedronp2");
    gtk_button_clicked(GTK_BUTTON(W("Ok")));
    EXPECT_EQ(PickState.toolName, "Tetrahedron");
    EXPECT_EQ(Core.operations, (std::vector<int>{110, 10, 110}));
}

TEST_F(PickToolTest, LabelsFindAndRename) {
    // Labels switched off: the warning, and the toolbar is not pushed.
    Core.labelsAnswer = 1;
    EXPECT_EQ(Answered([] { EnterPickTool(nullptr, "Move Labels"); }), "No labels to move!");
    EXPECT_EQ(Top(), "toolbar_main");
    EXPECT_TRUE(Core.operations.empty());
    Core.labelsAnswer = 0;
    EnterPickTool(nullptr, "Move Labels");
    EXPECT_EQ(Top(), "toolbar_g1");
    EXPECT_EQ(Core.operations, std::vector<int>{40});
    EXPECT_EQ(PickState.markMode, 100);
    EXPECT_TRUE(Shown("icon_cest"));
    gtk_button_clicked(GTK_BUTTON(W("BackG1")));

    EnterPickTool(nullptr, "Find");
    GtkWidget* entry = W("entryG1");
    EXPECT_TRUE(Shown("entryG1"));
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(entry));
    gtk_entry_set_text(GTK_ENTRY(entry), "O11");
    gtk_widget_activate(entry);
    EXPECT_EQ(Core.finds, 1);
    EXPECT_EQ(Core.foundText, "O11");
    gtk_button_clicked(GTK_BUTTON(W("BackG1")));

    EnterPickTool(nullptr, "ReName");
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(entry));
    Core.picked = 4;
    Click();
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(entry));
    EXPECT_EQ(PickState.selectedLabel, 3);
    gtk_entry_set_text(GTK_ENTRY(entry), "C12");
    gtk_widget_activate(entry);
    EXPECT_EQ(Core.finds, 1); // the Find handler was disconnected
    EXPECT_EQ(Core.renamedNumber, 4);
    EXPECT_EQ(Core.renamedText, "C12");
    EXPECT_EQ(PickState.renameBuffer, "C12");
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(entry));
}

TEST_F(PickToolTest, PeakToolbarBackAsksAboutUnlabelledPeaks) {
    PushToolbar(MainState.window, "four");
    EnterPickTool(nullptr, "FourDist");
    EXPECT_EQ(Core.operations, std::vector<int>{24});
    gtk_button_clicked(GTK_BUTTON(W("BackG1")));
    ASSERT_EQ(Top(), "toolbar_four");
    GtkWidget* back = GetWidgetData(W("toolbar_four"), "Back");
    ASSERT_NE(back, nullptr);
    Core.peaks = 3;
    EXPECT_EQ(Answered([&] { gtk_button_clicked(GTK_BUTTON(back)); }, "No"),
              "3 new peaks not labelled. \nOK to discard them?");
    EXPECT_EQ(Top(), "toolbar_four");
    EXPECT_EQ(Core.unlabelled, std::vector<int>{0});
    Answered([&] { gtk_button_clicked(GTK_BUTTON(back)); }, "Yes");
    EXPECT_EQ(Core.unlabelled, (std::vector<int>{0, 0, -1}));
    EXPECT_EQ(Top(), "toolbar_main");
}

TEST_F(PickToolTest, SelectionForLeastSquaresReturnsToItsDialog) {
    GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    g_object_set_data(G_OBJECT(MainState.window), "win_dlg", dialog);
    gtk_widget_show(dialog);
    EnterSelectionTool(MainState.window, 3, 1);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(dialog));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(dialog));
    EXPECT_EQ(Core.polygons, std::vector<int>{8});
    EXPECT_EQ(Prompt(), "Enclose in a polygon the atoms to be selected");
    EXPECT_TRUE(Shown("Close Polygon"));
    EXPECT_FALSE(Shown("Ok"));
    gtk_button_clicked(GTK_BUTTON(W("Close Polygon")));
    EXPECT_EQ(Core.closes, 1);
    EXPECT_EQ(Top(), "toolbar_main");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(dialog));
    EXPECT_EQ(PickState.returnToDialog, 0);

    EnterSelectionTool(MainState.window, 1, 1);
    EXPECT_EQ(Core.operations, std::vector<int>{23});
    EXPECT_TRUE(Shown("Ok"));
    Click();
    EXPECT_EQ(Core.applies, 0); // waits for Ok
    gtk_button_clicked(GTK_BUTTON(W("Ok")));
    EXPECT_EQ(Core.applies, 1);
    EXPECT_EQ(Top(), "toolbar_main");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
    gtk_widget_destroy(dialog);
}

TEST_F(PickToolTest, BoxCentreFromAnAtomFillsTheLimitsDialog) {
    PickOperations.LabelTableText = [](int i) { return std::string(i == 1 ? "0.1250" : i == 2 ? "0.5000" : "0.7500"); };
    GtkWidget* dialog = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    GtkWidget* box = gtk_vbox_new(FALSE, 0);
    gtk_container_add(GTK_CONTAINER(dialog), box);
    for (const char* key : {"c0", "c1", "c2"}) {
        GtkWidget* e = gtk_entry_new();
        gtk_box_pack_start(GTK_BOX(box), e, FALSE, FALSE, 0);
        g_object_set_data(G_OBJECT(dialog), key, e);
    }
    g_object_set_data(G_OBJECT(MainState.window), "win_dlg", dialog);
    EnterPickTool(nullptr, "OneAtom");
    EXPECT_EQ(PickState.boxCentre, 1);
    Click();
    EXPECT_EQ(Core.applies, 0); // mark mode 0 waits for Ok
    gtk_button_clicked(GTK_BUTTON(W("Ok")));
    EXPECT_EQ(Core.applies, 1);
    EXPECT_EQ(PickState.boxCentre, 0);
    EXPECT_EQ(Top(), "toolbar_main");
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(dialog));
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(GetWidgetData(dialog, "c0"))), "0.1250");
    EXPECT_STREQ(gtk_entry_get_text(GTK_ENTRY(GetWidgetData(dialog, "c2"))), "0.7500");
    gtk_widget_destroy(dialog);
}
