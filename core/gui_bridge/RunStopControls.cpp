// The Stop and Skip requests of the run toolbar: see RunStopControls.h.
#include "core/gui_bridge/RunStopControls.h"

#include "core/util/Gateway.h"

namespace vek {

RunStopServicesBlock RunStopServices;

void RequestRunStop(int32_t code) {
    GuiState.RunActionCode = code == RunSkipRequest || code == RunStopRequested ? code : 0;
}

int32_t RunStopRequest() {
    const int32_t code = GuiState.RunActionCode;
    return code == RunSkipRequest || code == RunStopRequested ? code : 0;
}

void ResetRunStopControls() {
    GuiState.RunActionCode = 0;
    if (RunStopServices.RestoreStop) RunStopServices.RestoreStop();
}

void EnableStopButton() {
    if (RunStopServices.EnableStop) RunStopServices.EnableStop();
}

} // namespace vek
