// The progress-plot manager: family offsets, the points, colours and ranges
// each plot leaves in the panel store, and the rebuild of the trial charts.
#include "core/plot/ProgressPlots.h"

#include "core/plot/Charts.h"
#include "core/plot/GraphicsArea.h"

#include "core/data/ModelCounts.h"
#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <vector>

namespace vek {
namespace {

class ProgressPlots : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        RunFlags.GraphicsWanted = 1;
        MessageColours.Reset();
        MessageColours.SetOpenedValues();
        ChartState.Reset();
        ChartWindowHooks.Reset();
        GraphicsArea.Reset();
        GraphicsAreaHooks.Reset();
        GraphicsLayout.Reset();
        GraphicsMessages.Reset();
        PreviewRecord.Reset();
        ProgressPlotInputs.Reset();
        ProgressPlotState.Reset();
        ProgressPlotHooks.Reset();
        ImportState.Reset();
        ReflectionCounts.Reset();
        AllocPlotCurves(0, 0, 0);
        PlotPanels.Reset();
        PlotPanels.GraphicsAreaWidth = 1000;
        PlotPanels.GraphicsAreaHeight = 600;
        PlotPanels.DisplayMode = 2;
        GraphicsArea.GraphicsInUse = 1;
        GraphicsArea.FomChartsInWindow = false;
    }
    void TearDown() override {
        AllocPlotCurves(0, 0, 0);
        RunFlags.Reset();
    }
    // Trials with (FOM, fFOM, R%) in block 1.
    static void Trials(const std::vector<std::array<float, 3>>& t) {
        auto& I = ProgressPlotInputs;
        I.RfacMatrix.Resize(static_cast<int32_t>(t.size()), 2);
        for (std::size_t j = 1; j <= t.size(); ++j) {
            I.RfacMatrix.Set(2, static_cast<int32_t>(j), 1, t[j - 1][0]);
            I.RfacMatrix.Set(3, static_cast<int32_t>(j), 1, t[j - 1][1]);
            I.RfacMatrix.Set(4, static_cast<int32_t>(j), 1, t[j - 1][2]);
        }
        I.StoredTrialCount = I.BlockTrialCount = static_cast<int32_t>(t.size());
    }
    static void Plot(int32_t plot, int32_t arg = 1) { DrawProgressPlot(plot, arg); }
    static int32_t Count(int p) { return PlotCurves.PlotPanelCounter(static_cast<std::size_t>(p)); }
    static float X(int i, int p) { return PlotCurves.PlotSeriesA(static_cast<std::size_t>(i), static_cast<std::size_t>(p)); }
    static float Y(int i, int p) { return PlotCurves.PlotSeriesB(static_cast<std::size_t>(i), static_cast<std::size_t>(p)); }
    static int32_t C(int i, int p) {
        return static_cast<int32_t>(PlotCurves.PlotSeriesC(static_cast<std::size_t>(i), static_cast<std::size_t>(p)));
    }
    static std::array<float, 4> Range(int p) {
        std::array<float, 4> r{};
        for (std::size_t k = 1; k <= 4; ++k) r[k - 1] = PlotCurves.PlotPanelFrame(k, static_cast<std::size_t>(p));
        return r;
    }
};

