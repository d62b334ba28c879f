// The item tables and UI descriptions of the workbench's menu bar and its
// seven toolbars.
#pragma once

#include "gui/toolkit/UiBuilder.h"
#include "gui/workbench/BestTrialsDialog.h"
#include "gui/workbench/ComparisonWindow.h"
#include "gui/workbench/ContourMap.h"
#include "gui/workbench/MapViewerLaunch.h"
#include "gui/workbench/ExportCommand.h"
#include "gui/workbench/FontsDialog.h"
#include "gui/workbench/HelpAndReports.h"
#include "gui/workbench/GraphicsMouse.h"
#include "gui/workbench/KeyboardShortcuts.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/ModelStyleDialog.h"
#include "gui/workbench/PickTool.h"
#include "gui/workbench/ProjectCommands.h"

namespace vek {

struct ToolbarTable {
    const char* name;         // "toolbar_main" ...
    const UiItemRecord* items;
    int count;
    const char* description;  // UI-manager text
};

extern const UiItemRecord MenuBarItems[];
extern const int MenuBarItemCount;
extern const char* const MenuBarDescription;
extern const ToolbarTable Toolbars[7];

// Handlers the tables name; defined with the main window.
void FileCommand(GtkAction* action, gpointer data);
void OpenProjectFile(GtkAction* action, gpointer data);
int ExitCommand(GtkAction* action, gpointer callerWord);
void ContourToolbarCommand(GtkAction* action, gpointer data);
void UpdateCheckCommand(GtkAction* action, gpointer data);
void AboutCommand(GtkAction* action, gpointer data);
void PickSpinChanged(GtkSpinButton* spin, gpointer data);
void LeastSquaresMenuCommand(GtkAction* action, gpointer data);

} // namespace vek
