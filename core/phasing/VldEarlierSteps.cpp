// Separate forms of steps of the VLD candidate test: the allocation of the
// best phase set, one comparison with the reference phases, and the final
// least squares of a candidate with the finishing of an accepted one.
#include "core/phasing/VldProcedure.h"

#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PhaseRefinement.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

int32_t Count() {
    return std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
}

void CompareWithReference(int32_t code) {
    auto& R = Riflessi;
    PhaseErrorVsReference(code, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), Count(), 0,
                          R.phaseWeight.data(), 0);
}

} // namespace

void IngranaRefineStep(int32_t& out, int32_t& solved) {
    auto& C = VldControl;
    out = solved = 0;
    // The error of the phases before the refinement (test runs).
    if (ReflectionCounts.PhasesPresent == 1 && C.ReferenceComparison == 0) {
        CompareWithReference(-2);
        WriteListing(std::string(9, ' ') + " Fragment - Mean Phase Error " + FormatF(PhaseErrorResult.MeanPhaseError, 7, 2) +
                     "  (" + FormatF(PhaseErrorResult.WeightedPhaseError, 7, 2) + ")  over" +
                     FormatI(PhaseErrorResult.ComparedReflections, 8) + " reflections");
    }
    C.KWStop = 0;
    PrintRecyclingHeader();
    if (C.AutomaticLsq != 0) {
        if (C.WorkingSizeClass < 3 || ReflectionCounts.RadiationKind != 0) {
            float unused = 0.0f;
            CcRatioStatistics(0, unused);
        }
        float r = 0.0f;
        if (CandidateLeastSquares(r)) {
            solved = 1;
            C.KWStop = 1;
            if (ReflectionCounts.SizeClass < 3) C.FinalFom2 = C.FinalFom;
            KeepBestPhaseSet(1, C.FinalFom2, AmplitudeCorre(Count()), 1);
        }
        return;
    }
    if (C.RelaxMode == 1)
        WriteListing(" The translation search of the candidate (RELAX) is not available in this build");
}

void EndTrialVLD_Test(int32_t&) {
    auto& C = VldControl;
    auto& R = Riflessi;
    const int32_t n = Count();
    float cc = 0.0f;
    if (ReflectionCounts.PhasesPresent == 1) {
        const int32_t examin = C.IfExamin;
        C.IfExamin = 1;
        PhaseErrorVsReference(C.CurrentTrial, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), n,
                              0, R.phaseWeight.data(), 1);
        if (C.TraceSwitch == 1)
            WriteListing(ListWrite({"EndTrialVLD 1 ", PhaseErrorResult.MeanPhaseError, PhaseErrorResult.WeightedPhaseError}));
        // The map of the trial against the reference map.
        if (FomKernelServices.ReferenceMapCorrelation) {
            const std::vector<float> weights(R.phaseWeight.data(), R.phaseWeight.data() + n);
            cc = FomKernelServices.ReferenceMapCorrelation(R.phaseCurrent, weights, n);
        }
        if (C.TraceSwitch == 1)
            WriteListing(ListWrite({"EndTrialVLD 2 ", PhaseErrorResult.MeanPhaseError, PhaseErrorResult.WeightedPhaseError}));
        C.IfExamin = examin;
    }
    const int32_t size = ReflectionCounts.SizeClass;
    if (size <= 2) {
        C.FinalFom = 0.0f;
    } else if (size > 3) {
        const int32_t same = C.CurrentTrial == C.TestTrial ? 1 : 0;
        if (same == 0) C.TestTrial = C.CurrentTrial;
        EndDSR(cc, same);
    }
}

void AllocBestPhaseSet(int32_t mode) {
    auto& B = VldTables.BestPhaseSet;
    if (mode == 1) B = Array2<float>(3, U(std::max(ReflectionCounts.nrefl, 0)));
    else B = Array2<float>();
}

void PhaseErrorCheck_4422() {
    auto& C = VldControl;
    const int32_t examin = C.IfExamin, comparison = C.ReferenceComparison;
    if (C.EdmStatisticsStarted == 1) C.ReferenceComparison = 0;
    if (C.PrintSwitch >= 1) {
        C.IfExamin = 1;
        CompareWithReference(4422);
    }
    C.IfExamin = examin;
    C.ReferenceComparison = comparison;
}

void FinalDlsqOfCandidate(int32_t, float& corre) {
    auto& C = VldControl;
    SavedTrialState saved;
    saved.Save();
    const int32_t print = C.PrintSwitch, examin = C.IfExamin, comparison = C.ReferenceComparison;
    const int32_t relax = C.RelaxMode;
    C.RelaxMode = 0;
    C.KWStop = 0;
    C.AutomaticLsq = -1;
    WriteListing(std::string(12, ' ') + "Starting automatic Diagonal Least Squares ...");
    if (C.WorkingSizeClass == 3) ReflectionCounts.SizeClass = 3;
    float r = 0.0f;
    const bool accepted = CandidateLeastSquares(r);
    if (C.WorkingSizeClass == 3) ReflectionCounts.SizeClass = 4;
    if (!accepted) {
        saved.Restore();
        C.PrintSwitch = print;
        C.IfExamin = examin;
        C.ReferenceComparison = comparison;
        C.RelaxMode = relax;
        C.KWStop = 0;
        C.IfTidevifermare = 0;
        C.AutomaticLsq = C.WorkingSizeClass < 3 ? -1 : 0;
        if (C.WorkingSizeClass == 3) ReflectionCounts.SizeClass = 4;
        return;
    }
    KeepBestPhaseSet(1, C.FinalFom2, corre, 1);
    C.BestCorre = corre;
    C.RelaxMode = relax;
    C.KWStop = 1;
    C.IfExamin = 1;
    if (ReflectionCounts.PhasesPresent == 1) CompareWithReference(8888);
    C.SolvedTrial = C.CurrentTrial;
    if (C.WorkingSizeClass <= 3) ReportVldSolution(1, 0);
    if (C.AutomaticLsq == 0) ClearStatusFlag(15);
    EndTrialVLD();
}

} // namespace vek
