#include "core/density/EdmCycles.h"
#include "core/density/PhaseSetComparison.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/CycleStepRoutines.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCyclePasses.h"
#include "core/density/EdmCycleState.h"
#include "core/density/EdmStopRules.h"
#include "core/density/EdmWeightSteps.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FoFcScaling.h"
#include "core/density/ModelScatteringFraction.h"
#include "core/density/SolventEnvelope.h"
#include "core/maps/FftBox.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

// The test-mode weight tables wait for their build; the run says so
// instead of inventing results.
void NotAvailable(const char* what) { WriteListing(std::string(" ") + what + ": not available in this build"); }

void KeepCycleCopies(EdmCycleArraysSet& a, int32_t n) {
    const auto& R = Riflessi;
    for (int i = 1; i <= n; ++i) a.PhaseKeep(i) = R.phaseCurrent(i), a.FcalcKeep2(i) = R.fCalc(i), a.FomKeep(i) = R.phaseWeight(i);
}

} // namespace

void EdmCycles(int32_t& mode) {
    auto& R = Riflessi;
    auto& S = EdmCycleState;
    auto& ec = EdmControl;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    const int32_t sizeClass = ReflectionCounts.SizeClass;
    const bool small = sizeClass <= 3;
    const float dataS2max = ReflLimits.MaxS2;
    // The second output of the pass lines, beside the project unless a
    // caller has connected it.
    std::optional<DiagnosticStream> secondOutput;
    if (UnitStream(46) == nullptr) secondOutput.emplace(46);
    EdmCycleArraysSet a;
    AllocEdmCycleArrays(a, 1, n);
    if (EdmCycleColumns.dWeight.size() < static_cast<size_t>(n)) AllocEdmCycleColumns(n);
    Array1<float> fcalcPass(static_cast<size_t>(n));
    CyclePassData d;
    d.Fobs = &R.fObs, d.dWeight = &EdmCycleColumns.dWeight, d.centric = &R.phaseCode, d.n = n;
    WriteListing(ListWrite({" TEST Fq", mode}));

    // The solvent envelope the inversions of the cycles use.
    if (!small) {
        float s2max = -std::numeric_limits<float>::max();
        for (int i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(i));
        ReflLimits.MaxS2 = s2max;
        const float dmin = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
        const int32_t unique = GenerateUniqueReflections(dmin);
        double w2 = 0;
        for (int i = 1; i <= n; ++i) w2 += static_cast<double>(R.phaseWeight(i)) * R.phaseWeight(i);
        // Without weights the sphere takes the largest radius.
        const float r = w2 > 0 ? static_cast<float>(std::pow((unique + 100) / w2, 0.33)) : 1.0e6f;
        ec.EnvelopeSphereRadius = std::min(2.0f * r * dmin, 10.0f);
        const float f000 = ec.FZero;
        const int32_t matching = ec.HistogramMatchingSwitch;
        ec.FZero = EdmFZeroEstimate(ec.ProteinFraction, static_cast<float>(CrystalData.volume));
        ec.HistogramMatchingSwitch = 0;
        FftPlanPair plans;
        FillMapCoefficients(0, ec.ProteinFraction, Mappa.MapThird, plans);
        EnvelopeMaskFromMap(0, 4.0f * s2max, ec.ProteinFraction, Mappa.MapThird, plans);
        ec.FZero = f000;
        ec.HistogramMatchingSwitch = matching;
        DestroyFftPlanPair(plans);
    }
    if (ReflectionCounts.SigmaState <= 0) WriteListing(ListWrite({"measurement errors not considered"}));
    float sigPsigN = 1.0f;
    if (small) NormaliseFcalc(a.Ecalc);
    else EstimateSigPSigN(sigPsigN);
    S.sigPsigN = sigPsigN;
    WriteListing(ListWrite({"sigPsigN", sigPsigN}));

    S.edmCycle = 0, S.edmCycleCount = 0;
    // The rules keep one maximum per cycle: sized for the most cycles the
    // run may ask for, then again for the count chosen below.
    ClearStopRules(std::max(10, S.userCycleCount));
    ScaleFoFc(a, 0);
    float mean = 0;
    int32_t Q = ModelQualityCode(a.FomCycle, R.sinTheta2, n, mode, false, 0, mean);
    const int32_t Q0 = Q;
    int32_t count = 0;
    ChooseWeightScheme(dataS2max, sigPsigN, S.userCycleCount, S.userWeightScheme, sizeClass, S.weightScheme, count);
    S.edmCycleCount = count;
    ClearStopRules(std::max(count, 1));
    S.edmCycle = 1;
    // A cycle rejected before any end-of-cycle copy goes back to the state
    // of the set-up.
    KeepCycleCopies(a, n);
    const auto rejected = [] { return EdmStopState.stopFlag == 1; };

    for (; S.edmCycle <= count; ++S.edmCycle) {
        const int32_t cycle = S.edmCycle;
        int32_t it = 0;
        if (small && SymmetryData.centro == 1) {
            FlipCentricSignsE(a, d, it, Q);
            FlipCentricSignsF(a, d, fcalcPass, it, Q, 4);
            break;
        }
        DifferenceMapPasses(a, d, fcalcPass, it, Q);
        if (rejected()) break;
        PerturbPhaseStep(a, d, it, Q);
        if (rejected()) break;
        if (cycle == 1 || Q0 >= 2) {
            ObservedMapPasses(a, d, it, Q);
            if (rejected()) break;
        }
        ReestimateDiffAmp(a, d, it, Q, 0);
        if (rejected()) break;
        DiffMapMixPasses(a, d, fcalcPass, it, cycle == 1 ? 10 : 1, Q, sigPsigN);
        if (rejected()) break;
        PowerCycleStepFixed(a, d, fcalcPass, it, Q, 2);
        if (rejected()) break;
        ModifyDiffPhases(a, d, it, Q);
        if (rejected()) break;
        if (Q == 0 || Q == 2) {
            ReestimateDiffAmp(a, d, it, Q, 1);
            if (rejected()) break;
            DiffMapMixPasses(a, d, fcalcPass, it, cycle == 1 ? 3 : 1, Q, sigPsigN);
            if (rejected()) break;
            PowerCycleStep(a, d, fcalcPass, it, Q, cycle == 3 ? 3 : Q == 2 ? 5 : 2);
            if (rejected()) break;
        }
        if (cycle == 1) {
            ThresholdCycleStep(a, d, fcalcPass, it, Q, 3);
            if (rejected()) break;
        }
        FourierSumMaps(a, d);
        if (rejected()) break;
        if (cycle == count) S.weightScheme = S.userWeightScheme > 0 ? S.userWeightScheme - 1 : 1;
        if (DensityInputs.FqTestMode < 1) {
            for (int i = 1; i <= n; ++i) R.phaseWeight(i) = a.FomCycle(i);
        } else {
            if (ConvergenceRule(R.fObs, R.fCalc, n, cycle, count)) break;
            if (S.weightScheme == 0) {
                EdmWeightsDuring(a, Q, sigPsigN);
                EdmWeightsAfter(a, Q, sigPsigN);
            } else {
                EdmWeightsBefore(a, Q0, sigPsigN, DensityInputs.FqTestMode);
            }
        }
        KeepCycleCopies(a, n);
        if (cycle < count) {
            ScaleFoFc(a, Q);
            Q = ModelQualityCode(a.FomCycle, R.sinTheta2, n, mode, true, Q0, mean);
        }
    }

    const int32_t stop = EdmStopState.stopFlag;
    if (stop == 1) {
        for (int i = 1; i <= n; ++i) R.phaseCurrent(i) = a.PhaseKeep(i), R.fCalc(i) = a.FcalcKeep2(i), a.FomCycle(i) = a.FomKeep(i);
        for (int i = 1; i <= n; ++i) R.phaseWeight(i) = a.FomKeep(i);
    }
    if (stop == 1 || stop == 2) {
        S.edmCycleCount = S.edmCycle;
        if (ReflectionCounts.RadiationKind == 0) {
            EdmWeightsBefore(a, Q0, sigPsigN, DensityInputs.FqTestMode);
        } else {
            EdmWeightsDuring(a, Q, sigPsigN);
            EdmWeightsAfter(a, Q, sigPsigN);
        }
    }
    if (DensityInputs.ReferencePhases > 0 && DensityInputs.OutputLevel > 0) NewmodWeightTables(a, n, 1);
    if (small) {
        float dmax = 0;
        for (int i = 1; i <= n; ++i) dmax = std::max(dmax, a.DiffCoef(i));
        Array1<float> coef(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) {
            // Without a positive coefficient every weight is the scaled error term.
            R.phaseWeight(i) =
                a.DiffCoef(i) >= 0 && dmax > 0 ? a.ErrScaled(i) * a.DiffCoef(i) / dmax : a.ErrScaled(i);
            coef(i) = R.phaseWeight(i) * a.DiffAmp(i);
            R.phaseCurrent(i) = a.DiffPhase(i);
        }
        const float f000 = ec.FZero;
        ec.FZero = 0;
        FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
        ec.FZero = f000;
    }
    for (int i = 1; i <= n; ++i) {
        EdmCycleColumns.fomPrev(i) = R.phaseWeight(i), EdmCycleColumns.phasePrev(i) = R.phaseCurrent(i);
        R.fObs(i) = a.FobsStart(i);
    }
    AllocEdmCycleArrays(a, 0, n);
}

} // namespace vek
