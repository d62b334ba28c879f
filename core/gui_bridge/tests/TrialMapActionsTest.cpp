// The actions on a stored trial: the 2D contour of the trial's weighted
// map (its peak on the atom the phases come from, levels from its r.m.s.),
// the phases made ready for an export, the single-trial re-computation
// with the procedure the user chose, and a list entry that does not exist.
#include "core/maps/tests/MapsTestSupport.h"

#include "core/data/Molcom.h"
#include "core/data/TrialPhases.h"
#include "core/data/WorkSets.h"
#include "core/gui_bridge/ContourEntries.h"
#include "core/gui_bridge/RestartEntries.h"
#include "core/gui_bridge/TrialMapActions.h"
#include "core/maps/MapLevels.h"
#include "core/model/Display2D.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/VldProcedure.h"
#include "core/plot/ContourMap.h"
#include "core/plot/GraphicsArea.h"
#include "core/plot/ProgressPlots.h"
#include "core/util/Text.h"

namespace vek {
namespace {

using mapstest::MapsTest;

constexpr float kAtom[3] = {0.2f, 0.3f, 0.4f};

class TrialMapActionsTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        ResetMessageTexts();
        ContourSettings.Reset();
        ContourOutline.Reset();
        MapLevels.Reset();
        mapstest::SetCellEdges(10, 11, 12);
        mapstest::SetOperators(mapstest::OpsP1(), 0);
        // One atom's structure factors to 2 A: unit amplitudes, phases
        // 360 h.x, weights 1; kept as slot 2, the list's only entry.
        std::vector<std::array<int, 3>> hkl;
        for (int h = -5; h <= 5; ++h)
            for (int k = 0; k <= 5; ++k)
                for (int l = -6; l <= 6; ++l) {
                    if (k == 0 && (h < 0 || (h == 0 && l <= 0))) continue;
                    const float s2 = (h * h / 100.0f + k * k / 121.0f + l * l / 144.0f) / 4.0f;
                    if (s2 > 1.0f / 16.0f) continue;
                    hkl.push_back({h, k, l});
                }
        const int n = static_cast<int>(hkl.size());
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        auto& R = Riflessi;
        auto& C = ReflectionCounts;
        C.nrefl = n;
        C.ResolutionLimit = 2.0f;
        C.HklMax[0] = 5, C.HklMax[1] = 5, C.HklMax[2] = 6;
        ReflLimits.MaxS2 = 1.0f / 16.0f;
        for (int i = 1; i <= n; ++i) {
            const auto& q = hkl[static_cast<std::size_t>(i - 1)];
            R.hkl(1, i) = q[0], R.hkl(2, i) = q[1], R.hkl(3, i) = q[2];
            R.fObs(i) = 1.0f;
            R.phaseWeight(i) = 1.0f;
            const float t = q[0] * kAtom[0] + q[1] * kAtom[1] + q[2] * kAtom[2];
            int p = static_cast<int>(std::lround(360.0f * (t - std::floor(t))));
            R.phaseCurrent(i) = p % 360;
        }
        AllocFinalPhases(1, n, 3);
        TrialFigures figures{};
        figures[0] = Word4::FromReal(7.0f);
        KeepFinalPhases(1, 2, figures);
        StoredTrialList.KeptTrialSlots = {2};
        StoredTrialList.StoredTrialNumbers = {7.0f};
        for (int i = 1; i <= n; ++i) R.phaseCurrent(i) = 0, R.phaseWeight(i) = 0;
    }
    void TearDown() override {
        AllocFinalPhases(2, 0, 0);
        FinalPhases.Reset();
        StoredTrialList.Reset();
        MapCont.ContourMap.Release();
        Contorno.ContourPoints.Release();
        RestartRunHooks = {};
        DialogSolvePlan.Reset();
        ContourSettings.Reset();
        ContourOutline.Reset();
        ContourEntries = {};
        ContourState.Reset();
        TrialMapHooks = {};
        Display2DHooks.ContourView = nullptr;
        Display2DHooks.ContourReset = nullptr;
        MapsTest::TearDown();
    }
    static TrialMapValues Entry(int e, float follow = 0, float procedure = 0) {
        TrialMapValues v{};
        v[4] = static_cast<float>(100 * e + 1);
        v[6] = follow;
        v[7] = procedure;
        return v;
    }
};

