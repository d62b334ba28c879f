// "B_est Model" and the main toolbar's "Map viewer": the map-type question
// and the hand-over to the core, which starts the viewer.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// withMap non-zero on entry offers "No map" (and is set from it); the
// difference flag is 1 for "Fobs - Fcalc". Returns the dialog response.
int ChooseMapType(int& withMap, int& difference);
void BestModelCommand(GtkWidget* button, gpointer data);
void MapViewerCommand(GtkAction* action, gpointer data);

} // namespace vek
