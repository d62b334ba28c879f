// The Stop and Skip requests of the run toolbar and the reset of its
// controls after a stopped run.
#include "core/gui_bridge/RunStopControls.h"
#include "core/util/Gateway.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

int enabled = 0, restored = 0;

TEST(RunStopControls, RequestsAreReadUntilTheControlsAreReset) {
    RunStopServices.Reset();
    GuiState.RunActionCode = 0;
    // Without the window the calls change only the request.
    EnableStopButton();
    ResetRunStopControls();
    const struct {
        int32_t code, read;
    } cases[] = {{RunStopRequested, 2}, {RunSkipRequest, 1}, {0, 0}, {8, 0}, {-2, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RequestRunStop(c.code);
        EXPECT_EQ(RunStopRequest(), c.read);
        // The request stays until the run resets the controls.
        EXPECT_EQ(RunStopRequest(), c.read);
    }
    // Another use of the action code (a viewer's) is not a stop.
    GuiState.RunActionCode = 8;
    EXPECT_EQ(RunStopRequest(), 0);

    RunStopServices.EnableStop = [] { ++enabled; };
    RunStopServices.RestoreStop = [] { ++restored; };
    EnableStopButton();
    RequestRunStop(RunStopRequested);
    ResetRunStopControls();
    EXPECT_EQ(enabled, 1);
    EXPECT_EQ(restored, 1);
    EXPECT_EQ(RunStopRequest(), 0);
    EXPECT_EQ(GuiState.RunActionCode, 0);
    RunStopServices.Reset();
}

} // namespace
} // namespace vek
