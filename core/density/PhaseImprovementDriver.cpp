#include "core/density/PhaseImprovementDriver.h"

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmGridSetup.h"
#include "core/density/EdmVldLowRes.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FreeLunch.h"
#include "core/density/FreeSet.h"
#include "core/density/WeightHistogramMatching.h"
#include "core/density/WilsonShells.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/AbsoluteScale.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/Wilson.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <limits>
#include <string>

namespace vek {

VldFreeLunchStateBlock VldFreeLunchState;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

void PhaseErrorOf(int label, int32_t last, int print) {
    auto& R = Riflessi;
    if (last < 1) return;
    PhaseErrorVsReference(label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), last, 0, &R.phaseWeight(1),
                          print);
}

// The free-set indices 0..19 drawn from seed 67543 when they sum to 0.
void DrawFreeSet() {
    auto& R = Riflessi;
    const auto size = static_cast<int32_t>(R.freeFlag.size());
    double sum = 0;
    for (int32_t i = 1; i <= size; ++i) sum += R.freeFlag(U(i));
    if (std::lround(sum) != 0) return;
    DrawFreeSetNumbers(R.freeFlag, size, 0.0f);
}

// Protein fraction from the light atoms of the cell content (Z 2..16).
// Without such atoms the content says nothing of the solvent: the fraction
// of the cell-content analysis (1.23 / Vm) is kept and the listing says so.
void SolventContent() {
    auto& ec = EdmControl;
    const auto& cd = CrystalData;
    int64_t light = 0;
    for (int32_t s = 1; s <= cd.nSpecies; ++s)
        if (cd.speciesZ(U(s)) >= 2 && cd.speciesZ(U(s)) <= 16) light += cd.speciesInCell(U(s));
    const auto v = static_cast<float>(cd.volume);
    float p = 0;
    if (light > 0) {
        const float x = v / (14.0f * static_cast<float>(light));
        p = 1.34f / x;
        ec.MatthewsVm = x;
    } else {
        p = CellAnalysis.Vm > 0 ? 1.23f / CellAnalysis.Vm : ec.ProteinFraction;
        WriteListing(FortranWrite("(A,F6.3)", {std::string(" No atoms of Z 2-16 in the cell content: the protein fraction of the "
                                                           "cell-content analysis is kept, p ="),
                                               p}));
    }
    ec.ProteinFraction = p;
    ec.FZero = v * ((1.0f - p) * 0.32f + p * 0.43f);
}

// Mode 1: sigma(Fo) scaled by sqrt(K) of the absolute scale, from the
// sigmas as read (a second call does not scale its own result again).
void ScaleSigmas(int32_t n) {
    auto& R = Riflessi;
    auto& S = VldFreeLunchState;
    const float k = AbsoluteScale.Scale > 0 ? std::sqrt(AbsoluteScale.Scale) : 1.0f;
    bool ours = S.scaledSigma.size() == U(n) && S.appliedSigmaScale > 0;
    for (int32_t i = 1; ours && i <= n; ++i) ours = R.sigmaF(U(i)) == S.scaledSigma[U(i - 1)];
    const float previous = ours ? S.appliedSigmaScale : 1.0f;
    S.scaledSigma.resize(U(n));
    for (int32_t i = 1; i <= n; ++i) {
        R.sigmaF(U(i)) = R.sigmaF(U(i)) / previous * k;
        S.scaledSigma[U(i - 1)] = R.sigmaF(U(i));
    }
    S.appliedSigmaScale = k;
}

// FFom figures of the final phases (the columns of the map figures).
void FinalFigures(int32_t n) {
    FomKernelColumns c;
    c.FillInputsFromStore(n);
    if (ComputeFFom(c, 0)) ComputeFFomPair(c, 0);
}

} // namespace