TEST_F(ProgressPlots, FamiliesChooseThePlot) {
    Trials({{0.4f, 0.5f, 30}, {0.6f, 0.7f, 20}});
    AllocPlotCurves(1, 10, 1);
    ProgressPlotInputs.CurrentTrial = 2;
    // Ab initio: plot 1 adds the trial's FOM to panel 1.
    Plot(1);
    ASSERT_EQ(Count(1), 1);
    EXPECT_FLOAT_EQ(X(1, 1), 0.6f);
    EXPECT_EQ(C(1, 1), 387);
    // Whole-unit x range of 0.6: 0 .. 1.
    EXPECT_FLOAT_EQ(Range(1)[0], 0.0f);
    EXPECT_FLOAT_EQ(Range(1)[1], 1.0f);
    EXPECT_EQ(PlotPanels.PanelFlags[0], 1);
    // Plots without an action, below -1, or with the graphics not in use.
    struct Case {
        int32_t plot;
        int32_t edm, mr;
    };
    for (const Case c : {Case{4, 0, 0}, Case{7, 0, 0}, Case{10, 0, 0}, Case{-2, 0, 0}, Case{2, 1, 0}, Case{3, 1, 0},
                         Case{6, 1, 0}, Case{11, 0, 1}}) {
        SCOPED_TRACE(c.plot);
        GraphicsArea.EdmChartMode = c.edm;
        ImportState.MrMode = c.mr; // requested 11 in MR is plot 21, a substructure plot
        ReflectionCounts.DerivativeKind = 0;
        const int32_t before1 = Count(1), before2 = Count(2);
        Plot(c.plot);
        EXPECT_EQ(Count(1), before1 + (c.plot == 11 && c.mr == 1 ? 1 : 0));
        EXPECT_EQ(Count(2), before2);
    }
    // The molecular-replacement offset wins over derivative data.
    GraphicsArea.EdmChartMode = 0;
    ImportState.MrMode = 1;
    ReflectionCounts.DerivativeKind = 1;
    ProgressPlotInputs.Rotations = {{1, 0.3f, 0.35f}, {2, 0.2f, 0.25f}};
    ProgressPlotInputs.RotationOrder = {1, 2};
    Plot(1, 2); // plot 11
    EXPECT_EQ(Count(1), 2);
    EXPECT_FLOAT_EQ(Y(1, 1), 0.3f);
    // Nothing at all while the graphics are not in use.
    GraphicsArea.GraphicsInUse = 0;
    Plot(1, 2);
    EXPECT_EQ(Count(1), 2);
}

TEST_F(ProgressPlots, AbInitioPoints) {
    Trials({{0.4f, 0.55f, 130}, {0.6f, 0.7f, 45}, {0.9f, 0.8f, 25}});
    AllocPlotCurves(1, 10, 1);
    GraphicsArea.TwoPanelCharts = 1;
    auto& I = ProgressPlotInputs;
    // Plot 3 without a new trial replaces the last point.
    I.RKnown = 1;
    I.NewTrialPoint = true;
    I.CurrentR = 0.31f;
    I.CurrentFfom = 0.675f;
    Plot(3);
    EXPECT_FALSE(I.NewTrialPoint);
    I.CurrentR = 0.29f;
    I.CurrentFfom = -0.675f;
    Plot(3);
    ASSERT_EQ(Count(2), 1);
    EXPECT_FLOAT_EQ(X(1, 2), 29.0f);
    EXPECT_FLOAT_EQ(Y(1, 2), -0.68f); // halves away from zero before the division
    EXPECT_FLOAT_EQ(Round2(0.675f), 0.68f);
    // Signed whole-unit x range and FOM y range.
    EXPECT_EQ(Range(2), (std::array<float, 4>{29, 30, -0.73f, -0.63f}));
    // Plot 6: only trials with R% below 100, in trial order.
    Plot(6, 0);
    EXPECT_EQ(Count(1), 3);
    ASSERT_EQ(Count(2), 2);
    EXPECT_FLOAT_EQ(X(1, 2), 45.0f);
    EXPECT_FLOAT_EQ(Y(1, 2), 0.7f);
    EXPECT_FLOAT_EQ(X(2, 2), 25.0f);
    EXPECT_EQ(I.RKnown, 1);
    EXPECT_EQ(PlotPanels.PanelFlags, (std::array<int32_t, 3>{1, 1, 1}));
    // No known R%: panel 2 shows the fFOM values and RKnown is cleared; a
    // following plot 3 adds fFOM values only.
    Trials({{0.4f, 0.55f, 130}, {0.6f, 0.7f, 145}});
    Plot(6, 0);
    EXPECT_EQ(I.RKnown, 0);
    ASSERT_EQ(Count(2), 2);
    EXPECT_FLOAT_EQ(X(2, 2), 0.7f);
    I.NewTrialPoint = true;
    I.CurrentTrial = 1;
    const float y3 = Y(3, 2);
    Plot(3);
    EXPECT_FLOAT_EQ(X(3, 2), 0.55f);
    EXPECT_FLOAT_EQ(Y(3, 2), y3);
}

