// Refine > Fourier under Xvfb: the dialog refused without reflections,
// filled from the core (atoms, proposed peaks, the cube edge up to the
// longest cell edge), the request Go hands over (fixed-point level and grid
// step, the region of the cube: -1, 1, 0 after an edge change, 2 after a
// drag in the graphics area), Cancel and the frame's close.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/gui_bridge/FourierEntries.h"
#include "core/model/Display2D.h"
#include "core/model/ModelRecords.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/FourierDialog.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace vek;

namespace {

std::vector<FourierRequestBlock> Requests;
int32_t RunAnswer = 0;

void RecordRun(int32_t& status, const FourierRequestBlock& r) {
    Requests.push_back(r);
    status = RunAnswer;
}

AtomRecord Carbon(const char* label, int species) {
    AtomRecord a;
    a.X = 0.1f;
    a.Biso = 3;
    a.SpeciesCode = species * 10000;
    a.Label = label;
    a.Label.resize(16, ' ');
    return a;
}

GtkWidget* Part(const char* key) { return GetWidgetData(FourierDialogWindow(), key); }
GtkSpinButton* SpinOf(const char* key) { return GTK_SPIN_BUTTON(GetWidgetData(Part(key), keys::Spin)); }
void Click(const char* key) { gtk_button_clicked(GTK_BUTTON(Part(key))); }
void Toggle(const char* key) { gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(Part(key)), TRUE); }

class FourierDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekfourier");
        MainState.Reset();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        InstallFourierDialog();
        FourierEntryHooks.RunFourier = RecordRun;
        Requests.clear();
        RunAnswer = 0;
        float cell[13] = {7, 14.5f, 9, 90, 90, 90};
        SetCell(cell);
        SymmetryData.opCount = 4;
        SymmetryData.centro = 1;
        SymmetryData.latticeMultiplicity = 1;
        CrystalData.nSpecies = 1;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesInCell(1) = 64;
        ReflectionCounts.nrefl = 50;
        Display2DState.Reset();
        FourierRequest.Reset();
        AtomCounts.Reset();
        AtomCounts.AtomCapacity = 10;
        AllocAtomi(1);
        SyncMainModelToCore({Carbon("C1", 1), Carbon("Q1", 0), Carbon("C2", 1)}, {});
    }
    void TearDown() override {
        if (GtkWidget* d = FourierDialogWindow()) gtk_widget_hide(d);
        FourierEntryHooks = {};
        ProcedureDialogs = {};
        AllocAtomi(2);
        AtomCounts.Reset();
        ReflectionCounts.nrefl = 0;
        CrystalData.Reset();
        SymmetryData.Reset();
        Display2DState.Reset();
        test::EndWorkbenchWindow(root_);
    }
    static void Open() {
        gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Fourier")));
        test::Drain();
    }
    fs::path root_;
};

} // namespace

TEST_F(FourierDialogTest, WithoutReflectionsTheDialogStaysClosed) {
    ReflectionCounts.nrefl = 0;
    Open();
    EXPECT_TRUE(FourierDialogWindow() == nullptr || !GTK_WIDGET_VISIBLE(FourierDialogWindow()));
}

