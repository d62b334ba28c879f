// The mouse on the graphics area through synthetic GDK events: drags hand
// their pointer codes to the core, a second release without motion is
// ignored, the wheel zooms; a dropped label stays inside the area.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "core/data/ModelCounts.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/GraphicsMouse.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

using namespace vek;

namespace {
std::vector<int> Moves, Commands;
int Ends = 0;
int RecordMove(int, int, int code) {
    Moves.push_back(code);
    return 0;
}
void RecordEnd(int) { ++Ends; }
int RecordCommand(int code, int) {
    Commands.push_back(code);
    return 0;
}

GdkEvent* NewEvent(GdkEventType type, GtkWidget* area) {
    GdkEvent* e = gdk_event_new(type);
    e->any.window = GDK_WINDOW(g_object_ref(area->window));
    return e;
}
void Motion(GtkWidget* area, guint state) {
    GdkEvent* e = NewEvent(GDK_MOTION_NOTIFY, area);
    e->motion.x = 20;
    e->motion.y = 30;
    e->motion.state = state;
    gtk_widget_event(area, e);
    gdk_event_free(e);
}
void Release(GtkWidget* area) {
    GdkEvent* e = NewEvent(GDK_BUTTON_RELEASE, area);
    e->button.button = 1;
    gtk_widget_event(area, e);
    gdk_event_free(e);
}
void Scroll(GtkWidget* area, GdkScrollDirection d) {
    GdkEvent* e = NewEvent(GDK_SCROLL, area);
    e->scroll.direction = d;
    gtk_widget_event(area, e);
    gdk_event_free(e);
}
} // namespace

TEST(GraphicsMouse, DragsReleasesAndTheWheel) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekmouse");
    MainState.Reset();
    GraphicsMouse.Reset();
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
    ASSERT_EQ(InitGui(), 0);
    ASSERT_NE(BuildMainWindow(), nullptr);
    gtk_widget_show(MainState.window);
    test::Drain();
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    ASSERT_NE(area, nullptr);
    PointerDrag.MoveWithPointer = RecordMove;
    PointerDrag.EndPointerDrag = RecordEnd;
    SetDisplayCommandRunner(RecordCommand);
    MainState.interaction = 1;
    AtomCounts.AtomCount = 2;

    Motion(area, 0); // no button, no key: nothing
    Motion(area, GDK_BUTTON1_MASK);
    Motion(area, GDK_BUTTON3_MASK);
    Motion(area, GDK_BUTTON1_MASK | GDK_SHIFT_MASK);
    Motion(area, GDK_BUTTON2_MASK | GDK_SHIFT_MASK);
    EXPECT_EQ(Moves, (std::vector<int>{1, 2, 11, 12}));
    Release(area);
    Release(area); // no motion in between: ignored
    EXPECT_EQ(Ends, 1);
    // Without the interaction flag the drag is not handed on.
    MainState.interaction = 0;
    Motion(area, GDK_BUTTON1_MASK);
    EXPECT_EQ(Moves.size(), 4u);

    Scroll(area, GDK_SCROLL_UP);
    Scroll(area, GDK_SCROLL_DOWN);
    EXPECT_EQ(Commands, (std::vector<int>{15, 16}));

    PointerDrag = {};
    SetDisplayCommandRunner(nullptr);
    AtomCounts.AtomCount = 0;
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    std::filesystem::remove_all(root);
}

TEST(GraphicsMouse, DroppedLabelStaysInsideTheArea) {
    const struct {
        int x, y, wantX, wantY;
    } cases[] = {{-5, 50, 2, 50}, {400, 50, 360, 50}, {100, -3, 100, 12}, {100, 300, 100, 288}, {100, 50, 100, 50}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        int x = c.x, y = c.y;
        ClampLabelDrop(x, y, 400, 300, 40, 12);
        EXPECT_EQ(x, c.wantX);
        EXPECT_EQ(y, c.wantY);
    }
}
