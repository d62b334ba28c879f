// The R-per-cycle and EDM charts as they reach the drawing gateway, and the
// success splash of the trial figure.
#include "RunTestSupport.h"

#include "core/data/CurrentModel.h"
#include "core/plot/Charts.h"
#include "core/run/ProgressCharts.h"
#include "core/run/RunDriver.h"
#include "core/run/StatusLine.h"
#include "core/run/TrialCharts.h"
#include "core/util/Gateway.h"

#include <algorithm>

namespace vek::testing {
namespace {

struct WindowCall {
    int32_t kind, width, height;
    std::string text;
};
std::vector<WindowCall> chartWindow, imageWindow;
int splashes = 0;

int32_t RecordChartWindow(int32_t kind, int32_t w, int32_t h, const char* text) {
    chartWindow.push_back({kind, w, h, text});
    return 0;
}
int32_t RecordImageWindow(int32_t kind, int32_t& w, int32_t& h, const char* text) {
    imageWindow.push_back({kind, w, h, text});
    return 0;
}
void RecordSplash() { ++splashes; }

class ChartDrawing : public ProgressRun {
protected:
    void SetUp() override {
        ProgressRun::SetUp();
        chartWindow.clear();
        imageWindow.clear();
        splashes = 0;
        RunFlags.GuiUp = 1;
        GuiCall.Reset();
        ChartState.Reset();
        ChartWindowHooks.Reset();
        ChartWindowHooks.ChartWindowService = RecordChartWindow;
        ChartWindowHooks.ImageWindowService = RecordImageWindow;
        RunProgressHooks.ShowSplash = RecordSplash;
        TrialChartLayout.Reset();
    }
    void TearDown() override {
        ChartWindowHooks.Reset();
        ProgressRun::TearDown();
    }
    static std::vector<const RecordingGateway::Call*> Of(const RecordingGateway& g, int32_t opcode) {
        std::vector<const RecordingGateway::Call*> out;
        for (const auto& c : g.calls())
            if (c.opcode == opcode) out.push_back(&c);
        return out;
    }
    static bool HasText(const RecordingGateway& g, int32_t opcode, std::string_view text) {
        for (const auto* c : Of(g, opcode))
            if (c->textView() == text) return true;
        return false;
    }
    static void AddRPoint(int cycle, float r) {
        LsqCycleState.CumulativeCycles = cycle;
        LsqCycleState.RFactor = r;
        int mode = 2;
        PlotLsqRCycles(mode);
    }
};

TEST_F(ChartDrawing, RChartOpensItsWindowAndDrawsEachTrialInItsColour) {
    RecordingGateway g;
    WorkFileNames.ProjectStem = Padded("sucrose", 256);
    ChartInputs.TrialCount = 4;
    ProgressCharts.ChartPending = 1;
    int mode = 0;
    PlotLsqRCycles(mode);
    // The chart window: opened 500 x 270 with the project's title, cleared
    // in the chart background, then drawing goes back to the graphics area.
    ASSERT_FALSE(chartWindow.empty());
    EXPECT_EQ(chartWindow[0].kind, 1);
    EXPECT_EQ(chartWindow[0].width, 500);
    EXPECT_EQ(chartWindow[0].height, 270);
    EXPECT_EQ(chartWindow[0].text, "sucrose: R% vs. number of LSQ cycles");
    ASSERT_EQ(chartWindow.size(), 2u);
    EXPECT_EQ(chartWindow[1].kind, 4);
    ASSERT_EQ(imageWindow.size(), 1u);
    EXPECT_EQ(imageWindow[0].kind, 3);
    const auto clears = Of(g, GuiOpRectangle);
    ASSERT_EQ(clears.size(), 1u);
    EXPECT_EQ(clears[0]->x[1], 500);
    EXPECT_EQ(clears[0]->y[1], 270);
    EXPECT_EQ(clears[0]->colour, MessageColours.Word(16));
    EXPECT_EQ(clears[0]->aux, MessageColours.Word(16));
    EXPECT_EQ(ProgressCharts.RSeries.size(), 4u);

    // Without the redraw flag points are only kept.
    g.clear();
    ChartInputs.CurrentTrial = 3;
    AddRPoint(1, 0.40f);
    EXPECT_TRUE(g.calls().empty());
    // With it, every point redraws the whole chart in the chart window.
    LsqCycleState.ChartRedraw = 1;
    chartWindow.clear();
    imageWindow.clear();
    AddRPoint(2, 0.30f);
    AddRPoint(3, 0.004f); // below 1 %: skipped, nothing drawn
    const int32_t trial3 = MessageColours.Word(11); // palette entry 3
    const auto lines = Of(g, GuiOpPolyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->result, 2);
    EXPECT_EQ(lines[0]->colour, trial3);
    EXPECT_LT(lines[0]->y[0], ChartState.SurfaceHeight[1]);
    EXPECT_GT(lines[0]->y[1], lines[0]->y[0]); // R falls: the line goes down the page
    EXPECT_GT(lines[0]->x[1], lines[0]->x[0]);
    for (const auto* l : Of(g, GuiOpLine)) EXPECT_EQ(l->colour, trial3); // axes in the series' colour
    EXPECT_TRUE(HasText(g, GuiOpTextAbove, "LSQ Cycles"));
    EXPECT_TRUE(HasText(g, GuiOpVerticalText, "R%"));
    EXPECT_TRUE(HasText(g, GuiOpTextAbove, "40")); // a y label at the first point's R
    ASSERT_EQ(chartWindow.size(), 1u);
    EXPECT_EQ(chartWindow[0].kind, 4);
    ASSERT_EQ(imageWindow.size(), 1u);
    EXPECT_EQ(imageWindow[0].kind, 3);
    // The viewport cleared first: the whole 500 x 270 surface.
    const auto rects = Of(g, GuiOpRectangle);
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects[0]->x[1] - rects[0]->x[0], 500);
    // The chart sits in the viewport 0.08..0.99 by 0.15..0.99 of the page.
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(lines[0]->x[i], 40);
        EXPECT_LE(lines[0]->x[i], 495);
        EXPECT_GE(lines[0]->y[i], 2);
        EXPECT_LE(lines[0]->y[i], 230);
    }
    // A second trial adds its own polyline in its own colour.
    ChartInputs.CurrentTrial = 1;
    AddRPoint(4, 0.35f);
    g.clear();
    AddRPoint(5, 0.33f);
    const auto both = Of(g, GuiOpPolyline);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[0]->colour, MessageColours.Word(10));
    EXPECT_EQ(both[1]->colour, trial3);
}

