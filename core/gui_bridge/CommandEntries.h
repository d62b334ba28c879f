// The core side of the main window's small commands: the deletion of atoms
// with a very high thermal factor (Refine > Thermal Factor), the current
// structure in the 3D viewer (View > Ovix and the viewer buttons) and the
// interactive console session (the "terminal" button).
#pragma once

namespace vek {

// A test or another front end may put its own entries here; unset, the
// core's own routines below run.
struct CommandServices {
    int (*DiscardHighBAtoms)(int mode) = nullptr;
    int (*ShowModelInViewer)() = nullptr;
    void (*RunConsoleSession)() = nullptr;
};
extern CommandServices CommandEntries;

// The atoms whose B exceeds twice the model's mean B offered for deletion
// in the atom pick list ("Select atoms to delete"): mode 0 always shows the
// list (every atom, those above the threshold checked), other modes only
// when some atom is above it; the atoms left checked on OK are deleted and
// the rest becomes the current model. Unless mode is 2 the viewer then
// shows the new model. Answers the number of atoms deleted, -1 when there
// is no model (batch runs: nothing, 0).
int DiscardHighBAtoms(int mode);
// The current structure with its bonds in model slot 1 of the viewer,
// which opens when it is not up: 0, or -1 without a model or without a
// viewer window.
int ShowModelInViewer();
// The edited structure in the viewer's model slot 1 when the viewer is
// shown (its view kept); nothing otherwise.
void RefreshViewerStructure();
int RunConsoleSession();

} // namespace vek
