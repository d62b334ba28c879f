// Status line of the least-squares cycles and the list of run steps.
#include "core/run/StatusLine.h"
#include "core/model/Display2D.h"

#include "core/data/CurrentModel.h"
#include "core/data/ReflectionBlocks.h"
#include "core/run/ProgramBlocks.h"
#include "core/run/ProgressCharts.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/run/RunState.h"
#include "core/run/RunText.h"
#include "core/util/Gateway.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <cmath>

namespace vek {

RunProgressHooksBlock RunProgressHooks;

namespace {
std::string ProgramText() { return std::string(ProgramInfo.Name()); }
void PumpEvents() {
    int32_t r = 0;
    DrawCommand(r, GuiOpPumpEvents);
}
std::string Percent(float fraction) { return run::RealField(100.0 * static_cast<double>(fraction), 7, 2); }
} // namespace

void ShowLsqCycleStatus(int model, int noText) {
    auto& L = LsqCycleState;
    if (RunFlags.GraphicsWanted == 0 || L.StepCount > 100) return;
    const bool vldRun = SolveOptions.VldRun > 0;
    if (vldRun && L.SecondVldSwitch == 0) {
        ++L.CumulativeCycles;
        if (ReaderSettings.SubstructureRun == 0 && RunFlags.GuiUp != 0) {
            int mode = 2;
            PlotLsqRCycles(mode);
        }
    }
    L.TrialTag = std::string(20, ' ');
    if (ReaderSettings.SubstructureRun == 0) ResetModelDisplay2D(model, 0);
    if (ReaderSettings.SubstructureRun != 0 && TrialProgress.ListPosition > 0 && TrialProgress.ListSize > 0)
        L.TrialTag = Padded(run::NoBlanks("(" + run::IntField(TrialProgress.ListPosition, 5) + "/" +
                                          run::IntField(TrialProgress.ListSize, 5) + ")"),
                            20);
    if (noText != 0) return;
    const int trial = CurrentModelState.ModelTrialNumber + (SolveOptions.VldRun == 1 ? L.TrialOffset : 0);
    L.TrialNumberText = Padded(run::NoBlanks(run::IntField(trial, 6)), 20);
    const std::string t(Trimmed(L.TrialNumberText)), g(Trimmed(L.TrialTag));
    const int c = L.StepCount;
    const bool vldDisplay = SolveOptions.VldRun != 0 && L.SecondVldSwitch != 1;
    std::string line;
    if (!vldDisplay) {
        line = "Trial " + t + " " + g + " Cycle " + run::IntField(c, 2) + "   R =" + Percent(L.RFactor) + "%";
        if (L.FomSwitch == 0) {
            if (c <= 1) line += "  Final FOM = " + run::RealField(L.FinalFom, 7, 2);
            else line += "   (prev. =" + Percent(L.PreviousR) + "%)  FinalFOM =" + run::RealField(L.FinalFom, 7, 2);
        } else if (c > 1) {
            line += "   (previous =" + Percent(L.PreviousR) + "%)";
        }
    } else if (L.CumulativeCycles == 1 || L.VldBestR > 9998.0f) {
        line = "VLD: Trial " + t + " " + g + " Lsq cycle " + run::IntField(L.CumulativeCycles, 2) + "   R =" +
               Percent(L.RFactor) + "%";
    } else {
        line = "VLD: Trial " + t + " " + g + " Lsq cycle " + run::IntField(c, 4) + "   R =" + Percent(L.RFactor) +
               "%   (best =" + Percent(L.VldBestR) + "%). Total number of Lsq cycles: " +
               run::IntField(L.CumulativeCycles, 4);
    }
    RunDriver.StatusText = Padded(line, 120);
    L.LastCycleText = Padded(Trimmed(RunDriver.StatusText), 120);
    if (!vldDisplay) {
        SetProgress(3, 0, 0, " ");
        if (LastNonBlank(RunDriver.StatusText) > 0) ShowStatus(RunDriver.StatusText);
    } else {
        ShowStatusProgress(RunDriver.StatusText, L.VldProgressCurrent, L.VldProgressTotal);
    }
    PumpEvents();
}

void ShowRunSteps() {
    const int p = SectionProgram.SectionPointer;
    if (RunFlags.GraphicsWanted == 0 || p < 1) return;
    auto& L = LsqCycleState;
    if (p > 1) {
        int k = 0;
        for (int i = 1; i <= p && i <= SectionProgramBlock::SectionCapacity; ++i) {
            const int code = SectionProgram.SectionCodes(static_cast<std::size_t>(i));
            if (code == 10) continue; // graphics
            ++k;
            const std::string word = Padded(run::Upper(SectionWord(code)), 14);
            if (RunProgressHooks.UpdateTrialProgress) RunProgressHooks.UpdateTrialProgress(k, p, 0, 0, 0, word.c_str());
        }
        return;
    }
    const std::string bin = WorkFileNames.Trimmed(1);
    const auto dot = bin.find(".bin");
    const std::string project = dot == std::string::npos ? bin : bin.substr(0, dot);
    L.RunStepTitle = Padded(run::TimeText() + "\n" + ProgramText() + " starts on: \n" + project, 80);
    L.StartStatusText = Padded(ProgramText() + " starts on: " + project, 128);
    ShowStatus(L.StartStatusText);
    if (RunProgressHooks.UpdateTrialProgress)
        RunProgressHooks.UpdateTrialProgress(0, 0, 0, 0, 0, std::string(Trimmed(L.RunStepTitle)).c_str());
}

} // namespace vek