TEST_F(ChartDrawing, NothingWithoutTheWindow) {
    RecordingGateway g;
    RunFlags.GuiUp = 0;
    ProgressCharts.ChartPending = 1;
    LsqCycleState.ChartRedraw = 1;
    for (int mode : {0, 2, 4}) {
        int m = mode;
        PlotLsqRCycles(m);
        PlotEdmCycles(m);
    }
    EXPECT_TRUE(g.calls().empty());
    EXPECT_TRUE(chartWindow.empty());
    EXPECT_TRUE(imageWindow.empty());
    EXPECT_TRUE(ProgressCharts.RSeries.empty());
    EXPECT_EQ(ProgressCharts.EdmSeries[0].points.size(), 0u);
    EXPECT_EQ(ProgressCharts.ChartPending, 1);
}

TEST_F(ChartDrawing, EdmPanelsDrawInTheirLayout) {
    int plot = 1;
    SetTrialChartPanels(plot);
    auto& p1 = TrialChartLayout.Panel(1);
    auto& p2 = TrialChartLayout.Panel(2);
    p1.left = 0.5f, p1.right = 1.0f, p1.bottom = 0.5f, p1.top = 1.0f;
    p1.plotLeft = 0.6f, p1.plotRight = 0.95f, p1.plotBottom = 0.6f, p1.plotTop = 0.95f;
    p2.left = 0.0f, p2.right = 0.5f, p2.bottom = 0.5f, p2.top = 1.0f;
    p2.plotLeft = 0.1f, p2.plotRight = 0.45f, p2.plotBottom = 0.6f, p2.plotTop = 0.95f;
    SetChartSurfaceSize(1, 1000, 700);
    RecordingGateway g;
    ProgressCharts.ChartPending = 1;
    int mode = 0;
    PlotEdmCycles(mode);
    ASSERT_EQ(Of(g, GuiOpRectangle).size(), 1u); // the page cleared
    EXPECT_TRUE(chartWindow.empty());            // the graphics area, no window
    // Two fFOM values: the panel-2 extent is cleared, then its series is
    // drawn in its plotting area, in colour 13.
    ChartInputs.EdmPanel = 2;
    for (int cycle : {1, 2}) {
        g.clear();
        ChartInputs.EdmCycle = cycle;
        ChartInputs.EdmFFom = 0.3f + 0.1f * static_cast<float>(cycle);
        mode = 2;
        PlotEdmCycles(mode);
    }
    const auto rects = Of(g, GuiOpRectangle);
    ASSERT_GE(rects.size(), 1u);
    EXPECT_EQ(rects[0]->x[0], 0);
    EXPECT_EQ(rects[0]->x[1], 500);
    EXPECT_EQ(rects[0]->y[0], 0); // corners sorted: the upper half of 700
    EXPECT_EQ(rects[0]->y[1], 350);
    const auto lines = Of(g, GuiOpPolyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->colour, MessageColours.Word(13));
    for (int i = 0; i < 2; ++i) {
        EXPECT_GE(lines[0]->x[i], 100);
        EXPECT_LE(lines[0]->x[i], 450);
        EXPECT_GE(lines[0]->y[i], 35);
        EXPECT_LE(lines[0]->y[i], 280);
    }
    EXPECT_TRUE(HasText(g, GuiOpVerticalText, "fFOM"));
    EXPECT_TRUE(HasText(g, GuiOpTextAbove, "EDM Cycles"));
    // A zero figure adds nothing and draws nothing.
    g.clear();
    ChartInputs.EdmFFom = 0.0f;
    PlotEdmCycles(mode);
    EXPECT_TRUE(g.calls().empty());
    // Panel 1 takes the smaller sigmaA FOM; one point is a dot in colour 10.
    ChartInputs.EdmPanel = 1;
    ChartInputs.SigmaAFom1 = 0.7f;
    ChartInputs.SigmaAFom2 = 0.6f;
    PlotEdmCycles(mode);
    const auto dots = Of(g, GuiOpFilledCircle);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->colour, MessageColours.Word(10));
    // Mode 4 redraws both panels: one dot and one line, each with its title.
    g.clear();
    mode = 4;
    PlotEdmCycles(mode);
    EXPECT_EQ(Of(g, GuiOpFilledCircle).size(), 1u);
    EXPECT_EQ(Of(g, GuiOpPolyline).size(), 1u);
    EXPECT_TRUE(HasText(g, GuiOpVerticalText, "SaFOM"));
    EXPECT_TRUE(HasText(g, GuiOpVerticalText, "fFOM"));
}

