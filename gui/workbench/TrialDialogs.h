// The dialogs over the phase sets a phasing run kept: "Re-compute trial"
// (Solve > Re-compute trial), "Contour" (the trial's map in the viewer or
// as 2D contours) and "Export" (map and phases of a trial), each with the
// list of stored trials the core fills.
#pragma once

#include <gtk/gtk.h>

namespace vek {

// The trial action of a code: 3 map viewer, 4 contour, 5 re-compute, 6 and
// 7 the Xtal and CCP4 exports. For 6 and 7 the answer is the export
// decision (1 a trial was exported, -1 cancelled); 0 otherwise and when the
// core has no stored trial.
int OnTrialAction(GtkAction* action, int code);
// The dialogs once built (null before).
GtkWidget* RecomputeDialogWindow();
GtkWidget* ContourDialogWindow();
GtkWidget* ExportDialogWindow();
// The row chosen in the open trial list (1-based), -1 when none.
int SelectedTrialRow();
// Shared by the procedure dialogs of the Solve menu: the main menu and tool
// bar as the core's program state leaves them after a run; a dialog shown
// over the main window and pushed on its dialog stack (once), or hidden and
// popped; Go ("go.png") and Cancel spread over the action area, the
// frame's close being Cancel ("ok_button", "cancel_button").
void RestoreMainMenusAfterRun();
void ShowProcedureDialog(GtkWidget* dialog);
void CloseProcedureDialog(GtkWidget* dialog);
void AddGoAndCancel(GtkWidget* dialog, GCallback go, gpointer goData, GCallback cancel, gpointer cancelData);
// Installs the dialogs as the main window's Re-compute trial command.
void InstallTrialDialogs();

} // namespace vek
