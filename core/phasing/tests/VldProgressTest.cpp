// The progress display of the phasing procedures: the trial's figure of
// merit in the trial table, RELAX's EDM-cycle plots and the indentation
// of the message panel's progress lines.
#include "core/phasing/VldProgress.h"

#include <gtest/gtest.h>

#include <vector>

#include "core/data/PlotSets.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/phasing/VldProcedure.h"
#include "core/plot/GraphicsArea.h"
#include "core/util/RunFlags.h"

namespace vek {
namespace {

std::vector<int> plotted;

class VldProgress : public ::testing::Test {
protected:
    void SetUp() override {
        PanelIndent.Reset();
        VldControl.Reset();
        GraphicsArea.Reset();
        GraphicsAreaHooks.Reset();
        GraphicsMessages.Reset();
        RunFlags.Reset();
        ReflectionCounts.Reset();
        plotted.clear();
    }
    void TearDown() override {
        if (RfacMatrix.TrialChartTable.allocated()) RfacMatrix.TrialChartTable.Release();
        GraphicsArea.Reset();
        GraphicsAreaHooks.Reset();
        GraphicsMessages.Reset();
        PlotPanels.Reset();
        RunFlags.Reset();
    }
};

TEST_F(VldProgress, TrialFigureGoesToTheTableAndTheChartFollowsTheSizeClass) {
    RfacMatrix.TrialChartTable.Allocate(8, 4, 2, 0.0f);
    VldControl.CurrentTrial = 3;
    VldControl.FinalFom2 = 1.25f;
    const struct {
        int trials, compact, sizeClass, group;
    } cases[] = {{10, 0, 4, 3}, {1, 0, 4, 0}, {1, 1, 4, 3}, {10, 0, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.trials << " " << c.compact << " " << c.sizeClass);
        PanelIndent.ProgressGroup = 0;
        PanelIndent.CompactRunWindow = c.compact;
        VldControl.Trials = c.trials;
        VldControl.WorkingSizeClass = c.sizeClass;
        RecordTrialFomAndPlot();
        EXPECT_EQ(RfacMatrix.TrialChartTable(3, 3, 1), 1.25f);
        EXPECT_EQ(RfacMatrix.TrialChartTable(3, 3, 2), 0.0f);
        EXPECT_EQ(PanelIndent.ProgressGroup, c.group);
    }
    // A trial outside the table is not written.
    VldControl.CurrentTrial = 5;
    RecordTrialFomAndPlot();
}

TEST_F(VldProgress, RelaxEdmPlotsByCycleCountAndSizeClass) {
    GraphicsAreaHooks.PlotEdmCycles = [](int32_t& mode, int32_t) { plotted.push_back(mode); };
    const struct {
        int n, sizeClass;
        std::vector<int> plots;
    } cases[] = {{1, 4, {2}}, {2, 4, {3, 4}}, {7, 5, {3, 4}}, {0, 4, {}}, {-1, 4, {}}, {1, 3, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " " << c.sizeClass);
        plotted.clear();
        PanelIndent.EdmPlotSwitch = 0;
        ReflectionCounts.SizeClass = c.sizeClass;
        PlotRelaxEdmCycles(c.n);
        EXPECT_EQ(plotted, c.plots);
        EXPECT_EQ(PanelIndent.EdmPlotSwitch, c.plots.empty() ? 0 : 2);
    }
}

TEST_F(VldProgress, IndentationFollowsTheGroupOfEachLine) {
    RunFlags.GuiUp = 1;
    GraphicsArea.GraphicsInUse = 1;
    PlotPanels.DisplayMode = 2;
    int32_t group = 3;
    // Group 3 with lines: every call closes one level.
    GraphicsMessages.CountOfGroup(3) = 2;
    PanelIndent.Level = 4;
    AddIndentedGraphicsMessage("Trial   3    FOM = 0.55", 1, group);
    EXPECT_EQ(PanelIndent.Level, 3);
    EXPECT_EQ(GraphicsMessages.LineCount, 1);
    EXPECT_EQ(GraphicsMessages.Line(1).substr(0, 20), "Trial 3 FOM = 0.55  ");
    EXPECT_EQ(GraphicsMessages.CountOfGroup(3), 2);  // one taken, one added with the line
    // Another group restores the level it remembered, or remembers the
    // current one.
    group = 2;
    GraphicsMessages.CountOfGroup(2) = 1;
    PanelIndent.Saved(2) = 1;
    AddIndentedGraphicsMessage("a", 1, group);
    EXPECT_EQ(PanelIndent.Level, 1);
    PanelIndent.Saved(2) = 0;
    PanelIndent.Level = 5;
    AddIndentedGraphicsMessage("b", 1, group);
    EXPECT_EQ(PanelIndent.Level, 5);
    EXPECT_EQ(PanelIndent.Saved(2), 5);
    // A group without lines remembers the level; a blank text adds no line.
    group = 4;
    const int lines = GraphicsMessages.LineCount;
    AddIndentedGraphicsMessage("     ", 1, group);
    EXPECT_EQ(PanelIndent.Saved(4), 5);
    EXPECT_EQ(GraphicsMessages.LineCount, lines);
    // Without the GUI nothing changes.
    RunFlags.GuiUp = 0;
    PanelIndent.Level = 9;
    group = 3;
    AddIndentedGraphicsMessage("c", 1, group);
    EXPECT_EQ(PanelIndent.Level, 9);
    EXPECT_EQ(GraphicsMessages.LineCount, lines);
}

TEST_F(VldProgress, ClosingALevelNeedsTheCompactWindow) {
    GraphicsArea.GraphicsInUse = 1;
    PlotPanels.DisplayMode = 2;
    PanelIndent.ProgressGroup = 3;
    PanelIndent.Level = 2;
    GraphicsMessages.CountOfGroup(3) = 4;
    CloseGraphicsMessageLevel();
    EXPECT_EQ(PanelIndent.Level, 2);
    PanelIndent.CompactRunWindow = 1;
    CloseGraphicsMessageLevel();
    EXPECT_EQ(PanelIndent.Level, 1);
    // One count taken, one added by the blank line of two characters.
    EXPECT_EQ(GraphicsMessages.CountOfGroup(3), 4);
}

} // namespace
} // namespace vek
