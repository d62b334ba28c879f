// The core drives the main window through the drawing gateway: open
// (opcode 1), wait for a command (999) answered by File > Exit, close (0).
#include "GtkTestEnv.h"
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/Keys.h"
#include "gui/toolkit/Widgets.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"
#include "gui/workbench/ShellRegistration.h"
#include "gui/workbench/TextWindow.h"
#include "core/run/StatusLine.h"
#include "core/reflections/DataSection.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace fs = std::filesystem;
using namespace vek;

TEST(Gateway, OpenWaitExitClose) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    fs::path root = fs::temp_directory_path() / ("vekgate" + std::to_string(::getpid()));
    fs::create_directories(root);
    ::setenv("VEKCFGDIR", (root / "cfg").c_str(), 1);
    ::setenv("HOME", root.c_str(), 1);
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    ASSERT_TRUE(WorkbenchConfig.InitProgramConfig(1, argv));
    MainState.Reset();
    RegisterWorkbenchShell();
    RunFlags.GraphicsWanted = 1;

    int32_t result = 0;
    GuiCall.PixelX[0] = 900;
    GuiCall.PixelY[0] = 700;
    GuiCall.PixelY[1] = 0;
    DrawCommand(result, GuiOpOpen, "Korvan");
    ASSERT_EQ(result, 0);
    ASSERT_NE(MainState.window, nullptr);
    EXPECT_EQ(GuiSide.MainWindow, MainState.window);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 1);
    GtkWidget* area = GetWidgetData(MainState.window, keys::AreaGrafica);
    EXPECT_EQ(GuiCall.PixelX[0], area->allocation.width);
    EXPECT_EQ(GuiCall.PixelY[0], area->allocation.height);
    EXPECT_NE(g_object_get_data(G_OBJECT(MainState.window), keys::CurrentContext), nullptr);

    test::Responder yes([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Yes"); });
    g_idle_add([](gpointer) -> gboolean {
        gtk_action_activate(GTK_ACTION(g_object_get_data(G_OBJECT(MainState.window), "Exit")));
        return FALSE;
    }, nullptr);
    result = 42;
    DrawCommand(result, GuiOpWaitCommand, "", 0);
    EXPECT_TRUE(yes.Fired());
    EXPECT_EQ(result, 0);

    DrawCommand(result, GuiOpClose, "", 0);
    EXPECT_EQ(MainState.window, nullptr);
    EXPECT_EQ(GuiSide.MainWindowBuilt, 0);
    SetDrawCommandHandler({});
    ShellServices.Reset();
    RunFlags.Reset();
    fs::remove_all(root);
}

// The core's run progress reaches the workbench's windows once the shell is
// registered.
TEST(Gateway, ShellRegistrationInstallsTheSplashForTheRunProgress) {
    vek::RunProgressHooks.Reset();
    vek::RegisterWorkbenchShell();
    EXPECT_EQ(vek::RunProgressHooks.ShowSplash, &vek::ShowSplash);
    EXPECT_NE(vek::RunStatusHooks.SetRunStatus, nullptr);
}
