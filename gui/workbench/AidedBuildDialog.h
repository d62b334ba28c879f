// Build > Automatic (the 2D display grown by the space group) and
// Build > Aided, the "Aided Build" dialog: conditions of a symmetry
// operator and whole cells along a, b and c added one at a time, taken
// back one by one, or all dropped.
#pragma once

#include <gtk/gtk.h>

namespace vek {

void OnAutomaticAction();
void ShowAidedBuildDialog();
GtkWidget* AidedBuildDialogWindow();
// Accept 1, Reset 0, Undo -1.
void OnAidedBuildButton(GtkButton* button, gpointer code);
// The condition code of an operator (1-based) and cells na, nb, nc.
int AidedBuildCode(int op, int na, int nb, int nc);
void InstallAidedBuildDialogs();

} // namespace vek