TEST_F(TrialMapActionsTest, ContourOfTheEntryPeaksOnItsAtom) {
    ContourOutline.MapRms = 10.0f; // an earlier contour's r.m.s.
    ASSERT_EQ(RunStoredTrialAction(4, Entry(1), {}), 0);
    const auto& O = ContourOutline;
    const auto& S = ContourSettings;
    EXPECT_EQ(O.ContourMapReady, 1);
    // The map's highest point is the atom's grid point.
    const auto& g = MapGrids.MapGrid;
    ASSERT_GT(g[0] * g[1] * g[2], 0);
    int64_t best = 0;
    const float* m = MapCont.ContourMap.data();
    for (int64_t i = 1; i < static_cast<int64_t>(g[0]) * g[1] * g[2]; ++i)
        if (m[i] > m[best]) best = i;
    const float fx = static_cast<float>(best % g[0]) / g[0];
    const float fy = static_cast<float>(best / g[0] % g[1]) / g[1];
    const float fz = static_cast<float>(best / (static_cast<int64_t>(g[0]) * g[1])) / g[2];
    EXPECT_NEAR(fx, kAtom[0], 0.5f / g[0] + 1e-4f);
    EXPECT_NEAR(fy, kAtom[1], 0.5f / g[1] + 1e-4f);
    EXPECT_NEAR(fz, kAtom[2], 0.5f / g[2] + 1e-4f);
    // Levels of a third of the r.m.s.; the ceiling from the earlier r.m.s.
    const float sigma = MapLevels.MapSigma;
    ASSERT_GT(sigma, 0.0f);
    EXPECT_FLOAT_EQ(O.MapRms, sigma);
    for (int k = 1; k <= ContourLevelMax; ++k) EXPECT_FLOAT_EQ(S.Levels[static_cast<std::size_t>(k - 1)], k * sigma / 3.0f);
    EXPECT_EQ(S.LevelCeiling, std::max(static_cast<int>(MapLevels.MapMaximum), 50));
    EXPECT_EQ(O.ContourGrid, g);
    EXPECT_GT(S.ContourPointCount, 8);
}

TEST_F(TrialMapActionsTest, PhasesOfTheEntryForAnExport) {
    ASSERT_EQ(RunStoredTrialAction(6, Entry(1), {}), 0);
    const auto& R = Riflessi;
    const float t = 1 * kAtom[0] + 0 * kAtom[1] + 0 * kAtom[2];
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        EXPECT_EQ(R.aux24(i), R.fObs(i));
        EXPECT_EQ(R.phaseWeight(i), 1.0f);
        if (R.hkl(1, i) == 1 && R.hkl(2, i) == 0 && R.hkl(3, i) == 0)
            EXPECT_EQ(R.phaseCurrent(i), static_cast<int>(std::lround(360 * t)));
    }
    EXPECT_EQ(MapGridInputs.LowResolutionFlag, 1);
}

TEST_F(TrialMapActionsTest, AnEntryTheListLacksChangesNothing) {
    for (int mode : {4, 6}) {
        SCOPED_TRACE(mode);
        ResetMessageTexts();
        EXPECT_EQ(RunStoredTrialAction(mode, Entry(3), {}), -1);
        EXPECT_EQ(Trimmed(MessageText), "No phases stored, sorry.");
        EXPECT_EQ(Riflessi.phaseWeight(1), 0.0f);
        EXPECT_EQ(ContourOutline.ContourMapReady, 0);
    }
}

// What the solve saw of the re-computation.
struct SolveSeen {
    int route = -9, single = -9, vldSingle = -9, blocks = -9;
    int scatter = -1, twoPanel = -1, edm = -1, matrix = -1;
};
SolveSeen Seen;

TEST_F(TrialMapActionsTest, RecomputationRunsTheChosenTrialByTheChosenProcedure) {
    RestartRunHooks.Solve = [](int& status) {
        Seen = {DialogSolvePlan.Route, DialogSolvePlan.SingleTrial, VldControl.SingleTrial, DialogSolvePlan.BlockCount,
                GraphicsArea.ScatterFomMode, GraphicsArea.TwoPanelCharts, GraphicsArea.EdmChartMode,
                ProgressPlotInputs.FomFromMatrix};
        status = 0;
    };
    RestartRunHooks.FinalModelFiles = [](int&) {};
    struct Case {
        float procedure;
        int route, scatter, twoPanel, edm, matrix;
    };
    const Case cases[] = {{1, 1, 1, 0, 0, 0}, {2, 0, 0, 1, 0, 0}, {3, 3, 0, 0, 1, 0}, {4, 2, 0, 0, 0, 1}};
    DialogSolvePlan.Route = -1;
    DialogSolvePlan.BlockCount = 4;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.procedure);
        GraphicsArea.ScatterFomMode = GraphicsArea.TwoPanelCharts = GraphicsArea.EdmChartMode = 1;
        ASSERT_EQ(RunStoredTrialAction(5, Entry(12, 3, c.procedure), {}), 0);
        EXPECT_EQ(Seen.route, c.route);
        EXPECT_EQ(Seen.single, 12);
        EXPECT_EQ(Seen.vldSingle, 0); // the solve sets it from the plan
        EXPECT_EQ(Seen.blocks, -1);
        EXPECT_EQ(Seen.scatter, c.scatter);
        EXPECT_EQ(Seen.twoPanel, c.twoPanel);
        EXPECT_EQ(Seen.edm, c.edm);
        EXPECT_EQ(Seen.matrix, c.matrix);
        // The next solve runs the plan of the restart dialog again.
        EXPECT_EQ(DialogSolvePlan.SingleTrial, 0);
        EXPECT_EQ(DialogSolvePlan.Route, -1);
        EXPECT_EQ(DialogSolvePlan.BlockCount, 4);
    }
    EXPECT_EQ(FomInputs.RandomSeed, ReferenceSeed);
}

