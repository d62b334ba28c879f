// Status line of the least-squares cycles, the run steps of the
// trial-progress panel, the progress charts' data and the trial figure.
#include "RunTestSupport.h"

#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/run/ProgressCharts.h"
#include "core/run/RunDriver.h"
#include "core/run/StatusLine.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"

namespace vek::testing {
namespace {

struct Recorded {
    std::vector<std::pair<int, std::string>> progress; // op, text
    std::vector<std::string> steps;                   // "k/total WORD"
    std::vector<std::string> png;
};
Recorded rec;

int32_t RecordProgress(int32_t op, int32_t i, int32_t n, const char* text) {
    rec.progress.push_back({op, op == 4 ? std::string(text) : std::to_string(i) + "/" + std::to_string(n)});
    return 0;
}
void RecordStep(int32_t k, int32_t total, int32_t, int32_t, int32_t, const char* text) {
    rec.steps.push_back(std::to_string(k) + "/" + std::to_string(total) + " " + std::string(Trimmed(text)));
}
void RecordPng(const char* name) { rec.png.push_back(name); }

class StatusLine : public ProgressRun {
protected:
    void SetUp() override {
        ProgressRun::SetUp();
        rec = Recorded{};
        GuiHooks.Reset();
        GuiHooks.ProgressService = RecordProgress;
        GuiHooks.WritePlotPng = RecordPng;
        RunProgressHooks.UpdateTrialProgress = RecordStep;
    }
    void TearDown() override {
        GuiHooks.Reset();
        ProgressRun::TearDown();
    }
    static std::string LastStatus() {
        for (auto it = rec.progress.rbegin(); it != rec.progress.rend(); ++it)
            if (it->first == 4) return it->second;
        return "(none)";
    }
};

TEST_F(StatusLine, CycleLinesInEveryDisplayMode) {
    const struct {
        const char* what;
        int cycle, fomSwitch, substructure, vld, cumulativeBefore;
        float best;
        const char* line;
    } cases[] = {
        {"first cycle", 1, 0, 0, 0, 0, 9999.0f, "Trial 7  Cycle  1   R =  25.00%  Final FOM =    0.45"},
        {"later cycle", 3, 0, 0, 0, 0, 9999.0f, "Trial 7  Cycle  3   R =  25.00%   (prev. =  30.00%)  FinalFOM =   0.45"},
        {"FOM not shown", 1, 1, 0, 0, 0, 9999.0f, "Trial 7  Cycle  1   R =  25.00%"},
        {"FOM not shown, later", 2, 1, 0, 0, 0, 9999.0f, "Trial 7  Cycle  2   R =  25.00%   (previous =  30.00%)"},
        {"substructure tag", 1, 0, 1, 0, 0, 9999.0f, "Trial 7 (3/20) Cycle  1   R =  25.00%  Final FOM =    0.45"},
        {"VLD first", 1, 0, 0, 1, 0, 0.2f, "VLD: Trial 7  Lsq cycle  1   R =  25.00%"},
        {"VLD later", 2, 0, 0, 1, 4, 0.2f,
         "VLD: Trial 7  Lsq cycle    2   R =  25.00%   (best =  20.00%). Total number of Lsq cycles:    5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec = Recorded{};
        LsqCycleState.Reset();
        LsqCycleState.StepCount = c.cycle;
        LsqCycleState.RFactor = 0.25f;
        LsqCycleState.PreviousR = 0.30f;
        LsqCycleState.FinalFom = 0.45f;
        LsqCycleState.FomSwitch = c.fomSwitch;
        LsqCycleState.VldBestR = c.best;
        LsqCycleState.CumulativeCycles = c.cumulativeBefore;
        ReaderSettings.SubstructureRun = c.substructure;
        TrialProgress.ListPosition = 3;
        TrialProgress.ListSize = 20;
        SolveOptions.VldRun = c.vld;
        CurrentModelState.ModelTrialNumber = 7;
        ShowLsqCycleStatus(1, 0);
        EXPECT_EQ(LastStatus(), c.line);
        EXPECT_EQ(Trimmed(LsqCycleState.LastCycleText), c.line);
        EXPECT_EQ(LsqCycleState.CumulativeCycles, c.cumulativeBefore + c.vld);
    }
    ReaderSettings.SubstructureRun = 0;
}

TEST_F(StatusLine, CycleAfterOneHundredShowsNothingAndAddsNoPoint) {
    RunFlags.GuiUp = 1;
    SolveOptions.VldRun = 1;
    ProgressCharts.ChartPending = 1;
    int mode = 0;
    PlotLsqRCycles(mode);
    LsqCycleState.RFactor = 0.25f;
    LsqCycleState.StepCount = 101;
    ShowLsqCycleStatus(1, 0);
    EXPECT_TRUE(rec.progress.empty());
    EXPECT_EQ(ProgressCharts.RSeries[0].count, 0);
    // Cycle 100 still counts and adds the VLD point.
    LsqCycleState.StepCount = 100;
    ShowLsqCycleStatus(1, 1);
    EXPECT_EQ(ProgressCharts.RSeries[0].count, 1);
    EXPECT_EQ(ProgressCharts.RSeries[0].points[0].y, 25.0f);
    EXPECT_TRUE(rec.progress.empty()); // noText: the line stays as it was
}

TEST_F(StatusLine, RunStepsSkipTheGraphicsSection) {
    SectionProgram.Reset();
    SectionProgram.SectionCodes(1) = 4;  // phase
    SectionProgram.SectionCodes(2) = 10; // graphics
    SectionProgram.SectionCodes(3) = 7;  // end
    SectionProgram.SectionPointer = 3;
    ShowRunSteps();
    EXPECT_EQ(rec.steps, (std::vector<std::string>{"1/3 PHASE", "2/3 END"}));
    // The first section: the start title and status text.
    rec = Recorded{};
    WorkFileNames.Slot(1) = Padded("sucrose.bin", 80);
    SectionProgram.SectionPointer = 1;
    ShowRunSteps();
    ASSERT_EQ(rec.steps.size(), 1u);
    EXPECT_EQ(rec.steps[0].substr(0, 7), "0/0 At ");
    EXPECT_NE(rec.steps[0].find(" starts on: \nsucrose"), std::string::npos);
    EXPECT_NE(LastStatus().find(" starts on: sucrose"), std::string::npos);
    // Without graphics nothing is sent.
    rec = Recorded{};
    RunFlags.GraphicsWanted = 0;
    ShowRunSteps();
    EXPECT_TRUE(rec.steps.empty());
}

TEST_F(StatusLine, EndTimeKeepsTheEndLine) {
    std::string text = "Korvan x";
    int n = 8;
    StampEndTime(text, n);
    EXPECT_EQ(n, 20);
    const std::string end(Trimmed(LsqCycleState.EndLine));
    EXPECT_EQ(end.substr(end.size() - 5), " ends");
}

TEST_F(StatusLine, ChartsOpenOnceAndColourTheirSeries) {
    int mode = 0;
    // The window closed: nothing is allocated.
    ProgressCharts.ChartPending = 1;
    PlotLsqRCycles(mode);
    EXPECT_TRUE(ProgressCharts.RSeries.empty());
    RunFlags.GuiUp = 1;
    ChartInputs.TrialCount = 12;
    PlotLsqRCycles(mode);
    PlotLsqRCycles(mode); // the second opening of the run does nothing
    EXPECT_EQ(ProgressCharts.RChartOpenings, 1);
    ASSERT_EQ(ProgressCharts.RSeries.size(), 12u);
    EXPECT_EQ(ProgressCharts.RSeries[7].lineColour, ProgressCharts.RSeries[0].lineColour);
    EXPECT_EQ(ProgressCharts.RSeries[0].lineColour, MessageColours.Word(10));
    EXPECT_EQ(ProgressCharts.RSeries[6].lineColour, MessageColours.Word(7));
    EXPECT_EQ(Trimmed(ProgressCharts.RAxes.yTitle), "R%");
    // Points go to the current trial's series; an R below 1 % is skipped.
    ChartInputs.CurrentTrial = 3;
    LsqCycleState.CumulativeCycles = 2;
    for (float r : {0.30f, 0.004f, 0.20f}) {
        LsqCycleState.RFactor = r;
        mode = 2;
        PlotLsqRCycles(mode);
    }
    EXPECT_EQ(ProgressCharts.RSeries[2].count, 2);
    EXPECT_EQ(ProgressCharts.RSeries[2].points[1].y, 20.0f);

    // EDM chart: a zero fFOM adds nothing; mode 3 replaces the last point.
    ProgressCharts.ChartPending = 1;
    mode = 0;
    PlotEdmCycles(mode);
    ChartInputs.EdmPanel = 2;
    ChartInputs.EdmCycle = 1;
    ChartInputs.EdmFFom = 0.0f;
    mode = 2;
    PlotEdmCycles(mode);
    EXPECT_EQ(ProgressCharts.EdmSeries[1].count, 0);
    ChartInputs.EdmFFom = 0.4f;
    PlotEdmCycles(mode);
    ChartInputs.EdmCycle = 2;
    ChartInputs.EdmFFom = 0.5f;
    mode = 3;
    PlotEdmCycles(mode);
    ASSERT_EQ(ProgressCharts.EdmSeries[1].count, 1);
    EXPECT_EQ(ProgressCharts.EdmSeries[1].points[0].x, 2.0f);
    EXPECT_EQ(ProgressCharts.EdmSeries[1].points[0].y, 0.5f);
    ChartInputs.EdmPanel = 1;
    ChartInputs.SigmaAFom1 = 0.7f;
    ChartInputs.SigmaAFom2 = 0.6f;
    mode = 2;
    PlotEdmCycles(mode);
    EXPECT_EQ(ProgressCharts.EdmSeries[0].points[0].y, 0.6f);
    EXPECT_EQ(ProgressCharts.EdmSeries[0].lineColour, MessageColours.Word(10));
    EXPECT_EQ(ProgressCharts.EdmSeries[1].lineColour, MessageColours.Word(13));
}

TEST_F(StatusLine, TrialFigureTexts) {
    WorkFileNames.Slot(1) = Padded("struct.bin", 80);
    EXPECT_EQ(TrialFigurePngName(), "struct_fPlot.png");
    const struct {
        const char* what;
        int graphics;
        float r, bestFom, bestR;
        float result;
        const char* message;
    } cases[] = {
        {"no graphics", 0, 0.25f, 0.5f, 0.2f, -1.0f, ""},
        {"R of zero", 1, 0.0f, 0.5f, 0.2f, 0.0f, ""},
        {"figures", 1, 0.25f, 0.5f, 0.2f, 25.0f,
         " R% =  25.00 in trial      7          Best Final FOM =   0.50 (#3)     Best R% =   0.20 (#5)"},
        {"FOM not known", 1, 0.25f, 10000.0f, 0.2f, 25.0f,
         " R% =  25.00 in trial      7          Best Final FOM =  n.a.     Best R% =   0.20 (#5)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        rec = Recorded{};
        RunFlags.GraphicsWanted = c.graphics;
        CurrentModelState.ModelRFactor = c.r;
        CurrentModelState.ModelTrialNumber = 7;
        TrialProgress.BestFom = c.bestFom;
        TrialProgress.BestFomTrial = 3;
        TrialProgress.BestR = c.bestR;
        TrialProgress.BestRTrial = 5;
        MessageText = Padded("old", MessageTextLength);
        float result = 99.0f;
        PlotTrialProgress(result);
        EXPECT_FLOAT_EQ(result, c.result);
        if (c.graphics == 0) {
            EXPECT_TRUE(rec.progress.empty());
            EXPECT_TRUE(rec.png.empty());
            continue;
        }
        EXPECT_EQ(Trimmed(MessageText), c.message);
        EXPECT_EQ(rec.png, (std::vector<std::string>{"struct_fPlot.png"}));
    }
}

TEST_F(StatusLine, TrialWithoutRKeepsTheFomMark) {
    RunFlags.GraphicsWanted = 0;
    ChartInputs.KeptTrialState = 0;
    TrialProgress.BestFom = 0.5f;
    TrialProgress.BestFomTrial = 4;
    CurrentModelState.ModelTrialNumber = 9;
    float result = 0.0f;
    PlotTrialProgress(result);
    EXPECT_EQ(result, -1.0f);
    EXPECT_FLOAT_EQ(CurrentModelState.ModelRFactor, 10000.5f);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 9); // given back after the model record
}

} // namespace
} // namespace vek::testing
