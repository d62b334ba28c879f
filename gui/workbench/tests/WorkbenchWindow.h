// The workbench's main window for a GUI test: the program descriptor, GTK
// and the window built and shown (the caller has made its scratch home).
#pragma once

#include "GtkTestEnv.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/ProgramConfig.h"

namespace vek::test {

inline bool StartWorkbenchWindow(bool show = true) {
    char arg0[] = "korvan";
    char* argv[] = {arg0, nullptr};
    if (!WorkbenchConfig.InitProgramConfig(1, argv) || InitGui() != 0 || !BuildMainWindow()) return false;
    if (show) gtk_widget_show(MainState.window);
    Drain();
    return true;
}

} // namespace vek::test