TEST_F(ChartDrawing, SuccessSplashOfAVeryGoodTrial) {
    WorkFileNames.Slot(1) = Padded("struct.bin", 80);
    CurrentModelState.ModelTrialNumber = 2;
    TrialProgress.BestFom = 0.5f;
    TrialProgress.BestR = 0.2f;
    const struct {
        const char* what;
        float r;
        int special, hidden, guiUp, inUse, read;
        int splash;
    } cases[] = {
        {"good trial", 0.18f, 0, 0, 1, 0, 0, 1},
        {"last data set", 0.18f, 0, 0, 1, 2, 2, 1},
        {"R above the limit", 0.30f, 0, 0, 1, 0, 0, 0},
        {"molecular replacement", 0.18f, 1, 0, 1, 0, 0, 0},
        {"not the last data set", 0.18f, 0, 0, 1, 1, 2, 0},
        {"hidden run", 0.18f, 0, 1, 1, 0, 0, 0},
        {"window closed", 0.18f, 0, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        splashes = 0;
        CurrentModelState.ModelRFactor = c.r;
        ChartInputs.SpecialProcedure = c.special;
        ChartInputs.DataSetInUse = c.inUse;
        ChartInputs.DataSetsRead = c.read;
        RunFlags.HiddenRun = c.hidden;
        RunFlags.GuiUp = c.guiUp;
        float result = 0;
        PlotTrialProgress(result);
        EXPECT_EQ(splashes, c.splash);
    }
    // Without graphics the figure stops before the splash.
    splashes = 0;
    RunFlags.GraphicsWanted = 0;
    RunFlags.GuiUp = 1;
    RunFlags.HiddenRun = 0;
    ChartInputs.SpecialProcedure = 0;
    ChartInputs.DataSetInUse = 0;
    CurrentModelState.ModelRFactor = 0.18f;
    float result = 0;
    PlotTrialProgress(result);
    EXPECT_EQ(result, -1.0f);
    EXPECT_EQ(splashes, 0);
}

} // namespace
} // namespace vek::testing