TEST_F(TrialMapActionsTest, InstalledAsTheTrialRoutine) {
    InstallTrialMapActions();
    EXPECT_EQ(ComputeTrialMap(6, Entry(1), {}), 0);
    EXPECT_EQ(ComputeTrialMap(1, Entry(1), {}), -1);
    TrialMapHooks = {};
}

TEST_F(TrialMapActionsTest, TheContourToolBarStepsThroughTheTrialsMap) {
    InstallTrialMapActions();
    std::array<int, 3> counts{};
    int status = 0;
    ReflectionCounts.NStored = ReflectionCounts.nrefl;
    InitContourMap(counts, status);
    EXPECT_EQ(status, -1); // no trial map yet
    ASSERT_EQ(RunStoredTrialAction(4, Entry(1), {}), 0);
    EXPECT_EQ(ContourState.MapMode, 1);
    EXPECT_EQ(ContourState.Axis, ContourSettings.SectionAxis);
    InitContourMap(counts, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(counts[0], MapGrids.MapGrid[0]);
    // Section 3 along c: the iso-lines lie on it.
    ContourState.Axis = 3;
    ContourState.First = ContourState.Last = 3;
    DrawContourSections();
    ASSERT_GT(ContourSettings.ContourPointCount, 8);
    EXPECT_EQ(ContourSettings.FirstSection, 3);
    EXPECT_EQ(ContourSettings.ContourViewOn, 1);
    // Leaving the contour view gives the area back to the model.
    LeaveContourMode();
    EXPECT_EQ(ContourSettings.ContourViewOn, 0);
    EXPECT_EQ(ContourOutline.ContourMapReady, 0);
    TrialMapHooks = {};
    ContourEntries = {};
    ContourState.Reset();
    ReflectionCounts.NStored = 0;
}

TEST_F(TrialMapActionsTest, ANewModelStartsTheContourMapAgain) {
    InstallTrialMapActions();
    ASSERT_EQ(RunStoredTrialAction(4, Entry(1), {}), 0);
    ContourSettings.GridOn = 1;
    ContourSettings.SlotOn = {1, 1, 1, 1, 1};
    // A model spanning 0.1-0.9 along a, 0.4-0.5 along b (1.1 Å), 0.2-0.8 along c.
    Display2D.ModelExtent = {0.1f, 0.4f, 0.2f, 0.9f, 0.5f, 0.8f};
    InitModelDisplay();
    const auto& S = ContourSettings;
    EXPECT_EQ(S.ContourViewOn, 0);
    EXPECT_EQ(S.GridOn, 0);
    EXPECT_EQ(S.SlotOn, (std::array<int32_t, 5>{0, 0, 1, 0, 0}));
    EXPECT_EQ(S.SectionAxis, 2); // the thinnest extent
    EXPECT_FLOAT_EQ(S.Limits[2], 0.4f);
    EXPECT_FLOAT_EQ(S.BoxCentre[0], 0.5f);
    EXPECT_EQ(ContourOutline.ContourMapReady, 0);
    Display2D.Reset();
    AllocMolcom(2);
}

} // namespace
} // namespace vek

#include "core/data/Maps.h"
#include "core/gui_bridge/MapViewerEntries.h"

