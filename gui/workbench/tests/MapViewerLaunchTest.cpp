// "B_est Model" and "Map viewer" with a recording double of the core: the
// map-type answers handed over, Cancel, and what the window does with the
// program state the core leaves.
#include "GtkTestEnv.h"
#include "ScratchHome.h"
#include "WorkbenchWindow.h"
#include "core/gui_bridge/MapViewerEntries.h"
#include "core/gui_bridge/ProjectActions.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MapViewerLaunch.h"
#include "gui/workbench/ProgramConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

using namespace vek;

namespace {

std::vector<std::pair<int, int>> BestCalls;
std::vector<int> MapCalls;
int StateAfter = 0;

class MapViewerLaunchTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::GtkReady()) GTEST_SKIP() << "no display";
        root_ = test::MakeScratchHome("vekmapview");
        MainState.Reset();
        BestCalls.clear();
        MapCalls.clear();
        ASSERT_TRUE(test::StartWorkbenchWindow());
        MapViewerEntries.ShowBestModel = [](int& d, int& m) {
            BestCalls.emplace_back(d, m);
            ProjectSession.ProgramStateCode = StateAfter;
        };
        MapViewerEntries.MapForViewer = [](int& d) { MapCalls.push_back(d); };
    }
    void TearDown() override {
        MapViewerEntries = {};
        ProjectSession.ProgramStateCode = 0;
        if (MainState.window) gtk_widget_destroy(MainState.window);
        MainState.Reset();
        test::Drain();
        if (!root_.empty()) std::filesystem::remove_all(root_);
    }
    // Runs the command while the map-type dialog answers with the radio
    // button chosen (none: as it opened) and the button.
    template <typename F> static std::string Answer(F command, const char* radio, const char* button) {
        std::string title;
        test::Responder r([&](GtkWindow* w) {
            title = gtk_window_get_title(w);
            if (radio) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(GetWidgetData(GTK_WIDGET(w), radio)), TRUE);
            gtk_button_clicked(GTK_BUTTON(GetWidgetData(GTK_WIDGET(w), button)));
        });
        command();
        return title;
    }
    std::filesystem::path root_;
};

} // namespace

TEST_F(MapViewerLaunchTest, MapTypesReachTheCore) {
    EXPECT_EQ(Answer([] { BestModelCommand(nullptr, nullptr); }, nullptr, "ok"), "Best Model");
    Answer([] { BestModelCommand(nullptr, nullptr); }, "difference", "ok");
    Answer([] { BestModelCommand(nullptr, nullptr); }, "observed", "ok");
    EXPECT_EQ(BestCalls, (std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {0, 1}}));

    EXPECT_EQ(Answer([] { MapViewerCommand(nullptr, nullptr); }, nullptr, "ok"), "Map Viewer");
    Answer([] { MapViewerCommand(nullptr, nullptr); }, "difference", "ok");
    EXPECT_EQ(MapCalls, (std::vector<int>{0, 1}));

    // Cancel: no core call.
    Answer([] { BestModelCommand(nullptr, nullptr); }, "difference", "cancel");
    Answer([] { MapViewerCommand(nullptr, nullptr); }, nullptr, "cancel");
    EXPECT_EQ(BestCalls.size(), 3u);
    EXPECT_EQ(MapCalls.size(), 2u);
}

TEST_F(MapViewerLaunchTest, ProgramStateAfterTheBestModel) {
    const struct {
        int state, interaction;
    } cases[] = {{0, 0}, {1, 0}, {3, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        StateAfter = c.state;
        MainState.interaction = 7;
        Answer([] { BestModelCommand(nullptr, nullptr); }, nullptr, "ok");
        EXPECT_EQ(MainState.interaction, c.interaction);
        EXPECT_EQ(MainState.programStateCode, c.state);
    }
}