void VldFreeLunch(float& status, std::array<float, 10>& results, int32_t& status2, int32_t mode, int32_t vldMode,
                  int32_t& status3) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    auto& ec = EdmControl;
    auto& W = EdmWork;
    const auto& in = PhaseImprovementInputs;
    const int32_t n = std::max(C.nrefl, 0);
    const int32_t test = C.PhasesPresent;
    // Step 1.
    Array1<int32_t> phase0(U(n));
    Array1<float> weight0(U(n)), fc0(U(n));
    SaveReflectionArrays(1);
    for (int32_t i = 1; i <= n; ++i) phase0(U(i)) = R.phaseCurrent(U(i)), weight0(U(i)) = R.phaseWeight(U(i)), fc0(U(i)) = R.fCalc(U(i));
    WeightReference.Reset();
    status = 0, status3 = 0;
    results.fill(0.0f);
    // Step 2: the EDM set-up.
    ComputeMeanIntensityCurve();
    const int32_t structureKind = in.StructureKind;
    if (n >= 1) PrepareEdmGrid(0);
    ec.GeneratedSetSelector = C.numbgen == 0 ? 0 : 1;
    ec.RecyclingOption = 1, ec.WeightOption = 1, ec.PerturbMaskWeight = 0, ec.SigmaAMode = 1, ec.FreeRMode = 0;
    ec.RecyclingStage = 1, ec.HistogramMatchingSwitch = 0, ec.EdmMapMode = 2;
    ec.RealSpaceFreeR = structureKind == 1 ? 1 : 0;
    ec.ProteinSphereRadius = 4.0f, ec.SolventSphereRadius = 4.0f;
    ec.MacrocycleFraction[1] = 1.0f, ec.MacrocycleFraction[2] = 0.15f;
    DrawFreeSet();
    SolventContent();
    WilsonScaleAndB();
    if (mode == 1) ScaleSigmas(n);
    for (int32_t i = 1; i <= n; ++i) W.WorkingAmplitudes(U(i)) = R.fObs(U(i));
    // The envelope maps of histogram matching use the working amplitudes
    // while the EDM work arrays exist.
    const Array1<float>* envelopeAmplitude = EnvelopeMapInputs.MapAmplitude;
    EnvelopeMapInputs.MapAmplitude = &W.WorkingAmplitudes;
    AllocMappa(0);
    AllocMappa(1);
    for (int32_t i = 1; i <= n; ++i) R.phaseCurrent(U(i)) = phase0(U(i)), R.phaseWeight(U(i)) = weight0(U(i)), R.fCalc(U(i)) = fc0(U(i));
    // Step 3: the start report.
    if (test > 0 && n >= 1) {
        PhaseErrorOf(555, n, 0);
        const auto& E = PhaseErrorResult;
        WriteListing(FortranWrite("(10X,'VLD_LOWRES STARTS - Mean Phase Error ',F6.2,'  (',F6.2,')  over',I8,' reflections')",
                                  {E.MeanPhaseError, E.WeightedPhaseError, E.ComparedReflections}));
        results[1] = E.MeanPhaseError;
        Array1<float> coef(U(n));
        for (int32_t i = 1; i <= n; ++i) coef(U(i)) = R.fObs(U(i));
        FftPlanPair plans;
        if (Maptest.MaptestRef.size() == Mappa.MapCurrent.size()) FillFftBox(coef, R.phase2, n, 0, Maptest.MaptestRef, plans);
        for (int32_t i = 1; i <= n; ++i) coef(U(i)) = R.fObs(U(i)) * R.phaseWeight(U(i));
        FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
        if (Maptest.MaptestMap4.size() == Mappa.MapCurrent.size()) Maptest.MaptestMap4 = Mappa.MapCurrent;
        DestroyFftPlanPair(plans);
    }
    // Step 4.
    WeightReference.stored = 0;
    ec.EnvelopeSphereRadius = 0;
    const float f000 = ec.FZero;
    if (structureKind == 1 && n >= 1) {
        // Steps 5-6.
        const int32_t total = static_cast<int32_t>(R.phaseCurrent.size());
        for (int32_t i = 1; i <= total; ++i) {
            if (i <= n) R.phaseCurrent(U(i)) = phase0(U(i)), R.phaseWeight(U(i)) = weight0(U(i)), R.fCalc(U(i)) = fc0(U(i));
            else R.phaseCurrent(U(i)) = 0, R.phaseWeight(U(i)) = 0, R.fCalc(U(i)) = 0;
        }
        if (test == 1) PhaseErrorOf(777, n, 1);
        for (int32_t i = 1; i <= n; ++i) {
            const bool current = mode == 1;
            W.StartPhases(U(i)) = current ? R.phaseCurrent(U(i)) : W.SavedPhases(U(i));
            W.StartWeights(U(i)) = current ? R.phaseWeight(U(i)) : W.SavedWeights(U(i));
            W.EdmPhaseCopy(U(i)) = W.StartPhases(U(i)), W.DedmRealWork(U(i)) = W.StartWeights(U(i));
            W.StartPhasesCopy(U(i)) = W.StartPhases(U(i)), W.StartWeightsCopy(U(i)) = W.StartWeights(U(i));
        }
        // Step 7: the VLD EDM over the measured reflections.
        ec.HistogramMatchingSwitch = 1 - (in.HistogramOption & 1);
        ec.RealSpaceFreeR = 0, ec.RecyclingStage = 4, ec.GeneratedSetSelector = 0;
        const int32_t numbgen = C.numbgen;
        C.numbgen = 0;
        status2 = 0, status3 = 0;
        if (in.VldSkip != 1) EdmVldLowRes(vldMode, mode);
        if (test > 0) results[2] = PhaseErrorResult.MeanPhaseError;
        for (int32_t i = 1; i <= n; ++i) W.SavedPhases(U(i)) = R.phaseCurrent(U(i)), W.SavedWeights(U(i)) = R.phaseWeight(U(i));
        C.numbgen = numbgen;
        const int32_t nTot = n + std::max(C.numbgen, 0);
        if (C.numbgen < 1 || in.FreeLunchSwitch != 1) {
            // Step 8.
            if (WeightReference.stored == 0) MatchWeightHistogram(1, in.ExtraTables);
        } else {
            // Step 9: Free Lunch over the generated reflections.
            const float resolution = C.ResolutionLimit;
            const auto limits = std::to_array(C.HklMax);
            AllocMappa(0);
            const float s2All = LargestS2(nTot);
            for (int32_t i = n + 1; i <= nTot; ++i)
                for (int a = 0; a < 3; ++a) C.HklMax[a] = std::max(C.HklMax[a], std::abs(R.hkl(U(a + 1), U(i))));
            ReflLimits.MaxS2 = s2All;
            C.ResolutionLimit = 0.5f / std::sqrt(s2All);
            ChooseFftGrid();
            if (test == 1) {
                const auto& g = MapGrids.MapGrid;
                WriteListing(ListWrite({"GRIDRES", C.ResolutionLimit, g[0], g[1], g[2]}));
            }
            AllocMappa(1);
            ec.FZero = 0;
            RunFreeLunchFromStart(results, n, in.ExtraTables, false);
            // Step 10: one modified-map inversion; only Fc keeps its values.
            Array1<int32_t> keptPhase(U(n));
            Array1<float> keptWeight(U(n));
            for (int32_t i = 1; i <= n; ++i) keptPhase(U(i)) = R.phaseCurrent(U(i)), keptWeight(U(i)) = R.phaseWeight(U(i));
            Array1<float> coef(U(nTot));
            for (int32_t i = 1; i <= nTot; ++i) coef(U(i)) = R.fObs(U(i)) * R.phaseWeight(U(i));
            FillFftBox(coef, R.phaseCurrent, nTot, 0, Mappa.MapCurrent, MapFftPlans.Main);
            const float percMap = MapModification.PercMap;
            if (test == 1) WriteListing(FortranWrite("(A,F6.3)", {std::string("percMap"), percMap}));
            ModifyMapAndInvert(R.phaseCurrent, R.fCalc, n);
            MapModification.PercMap = percMap;
            for (int32_t i = 1; i <= n; ++i) R.phaseCurrent(U(i)) = keptPhase(U(i)), R.phaseWeight(U(i)) = keptWeight(U(i));
            C.ResolutionLimit = resolution;
            for (int a = 0; a < 3; ++a) C.HklMax[a] = limits[static_cast<std::size_t>(a)];
            SetUpPerturbationGrid();
        }
        // Step 11: the map figures of merit of the final phases.
        Array1<int32_t> keptPhase(U(n));
        Array1<float> keptWeight(U(n));
        for (int32_t i = 1; i <= n; ++i) keptPhase(U(i)) = R.phaseCurrent(U(i)), keptWeight(U(i)) = R.phaseWeight(U(i));
        const float percMap = MapModification.PercMap;
        VldFreeLunchState.finalFom = 0;
        FinalFigures(n);
        VldFreeLunchState.finalFom = FomState.TrialFom;
        ec.SigmaAMode = 1;
        MapModification.PercMap = percMap;
        for (int32_t i = 1; i <= n; ++i) R.phaseCurrent(U(i)) = keptPhase(U(i)), R.phaseWeight(U(i)) = keptWeight(U(i));
        // Step 12: the stage report.
        if (test > 0) {
            if (in.FreeLunchSwitch == 1) {
                PhaseErrorOf(555, n, 0);
                const auto& E = PhaseErrorResult;
                WriteListing(FortranWrite("(10X,'FREELUNCH ENDS   - Mean Phase Error ',F6.2,'  (',F6.2,')  over',I8,' reflections')",
                                          {E.MeanPhaseError, E.WeightedPhaseError, E.ComparedReflections}));
                WriteListing(FortranWrite("('FREE ',F6.2,' (',F5.2,')')", {E.MeanPhaseError, E.WeightedPhaseError}));
                results[3] = E.MeanPhaseError;
            }
            if (test == 1) {
                const auto& E = PhaseErrorResult;
                WriteListing(FortranWrite("(A,' MPE (wMPE)',5F8.2)",
                                          {std::string(" FinalFom"), VldFreeLunchState.finalFom, E.MeanPhaseError, E.WeightedPhaseError}));
                WriteListing(FortranWrite("('TESTVET ',';',F6.2,' ;',5(I3,' ;'))",
                                          {C.ResolutionLimit, NearestInt(results[0]), NearestInt(results[1]), NearestInt(results[2])}));
            }
        }
        ec.FZero = f000;
    }
    // Step 13: the closing report.
    if (test > 0 && n >= 1) {
        PhaseErrorOf(9999, n, 1);
        WeightTable("Wt. > 0.5  ", n);
    }
    // Step 14.
    for (int32_t i = 1; i <= n; ++i) R.fCalc(U(i)) = fc0(U(i));
    EnvelopeMapInputs.MapAmplitude = envelopeAmplitude;
    SaveReflectionArrays(2);
}

} // namespace vek
