// "Transform Model": X' = RX + T for a symmetry operator of the space
// group with an editable translation, applied to the model (or its
// selected atoms) in place or as added copies.
#pragma once

#include <gtk/gtk.h>

namespace vek {

void OnTransformModel(GtkAction* action, gpointer data);
// The operator list refilled and operator 1 selected.
void RefreshTransformDialog();
// Sends the dialog's operator, translation and atoms with the mode (1
// transform, 2 copy, 3 open, 4 close) and shows the translation used.
void RunTransform(GtkWidget* dialog, int mode);

} // namespace vek
