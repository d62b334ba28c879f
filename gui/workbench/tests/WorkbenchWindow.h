// The workbench's main window for a GUI test: the program descriptor, GTK
// and the window built and shown (the caller has made its scratch home).
#pragma once

#include "GtkTestEnv.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

#include <filesystem>

namespace vek::test {

inline bool StartWorkbenchWindow(bool show = true) {
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    if (!WorkbenchConfig.InitProgramConfig(1, argv) || InitGui() != 0 || !BuildMainWindow()) return false;
    if (show) gtk_widget_show(MainState.window);
    Drain();
    return true;
}

// The window destroyed, the main-window state reset and the scratch home
// (when one was made) removed.
inline void EndWorkbenchWindow(const std::filesystem::path& root) {
    if (MainState.window) gtk_widget_destroy(MainState.window);
    MainState.Reset();
    Drain();
    if (!root.empty()) std::filesystem::remove_all(root);
}

} // namespace vek::test
