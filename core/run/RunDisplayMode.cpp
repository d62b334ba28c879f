// The run display mode of the program (0: the run has the whole window;
// 1: the message panel shows the run with phase sets; 2: with models).
// The run driver keeps the word; the chart layout, the phasing report and
// the DSR progress titles read their copies of it, and the main window is
// told so that its menus follow.
#include "core/data/PlotSets.h"
#include "core/phasing/AbInitioReports.h"
#include "core/phasing/DataSectionDisplay.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/run/StatusLine.h"

namespace vek {

void SetRunDisplayMode(int32_t mode) {
    RunDriver.DisplayMode = mode;
    PlotPanels.DisplayMode = mode;
    PhasingReport.DisplayMode = mode;
    DsrProgress.DisplayMode = mode;
    if (RunProgressHooks.RunDisplayModeChanged) RunProgressHooks.RunDisplayModeChanged(mode);
}

void InstallRunDisplayMode() { RunDisplayHooks.SetRunDisplayMode = SetRunDisplayMode; }

} // namespace vek
