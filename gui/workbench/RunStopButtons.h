// The run toolbar's Stop button as the core's procedures drive it.
#pragma once

namespace vek {

// The core's stop controls reach the main window: the "Stop" button made
// sensitive while a procedure runs, and shown again (the "Stopping" label
// hidden) once a stopped run has ended.
void InstallRunStopButtons();

} // namespace vek
