// The end of an ab-initio run: the status-bar line of a run that ended in
// error, then, by the run display mode, the figure-of-merit chart shown as
// a picture (the run has the whole window) or the end text, the saved
// chart and the trailer of the files-produced page (the message panel
// shows the run), and the final summary.
#include "core/phasing/AbInitioSolve.h"

#include <filesystem>
#include <string>

#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/phasing/AbInitioReports.h"
#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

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

// The CPU time of the run since the program's mark, as the report's time
// text (60 characters, beside the end date of the report) and the run-time
// text under the message panel (100 characters). The mark stays for the
// program's own end; without one there is no run time to give.
void RunCpuTimeTexts() {
    const int depth = CpuTimeStack.Depth;
    if (depth < 1) return;
    CPUTIME(" ", 0);
    CpuTimeStack.Depth = depth;
    const std::string text(Trimmed(ShortText));
    PhasingReport.ElapsedLine = Padded(text.substr(0, 60), 60);
    GraphicsMessages.Footer = Padded(text.substr(0, 100), 100);
}

} // namespace

int32_t PollRunStop() {
    const auto& poll = AbInitioHooks.UserStopCode;
    return poll ? poll() : 0;
}

void WriteStoppedAtTrial(int32_t trial) {
    WriteListing("");
    WriteListing("    **** SDM procedure stopped at trial #" + FormatI(trial, 6) + " ****");
    WriteListing("");
}

void EndOfStoppedRun() {
    const auto& H = AbInitioHooks;
    if (H.ResetStopControls) H.ResetStopControls();
    const std::string text = "Program stopped by the user";
    ShowStatus(text);
    WriteListing("");
    WriteListing(" " + text);
    WriteListing("");
    // The report of this run, when it was begun, says so as well.
    auto& R = PhasingReport;
    std::error_code ec;
    if (R.OriginKind == 0 && std::filesystem::exists(ReportFileName(R.BinName, ".log"), ec)) {
        const std::string kept = R.ReportLine;
        R.ReportLine = text;
        WritePhasingReportHtml(9);
        R.ReportLine = kept;
    }
    // The atoms of an unfinished trial are not a model of the structure.
    AtomCounts.AtomCount = 0;
}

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
        RunCpuTimeTexts();
        DrawFomStatistics(0, 0);
        RefreshPlot();
        PumpGuiEvents();
        PumpGuiEvents();
        SavePlotPng(H.ProjectStem + "_fPlot.png");
        WriteFilesProducedHtml(9, 0);
    }
    if (SolvePlan.PhantomHandOver == 1) Abi2PhD();
    if (!interactive && H.ShowFinalSummary) H.ShowFinalSummary(procedureKind);
}

void Abi2PhD() {
    const std::string mtz(Trimmed(DataSettings.MtzFileName));
    if (ReflectionCounts.PhasesPresent == 1) {
        WriteListing(" subr Abi2PhD");
        WriteListing(" " + mtz);
    }
    std::error_code ec;
    if (mtz.empty() || !std::filesystem::is_regular_file(mtz, ec)) {
        WriteListing("");
        WriteListing("  **************** ERROR ****************");
        WriteListing(" Phantom Derivative procedure cannot start");
        WriteListing(" MTZ file " + mtz + " not found");
        WriteListing("");
        return;
    }
    // The driver relies on no result of the hand-over.
    int32_t status = 0;
    if (AbInitioHooks.NotAvailable) AbInitioHooks.NotAvailable("Phantom Derivative", status);
    else WriteListing(" The Phantom Derivative procedure is not available in this build.");
}

} // namespace vek