TEST_F(FourierDialogTest, OpensWithTheCoreFiguresAndGoSendsTheRequest) {
    Open();
    ASSERT_NE(FourierDialogWindow(), nullptr);
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(FourierDialogWindow()));
    EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(FourierDialogWindow())), "Fourier Synthesis");
    // The peak Q1 left the model: 2 atoms, (64 - 2 x 8) / 8 = 6 peaks proposed.
    EXPECT_STREQ(gtk_label_get_text(GTK_LABEL(Part("info"))), "Info: 2 atoms in current model");
    EXPECT_EQ(gtk_spin_button_get_value_as_int(SpinOf("add")), 6);
    double low = 0, high = 0;
    gtk_spin_button_get_range(SpinOf("edge"), &low, &high);
    EXPECT_DOUBLE_EQ(low, 0.1);
    EXPECT_NEAR(high, 14.5, 1e-6);
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part("unitcell"))));
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part("2fobs"))));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(Part("edge")));
    // The whole cell, a difference map, level and step rounded half up.
    Toggle("fobs");
    gtk_spin_button_set_value(SpinOf("level"), 2.3);
    Click("button1");
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Type, 3);
    EXPECT_EQ(Requests[0].Peaks, 6);
    EXPECT_EQ(Requests[0].Level, 23);
    EXPECT_EQ(Requests[0].Region, -1);
    EXPECT_EQ(Requests[0].GridStep, 20);
    EXPECT_EQ(Requests[0].Last, 0);
    EXPECT_FALSE(GTK_WIDGET_VISIBLE(FourierDialogWindow()));
    EXPECT_EQ(Display2DState.RegionMode, -1);
    EXPECT_EQ(MainState.busyCurrent, 1); // the indicator is back after the run
    EXPECT_EQ(MainState.interaction, 1);

    // The cube: shown (1), then its edge changed (0); the type is kept.
    struct Case {
        const char* what;
        double level, step, edge;
        int levelSent, stepSent, region;
    } cases[] = {{"cube shown", 2.0, 0.25, 0, 20, 25, 1}, {"edge changed", 0.4, 0.5, 3.5, 4, 50, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Requests.clear();
        Open();
        Toggle("ifcubo");
        EXPECT_TRUE(GTK_WIDGET_SENSITIVE(Part("edge")));
        gtk_spin_button_set_value(SpinOf("level"), c.level);
        gtk_spin_button_set_value(SpinOf("step"), c.step);
        if (c.edge > 0) gtk_spin_button_set_value(SpinOf("edge"), c.edge);
        Click("button1");
        ASSERT_EQ(Requests.size(), 1u);
        EXPECT_EQ(Requests[0].Type, 3);
        EXPECT_EQ(Requests[0].Level, c.levelSent);
        EXPECT_EQ(Requests[0].GridStep, c.stepSent);
        EXPECT_EQ(Requests[0].Region, c.region);
    }
    EXPECT_FLOAT_EQ(Display2DState.CubeEdge, 3.5f);
}

TEST_F(FourierDialogTest, DraggingInTheAreaMovesTheCubeAndCancelDropsIt) {
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    ASSERT_NE(area, nullptr);
    ASSERT_NE(area->window, nullptr);
    MainState.interaction = 1;
    auto event = [&](GdkEventType type, double x, double y, guint state) {
        GdkEvent* e = gdk_event_new(type);
        e->any.window = GDK_WINDOW(g_object_ref(area->window));
        if (type == GDK_MOTION_NOTIFY) {
            e->motion.x = x;
            e->motion.y = y;
            e->motion.state = state;
        } else {
            e->button.x = x;
            e->button.y = y;
            e->button.button = 1;
        }
        gtk_widget_event(area, e);
        gdk_event_free(e);
    };
    Open();
    // Region mode 1 when the dialog opens again with the cube chosen.
    Display2DState.RegionMode = 1;
    Open();
    EXPECT_TRUE(gtk_toggle_button_get_active(GTK_TOGGLE_BUTTON(Part("ifcubo"))));
    ASSERT_TRUE(FourierCubeShown());
    event(GDK_BUTTON_PRESS, 100, 100, 0);
    event(GDK_MOTION_NOTIFY, 101, 101, GDK_BUTTON1_MASK); // too small a move
    EXPECT_EQ(Display2DState.CubeShiftX, 0);
    event(GDK_MOTION_NOTIFY, 120, 110, GDK_BUTTON1_MASK);
    event(GDK_MOTION_NOTIFY, 130, 104, GDK_BUTTON1_MASK);
    EXPECT_EQ(Display2DState.RegionMode, 2);
    EXPECT_EQ(Display2DState.CubeShiftX, 30);
    EXPECT_EQ(Display2DState.CubeShiftY, 4);
    Click("button1");
    ASSERT_EQ(Requests.size(), 1u);
    EXPECT_EQ(Requests[0].Region, 2);
    EXPECT_EQ(Display2DState.CubeShiftX, 0);
    // Cancel, and the frame's close acting as Cancel: nothing is sent.
    for (bool frame : {false, true}) {
        SCOPED_TRACE(frame ? "frame close" : "Cancel");
        Open();
        Toggle("ifcubo");
        ASSERT_EQ(MainState.depth, 1);
        if (frame) {
            GdkEvent* e = gdk_event_new(GDK_DELETE);
            e->any.window = GDK_WINDOW(g_object_ref(FourierDialogWindow()->window));
            gtk_main_do_event(e);
            gdk_event_free(e);
        } else {
            Click("button2");
        }
        test::Drain();
        EXPECT_FALSE(GTK_WIDGET_VISIBLE(FourierDialogWindow()));
        EXPECT_EQ(Display2DState.RegionMode, -1);
        EXPECT_EQ(MainState.depth, 0);
    }
    EXPECT_EQ(Requests.size(), 1u);
}
