// Progress charts and the trial figure.
#include "core/run/ProgressCharts.h"
#include "core/model/Display2D.h"

#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/run/StatusLine.h"
#include "core/run/TrialCharts.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <cmath>

namespace vek {

ProgressChartsBlock ProgressCharts;
ChartInputsBlock ChartInputs;

namespace {
int32_t Nint(float v) { return static_cast<int32_t>(std::lround(v)); }

// The chart background: colour 16 of the configurable colours.
int32_t ChartBackground() { return MessageColours.Word(16); }

void FillPalette() {
    constexpr int kColours[7] = {7, 10, 13, 11, 12, 14, 15};
    for (std::size_t i = 0; i < 7; ++i)
        ProgressCharts.Palette[i] = MessageColours.Words[static_cast<std::size_t>(kColours[i] - 1)];
}

// A chart's axes record: titles and an x margin of 0.05.
void SetUpAxes(ChartAxesRecord& axes, std::string_view xTitle, std::string_view yTitle) {
    InitChart(axes);
    SetCurveAttributes(axes, {.xTitle = xTitle, .yTitle = yTitle, .xMargin = 0.05f});
}

// Room for 100 points and the series' colour.
void SetUpSeries(ChartSeriesRecord& s, int32_t colour) {
    InitSeries(s, 100);
    SetSeriesAttributes(s, {.lineColour = colour, .markerColour = colour});
}

// Axes in the series' colour, then the whole chart.
void DrawChart(ChartAxesRecord& axes, std::span<ChartSeriesRecord> list, const ChartSeriesRecord& coloured) {
    SetCurveAttributes(axes, {.colour = coloured.lineColour, .xMargin = 0.05f});
    DrawAxesBox(axes, list);
}

// The EDM panel k (1 or 2): its extent cleared, its plotting area the
// viewport.
void SelectEdmPanel(int k) {
    const ChartPanel& p = TrialChartLayout.Panel(k);
    ClearViewport(p.left, p.right, p.bottom, p.top);
    SetViewport(p.plotLeft, p.plotRight, p.plotBottom, p.plotTop);
}

void DrawEdmPanel(int k) {
    auto& C = ProgressCharts;
    const auto i = static_cast<std::size_t>(k - 1);
    DrawChart(C.EdmAxes[i], std::span<ChartSeriesRecord>(&C.EdmSeries[i], 1), C.EdmSeries[i]);
}

void PumpEvents() {
    int32_t r = 0;
    DrawCommand(r, GuiOpPumpEvents);
}
} // namespace

void PlotLsqRCycles(int& mode) {
    if (RunFlags.GuiUp == 0) return;
    auto& C = ProgressCharts;
    const int series = SolveOptions.VldRun != 0 ? 1 : std::max(ChartInputs.TrialCount, 1);
    if (mode == 0) {
        if (C.ChartPending != 1) return;
        C.ChartPending = 0;
        C.PageTitle = std::string(Trimmed(WorkFileNames.ProjectStem)) + ": R% vs. number of LSQ cycles";
        OpenChartPage(500, 270, C.PageTitle, 1);
        SelectChartSurface(1);
        ClearChartPage(ChartBackground());
        SelectChartSurface(0);
        FillPalette();
        SetUpAxes(C.RAxes, "LSQ Cycles", "R%");
        C.RSeries.assign(static_cast<std::size_t>(series), ChartSeriesRecord{});
        for (int i = 1; i <= series; ++i)
            SetUpSeries(C.RSeries[static_cast<std::size_t>(i - 1)], C.Palette[static_cast<std::size_t>(i % 7)]);
        ++C.RChartOpenings;
        return;
    }
    if (C.RSeries.empty()) return;
    if (mode == 1) {
        C.RSeries[0].count = 0;
        return;
    }
    if (mode != 2) return;
    const float r = 100.0f * LsqCycleState.RFactor;
    if (Nint(r) < 1) return;
    const int target = SolveOptions.VldRun != 0 ? 1 : ChartInputs.CurrentTrial;
    if (target < 1 || static_cast<std::size_t>(target) > C.RSeries.size()) return;
    ChartSeriesRecord& s = C.RSeries[static_cast<std::size_t>(target - 1)];
    AppendChartPoint(s, static_cast<float>(LsqCycleState.CumulativeCycles), r);
    if (LsqCycleState.ChartRedraw != 1) return;
    SelectChartSurface(1);
    ClearViewport(0.0f, 1.0f, 0.0f, 1.0f);
    SetViewport(0.08f, 0.99f, 0.15f, 0.99f);
    DrawChart(C.RAxes, C.RSeries, s);
    (void)RefreshPlot();
    SelectChartSurface(0);
}

void PlotEdmCycles(int& mode) {
    if (RunFlags.GuiUp == 0) return;
    auto& C = ProgressCharts;
    auto& I = ChartInputs;
    switch (mode) {
    case 0:
        if (C.ChartPending != 1) return;
        C.ChartPending = 0;
        ClearChartPage(ChartBackground());
        FillPalette();
        SetUpAxes(C.EdmAxes[0], "EDM Cycles", "SaFOM");
        SetUpAxes(C.EdmAxes[1], "EDM Cycles", "fFOM");
        SetUpSeries(C.EdmSeries[0], C.Palette[1]);
        SetUpSeries(C.EdmSeries[1], C.Palette[2]);
        return;
    case 1:
        for (auto& s : C.EdmSeries) s.count = 0;
        return;
    case 2: {
        const float x = static_cast<float>(I.EdmCycle);
        const int panel = I.EdmPanel == 1 ? 1 : 2;
        const float y = panel == 1 ? std::min(I.SigmaAFom1, I.SigmaAFom2) : I.EdmFFom;
        ChartSeriesRecord& s = C.EdmSeries[static_cast<std::size_t>(panel - 1)];
        if (y == 0.0f || s.points.empty()) return; // zero values, or the chart not opened
        SelectEdmPanel(panel);
        AppendChartPoint(s, x, y);
        DrawEdmPanel(panel);
        (void)RefreshPlot();
        return;
    }
    case 3: {
        ChartSeriesRecord& s = C.EdmSeries[1];
        if (s.count >= 1) s.points[static_cast<std::size_t>(s.count - 1)] = {static_cast<float>(I.EdmCycle), I.EdmFFom};
        return;
    }
    case 4:
        for (int panel = 1; panel <= 2; ++panel) {
            SelectEdmPanel(panel);
            DrawEdmPanel(panel);
        }
        (void)RefreshPlot();
        return;
    default:
        return;
    }
}

void ShowSuccessSplash() {
    if (RunFlags.GuiUp == 0 || RunFlags.HiddenRun != 0 || RunProgressHooks.ShowSplash == nullptr) return;
    RunProgressHooks.ShowSplash();
}

std::string TrialFigurePngName() {
    const std::string bin = WorkFileNames.Trimmed(1);
    const auto p = bin.find(".bin");
    return (p == std::string::npos ? bin : bin.substr(0, p)) + "_fPlot.png";
}

void PlotTrialProgress(float& result) {
    auto& I = ChartInputs;
    auto& M = CurrentModelState;
    const auto& T = TrialProgress;
    I.DisplaySizeClass = ReflectionCounts.SizeClass;
    if (RunFlags.AnomalousMode == 0) I.NoDraw = 0;
    if (I.KeptTrialState == 0) {
        // The trial's R was not computed: its FOM stands in, marked by 10000.
        LsqCycleState.RFactor = T.BestFom + 10000.0f;
        M.ModelRFactor = LsqCycleState.RFactor;
        const int32_t trial = M.ModelTrialNumber;
        M.ModelTrialNumber = T.BestFomTrial;
        if (Atomi.Exists() && ZubiModel.RecordsAllocated && ZubiModel.ModelAtomCount.allocated() &&
            ZubiModel.ModelAtomCount.size() >= static_cast<std::size_t>(CurrentModel + 1) &&
            ZubiModel.ModelRecords.size() >= static_cast<std::size_t>(CurrentModel + 1))
            AddModel(1);
        M.ModelTrialNumber = trial;
    }
    const float shown = M.ModelRFactor > 9000.0f ? LsqCycleState.RFactor : M.ModelRFactor;
    M.ModelRFactor = shown;
    result = -1.0f;
    if (RunFlags.GraphicsWanted == 0) return;
    if (DataStatusFlags(FlagModelAtoms) == 1 && DataStatusFlags(FlagReflections) > 0) {
        RestoreReflectionCounts();
        ReflectionStoreSize.nreflDim = ReflectionCounts.NStored;
    }
    if (Atomi.Exists()) {
        int32_t value = 0;
        SaveModelFigures(2, value);
        M.ModelViewMatrix[0] = 101.0f;
        M.ModelRFactor = shown;
        value = 1;
        SaveModelFigures(1, value);
    }
    if (I.DisplaySizeClass > 3) {
        I.ColourScheme = 3;
    } else {
        I.ColourScheme = 6;
        M.CurrentPlotStyle = 6;
        for (std::size_t i = 1; i <= static_cast<std::size_t>(std::max(AtomCounts.AtomCount, 0)) && i <= Molcom.McColour.size(); ++i)
            Molcom.McColour(i) = 6;
    }
    (void)RefreshPlot();
    result = 100.0f * shown;

    auto figure = [](float v, int32_t trial) {
        return run::RealField(v, 6, 2) + " " + run::NoBlanks("(#" + run::IntField(trial, 6) + ")");
    };
    const std::string fomText = std::fabs(T.BestFom) > 9998.0f ? " n.a." : figure(T.BestFom, T.BestFomTrial);
    std::string bestRText = " n.a.", trialText;
    if (std::fabs(T.BestR) <= 9998.0f) {
        bestRText = figure(T.BestR, T.BestRTrial);
        trialText = " in trial " + run::IntField(I.BestModelFlag != 0 ? T.BestRTrial : M.ModelTrialNumber, 6);
    }
    const std::string rText = (shown > 9998.0f || Nint(result) == -1) ? " n.a." : run::RealField(result, 6, 2);
    std::string message;
    if (result > 0.1f && ImportState.MrMode != 1) {
        message = " R% = " + rText + trialText + std::string(10, ' ');
        if (SolveOptions.VldRun != 0) message += "     Best R% = " + bestRText;
        else if (RunFlags.AnomalousMode == 1) message += "  Final FOM = " + fomText;
        else message += "Best Final FOM = " + fomText + "     Best R% = " + bestRText;
    }
    MessageText = Padded(message, MessageTextLength);
    ShowStatus(MessageText);
    ResetModelDisplay2D(I.ColourScheme, 0);
    if (RunFlags.AnomalousMode == 1 && Atomi.Exists() && ZubiModel.RecordsAllocated &&
        ZubiModel.ModelRecords.size() >= static_cast<std::size_t>(CurrentModel + 1) &&
        ZubiModel.Record(CurrentModel + 1).Allocated())
        AddModel(2);
    SetProgress(3, 0, 0, " ");
    if (!message.empty()) {
        RunDriver.StatusText = Padded(message, 120);
        ShowStatus(RunDriver.StatusText);
    }
    PumpEvents();
    I.SuccessSplashDue = I.SpecialProcedure == 0 && (I.DataSetInUse == 0 || I.DataSetInUse == I.DataSetsRead) &&
                                 result < I.ResidValue && M.RefinementCounter2 == 0 && ReflectionCounts.RadiationKind == 0 &&
                                 ReaderSettings.SubstructureRun == 0
                             ? 1
                             : 0;
    if (I.SuccessSplashDue != 0) ShowSuccessSplash();
    PumpEvents();
    (void)RefreshPlot();
    if (RunFlags.AnomalousMode == 0 && ReaderSettings.SubstructureRun == 0) SavePlotPng(TrialFigurePngName());
}

} // namespace vek
