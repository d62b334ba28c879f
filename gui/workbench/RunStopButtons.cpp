// The run toolbar's Stop button: see RunStopButtons.h.
#include "gui/workbench/RunStopButtons.h"

#include "core/gui_bridge/RunStopControls.h"
#include "gui/workbench/MainWindow.h"

namespace vek {

void InstallRunStopButtons() {
    RunStopServices.EnableStop = EnableRunStop;
    RunStopServices.RestoreStop = RestoreStopItem;
}

} // namespace vek
