// Defined items: their lines, the summary, a failed computation, the
// limit of 100 items of a kind; the run tool bar's state record.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/DefinedItems.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace vek;

namespace {
int Calls = 0;
int FailNext = 0;
void GroupOfTwelve(int kind, float first[6], float second[6], int& error) {
    ++Calls;
    error = FailNext;
    if (kind == 4) first[0] = 12;
    if (kind == 3)
        for (int k = 0; k < 3; ++k) {
            first[k] = 1.5f * static_cast<float>(k);
            second[k] = 1.0f / 3.0f;
        }
}
} // namespace

TEST(DefinedItems, LinesSummaryFailureAndLimit) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    test::Watchdog watchdog(10000);
    DefinedItems.Reset();
    SetDefinedItemComputer(GroupOfTwelve);
    DefinedItems.currentKind = 4;
    for (int i = 0; i < 3; ++i) EXPECT_EQ(AddDefinedItem(), 0);
    ASSERT_EQ(DefinedItems.lines[3].size(), 3u);
    EXPECT_EQ(DefinedItems.lines[3][2], "G 3 12 atoms in the group");
    DefinedItems.currentKind = 3;
    EXPECT_EQ(AddDefinedItem(), 0);
    EXPECT_EQ(DefinedItems.lines[2][0], "B 1 0 0.333333 1.5 0.333333 3 0.333333");
    EXPECT_EQ(ShowDefinedItemsSummary(),
              "\n0 Quadratic planes\n0 Quadratic lines\n1 Barycentres\n3 Groups of atoms\n0 Single atoms\n");
    // A failed computation adds nothing.
    FailNext = 1;
    EXPECT_EQ(AddDefinedItem(), 1);
    EXPECT_EQ(DefinedItems.counts[2], 1);
    FailNext = 0;
    // The 101st item of a kind is refused before the core is asked.
    DefinedItems.counts[2] = kDefinedItemCapacity;
    const int before = Calls;
    {
        std::string message;
        test::Responder close([&](GtkWindow* w) {
            message = test::FindMessageText(GTK_WIDGET(w));
            gtk_dialog_response(GTK_DIALOG(w), GTK_RESPONSE_CLOSE);
        });
        EXPECT_EQ(AddDefinedItem(), -1);
        EXPECT_TRUE(close.Fired());
        EXPECT_NE(message.find("At most 100 items"), std::string::npos) << message;
    }
    EXPECT_EQ(Calls, before);
    EXPECT_EQ(DefinedItems.counts[2], kDefinedItemCapacity);
    SetDefinedItemComputer(nullptr);
    DefinedItems.Reset();
}

TEST(RunToolbarState, SkipEnabledStopDisabledViewerHidden) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const auto root = test::MakeScratchHome("vekruntb");
    MainState.Reset();
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
    ASSERT_EQ(InitGui(), 0);
    ASSERT_NE(BuildMainWindow(), nullptr);
    MainState.guiUp = 1;
    const int record[4] = {0, 1, 2, -1};
    SetRunToolbarState(record);
    GtkWidget* skip = GetWidgetData(MainState.window, "Skip");
    GtkWidget* stop = GetWidgetData(MainState.window, "SkiporStop");
    auto* viewer = GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "ovix"));
    ASSERT_TRUE(skip && stop && viewer);
    EXPECT_TRUE(GTK_WIDGET_SENSITIVE(skip));
    EXPECT_FALSE(GTK_WIDGET_SENSITIVE(stop));
    EXPECT_TRUE(GTK_WIDGET_VISIBLE(gtk_widget_get_parent(stop)));
    EXPECT_FALSE(gtk_action_get_visible(viewer));
    gtk_widget_destroy(MainState.window);
    MainState.Reset();
    test::Drain();
    std::filesystem::remove_all(root);
}
