// Connects the workbench's main window, wait loop and dialogs to the GTK
// side of the drawing gateway.
#pragma once

namespace vek {

// Installs the gateway's dispatcher and registers the workbench's shell
// services (GTK start-up, main window, wait, input file, message dialog,
// pixmap search). Called once by the program's main before the core runs.
void RegisterWorkbenchShell();

} // namespace vek
