// Least-squares cycle with Fourier recycling and the passes of a trial.
#include "core/refine/LsqCycle.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/ZubiModel.h"
#include "core/data/TrialPhases.h"
#include "core/maps/FftBox.h"
#include "core/maps/PeakSearch.h"
#include "core/peaks/SharedPeaks.h"
#include "core/refine/AtomKinds.h"
#include "core/refine/BestTrials.h"
#include "core/refine/FinalOutputSection.h"
#include "core/refine/LsqRefinementStep.h"
#include "core/refine/LsqTrialCompletion.h"
#include "core/refine/SubstructureFigures.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Sorting.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace vek {

LsqRelaxServicesBlock LsqRelaxServices;

namespace {

using Z = std::size_t;

int AtomCount() {
    return std::max(0, std::min<int>(AtomCounts.AtomCount, static_cast<int>(Atomi.Columns())));
}

// Map coefficients C = E w (the first n) and the map with the current
// phases, then its peaks.
void MapAndPeaks(int32_t step, int32_t n, bool fromE, int32_t& status) {
    auto& R = Riflessi;
    const int m = std::max(0, std::min<int>(n, static_cast<int>(R.aux24.size())));
    for (int i = 1; i <= m; ++i) {
        const Z iz = static_cast<Z>(i);
        if (fromE)
            R.aux24(iz) = R.eObs(iz);
        R.aux24(iz) *= R.phaseWeight(iz);
    }
    FillFftBox(R.aux24, R.phaseCurrent, m, 0, Mappa.MapCurrent, MapFftPlans.Main);
    int32_t reflections = m;
    // The peak count follows the recycling step.
    const int32_t cycle = PeakSearchSettings.RecycleCycle;
    PeakSearchSettings.RecycleCycle = step;
    FindFourierPeaks(step, reflections, status);
    PeakSearchSettings.RecycleCycle = cycle;
}

// Every atom's record into the copy, and back for the atoms of the list as
// it stands afterwards.
std::vector<float> CopyRecords() {
    const int n = AtomCount();
    std::vector<float> c(static_cast<Z>(5 * n));
    for (int i = 1; i <= n; ++i)
        for (Z r = 1; r <= 5; ++r)
            c[5 * static_cast<Z>(i - 1) + r - 1] = Atomi.AtPosition(r, static_cast<Z>(i));
    return c;
}
void RestoreRecords(const std::vector<float>& c) {
    const int n = std::min<int>(AtomCount(), static_cast<int>(c.size() / 5));
    for (int i = 1; i <= n; ++i)
        for (Z r = 1; r <= 5; ++r)
            Atomi.AtPosition(r, static_cast<Z>(i)) = c[5 * static_cast<Z>(i - 1) + r - 1];
}

// Atoms without species are dropped, the rest moved down in order.
void DropAtomsWithoutSpecies() {
    auto& A = Atomi;
    const int n = AtomCount();
    int kept = 0;
    for (int i = 1; i <= n; ++i) {
        const Z iz = static_cast<Z>(i);
        if (A.AtCode(iz) == 0)
            continue;
        ++kept;
        const Z kz = static_cast<Z>(kept);
        if (kz == iz)
            continue;
        for (Z r = 1; r <= 5; ++r)
            A.AtPosition(r, kz) = A.AtPosition(r, iz);
        A.AtCode(kz) = A.AtCode(iz);
        A.AtBiso(kz) = A.AtBiso(iz);
        A.AtLabel.Set(kz, A.AtLabel.Get(iz));
        A.AtLabelNumber(kz) = A.AtLabelNumber(iz);
        if (A.AtThermalKind.allocated())
            A.AtThermalKind(kz) = A.AtThermalKind(iz);
        for (Z r = 1; r <= 6; ++r)
            A.AtAniso(r, kz) = A.AtAniso(r, iz);
        if (A.AtOccupancy.allocated())
            A.AtOccupancy(kz) = A.AtOccupancy(iz);
    }
    AtomCounts.AtomCount = kept;
    LsqStepWork.SavedCode.clear();
    LsqStepWork.SavedOccupancy.clear();
}

} // namespace

