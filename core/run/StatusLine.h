// Status line, progress bar and trial-progress panel: the core's side of
// what the main window shows while a run goes on.
#pragma once

#include <cstdint>
#include <string>

#include "core/data/LsqCycleState.h"

namespace vek {

// The trial-progress panel of the main window (the list of run steps with
// the current one marked). The GUI side installs the hook at start-up;
// without it the steps are not shown.
struct RunProgressHooksBlock {
    // step k of total, three further numbers, the step's word.
    void (*UpdateTrialProgress)(int32_t k, int32_t total, int32_t a, int32_t b, int32_t c, const char* text) = nullptr;
    // The splash picture of the main window.
    void (*ShowSplash)() = nullptr;
    // The run display mode changed (the main window's menus follow it).
    void (*RunDisplayModeChanged)(int32_t mode) = nullptr;
    void Reset() { *this = RunProgressHooksBlock{}; }
};
extern RunProgressHooksBlock RunProgressHooks;


// The status line of one least-squares cycle (nothing after cycle 100 or
// without graphics). model goes to the 2D model redraw; noText not 0 keeps
// the status line as it is.
void ShowLsqCycleStatus(int model, int noText);

} // namespace vek
