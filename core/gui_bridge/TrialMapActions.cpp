#include "core/gui_bridge/TrialMapActions.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/data/Molcom.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSets.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/gui_bridge/MapViewerEntries.h"
#include "core/gui_bridge/RestartEntries.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"
#include "core/model/Display2D.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/VldProcedure.h"
#include "core/plot/ContourMap.h"
#include "core/plot/GraphicsArea.h"
#include "core/plot/ProgressPlots.h"
#include "core/run/RunMessages.h"
#include "core/util/FortranFormat.h"
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"

#include <algorithm>
#include <cmath>

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// e of value 5 (100 e + c, rounded).
int32_t EntryOf(const TrialMapValues& v) { return static_cast<int32_t>(std::lround(v[4])) / 100; }

// The reflections of the maps: the working set the kept phases cover.
int32_t MapReflectionCount() {
    auto& R = Riflessi;
    int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(R.phaseCurrent.size()));
    if (FinalPhases.allocated && FinalPhases.nFinalRefl > 0) n = std::min(n, FinalPhases.nFinalRefl);
    return std::max(n, 0);
}

// The phases and weights of the entry's kept set into Riflessi; false
// (with a message) when the list has no such entry.
bool FetchEntryPhases(int32_t e) {
    const int32_t slot = KeptSlotOfEntry(e);
    if (slot < 1 || !FinalPhases.allocated || U(slot) > FinalPhases.finalPhases.size()) {
        ShowRunMessage("Error", "No phases stored, sorry.", 8);
        return false;
    }
    TrialFigures figures{};
    KeepFinalPhases(2, slot, figures);
    return true;
}

void SetLowResolutionSwitch() {
    MapGridInputs.LowResolutionFlag = ReflectionCounts.ResolutionLimit >= 1.25f ? 1 : 0;
}