void PickTrialPhaseSet(int32_t& count) {
    auto& L = LsqCycleState;
    auto& R = Riflessi;
    if (L.TrialNumber < 1) {
        Array1<float> values;
        Array1<int32_t> ids;
        int32_t m = 0;
        FetchKeptValues(values, ids, m); // the count first, then the list
        values.assign(static_cast<Z>(std::max(m, 0)), 0.0f);
        ids.assign(static_cast<Z>(std::max(m, 0)), 0);
        FetchKeptValues(values, ids, m);
        L.KeptSetCount = m;
        int32_t k = L.RequestedSet;
        if (k > 999) {
            k = m - k + 1000;
            L.RequestedSet = k;
        }
        if (k < 1) {
            if (m < 1)
                return; // no kept set: the phases in place
            int best = 1;
            for (int j = 2; j <= m; ++j)
                if (values(static_cast<Z>(j)) > values(static_cast<Z>(best)))
                    best = j;
            values(static_cast<Z>(best)) -= 10000.0f;
            StoreKeptValues(values, ids, m);
            k = best;
        }
        if (k > m) {
            int32_t answer = 0;
            ShowMessage(
                "ERROR",
                FortranWrite(
                    "('Set ',I3,' has been required',' but only ',I3,' sets are available')",
                    {k, m}),
                5, answer);
            return;
        }
        TrialFigures figures{};
        KeepTrialPhases(2, ids(static_cast<Z>(k)), figures, R.phaseWeight, R.phaseCurrent);
        L.RequestedSet = k;
        L.TrialNumber = k;
        return;
    }
    // Only the better half of the weights (by weight) survives; a pass
    // compared with the reference map takes every stored reflection.
    int32_t n = SolveOptions.CcMapCheck == 1 ? ReflectionCounts.nrefl : L.TrialReflections;
    n = std::max(0, std::min<int>(n, static_cast<int>(R.phaseWeight.size())));
    count = n;
    if (L.LastOption == 2) {
        for (int i = n / 2 + 2; i <= n; ++i)
            R.phaseWeight(static_cast<Z>(i)) = 0;
        return;
    }
    if (ReflectionCounts.numbgen != 0 || n < 1)
        return;
    std::vector<float> w(static_cast<Z>(n));
    for (int i = 1; i <= n; ++i)
        w[static_cast<Z>(i - 1)] = R.phaseWeight(static_cast<Z>(i));
    SortReals(-1, w, n);
    const float t = w[static_cast<Z>(n / 2)];
    for (int i = 1; i <= n; ++i)
        if (R.phaseWeight(static_cast<Z>(i)) < t)
            R.phaseWeight(static_cast<Z>(i)) = 0;
}

int32_t ReducedReflectionCount(int32_t count, int32_t reducedSet, int32_t& secondCount) {
    if (reducedSet != 1)
        return count;
    secondCount /= 3;
    return count / 3;
}

void EndLsqCycle(int32_t pass, int32_t n, int32_t shortRun) {
    CompleteLsqTrial(pass, n, shortRun);
}

