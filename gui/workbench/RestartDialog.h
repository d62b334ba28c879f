// Solve > Develop new trials: the restart dialog "Define the Restart
// Strategy" (the solving-strategy frame over the running project), which
// hands the chosen strategy to the core's phasing run.
#pragma once

#include "core/gui_bridge/RestartEntries.h"

#include <gtk/gtk.h>

namespace vek {

// Asks the core for the restart data and opens the dialog; nothing opens
// when the core refuses (no reflections: it has said so).
void DevelopNewTrials();
// The dialog once built (null before).
GtkWidget* RestartDialogWindow();
// The nine choices the dialog's widgets give (the block list read into
// PhasingBlocks unless the defaults are used).
RestartChoices RestartChoicesFromDialog(GtkWidget* dialog);
// The core's phase run with the main window busy and its graphics area
// still.
void RunPhaseSetup(const RestartChoices& choices);
// Installs the dialog as the main window's Develop new trials command.
void InstallRestartDialog();

} // namespace vek
