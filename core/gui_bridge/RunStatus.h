// Small calls through which the core's computations tell the main window
// what they are doing: the run toolbar and its status text, the busy state,
// the main toolbar shown, and the viewer's model copied back into the core.
#pragma once

#include "core/model/ModelRecords.h"

#include <cstdint>
#include <string_view>

namespace vek {

// GUI services behind these calls; the workbench installs them. Null: the
// call goes nowhere (batch runs, tests).
struct RunStatusServicesBlock {
    // Run toolbar: mode 1 shows it, 2 takes it down (back to the previous
    // toolbar), 3 shows the text on it.
    void (*RunToolbar)(int32_t mode, const char* text) = nullptr;
    // 1 busy, any other value idle.
    void (*SetBusy)(int32_t state) = nullptr;
    // Shows the main-window toolbar "toolbar_" + name in place of the
    // current one.
    void (*ShowMainToolbar)(const char* name) = nullptr;
    // The busy indicator to its failure state (a run ended in error).
    void (*ShowFailureStatus)() = nullptr;
    // The simulated-annealing driver asks for its dialog: the next wait
    // for a command (or the next project start) opens it first.
    void (*RequestAnnealingDialog)() = nullptr;
    // The run-state icon back to the state it had before the run (a
    // remembered "running" state shows as idle) and the busy mark cleared.
    void (*RestoreRunIndicator)() = nullptr;
    void Reset() { *this = RunStatusServicesBlock{}; }
};
extern RunStatusServicesBlock RunStatusServices;

// The run toolbar: code 0 start, 1 show the text, -1 end, 2 nothing. Acts
// only while ProjectSession.RunToolbarMode is positive and not 3; after the
// switch to result viewing every call only takes the toolbar down. Has the
// signature of RunStatusHooks.SetRunStatus, so that the GUI can install it
// there (text NUL-terminated, may be null).
void RunStatusGate(int32_t code, const char* text);

// Marks the main window busy (1) or idle (other), then lets pending GUI
// events run and repaints the plot; only while the run-toolbar mode word is
// positive.
void SetGuiBusy(int32_t state);

// A run that ended in error marks the busy indicator failed (with the
// window up); the annealing dialog's request. Nothing without a GUI.
void ShowFailureStatus();
void RequestAnnealingDialog();
// The run-state icon of the main window back to its remembered state.
void RestoreRunIndicator();

// Shows the main-window toolbar named by a 4-character code.
void ShowToolbarByCode(std::string_view code);

// The viewer's model back into the core's structure arrays: only the model
// of viewer slot 1 is the core's; other slots change nothing.
void SyncMainModelToCore(const AtomArray& atoms, const BondArray& bonds, int32_t viewerSlot);

} // namespace vek
