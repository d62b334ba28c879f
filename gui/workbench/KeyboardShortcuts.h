// The main window's keys: moving, rotating and resetting the 2D structure
// view, the continuous rotation's speed, and the Control shortcuts.
#pragma once

#include <gtk/gtk.h>

namespace vek {

struct DisplayKeysBlock {
    int rotationActive = 0;
    int rotationSpeed = 10; // 1-10
    int cellOn = 0;
    void Reset() { *this = DisplayKeysBlock{}; }
};
extern DisplayKeysBlock DisplayKeys;

// The display command of a movement key (0 for other keys): Left 9, Right
// 10, Down 11, Up 12, Page Down 13, Page Up 14; with Control the one-step
// rotations 3, 4, 2, 1, 5, 6; with Shift the continuous ones 33, 34, 32,
// 31, 35, 36; Home 17.
int DisplayCommandForKey(guint keyval, bool control, bool shift);

// The toggle items: labels ("LabTog", "LabTogF", "LabTogH"; kept in the
// settings), the unit cell ("CellOnC") and the contour grid ("Grid On/Off").
void OnLabelsToggled(GtkAction* action, gpointer data);
void OnCellToggled(GtkAction* action, gpointer data);
void OnGridToggled(GtkAction* action, gpointer data);

// "key_press_event" of the main window.
gboolean OnMainKeyPress(GtkWidget* widget, GdkEventKey* event, gpointer data);

} // namespace vek
