// The core side of the main window's small commands: the deletion of atoms
// with a very high thermal factor (Refine > Thermal Factor), the current
// structure in the 3D viewer (View > Ovix and the viewer buttons) and the
// interactive console session (the "terminal" button).
#pragma once

namespace vek {

struct CommandServices {
    int (*DiscardHighBAtoms)(int mode) = nullptr;
    int (*ShowModelInViewer)() = nullptr;
    void (*RunConsoleSession)() = nullptr;
};
// Installed by the subsystems that own the work; until then the thermal
// factor and viewer entries say "<name>: not available in this build." and
// answer -1, and the console session opens the console window and closes
// it again.
extern CommandServices CommandEntries;

int DiscardHighBAtoms(int mode);
int ShowModelInViewer();
int RunConsoleSession();

} // namespace vek