void LsqCycle(int32_t& status, int32_t& stop, int32_t pass) {
    auto& L = LsqCycleState;
    auto& R = Riflessi;
    auto& A = Atomi;
    L.PreviousR = 9999.9f;
    L.OverallScale = 0;
    L.RFactor = 1.0f;
    L.StepCount = 0;
    for (int flag : {31, 30, 5, 12, 22})
        ClearStatusFlag(flag);
    if (L.LsqSkip != 0 || status < 0)
        return;

    // B values of the start.
    float overallB = ReflectionCounts.WilsonB;
    if (overallB < 0)
        overallB = 3.0f;
    if (overallB < 0)
        overallB = 0.1f;
    for (int i = 1; i <= static_cast<int>(A.Columns()); ++i)
        A.AtBiso(static_cast<Z>(i)) = overallB;
    L.ModelMeanB = overallB;
    if (L.MaxSteps == 0)
        L.RFactor = L.PreviousR = -1.0f;
    const int32_t shortRun = L.MaxSteps <= 6 ? 1 : 0;
    if (L.ShortListing != 0)
        L.PrintLevel = 1;

    // Reflections and weights: a kept set taken back, or the better half of
    // the trial's weights.
    int32_t n = L.TrialReflections;
    if (L.TrialNumber < 1 && ReflectionCounts.NPhasing > 0)
        n = ReflectionCounts.NPhasing;
    PickTrialPhaseSet(n);
    const int32_t cycleReflections = L.TrialReflections;

    if (L.LsqStepMode != 0 && L.MaxSteps > 0 && L.PhaseErrorMode == 0 && L.TraceLevel > 0) {
        WriteListing(" Cycle     R %     refl. used    atoms invol.  Obs./Par.");
        WriteListing("");
    } else if (L.LsqStepMode != 0 && L.MaxSteps > 0 && L.PhaseErrorMode != 0 &&
               L.ReferenceKnown == 1) {
        WriteListing(
            " Cycle     R %     refl. used    atoms invol.  Obs./Par.     Mean Phase Error");
        WriteListing("");
    }

    // First map: the weighted E map of the trial's phases.
    MapAndPeaks(0, n, true, status);
    if (status < 0)
        return;
    {
        const std::vector<float> copy = CopyRecords();
        int32_t mode = L.ShortListing != 0 ? 3 : 2;
        FinalOutputSection(mode);
        RestoreRecords(copy);
    }
    L.StepCount = 1;
    int32_t one = 1;
    if (L.LsqStepMode == 0) {
        L.RFactor = L.PreviousR = L.KeptModelR = 0.99f;
        int32_t count = AtomCount();
        SetUpAtomSpecies(count);
        AssignAtomLabels(1, count);
        SaveModelFigures(1, one);
        KeepModelFigures(1);
        return;
    }
    const int steps = L.LsqStepMode > 0 ? L.LsqStepMode : L.MaxSteps;
    if (ReflectionCounts.SizeClass > 3)
        AtomCounts.AtomCount = static_cast<int32_t>(std::lround(0.8 * AtomCount()));
    bool acceptCurrent = L.LsqStepMode == 6;
    int32_t limit = std::min(70 * AtomCount(), cycleReflections);
    int stalls = 0;
    if (L.LsqStepMode == 1)
        InitCurrentModel();
    for (int s = 1; s <= steps && L.LsqStepMode != 1; ++s) {
        LsqRefinementStep(s, limit, stop);
        if (stop == 1) {
            if (AtomCount() == 0)
                return;
            for (int i = 1; i <= AtomCount(); ++i) {
                int32_t& c = A.AtCode(static_cast<Z>(i));
                if (std::abs(c) < 10000)
                    c = std::abs(c) * 10000;
            }
            MainclOnCurrentModel(5, 2);
            L.KeptModelR = L.RFactor;
            InitCurrentModel();
            return;
        }
        const int k = L.StepCount;
        const float r = L.RFactor;
        bool ended = false, fixedCount = false;
        if (L.LsqStepMode > 0 && k == L.LsqStepMode &&
            (L.StepRule == 1 || (L.StepRule == 2 && pass == 2))) {
            ended = fixedCount = true;
        }
        if (k >= 8)
            acceptCurrent = L.FixedScaleSwitch != 1;
        bool vldStop = false;
        if (k >= 8 && SolveOptions.VldRun == 1 && k == 9 && ReflectionCounts.SizeClass >= 3 &&
            100.0f * r > L.ExpectedR + 5.0f) {
            ended = vldStop = true;
            acceptCurrent = false;
        }
        if (!vldStop && !ended) {
            double d = L.PreviousR - r;
            if (std::lround(d * 1000000.0) < 6) {
                if (++stalls > 3) {
                    stalls = 0;
                    d = -1;
                }
            } else {
                stalls = 0;
            }
            if (d < 0 && k > 8) {
                L.RFactor = L.PreviousR;
                KeepModelFigures(2);
                int32_t value = 0;
                SaveModelFigures(2, value);
                MainclOnCurrentModel(5, 2);
                ended = true;
            }
            L.PreviousR = L.RFactor;
            KeepModelFigures(1);
        }
        if (ended) {
            if (fixedCount && acceptCurrent) {
                L.PreviousR = L.KeptModelR = r;
                SaveModelFigures(1, one);
                KeepModelFigures(1);
            }
            break;
        }
        int32_t flag = 0;
        if (s < steps) {
            MapAndPeaks(s, limit, false, status);
            if (status < 0) {
                status = 0;
                return;
            }
        } else {
            flag = 1;
        }
        SaveModelFigures(1, flag);
        ++L.StepCount;
    }

    // Closing part.
    if (status < 0) {
        status = 0;
        return;
    }
    // The completion compares with the reference structure.
    EndLsqCycle(pass, limit, shortRun);
    DropAtomsWithoutSpecies();
    MainclOnCurrentModel(5, 2);
    // The trial is offered to the best-trial store with its own R and number.
    CurrentModelState.ModelRFactor = L.RFactor;
    CurrentModelState.ModelTrialNumber = L.TrialNumber;
    SaveModelFigures(1, one);
    StoreCurrentTrial();
    BestTrials.LastStoredTrial = L.TrialNumber;
    L.LastTrial = L.TrialNumber;
}