namespace vek {
namespace {

int ViewerMode = 0, ViewerSlot = -1, ViewerCalls = 0;

// Mode 3 (and the main window's map viewer): the observed map of the
// current data, with the phases the store holds, handed to the viewer;
// without reflections the question, without phases or model the refusal,
// and without a viewer the stand-in's message.
TEST_F(TrialMapActionsTest, TheObservedMapGoesToTheViewer) {
    auto& R = Riflessi;
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) {
        const float t = R.hkl(1, i) * kAtom[0] + R.hkl(2, i) * kAtom[1] + R.hkl(3, i) * kAtom[2];
        R.phaseCurrent(i) = static_cast<int>(std::lround(360.0f * (t - std::floor(t)))) % 360;
    }
    ReflectionCounts.NStored = ReflectionCounts.nrefl;
    ViewerCalls = 0;
    MapViewerEntries.ShowMapInViewer = [](int mode, int slot) {
        ViewerMode = mode, ViewerSlot = slot, ++ViewerCalls;
        return 0;
    };
    InstallTrialMapActions();
    ASSERT_EQ(RunStoredTrialAction(3, Entry(1), {}), 0);
    EXPECT_EQ(ViewerCalls, 1);
    EXPECT_EQ(ViewerMode, 1);
    EXPECT_EQ(ViewerSlot, 0);
    const auto& g = MapGrids.MapGrid;
    const float* m = Mappa.MapCurrent.data();
    int64_t best = 0;
    for (int64_t i = 1; i < static_cast<int64_t>(g[0]) * g[1] * g[2]; ++i)
        if (m[i] > m[best]) best = i;
    EXPECT_NEAR(static_cast<float>(best % g[0]) / g[0], kAtom[0], 0.5f / g[0] + 1e-4f);
    EXPECT_NEAR(static_cast<float>(best / g[0] % g[1]) / g[1], kAtom[1], 0.5f / g[1] + 1e-4f);
    for (int i = 1; i <= ReflectionCounts.nrefl; ++i) EXPECT_EQ(R.aux24(i), R.fObs(i));
    // The main window's map viewer reaches the same map.
    int difference = 0;
    MapForViewer(difference);
    EXPECT_EQ(ViewerCalls, 2);
    // Without a viewer: said plainly.
    MapViewerEntries.ShowMapInViewer = nullptr;
    ResetMessageTexts();
    EXPECT_EQ(ShowCurrentMapInViewer(0), -1);
    EXPECT_EQ(Trimmed(MessageText), "ShowMapInViewer: not available in this build.");
    // No reflections: the question; no answer Yes, nothing handed over.
    MapViewerEntries.ShowMapInViewer = [](int, int) { return ++ViewerCalls, 0; };
    const int32_t n = ReflectionCounts.nrefl;
    ReflectionCounts.nrefl = 0, ReflectionCounts.NStored = 0;
    ResetMessageTexts();
    EXPECT_EQ(ShowCurrentMapInViewer(0), -1);
    EXPECT_NE(std::string(MessageText).find("Impossible to create the map: no reflections loaded."), std::string::npos);
    EXPECT_EQ(ViewerCalls, 2);
    ReflectionCounts.nrefl = n, ReflectionCounts.NStored = n;
    // A fresh store without phases and no model: refused.
    AllocRiflessi(2);
    AtomCounts.AtomCount = 0;
    ResetMessageTexts();
    EXPECT_EQ(ShowCurrentMapInViewer(0), -1);
    EXPECT_EQ(Trimmed(MessageText), "No phases available");
    EXPECT_EQ(ViewerCalls, 2);
    MapViewerEntries = {};
    if (!Riflessi.hkl.allocated()) AllocRiflessi(1);
}

} // namespace
} // namespace vek

#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

// The model drawn over the contours carries its labels while the display's
// label switch is on.
TEST_F(TrialMapActionsTest, TheModelOverTheContoursShowsItsLabels) {
    ASSERT_EQ(RunStoredTrialAction(4, Entry(1), {}), 0);
    auto& d = Display2D;
    ASSERT_TRUE(Molcom.Exists());
    // One atom entry at the middle of the cell, labelled.
    d.DisplayAtomCount = 1;
    if (d.ItemSpecies.empty()) d.ItemSpecies.resize(10, 0);
    d.ItemSpecies[0] = 1;
    SetItemXYZ(1, Vec3f(5.0f, 5.5f, 6.0f));
    Molcom.McRadius(1) = 0.3f;
    Molcom.McLabel.Set(1, "C7");
    Molcom.McLabelShown(1) = 1;
    Molcom.McParent(1) = 0;
    d.DeviceRect = {0, 0, 400, 400};
    ContourSettings.ModelMode = 1;
    RunFlags.GraphicsWanted = 1;
    std::vector<std::string> texts;
    SetDrawCommandHandler([&](GuiCallArgs& a) {
        if (a.opcode == GuiOpTextMarked || a.opcode == GuiOpTextAbove) texts.emplace_back(a.GuiText.data());
        return 0;
    });
    struct Case {
        int32_t labelMode;
        bool shown;
    } cases[] = {{0, false}, {2, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.labelMode);
        d.LabelMode = c.labelMode;
        texts.clear();
        DrawContourMap();
        EXPECT_EQ(std::count(texts.begin(), texts.end(), "C7"), c.shown ? 1 : 0);
    }
    SetDrawCommandHandler({});
    RunFlags.GraphicsWanted = 0;
    Display2D.Reset();
    AllocMolcom(2);
}

} // namespace
} // namespace vek
