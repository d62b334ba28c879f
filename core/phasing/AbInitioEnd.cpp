// The end of an ab-initio run: the status-bar line of a run that ended in
// error, then, by the run display mode, the figure-of-merit chart shown as
// a picture (the run has the whole window) or the end text, the saved
// chart and the trailer of the files-produced page (the message panel
// shows the run), and the final summary.
#include "core/phasing/AbInitioSolve.h"

#include <string>

#include "core/phasing/AbInitioReports.h"
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"

namespace vek {

namespace {

const char* EndText(int32_t kind, bool failed) {
    switch (kind) {
    case 1:
        return failed ? "Anomalous scatterers substructure determination finished in error."
                      : "Anomalous scatterers substructure determination finished.";
    case 2:
        return failed ? "Derivative substructure determination finished in error."
                      : "Derivative substructure determination finished.";
    default:
        return failed ? "Ab Initio structure determination finished in error." : "Ab Initio structure determination finished.";
    }
}

} // namespace

void EndOfSolveRun(int32_t status, int32_t procedureKind, int32_t trialCount, int32_t useVld) {
    const auto& H = AbInitioHooks;
    const bool interactive = RunFlags.GuiUp > 0;
    const int32_t mode = PhasingReport.DisplayMode;
    if (status == -1) ShowStatus("Program stopped because of errors");
    if (mode < 1) {
        if (mode == 0 && interactive && trialCount > 1 && useVld == 0) {
            DrawFomStatistics(0, 0);
            RefreshPlot();
            ShowImageWindow(-100, 0, 0, H.ProjectStem + "_Foms.png");
        }
    } else if (interactive) {
        if (status >= 0 && H.ShowFinalSummary) H.ShowFinalSummary(procedureKind);
        PhasingReport.MessageText = EndText(procedureKind, status != 0);
        DrawFomStatistics(0, 0);
        RefreshPlot();
        PumpGuiEvents();
        PumpGuiEvents();
        SavePlotPng(H.ProjectStem + "_fPlot.png");
        WriteFilesProducedHtml(9, 0);
    }
    if (!interactive && H.ShowFinalSummary) H.ShowFinalSummary(procedureKind);
}

} // namespace vek