TEST_F(ProgressPlots, SubstructurePlots) {
    ReflectionCounts.DerivativeKind = 1;
    ReflectionCounts.RadiationKind = 1; // the store's allocation reads this word for its three panels
    Trials({{0.3f, 0.5f, 40}, {0.7f, 0.6f, 120}, {0.5f, 0.4f, 30}});
    AllocPlotCurves(1, 10, 0);
    ReflectionCounts.RadiationKind = 0;
    ASSERT_EQ(PlotCurves.PlotPanelCounter.size(), 3u);
    auto& I = ProgressPlotInputs;
    I.FomFromMatrix = 1;
    // Plot 21 grows to BlockTrialCount and then only reloads.
    for (int k = 0; k < 5; ++k) Plot(1);
    EXPECT_EQ(Count(1), 3);
    EXPECT_FLOAT_EQ(X(3, 1), 0.5f);
    EXPECT_EQ(Range(1)[0], 0.0f); // padded whole-unit range of 0.3 .. 0.7: trunc(-0.7), trunc(1.7)
    EXPECT_EQ(Range(1)[1], 1.0f);
    // Plot 22 writes the block's trial count back.
    int32_t arg = 0;
    DrawProgressPlot(2, arg);
    EXPECT_EQ(arg, 3);
    // Plot 23: R%/fFOM in panel 2 and their ratio in panel 3.
    I.CurrentR = 0.25f;
    I.CurrentFfom = 0.5f;
    Plot(3);
    EXPECT_FLOAT_EQ(X(1, 2), 25.0f);
    EXPECT_FLOAT_EQ(X(1, 3), 50.0f);
    // Plot 26 writes the number of trials with R% below 100.
    arg = 3;
    DrawProgressPlot(6, arg);
    EXPECT_EQ(arg, 2);
    EXPECT_EQ(Count(2), 2);
    EXPECT_FLOAT_EQ(X(2, 3), 30.0f / 0.4f);
    // With none: panel 2 gets (0, 1, 0, 1), panel 3 the x range (0, 1).
    Trials({{0.3f, 0.5f, 140}});
    arg = 1;
    DrawProgressPlot(6, arg);
    EXPECT_EQ(arg, 0);
    EXPECT_EQ(Range(2), (std::array<float, 4>{0, 1, 0, 1}));
    EXPECT_FLOAT_EQ(Range(3)[0], 0.0f);
    EXPECT_FLOAT_EQ(Range(3)[1], 1.0f);
    // Asked with 0 (as the 2D display does), panel 1 is left without points.
    arg = 0;
    DrawProgressPlot(6, arg);
    EXPECT_EQ(Count(1), 0);
}

TEST_F(ProgressPlots, MolecularReplacementRanksAndMarks) {
    ImportState.MrMode = 1;
    AllocPlotCurves(1, 3, 0);
    ASSERT_EQ(PlotCurves.PlotSeriesA.rows(), 6u); // twice the points in this mode
    auto& I = ProgressPlotInputs;
    I.Rotations = {{1, 0.30f, 0.32f}, {2, 0.50f, 0.52f}, {3, 0.40f, 0.40f}};
    I.RotationOrder = {2, 3, 1};
    Plot(1, 3); // 11
    EXPECT_FLOAT_EQ(Y(1, 1), 0.5f);
    EXPECT_FLOAT_EQ(Y(3, 1), 0.3f);
    EXPECT_EQ(Range(1)[1], 4.0f); // count range with the 3 points of the panel
    // Plot 12: placed at the rank of each solution, in the highlight colour.
    I.Rotations[1].Id = 7; // not among the ranks: x stays as it was
    Plot(2, 3);
    EXPECT_EQ(Count(1), 6);
    EXPECT_FLOAT_EQ(X(4, 1), 1.0f);
    EXPECT_FLOAT_EQ(X(5, 1), 0.0f);
    EXPECT_FLOAT_EQ(X(6, 1), 3.0f);
    EXPECT_EQ(C(4, 1), 379);
    EXPECT_EQ(C(1, 1), 387);
    // Guarded y range over all six points.
    EXPECT_FLOAT_EQ(Range(1)[3], 0.5f);
    EXPECT_FLOAT_EQ(Y(6, 1), 0.4f);
    // Plot 15 and 18 colour the panel's points by their marks.
    I.MrStageIsTranslation = false;
    I.MrPlotX = 2;
    I.MrPlotXMax = 5;
    I.NcsFomTable = {0.25f, 0.25f, 0.6f};
    Plot(5, 2); // 15: two points before optimisation
    Plot(8, 2); // 18: entry 2 after optimisation
    ASSERT_EQ(Count(3), 3);
    EXPECT_EQ(C(1, 3), 387);
    EXPECT_EQ(C(2, 3), 387);
    EXPECT_EQ(C(3, 3), 379);
    EXPECT_FLOAT_EQ(Y(3, 3), 0.6f);
    // Equal values give a range of the value +- 0.05.
    I.NcsFomTable = {0.25f, 0.25f};
    ProgressPlotState.PointMarks.fill(0);
    PlotCurves.PlotPanelCounter(3) = 0;
    Plot(5, 2);
    EXPECT_FLOAT_EQ(Range(3)[2], 0.2f);
    EXPECT_FLOAT_EQ(Range(3)[3], 0.3f);
    EXPECT_EQ(PlotPanels.PanelFlags[2], 1);
}

