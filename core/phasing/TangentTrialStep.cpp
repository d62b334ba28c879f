// Tangent-formula trials of the reflection store with their recovery and
// weight renormalisation.
#include "core/phasing/TangentTrialStep.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/TangentCycles.h"
#include "core/phasing/VldProcedure.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The phasing-set size the store can hold.
int32_t StoreBound(int32_t n) {
    const auto held = static_cast<int32_t>(std::min(Riflessi.phaseCurrent.size(), Riflessi.phaseWeight.size()));
    return std::clamp(n, 0, std::min(held, MaxStrongReflections));
}

} // namespace

int32_t RandomStartTangentOn(TrialPhaseArrays& set, const RelationListView& lists, int32_t trial, int32_t n,
                             int32_t nStart, int32_t scheme) {
    n = std::clamp(n, 0, std::min(set.nPhased, MaxStrongReflections));
    std::fill(set.phases, set.phases + n, 0);
    std::fill(set.weights, set.weights + n, 0.0f);
    const int32_t seed = TrialSeed(trial, nStart);
    int32_t state = seed;
    AssignRandomPhases(state, std::clamp(nStart, 0, n), set.order, set.codes, set.phases, set.weights);
    WeightedTangentCyclesOn(set, lists, n, scheme);
    return seed;
}

void AnnounceRandomTangentStart() {
    if (ReflectionCounts.PhasesPresent == 1) WriteListing(ListWrite({"FASI RANDOM INIZIALI"}));
}

void RandomStartTangent(int32_t trial, int32_t n) {
    if (!AlphaServices.Relations) {
        WriteListing(" Random tangent start: the relation lists of the invariants are not set up");
        return;
    }
    TrialPhaseArrays set;
    set.nPhased = StoreBound(std::max(n, 0));
    set.phases = Riflessi.phaseCurrent.data();
    set.weights = Riflessi.phaseWeight.data();
    set.codes = Riflessi.phaseCode.data();
    set.order = AlphaTables.PhasingOrder.data();
    AnnounceRandomTangentStart();
    const int32_t nStart = TrialTangentState.StartingSetSize > 0 ? TrialTangentState.StartingSetSize : set.nPhased;
    RandomStartTangentOn(set, AlphaServices.Relations(), trial, set.nPhased, nStart, TangentSettings.TangentWeightScheme);
}

void RenormaliseWeights(int32_t n, int32_t m, float value) {
    n = StoreBound(n);
    RescaleWeightsFromAlpha(Riflessi.phaseWeight.data(), AlphaTables.AlphaSq.data(), n, n, m, value);
}

std::vector<float> PackPhasesAndWeights(const int32_t* phases, const float* weights, int32_t n) {
    std::vector<float> packed(U(std::max(n, 0)));
    for (std::size_t i = 0; i < packed.size(); ++i)
        packed[i] = static_cast<float>(phases[i]) * 10000.0f + weights[i] * 1000.0f;
    return packed;
}

void UnpackPhasesAndWeights(const std::vector<float>& packed, int32_t* phases, float* weights) {
    for (std::size_t i = 0; i < packed.size(); ++i) {
        const float w1000 = std::fmod(packed[i], 10000.0f);
        phases[i] = static_cast<int32_t>(std::lround((packed[i] - w1000) / 10000.0f));
        weights[i] = w1000 / 1000.0f;
    }
}

bool TangentRefinementWithRecovery(int32_t nstr, const std::function<void()>& refine, int32_t renormalise) {
    auto& R = Riflessi;
    nstr = StoreBound(nstr);
    for (std::size_t i = U(nstr) + 1; i <= R.phaseWeight.size(); ++i) R.phaseWeight(i) = 0.0f;
    // The packed column holds the whole phasing set, however large.
    const std::vector<float> packed = PackPhasesAndWeights(R.phaseCurrent.data(), R.phaseWeight.data(), nstr);
    refine();
    int32_t weighted = 0;
    for (int32_t i = 1; i <= nstr; ++i) weighted += R.phaseWeight(U(i)) > 1.0e-5f;
    if (weighted < 5) {
        UnpackPhasesAndWeights(packed, R.phaseCurrent.data(), R.phaseWeight.data());
        return true;
    }
    if (renormalise == 1) {
        for (int32_t i = 1; i <= nstr; ++i)
            if (R.phaseWeight(U(i)) < 1.0e-6f) AlphaTables.AlphaSq[U(i) - 1] = 0.0f;
        RenormaliseWeights(nstr, static_cast<int32_t>(0.1f * static_cast<float>(nstr)), 0.3f);
    }
    return false;
}

void TangentTrialStep(int32_t& seed, int32_t& start) {
    auto& C = VldControl;
    auto& R = Riflessi;
    const int32_t trial = FomInputs.CurrentTrial;
    const int32_t nstr = StoreBound(ReflectionCounts.NPhasing);
    const int32_t verbose = FomInputs.VerboseListing;
    FomInputs.VerboseListing = 1;
    // The fixed flags of the cycles start clear for every trial.
    TrialTangentState.FixedFlags.fill(0);
    TangentRefinementWithRecovery(
        nstr,
        [&] {
            if (start == 1)
                RandomStartTangent(trial, nstr);
            else
                WeightedTangentCycles(trial, nstr, TangentSettings.TangentWeightScheme);
        },
        SolvePlan.Reweighting);
    const int32_t nrefl =
        std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(std::min(R.phaseCurrent.size(), R.phase2.size())));
    float mpe = 0.0f;
    if (C.IfExamin != 0) {
        const int32_t comparison = C.ReferenceComparison;
        if (comparison == 1 && C.MdmSwitch == 1) C.ReferenceComparison = 0;
        PhaseErrorVsReference(trial, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(),
                              std::max(nrefl, 0), 0, R.phaseWeight.data(), 0);
        C.ReferenceComparison = comparison;
        mpe = std::max(PhaseErrorResult.MeanPhaseError, 0.0f);
        WriteListing("");
        WriteListing(" Trial #" + FormatI(trial, 6) + " - Mean Phase Error " + FormatF(PhaseErrorResult.MeanPhaseError, 6, 2) +
                     "  (" + FormatF(PhaseErrorResult.WeightedPhaseError, 6, 2) + ")  over" +
                     FormatI(PhaseErrorResult.ComparedReflections, 8) + " reflections  SEED =" + FormatI(seed, 12));
    }
    float fom = 0.0f;
    if (AlphaServices.Relations) {
        fom = CurrentTrialFigure(nstr, AlphaServices.Relations());
        std::string label;
        CombinedTrialFom(trial, label);
        if (ReflectionCounts.PhasesPresent > 0) {
            const auto& r = TrialFoms.TrialRecord;
            WriteListing(FortranWrite("(' FOMs',4F7.3,1X,2F6.2,4F7.3,2X,A)",
                                      {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], label}));
        }
    } else {
        WriteListing(" Figures of merit of the tangent trial: the relation lists of the invariants are not set up");
    }
    RecordTrialFom(fom, 0.0f, mpe);
    // A better trial figure: the best of the trial, the run's highest, the
    // best phase set with its cycle and Corre.
    KeepBestPhaseSet(1, fom, fom, 0);
    FomInputs.VerboseListing = verbose;
}

} // namespace vek