namespace {

// A new best trial of a substructure run keeps its R% with the counts.
void KeepBestSubstructureR() {
    auto& L = LsqCycleState;
    if (L.SubstructurePhasing != 1)
        return;
    L.BestSubstructureR = 100.0f * L.KeptModelR;
    SaveReflectionCounts();
}

} // namespace

float SubstructureTrialFigure() {
    auto& L = LsqCycleState;
    auto& R = Riflessi;
    const int32_t n = std::max(0, std::min({L.TrialReflections, static_cast<int32_t>(R.aux24.size()),
                                            static_cast<int32_t>(R.eObs.size())}));
    for (int32_t i = 1; i <= n; ++i)
        R.aux24(static_cast<Z>(i)) = R.eObs(static_cast<Z>(i));
    SubstructureFigures();
    const float fFom = L.RHistory[0];
    // The trial's R% is the figure of its last step.
    if (L.HistoryCount > 1 && L.HistoryCount <= kLsqHistoryLength)
        L.RFactor = L.FigureHistory[static_cast<Z>(L.HistoryCount - 1)] / 100.0f;
    L.RequestedSet = std::abs(L.TrialNumber);
    if (!(fFom > 0)) {
        WriteListing(" Substructure figures of the trial: no fFOM (no reflection outside the phased ones, or "
                     "no map); the trial is ranked by R%.");
        WriteListing("");
        return 0;
    }
    const float ratio = 100.0f * L.RFactor / fFom;
    if (ratio < L.BestSubstructureRatio || L.BestSubstructureRatio <= -9999.0f) {
        L.BestSubstructureRatio = ratio;
        L.BestSubstructureTrial = std::abs(L.TrialNumber);
    }
    WriteListing(FortranWrite("(9X,'fFOM =',F7.3,6X,'R%/fFOM =',F7.3)", {fFom, ratio}));
    WriteListing("");
    return fFom;
}

void CompareTrialMapWithReference() {
    auto& L = LsqCycleState;
    if (LsqCoreHooks.ReferenceMapCorrelation == nullptr) {
        WriteListing(" Map correlation with the reference map: not available in this build.");
        return;
    }
    float cc = 0;
    LsqCoreHooks.ReferenceMapCorrelation(L.TrialReflections, cc, 1, 2);
    if (LsqCoreHooks.PhaseErrorVsReference != nullptr) {
        const int32_t mode = L.PhaseErrorMode;
        L.PhaseErrorMode = 1;
        float e1 = 0, e2 = 0;
        LsqCoreHooks.PhaseErrorVsReference(0, L.TrialReflections, 1, e1, e2);
        L.PhaseErrorMode = mode;
    }
}

