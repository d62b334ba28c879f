// The least squares of a VLD or MDM candidate: the trial least squares of
// the ab-initio route (the peaks of the candidate's E-map as its model,
// refined with Fourier recycling) on the candidate's phases; the R of the
// refined model judges the candidate.
#include "core/phasing/VldProcedure.h"

#include <algorithm>
#include <string>

#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FourierSetup.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/refine/LsqCycle.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

void CompletePeakSearchSetup() {
    if (!Atomi.Exists()) AllocAtomi(1);
    auto& F = FourierSetup;
    if (F.MergeDistance2 > 0 && F.OperatorCount != 0) return;
    const int32_t keep = F.KeepSetup;
    F.KeepSetup = 1;
    int32_t control = 0;
    SetUpFourier(control);
    F.KeepSetup = keep;
}

bool CandidateLeastSquares(float& r) {
    auto& C = VldControl;
    auto& L = LsqCycleState;
    r = 0.0f;
    C.LsqR = 0.0f;
    const auto n = static_cast<int32_t>(std::min<std::size_t>(
        {static_cast<std::size_t>(std::max(ReflectionCounts.nrefl, 0)), Riflessi.phaseCurrent.size(),
         Riflessi.reflList.size()}));
    if (n <= 0) return false;
    // The refinement walks the reflection list: a list built for it stays,
    // an empty one takes every reflection in store order.
    PrepareModelCycles();
    if (FourierSetup.ExpectedAtoms <= 0) {
        WriteListing(" The least squares of the candidate need the cell content: not run.");
        return false;
    }
    CompletePeakSearchSetup();
    const int32_t savedVld = SolveOptions.VldRun;
    SolveOptions.VldRun = 1;
    L.TrialNumber = C.CurrentTrial;
    // RELAX between the passes names the trial it works on.
    const int32_t savedTrial = FomInputs.CurrentTrial;
    FomInputs.CurrentTrial = C.CurrentTrial;
    L.RelaxEnabled = C.RelaxMode == 1 ? 1 : 0;
    L.ProcedureStop = 0;
    L.RFactor = 0.0f;
    // The user's skip ends the refinement; the procedure reads it at the
    // end of its cycle.
    int32_t status = 0, passes = C.RelaxMode == 1 ? 2 : 1, stop = 0;
    float figure = 0.0f;
    DiagonalLsqCycles(status, passes, r, figure, 0, stop);
    SolveOptions.VldRun = savedVld;
    FomInputs.CurrentTrial = savedTrial;
    // A refinement that ended early (a failed peak search, the user's
    // skip) leaves no R of its own.
    if (status < 0 || stop == 1) r = 0.0f;
    else r = L.RFactor;
    C.LsqR = r;
    if (stop == 1) return false;
    WriteListing(std::string(12, ' ') + "Final R value is " + FormatF(100.0 * r, 8, 2) + "%");
    return r > 0.0f && 100.0f * r <= C.RLimit;
}

} // namespace vek
