// The status title and progress steps of the direct-space refinement of a
// trial.
#include <algorithm>
#include <cmath>

#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/phasing/PhasingState.h"
#include "core/util/FortranFormat.h"
#include "core/util/Text.h"

namespace vek {

DsrProgressBlock DsrProgress;

namespace {

std::string NoBlanks(std::string s) {
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
    return s;
}

} // namespace

std::string DsrProgressTitle(const DsrTitleInputs& in) {
    std::string trial = in.MultiModelCount > 1 ? FormatI(in.Trial, 6) + "/" + FormatI(in.BlockTrials, 6)
                                               : FormatI(in.Trial, 6);
    trial = NoBlanks(trial);
    std::string prefix;
    if (in.MrRun != 0) prefix = "Zubi -";
    else if (in.UsePatterson != 0) prefix = "Patterson -";
    else if (in.UseMdm == 0) prefix = "SDM -";
    else prefix = "MDM -";
    std::string set = " ";
    if (in.DisplayMode != 0 && in.UseMdm == 0)
        set = NoBlanks("(" + FormatI(in.SetIndex, 5) + "/" + FormatI(in.KeptSets, 5) + ")");
    if (in.RelaxRunning != 0) {
        if (in.UseVld == 0 || in.UseMdm == 1)
            return prefix + " trial " + trial + " RELAX : Direct Space Refinement in P 1";
        return "VLD trial " + NoBlanks(FormatI(in.Trial, 4) + "/" + FormatI(in.VldTrials, 4)) + " " +
               " RELAX : Direct Space Refinement in P 1";
    }
    if (in.Iteration >= 1) {
        const std::string iteration = NoBlanks(FormatI(in.Iteration, 2) + "/" + FormatI(in.MaxIterations, 2));
        std::string title = prefix + " trial " + trial;
        if (in.UseDirectMethods == 1) title += " " + set;
        title += ": Direct Space Refinement";
        if (in.IterationsPerTrial > 1) title += "  -  Iteration # " + iteration;
        return title;
    }
    const std::string vld = NoBlanks(FormatI(in.Trial, 4) + "/" + FormatI(in.VldTrials, 4));
    if (in.UseMdm != 0) return " MDM trial " + vld + ": Direct Space Refinement";
    if (in.UsePatterson == 0) return " VLD trial " + vld + ": Direct Space Refinement";
    return " Patterson trial " + NoBlanks(FormatI(in.Trial, 4) + "/" + FormatI(in.BlockTrials, 4)) +
           ": Direct Space Refinement";
}

int32_t DsrProgressSteps(int32_t sizeClass, int32_t relaxRunning, int32_t heavyAtoms, int32_t a, int32_t b, int32_t e1,
                         int32_t e2, int32_t d, int32_t dividedEdm, int32_t dsrState, int32_t mrRun) {
    const int32_t c = e1 * e2;
    if (relaxRunning != 0 && sizeClass > 3) return c;
    int32_t n = 0;
    if (sizeClass <= 1) n = 7 * a;
    else if (sizeClass <= 3) n = 7 * a + c;
    else n = 6 * a + c + (heavyAtoms > 0 ? (sizeClass == 4 ? 2 : 3) : 0) * b;
    if (dividedEdm == 1 && dsrState == 0 && d != 0 && sizeClass > 1) n += c / d;
    if (mrRun != 0) n = d;
    return n;
}

void CountDsrProgressSteps() {
    const auto& D = DevelopmentState;
    const int32_t sizeClass = std::max(SolvePlan.SizeClass, 1);
    DsrProgress.StepCount =
        DsrProgressSteps(sizeClass, DsrProgress.RelaxRunning, D.ModelStageCount, D.DsrCyclesA, D.DsrCyclesB,
                         D.DsrStageLength, D.DsrInnerCycles, D.DsrStepLength, D.DsrExtraStage, 0, DsrProgress.MrRun);
}

void ShowDsrProgressTitle() {
    auto& P = DsrProgress;
    DsrTitleInputs in;
    in.Trial = FomInputs.CurrentTrial;
    const int32_t block = PhasingDriver.CurrentBlock;
    in.BlockTrials = block >= 1 && block <= SolvePlan.BlockCount ? SolvePlan.Trials[static_cast<std::size_t>(block - 1)] : 0;
    in.SetIndex = PhaseRefinement.SetCounter;
    in.KeptSets = PhaseRefinement.KeptSetCount;
    in.Iteration = FomInputs.DsrIterationCount > 0 ? FomInputs.DsrIterationCount : 1;
    in.IterationsPerTrial = SolvePlan.DsrIterations;
    in.MaxIterations = SolvePlan.MaxDsrIterations;
    in.UseDirectMethods = SolvePlan.UseDirectMethods;
    in.UsePatterson = SolvePlan.AutomaticRoute == 2 ? 1 : 0;
    in.UseMdm = SolvePlan.AutomaticRoute == 1 ? 1 : 0;
    in.UseVld = SolvePlan.AutomaticRoute == 3 || in.UseMdm == 1 ? 1 : 0;
    in.RelaxRunning = P.RelaxRunning;
    in.MultiModelCount = P.MultiModelCount;
    in.MrRun = P.MrRun;
    in.DisplayMode = P.DisplayMode;
    const auto& show = PhaseRefinementServices.ShowStatusProgress;
    if (P.StepCount > 0) {
        P.LastTitle = DsrProgressTitle(in);
        if (show) show(P.LastTitle, 0, 0);
        P.Total = P.StepCount;
        P.Calls = 0;
        P.Shown = 0;
        P.StepCount = -P.StepCount;
    }
    ++P.Calls;
    P.Shown = P.Calls;
    if (show) show(" ", P.Shown, P.Total);
}

} // namespace vek
