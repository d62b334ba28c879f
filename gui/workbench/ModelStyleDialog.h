// "Model & Plot Style" of the contour-map tool bar: which atoms the contour
// display draws over the map (all in the cell, those of the drawn
// sections, none), in which style, and whether labels are drawn.
#pragma once

#include <gtk/gtk.h>

#include <cstdint>

namespace vek {

struct ModelStyleStateBlock {
    GtkWidget* dialog = nullptr; // built once, hidden between uses
    int atomsShown = 0;          // 1 all atoms, 11 the sections' atoms, 0 none
    // Model overlay of the contour display: 0 no atoms; else atoms code +
    // style index (0 Sticks, 1 Simple, 2 Bubbles, 3 Shaded, 4 Ellipsoids).
    int32_t contourModelOverlay = 0;
    void Reset() { *this = ModelStyleStateBlock{}; }
};
extern ModelStyleStateBlock ModelStyleState;

void ModelStyleCommand(GtkAction* action, gpointer data);
GtkWidget* NewModelStyleDialog();
void OnAtomsShownToggled(GtkToggleButton* button, gpointer code);
void OnModelStyleResponse(GtkWidget* button, gpointer accepted);

} // namespace vek