std::vector<std::array<int32_t, 2>> edmCalls;
void RecordEdmCycles(int32_t& mode, int32_t panel) { edmCalls.push_back({mode, panel}); }

TEST_F(ProgressPlots, EdmFamilyRedrawsThroughTheRunDriverAndResizes) {
    GraphicsArea.EdmChartMode = 1;
    GraphicsArea.EdmPanel = 2;
    GraphicsAreaHooks.PlotEdmCycles = RecordEdmCycles;
    edmCalls.clear();
    AllocPlotCurves(1, 10, 1);
    Plot(1); // 31: the EDM-cycle chart of the recorded panel
    ASSERT_EQ(edmCalls.size(), 1u);
    EXPECT_EQ(edmCalls[0], (std::array<int32_t, 2>{2, 2}));
    // 35: the chart surface takes the area's size again and all is redrawn.
    PlotPanels.PlotPanelWidth = 300;
    GraphicsMessages.BoxWidth = 0.8f;
    Plot(5);
    EXPECT_EQ(PlotPanels.PlotPanelWidth, 1000);
    EXPECT_EQ(PlotPanels.PlotPanelHeight, 600);
    EXPECT_FLOAT_EQ(ChartState.SurfaceWidth[1], 1000.0f);
    EXPECT_FLOAT_EQ(GraphicsMessages.BoxWidth, 0.8f); // no message-panel reset here
    // The molecular-replacement resize (16) resets the message box width.
    GraphicsArea.EdmChartMode = 0;
    ImportState.MrMode = 1;
    Plot(6);
    EXPECT_FLOAT_EQ(GraphicsMessages.BoxWidth, 0.5f);
}

int savedTrials = 0;
void RestoreTrials(int32_t mode) {
    if (mode == 2) ProgressPlotInputs.StoredTrialCount = savedTrials;
}

TEST_F(ProgressPlots, TrialChartsAreRebuiltFromTheKeptTables) {
    auto& I = ProgressPlotInputs;
    ProgressPlotHooks.SaveTrialChartData = RestoreTrials;
    // Nothing saved: no trials, nothing drawn; a substructure run still
    // takes the charts to the graphics area.
    GraphicsArea.FomChartsInWindow = true;
    ReflectionCounts.DerivativeKind = 1;
    I.StoredTrialCount = 5;
    RecordingGateway g;
    RedrawTrialPlots();
    EXPECT_EQ(I.StoredTrialCount, 0);
    EXPECT_FALSE(GraphicsArea.FomChartsInWindow);
    EXPECT_TRUE(g.calls().empty());
    // Three kept trials.
    ReflectionCounts.DerivativeKind = 0;
    Trials({{0.2f, 0.3f, 40}, {0.5f, 0.6f, 35}, {0.8f, 0.7f, 30}});
    I.TrialSeries[2][0] = 9.0f;
    I.TrialChartsSaved = 1;
    savedTrials = 3;
    GraphicsArea.TwoPanelCharts = 1;
    RedrawTrialPlots();
    EXPECT_EQ(I.BlockTrialCount, 3);
    EXPECT_FLOAT_EQ(I.TrialSeries[4][0], 0.2f);
    EXPECT_FLOAT_EQ(I.TrialSeries[4][2], 0.8f);
    EXPECT_FLOAT_EQ(I.TrialSeries[4][3], 0.0f);
    EXPECT_FLOAT_EQ(I.TrialSeries[2][0], 0.0f);
    EXPECT_EQ(PlotPanels.PlotPointCount, 3);
    EXPECT_EQ(Count(1), 3);
    EXPECT_EQ(Count(2), 3);
    EXPECT_FALSE(g.calls().empty());
}

} // namespace
} // namespace vek