// The map of the coefficients in aux24 with the current phases.
void FillTrialMap(int32_t n) {
    FillFftBox(Riflessi.aux24, Riflessi.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
}

// The display's only points are the cell corners when the model has none.
void CellCornersAsModel() {
    auto& d = Display2D;
    d.ViewRotation = Mat3f::Identity();
    InitModelDisplay();
    if (Molcom.Exists()) AddCellCornerAtoms();
}

// A new model's contour settings: the start values, the level slots in the
// display's palette, the section axis of the thinnest extent of the model
// and no map ready.
void ResetContourSettings() {
    auto& S = ContourSettings;
    S.Reset();
    S.SlotColour = Display2D.PaletteSlots;
    const auto& e = Display2D.ModelExtent;
    if (e[3] >= e[0] && e[4] >= e[1] && e[5] >= e[2]) {
        float thinnest = 0;
        for (int k = 0; k < 3; ++k) {
            const float span = (e[static_cast<std::size_t>(k + 3)] - e[static_cast<std::size_t>(k)]) *
                               CrystalData.cell(k + 1);
            if (k == 0 || span < thinnest) thinnest = span, S.SectionAxis = k + 1;
            S.Limits[static_cast<std::size_t>(2 * k)] = e[static_cast<std::size_t>(k)];
            S.Limits[static_cast<std::size_t>(2 * k + 1)] = e[static_cast<std::size_t>(k + 3)];
            S.BoxCentre[static_cast<std::size_t>(k)] = (e[static_cast<std::size_t>(k)] + e[static_cast<std::size_t>(k + 3)]) / 2;
            S.BoxSize[static_cast<std::size_t>(k)] = e[static_cast<std::size_t>(k + 3)] - e[static_cast<std::size_t>(k)];
        }
    }
    ContourOutline.ContourMapReady = 0;
}

// The contour map of the graphics area while its view is on.
bool RedrawContourView() {
    if (ContourSettings.ContourViewOn != 1) return false;
    DrawContourMap();
    DrawAxesTriad2D();
    RefreshPlot();
    return true;
}

// The contour tool bar's record from the contour map just drawn.
void ShareContourState() {
    const auto& S = ContourSettings;
    auto& c = ContourState;
    c.MapMode = 1;
    c.Axis = S.SectionAxis;
    c.First = S.FirstSection;
    c.Last = S.LastSection;
    c.Grid = S.GridOn;
    for (std::size_t k = 0; k < 3; ++k) c.SectionCount[k] = std::max(ContourOutline.ContourGrid[k], 1);
    c.LevelOn = S.SlotOn;
    c.LevelColour = S.SlotColour;
    c.LargestLevel = std::max(S.LevelCeiling, 1);
    c.LimitsKind = S.WhicLimit;
}

// The contour tool bar on the map in MapCont: its sections, grid and slots
// drawn again; a new section axis turns the display to it.
int ContourToolInitMap(std::array<int, 3>& counts) {
    if (ContourOutline.ContourMapReady != 1) {
        ShowRunMessage("Info", "InitContourMap: the contour map of the current data is not available in this build.", 1);
        return -1;
    }
    for (std::size_t k = 0; k < 3; ++k) counts[k] = std::max(ContourOutline.ContourGrid[k], 1);
    ShareContourState();
    return 0;
}

void ContourToolDraw() {
    if (ContourOutline.ContourMapReady != 1) return;
    auto& S = ContourSettings;
    const auto& c = ContourState;
    S.DisplayOriented = c.Axis == S.SectionAxis ? 1 : 0;
    S.SectionAxis = std::clamp(c.Axis, 1, 3);
    S.FirstSection = c.First;
    S.LastSection = c.Last;
    S.GridOn = c.Grid;
    if (std::any_of(c.LevelOn.begin(), c.LevelOn.end(), [](int v) { return v != 0; })) S.SlotOn = c.LevelOn;
    ContourAndShow();
}

void ContourToolLeave() {
    ContourSettings.ContourViewOn = 0;
    ContourOutline.ContourMapReady = 0;
}

int ContourOfEntry(int32_t e) {
    auto& S = ContourSettings;
    auto& O = ContourOutline;
    if (AtomCounts.AtomCount <= 0) CellCornersAsModel();
    AllocMappa(0);
    AllocMapCont(0);
    AllocContorno(0);
    SetLowResolutionSwitch();
    ChooseFftGrid();
    AllocMappa(1);
    AllocMapCont(1);
    AllocContorno(1);
    if (!FetchEntryPhases(e)) return -1;
    auto& R = Riflessi;
    const int32_t n = MapReflectionCount();
    for (int32_t i = 1; i <= n; ++i) R.aux24(U(i)) = R.fObs(U(i)) * R.phaseWeight(U(i));
    FillTrialMap(n);
    O.ContourMapReady = 1;
    const auto& g = MapGrids.MapGrid;
    if (!MapCont.ContourMap.allocated()) MapCont.ContourMap.Allocate(g[0], g[1], g[2]);
    std::copy(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + std::min(Mappa.MapCurrent.size(), MapCont.ContourMap.size()),
              MapCont.ContourMap.data());
    ArrayStatistics3D(g[0], g[1], g[2], MapCont.ContourMap.data());
    const float sigma = MapLevels.MapSigma;
    S.LevelCeiling = std::max(static_cast<int32_t>(MapLevels.MapMaximum), static_cast<int32_t>(5.0f * O.MapRms));
    O.MapRms = sigma;
    for (int32_t k = 1; k <= ContourLevelMax; ++k) S.Levels[U(k - 1)] = static_cast<float>(k) * sigma / 3.0f;
    if (std::all_of(S.SlotColour.begin(), S.SlotColour.end(), [](int32_t c) { return c == 0; }))
        S.SlotColour = Display2D.PaletteSlots;
    O.ContourGrid = g;
    ComputeIsoLines();
    FitContourView();
    DrawContourMap();
    DrawAxesTriad2D();
    RefreshPlot();
    ShareContourState();
    ShowStatus("Starting contouring procedure");
    return 0;
}

// The banner of a trial computed again.
void RecomputeBanner(int32_t t) {
    WriteListing("");
    WriteListing("");
    WriteListing("");
    WriteListing(" " + std::string(78, '+'));
    WriteListing("");
    WriteListing(" Recomputing phases for trial no." + FormatI(t, 5));
    WriteListing("");
    WriteListing("");
}

int RecomputeTrial(int32_t e, const TrialMapValues& v) {
    auto& G = GraphicsArea;
    FomInputs.RandomSeed = ReferenceSeed;
    G.ScatterFomMode = G.TwoPanelCharts = G.EdmChartMode = 0;
    ProgressPlotInputs.FomFromMatrix = 0;
    auto& D = DialogSolvePlan;
    const auto saved = D;
    // The procedure of the re-computation: 1 MDM, 2 SDM (the tangent
    // formula), 3 VLD, 4 Patterson.
    switch (static_cast<int32_t>(std::lround(v[7]))) {
    case 1: G.ScatterFomMode = 1; D.Route = 1; break;
    case 3: G.EdmChartMode = 1; D.Route = 3; break;
    case 4: ProgressPlotInputs.FomFromMatrix = 1; D.Route = 2; break;
    default: G.TwoPanelCharts = 1; D.Route = 0; break;
    }
    D.SingleTrial = e;
    D.BlockCount = -1;
    RecomputeBanner(e);
    const int status = RunDialogSolve(true);
    // The next solve runs its own plan again.
    D = saved;
    VldControl.SingleTrial = 0;
    return status < 0 ? status : 0;
}

int PhasesForExport(int32_t e) {
    if (!FetchEntryPhases(e)) return -1;
    auto& R = Riflessi;
    const int32_t n = MapReflectionCount();
    for (int32_t i = 1; i <= n; ++i) R.aux24(U(i)) = R.fObs(U(i));
    SetLowResolutionSwitch();
    ProgressPlotInputs.FomFromMatrix = 0;
    ChooseFftGrid();
    return 0;
}

} // namespace

int32_t KeptSlotOfEntry(int32_t e) {
    const auto& s = StoredTrialList.KeptTrialSlots;
    if (e < 1 || U(e) > s.size()) return 0;
    return s[U(e - 1)];
}

int RunStoredTrialAction(int32_t mode, const TrialMapValues& values, const TrialBlockPairs&) {
    ProgressPlotInputs.FomFromMatrix = 0;
    const int32_t e = EntryOf(values);
    switch (mode) {
    case 3: return ShowCurrentMapInViewer(0);
    case 4: return ContourOfEntry(e);
    case 5: return RecomputeTrial(e, values);
    case 6: return PhasesForExport(e);
    default:
        ShowRunMessage("Info", "The automatic model builder of a stored trial is not available in this build.", 1);
        return -1;
    }
}

void InstallTrialMapActions() {
    InstallCurrentMapViewer();
    TrialMapHooks.ComputeTrialMap = [](int code, const TrialMapValues& v, const TrialBlockPairs& b) {
        return RunStoredTrialAction(code, v, b);
    };
    Display2DHooks.ContourView = RedrawContourView;
    Display2DHooks.ContourReset = ResetContourSettings;
    // The contour tool bar works on the trial's map unless another contour
    // display is installed.
    if (!ContourEntries.InitMap) ContourEntries.InitMap = ContourToolInitMap;
    if (!ContourEntries.DrawSections) ContourEntries.DrawSections = ContourToolDraw;
    if (!ContourEntries.Leave) ContourEntries.Leave = ContourToolLeave;
}

} // namespace vek
