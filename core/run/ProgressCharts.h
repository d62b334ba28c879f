// Progress charts of a run (R against least-squares cycles, the EDM
// cycles) and the trial figure, drawn through the chart layer.
#pragma once

#include "core/plot/Charts.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace vek {

struct ProgressChartsBlock {
    // Set by the procedure that starts a run of cycles; the first chart
    // call of that run clears it and opens the chart.
    int32_t ChartPending = 0;
    // Palette entries 0..6: colours 7, 10, 13, 11, 12, 14, 15 of the
    // configurable colours; series i takes entry i mod 7.
    std::array<int32_t, 7> Palette{};
    ChartAxesRecord RAxes;
    std::vector<ChartSeriesRecord> RSeries; // series i is RSeries[i - 1]
    int32_t RChartOpenings = 0;        // times the R chart was opened
    // Panel 1 (sigmaA FOM) and panel 2 (fFOM) of the EDM chart, one series
    // each.
    std::array<ChartAxesRecord, 2> EdmAxes;
    std::array<ChartSeriesRecord, 2> EdmSeries;
    std::string PageTitle;
    void Reset() { *this = ProgressChartsBlock{}; }
};
extern ProgressChartsBlock ProgressCharts;

// Values of the phasing, EDM and trial procedures that the charts and the
// trial figure read.
struct ChartInputsBlock {
    int32_t TrialCount = 0;        // trials of the run
    int32_t CurrentTrial = 1;      // series of the current trial
    int32_t EdmCycle = 0;
    int32_t EdmPanel = 1;          // 1 sigmaA FOM, other fFOM
    float SigmaAFom1 = 0, SigmaAFom2 = 0, EdmFFom = 0;
    int32_t KeptTrialState = 1;    // 0: the trial's R is not computed
    int32_t BestModelFlag = 0;
    int32_t SpecialProcedure = 0;  // MR, phantom derivative, recovery, analysis
    int32_t DataSetInUse = 0, DataSetsRead = 0;
    float ResidValue = 25.0f;
    int32_t NoDraw = 0;
    int32_t DisplaySizeClass = 0;
    int32_t ColourScheme = 0;      // of the last trial figure
    int32_t SuccessSplashDue = 0;  // the last trial figure called for the splash
    void Reset() { *this = ChartInputsBlock{}; }
};
extern ChartInputsBlock ChartInputs;

// Mode 0 opens the chart (once per run of cycles), 1 empties series 1,
// 2 adds the current point. Nothing while the window is not open.
void PlotLsqRCycles(int& mode);
// Mode 0 opens, 1 empties every series, 2 adds the current point to the
// selected panel, 3 replaces the last fFOM point, 4 redraws.
void PlotEdmCycles(int& mode);
// The trial's figures in the status bar and the picture saved as
// "<project>_fPlot.png"; result -1.0 when nothing is drawn, else 100 R.
void PlotTrialProgress(float& result);

// With the window up and the run not hidden, the splash picture of the
// main window (through RunProgressHooks.ShowSplash).
void ShowSuccessSplash();

// The PNG name of the trial figure: slot 1 of the work-file names up to
// ".bin", then "_fPlot.png".
std::string TrialFigurePngName();

} // namespace vek
