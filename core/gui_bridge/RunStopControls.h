// The run toolbar's Stop and Skip buttons as the core's procedures see
// them: the request the button leaves, read by a running solve at its next
// trial boundary, and the reset of the buttons when the run has stopped.
#pragma once

#include <cstdint>

namespace vek {

// GUI services behind the calls; the workbench installs them. Null: the
// call changes only the request (batch runs, tests).
struct RunStopServicesBlock {
    // The run toolbar's "Stop" button sensitive.
    void (*EnableStop)() = nullptr;
    // The "Stopping" label hidden and the "Stop" button shown again.
    void (*RestoreStop)() = nullptr;
    void Reset() { *this = RunStopServicesBlock{}; }
};
extern RunStopServicesBlock RunStopServices;

// Request codes of the run toolbar.
inline constexpr int32_t RunSkipRequest = 1;
inline constexpr int32_t RunStopRequested = 2;

// What a button asks (1 skip to the next run, 2 stop the procedure; any
// other value withdraws the request). The request stays until the run that
// reads it resets the controls.
void RequestRunStop(int32_t code);

// The pending request, 0 when none: the stop poll of the solve.
int32_t RunStopRequest();

// The run has stopped: the request is cleared and, with the window up, the
// run toolbar shows its "Stop" button again.
void ResetRunStopControls();

// The run toolbar's "Stop" button sensitive while a procedure runs.
void EnableStopButton();

} // namespace vek