void DiagonalLsqCycles(int32_t& status, int32_t& passes, float& r, float& figure, int32_t noTable,
                       int32_t& stop) {
    (void)noTable;
    auto& L = LsqCycleState;
    AllocAtomi(1);
    if (L.RelaxEnabled == 1) {
        const int32_t kept = std::min<int32_t>(ReflectionCounts.NStored, 8000);
        if (LsqRelaxServices.KeepTrialPhases)
            LsqRelaxServices.KeepTrialPhases(kept);
        // The phase error of the starting phases (test mode).
        float e1 = 0, e2 = 0;
        if (LsqCoreHooks.PhaseErrorVsReference != nullptr)
            LsqCoreHooks.PhaseErrorVsReference(-111, kept, 1, e1, e2);
    }
    int p = L.StartAtSecondPass == 1 ? 1 : 0;
    if (SolveOptions.VldRun == 1 && passes == 1) {
        p = 1;
        passes = 2;
    }
    while (p < passes) {
        if (L.ProcedureStop != 0)
            break;
        ++p;
        if (L.RelaxEnabled == 1 && p == 2) {
            if (LsqRelaxServices.Relax) {
                int32_t ok = 0;
                LsqRelaxServices.Relax(status, figure, ok, stop);
                if (stop == 1 || ok == 0)
                    return;
            } else {
                WriteListing(" The translation search of the trial model (RELAX) is not available in "
                             "this build; the pass runs on the model as it stands.");
            }
        }
        status = 0;
        L.HistoryCount = 0;
        LsqCycle(status, stop, p);
        if (stop == 1)
            return;
        ++L.PassCount;
        if (status < 0)
            return;
        float fFom = 0;
        if (L.SubstructurePhasing != 0)
            fFom = SubstructureTrialFigure();
        if (SolveOptions.CcMapCheck == 1 && L.ReferenceKnown == 1)
            CompareTrialMapWithReference();
        if (std::FILE* out = UnitStream(UnitNumbers.Output))
            std::fflush(out);
        if (L.LsqSkip == 0 && LsqCoreHooks.PhaseErrorVsReference != nullptr) {
            float e1 = 0, e2 = 0;
            LsqCoreHooks.PhaseErrorVsReference(L.TrialNumber, L.TrialReflections, L.PhaseErrorMode != 0 ? 0 : 2, e1,
                                               e2);
        }
        r = L.RFactor;
        float v = 100.0f * r;
        if (L.SubstructurePhasing != 0 && fFom > 0) {
            v /= fFom;
            figure = v;
        }
        if (SolveOptions.VldRun == 0 && v < L.BestFigure && r > 0) {
            L.BestFigure = v;
            L.BestTrial = static_cast<float>(L.TrialNumber);
            L.KeptModelR = r;
            InitCurrentModel();
            KeepBestSubstructureR();
        } else if (SolveOptions.VldRun == 1 && v < 100.0f * L.VldBestR) {
            L.VldBestR = r;
            L.BestFigure = v;
            L.BestTrial = static_cast<float>(L.TrialNumber);
            L.KeptModelR = r;
            InitCurrentModel();
            // The refined model goes to the next model record when the
            // store has one.
            const auto& counts = ZubiModel.ModelAtomCount;
            if (counts.allocated() && CurrentModel >= 0 && static_cast<Z>(CurrentModel) + 1 <= counts.size())
                AddModel(1);
            int32_t one = 1;
            SaveModelFigures(1, one);
            if (LsqCoreHooks.ShowLsqCycleStatus != nullptr)
                LsqCoreHooks.ShowLsqCycleStatus(0, 0);
            KeepBestSubstructureR();
        }
    }
}

} // namespace vek
