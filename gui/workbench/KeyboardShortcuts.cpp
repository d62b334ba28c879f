#include "gui/workbench/KeyboardShortcuts.h"

#include "gui/workbench/MainWindowCommands.h"

#include "core/gui_bridge/ContourEntries.h"

#include "core/data/ModelCounts.h"
#include "core/gui_bridge/GuiActionEntries.h"
#include "core/util/Gateway.h"
#include "gui/workbench/MainWindow.h"
#include "gui/workbench/MainWindowCommands.h"
#include "gui/workbench/MainWindowTables.h"
#include "gui/workbench/ProgramConfig.h"

#include <gdk/gdkkeysyms.h>

namespace vek {

DisplayKeysBlock DisplayKeys;

int DisplayCommandForKey(guint keyval, bool control, bool shift) {
    const int r = (!control && shift) ? 30 : 0;
    const bool plain = !control && !shift;
    switch (keyval) {
    case GDK_Left: case GDK_KP_Left: return plain ? 9 : r + 3;
    case GDK_Right: case GDK_KP_Right: return plain ? 10 : r + 4;
    case GDK_Down: case GDK_KP_Down: return plain ? 11 : r + 2;
    case GDK_Up: case GDK_KP_Up: return plain ? 12 : r + 1;
    case GDK_Page_Down: case GDK_KP_Page_Down: return plain ? 13 : r + 5;
    case GDK_Page_Up: case GDK_KP_Page_Up: return plain ? 14 : r + 6;
    case GDK_Home: case GDK_KP_Home: return 17;
    default: return 0;
    }
}

gboolean OnMainKeyPress(GtkWidget*, GdkEventKey* event, gpointer) {
    const bool control = (event->state & GDK_CONTROL_MASK) != 0;
    const bool shift = !control && (event->state & GDK_SHIFT_MASK) != 0;
    const guint key = gdk_keyval_to_lower(event->keyval);
    int code = DisplayCommandForKey(event->keyval, control, shift);
    if (code == 0) {
        if (key == GDK_End || key == GDK_KP_End) {
            if (DisplayKeys.rotationActive) GuiState.RunActionCode = 1;
            DisplayKeys.rotationActive = 0;
            DisplayKeys.rotationSpeed = 10;
            return TRUE;
        }
        if (key >= GDK_0 && key <= GDK_9 && DisplayKeys.rotationActive) {
            DisplayKeys.rotationSpeed = static_cast<int>(key - GDK_0) + 1;
            return TRUE;
        }
        if (key == GDK_q) {
            if (control) ExitCommand(nullptr, const_cast<char*>("forced"));
            return TRUE;
        }
        if (!control) return FALSE;
        if (key == GDK_l) {
            GuiState.LabelToggle = GuiState.LabelToggle ? 0 : 1;
            WorkbenchConfig.SaveSettingsLine();
        } else if (key == GDK_b) {
            GuiState.BackgroundToggle = GuiState.BackgroundToggle ? 0 : 1;
            WorkbenchConfig.SaveSettingsLine();
        } else if (key == GDK_e) {
            DisplayKeys.cellOn = DisplayKeys.cellOn ? 0 : 1;
        } else if (key == GDK_p) {
            if (AtomCounts.AtomCount > 0 && ContourState.MapMode == 0) OnPlotStyleDialog(nullptr, nullptr);
            return TRUE;
        } else if (key == GDK_h) {
            HardCopyCommand(nullptr, nullptr);
            return TRUE;
        } else {
            return FALSE;
        }
        if (MainState.window) gtk_widget_queue_draw(MainState.window);
        return TRUE;
    }
    if (code >= 31 && code <= 38) {
        DisplayKeys.rotationActive = 1;
        GuiState.RunActionCode = 0;
        DisplayKeys.rotationSpeed = 10;
    }
    if (AtomCounts.AtomCount <= 0) return FALSE;
    while (gtk_events_pending()) gtk_main_iteration();
    RunDisplayCommand(code, 1);
    return TRUE;
}

namespace {
bool ToggleState(GtkAction* action) {
    return action && GTK_IS_TOGGLE_ACTION(action) && gtk_toggle_action_get_active(GTK_TOGGLE_ACTION(action));
}
void QueueRedraw() {
    if (MainState.window) gtk_widget_queue_draw(MainState.window);
}
} // namespace

void OnLabelsToggled(GtkAction* action, gpointer) {
    GuiState.LabelToggle = ToggleState(action) ? 1 : 0;
    WorkbenchConfig.moveLabels = GuiState.LabelToggle;
    WorkbenchConfig.SaveSettingsLine();
    QueueRedraw();
}

void OnCellToggled(GtkAction* action, gpointer) {
    DisplayKeys.cellOn = ToggleState(action) ? 1 : 0;
    QueueRedraw();
}

void OnGridToggled(GtkAction* action, gpointer) {
    ContourState.Grid = ToggleState(action) ? 1 : 0;
    DrawContourSections();
    QueueRedraw();
}

} // namespace vek
