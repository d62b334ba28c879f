// Layout of the trial charts.
#include "RunTestSupport.h"

#include "core/data/ModelCounts.h"
#include "core/run/ProjectFile.h"
#include "core/run/TrialCharts.h"

namespace vek::testing {
namespace {

class Charts : public TempRun {
protected:
    void SetUp() override {
        TempRun::SetUp();
        TrialChartLayout.Reset();
        ProjectExtras.Reset();
        ImportState.Reset();
    }
};

TEST_F(Charts, MolecularReplacementWithOneNcsCopyUsesTwoColumns) {
    ImportState.MrMode = 1;
    int plot = 3;
    SetTrialChartPanels(plot);
    const auto& L = TrialChartLayout;
    EXPECT_EQ(L.CurrentPlot, 3);
    EXPECT_EQ(L.PanelsInUse, 2);
    const float c = 1.5f * 10.0f / 713.0f;
    EXPECT_FLOAT_EQ(L.TextFraction, c);
    const float w = (1.0f - 2.0f * c) / 2.0f;
    EXPECT_FLOAT_EQ(L.Panels[0].left, c + w);
    EXPECT_FLOAT_EQ(L.Panels[0].right, 1.0f - c);
    EXPECT_FLOAT_EQ(L.Panels[1].left, c);
    EXPECT_FLOAT_EQ(L.Panels[1].plotLeft, c + 1.75f * c);
    EXPECT_FLOAT_EQ(L.Panels[0].bottom, 0.5f);
    EXPECT_FLOAT_EQ(L.Panels[0].plotBottom, 0.65f);
    EXPECT_EQ(Trimmed(L.Panels[2].yLabel), "Nfom");
    EXPECT_EQ(L.Panels[0].kind, 1);
    TrialChartLayout.NcsCopyCount = 2;
    // The curves of the replacement set no marker: a panel keeps the one
    // of the previous layout.
    TrialChartLayout.Panels[1].marker = -1;
    plot = 0;
    SetTrialChartPanels(plot);
    EXPECT_EQ(L.PanelsInUse, 3);
    EXPECT_EQ(L.CurrentPlot, 3);
    EXPECT_EQ(L.Panels[1].marker, -1);
}

TEST_F(Charts, AbInitioPanels) {
    const struct {
        int s1, s2, s4, menu, progress, size;
        int inUse;
        const char* x1;
        const char* title1;
    } cases[] = {
        {0, 0, 0, 0, -1, 0, 1, "Final FOM", "Final FOM histogram"},
        {1, 0, 0, 0, 0, 0, 2, "eFOM", "Early FOM histogram"},
        {0, 0, 1, 0, -1, 0, 1, "R%", "Final FOM vs R% scatter plot"},
        {1, 0, 0, 2, 0, 0, 2, "eFOM", ""},
        {0, 1, 0, 0, -1, 2, 1, "R%", "Final FOM vs R% scatter plot"},
        // Without the early histogram the second switch still hands panel 1
        // to the scatter plot when panel 2 gets no histogram.
        {0, 1, 0, 0, 1, 5, 1, "R%", "Final FOM vs R% scatter plot"},
        {0, 1, 0, 0, 0, 5, 1, "Final FOM", "Final FOM histogram"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title1);
        ProjectExtras.Reset();
        ProjectExtras.RunSwitch1 = c.s1;
        ProjectExtras.RunSwitch2 = c.s2;
        ProjectExtras.RunSwitch4 = c.s4;
        RunDriver.MenuRunState = c.menu;
        RunDriver.ProgressPlotMode = c.progress;
        ReflectionCounts.SizeClass = c.size;
        int plot = 0;
        SetTrialChartPanels(plot);
        EXPECT_EQ(TrialChartLayout.PanelsInUse, c.inUse);
        EXPECT_EQ(Trimmed(TrialChartLayout.Panels[0].xLabel), c.x1);
        EXPECT_EQ(Trimmed(TrialChartLayout.Panels[0].title), c.title1);
    }
}

TEST_F(Charts, SubstructureRunShowsThreeCharts) {
    ReflectionCounts.DerivativeKind = 1;
    int plot = 0;
    SetTrialChartPanels(plot);
    const auto& L = TrialChartLayout;
    EXPECT_EQ(L.PanelsInUse, 3);
    EXPECT_EQ(Trimmed(L.Panels[0].xLabel), "eFOM");
    EXPECT_EQ(Trimmed(L.Panels[1].yLabel), "f FOM");
    EXPECT_EQ(Trimmed(L.Panels[2].xLabel), "R% / f FOM");
    EXPECT_EQ(L.Panels[2].marker, -1);
    // Left to right: panel 3, panel 2, panel 1.
    EXPECT_LT(L.Panels[2].left, L.Panels[1].left);
    EXPECT_LT(L.Panels[1].left, L.Panels[0].left);
    EXPECT_EQ(Trimmed(L.Panels[0].title), "");
}

} // namespace
} // namespace vek::testing
