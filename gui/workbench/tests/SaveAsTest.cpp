// The save-file service the workbench hands to the drawing side (hard
// copies of the graphics area): a real selector run answered in process.
#include "GtkTestEnv.h"
#include "gui/services/Shell.h"
#include "gui/toolkit/FileSelector.h"
#include "gui/workbench/ShellRegistration.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace vek;

namespace {
test::Responder::Ready Chooses(const fs::path& path) {
    return [path](GtkWindow* w) {
        char* name = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(w));
        bool ok = name && path == name;
        g_free(name);
        return ok;
    };
}
} // namespace

TEST(SaveAsService, ChosenFileAndCancel) {
    if (!test::GtkReady()) GTEST_SKIP() << "no display";
    const fs::path cwd = fs::current_path();
    const fs::path dir = fs::path(::testing::TempDir()) / "saveas";
    fs::create_directories(dir);
    fs::current_path(dir);
    ResetRememberedFilters();
    RegisterWorkbenchShell();
    ASSERT_NE(ShellServices.SaveAsSelector, nullptr);
    test::Watchdog watchdog;

    char* folder = nullptr;
    char* name = nullptr;
    int transparent = -1;
    {
        test::Responder ok([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "OK"); }, 50, Chooses(dir / "plot"));
        EXPECT_EQ(ShellServices.SaveAsSelector("PNG image (*.png)", nullptr, "plot", &folder, &name, &transparent), 1);
        EXPECT_TRUE(ok.Fired());
    }
    ASSERT_TRUE(folder && name);
    EXPECT_EQ(std::string(folder), dir.string() + "/");
    EXPECT_EQ(std::string(name), "plot.png");
    EXPECT_EQ(transparent, 0);
    g_free(folder);
    g_free(name);

    folder = name = nullptr;
    {
        test::Responder cancel([](GtkWindow* w) { test::ClickButton(GTK_WIDGET(w), "Cancel"); });
        EXPECT_EQ(ShellServices.SaveAsSelector("PNG image (*.png)", nullptr, "plot", &folder, &name, &transparent), 0);
        EXPECT_TRUE(cancel.Fired());
    }
    EXPECT_EQ(folder, nullptr);
    EXPECT_EQ(name, nullptr);
    fs::current_path(cwd);
    ShellServices.Reset();
}
