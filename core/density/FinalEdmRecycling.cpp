#include "core/density/FinalEdmRecycling.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCycleState.h"
#include "core/density/EdmWorkArrays.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FinalEdmWeights.h"
#include "core/density/FreeSet.h"
#include "core/density/HistogramLibrary.h"
#include "core/density/OriginShift.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/density/Perturbation.h"
#include "core/density/RealSpaceFreeR.h"
#include "core/density/SigmaACycles.h"
#include "core/density/SigmaAEstimation.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"
#include "core/util/Text.h"

namespace vek {

namespace {

// Keeps the keep largest grid values of map and sets the others to 0.
void KeepHighestPoints(Grid3& map, int64_t keep, int32_t nx, int32_t ny, int32_t nz) {
    std::vector<float> v;
    v.reserve(static_cast<size_t>(nx) * ny * nz);
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i) v.push_back(map(i, j, k));
    if (keep <= 0 || keep >= static_cast<int64_t>(v.size())) return;
    std::nth_element(v.begin(), v.begin() + (keep - 1), v.end(), std::greater<float>());
    const float level = v[static_cast<size_t>(keep - 1)];
    for (int32_t k = 0; k < nz; ++k)
        for (int32_t j = 0; j < ny; ++j)
            for (int32_t i = 0; i < nx; ++i)
                if (map(i, j, k) < level) map(i, j, k) = 0;
}

// Test mode, after the weights of a cycle: the phase errors against the
// reference phases and, for the plain recycling (code 0), the map of w Fo
// with the phases at the reference origin correlated with the reference map
// and with the starting map; one "FOMs" line (else an "MPE " line).
void ReferenceLine(int m, int k, int code, int32_t n, float rRealSpace, Grid3& work, FftPlanPair& plans) {
    auto& R = Riflessi;
    auto& ec = EdmControl;
    float err = 0, werr = 0;
    int count = 0;
    std::array<float, 4> shift{0, 0, 0, 1};
    PhaseErrorStatistics(&R.hkl(1, 1), &R.phaseCode(1), &R.phaseCurrent(1), &R.phase2(1), n, 1, 0, &R.phaseWeight(1), err,
                         werr, count, shift);
    ec.PhaseErrMean = err, ec.PhaseErrWeighted = werr, ec.PhaseErrCount = count;
    if (code != 0) {
        WriteListing(FortranWrite("(I3,1X,'MPE ',F7.2,F7.2,I8,2X,F8.3)", {k, err, werr, ec.PhasedCount, ec.PhaseShiftMean}));
        return;
    }
    float ccReference = 0, ccStart = 0;
    auto& T = Maptest;
    if (T.MaptestRef.allocated() && T.MaptestRef.size() == work.size()) {
        Array1<int32_t> phases = R.phaseCurrent;
        OriginShiftRecord record{shift[0], shift[1], shift[2], shift[3] == 0.0f ? 1.0f : shift[3]};
        ApplyOriginShiftToPhases(phases, record, 0, n);
        Array1<float> coef(static_cast<size_t>(std::max(n, 1)));
        for (int i = 1; i <= n; ++i) coef(i) = R.phaseWeight(i) * R.fObs(i);
        FillFftBox(coef, phases, n, 0, work, plans);
        MapCorrelation(work.data(), T.MaptestRef.data(), ccReference);
        if (T.MaptestMap3.allocated() && T.MaptestMap3.size() == work.size()) MapCorrelation(work.data(), T.MaptestMap3.data(), ccStart);
    }
    WriteListing(FortranWrite("(2I3,1X,'FOMs',1X,I6,9(1X,F8.3))", {m, k, ec.PhasedCount, ccReference, ccStart, 0.0f, err, werr,
                                                                 ec.Rt, ec.RFree, rRealSpace, ec.PhaseShiftMean}));
}

} // namespace

void FinalEdmRecycling(int32_t& freeSetCounter, int32_t messageGroup) {
    auto& R = Riflessi;
    auto& W = EdmWork;
    auto& ec = EdmControl;
    auto& cyc = EdmCycleState;
    const int32_t n = ReflectionCounts.nrefl;
    const auto& g = MapGrids.MapGrid;
    const int32_t nx = g[0], ny = g[1], nz = g[2];
    Grid3& map = Mappa.MapCurrent;
    Grid3& mask = Mappa.MapThird;
    Grid3 work;
    work.Allocate(map.extent(1), map.extent(2), map.extent(3));
    FftPlanPair workPlans;

    float bestDphi = 9999.0f, previousM = -9999.0f;
    SigmaAControl.CombinedMeanFom = 0;
    for (int i = 1; i <= n; ++i) {
        W.DedmRealWork(i) = R.phaseWeight(i), W.EdmPhaseCopy(i) = R.phaseCurrent(i);
        W.StartWeightsCopy(i) = W.StartWeights(i), W.StartPhasesCopy(i) = W.StartPhases(i);
    }
    int phased = 0;
    for (int i = 1; i <= n; ++i) phased += R.phaseWeight(i) > 0;
    if (ReflectionStoreSize.ProgramKind == 2) {
        WriteListing("");
        WriteListing("");
        WriteListing(FortranWrite("('  Nr. of phased reflections: ',I6)", {phased}));
        WriteListing(FortranWrite("('  Nr. of reflections to be phased: ',I6)", {n - phased}));
    }
    const float p = ec.ProteinFraction;
    const float proteinPoints = static_cast<float>(std::lround(static_cast<double>(nx) * ny * nz * p));
    float s2max = -std::numeric_limits<float>::max();
    for (int i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(i));
    ReflLimits.MaxS2 = s2max;
    float rRealSpace = ec.RealSpaceFreeR != 0 ? 1.0e6f : 0.0f;
    const bool freeR = ec.FreeRMode == 1;
    if (freeR) {
        ec.RFree = 1.0e6f;
        if (!FreeSetColumns.FobsSaved.allocated()) AllocFreeSetColumns(1, std::max<int64_t>(n, 0));
        for (int i = 1; i <= n; ++i) FreeSetColumns.FobsSaved(i) = R.fObs(i);
    } else {
        ec.RFree = 0;
    }
    const float dmin = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    const int macrocycles = std::clamp(ec.MacrocycleCount, 1, EdmControlBlock::kMaxMacrocycles);
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    bool freeRose = false;

    for (int m = 1; m <= macrocycles; ++m) {
        if (m >= 2)
            for (int i = 1; i <= n; ++i) W.WorkingAmplitudes(i) = R.fObs(i);
        if (ReflectionStoreSize.ProgramKind == 2) {
            WriteListing("");
            WriteListing("");
            WriteListing(FortranWrite("(2X,'MACROCYCLE',1X,I2,'/',I2)", {m, macrocycles}));
        }
        ec.QualityIndex = 0, ec.FreeSolventResidual = 0, ec.FreeProteinResidual = 0;
        const int cycles = ec.MacrocycleCycles[static_cast<size_t>(m)];
        int k = 0;
        for (;;) {
            ++k;
            // Free set of this cycle.
            if (ec.FreeRMode > 0) {
                InitFreeFlags();
                ++freeSetCounter;
                CountFreeReflections(1, 1, freeSetCounter);
                for (int i = 1; i <= n; ++i)
                    if (!(R.freeSetFlag(i) > 0)) R.phaseWeight(i) = 0;
            }
            // Map of w F' with the current phases.
            for (int i = 1; i <= n; ++i) coef(i) = R.phaseWeight(i) * W.WorkingAmplitudes(i);
            FillFftBox(coef, R.phaseCurrent, n, 0, map, MapFftPlans.Main);
            RefreshPlot(), PumpGuiEvents();
            ec.EdmCycleIndex = k;
            const int32_t unique = GenerateUniqueReflections(dmin);
            double w2 = 0;
            for (int i = 1; i <= n; ++i) w2 += R.phaseWeight(i) * R.phaseWeight(i);
            float radius = w2 > 0 ? 2.0f * dmin * static_cast<float>(std::pow((unique + 100) / w2, 0.33)) : 10.0f;
            if (radius >= 10.0f) radius = 10.0f;
            ec.EnvelopeSphereRadius = radius;
            // Envelope of the current map.
            const float f000 = ec.FZero;
            ec.FZero = static_cast<float>(CrystalData.volume) * (0.32f * (1.0f - p) + 0.43f * p);
            FillMapCoefficients(0, p, mask, MapFftPlans.Third);
            EnvelopeMaskFromMap(0, 4.0f * s2max, p, mask, MapFftPlans.Third);
            ec.FZero = f000;
            RefreshPlot(), PumpGuiEvents();
            bool risingResidual = false;
            if (ec.RealSpaceFreeR > 0) {
                SelectFreeSpheres(mask, work, nx, ny, nz);
                risingResidual = FREESTAT(map, work, mask, dmin, rRealSpace);
            }
            // Stop tests.
            int strategy = ec.RecyclingStage, limit = 10, limit4 = 0;
            const int code = SigmaAInputs.PhantomCode;
            if (ec.HeavyAtomRoute <= 0) {
                limit = code == -2 ? 3 : code == -6 ? 4 : code == -1 ? 5 : code == -7 ? 2 : 10;
            } else {
                strategy = cyc.finalEdmRuns < 2 ? 1 : 4;
                ec.RecyclingStage = strategy;
                limit = 15, limit4 = 5;
            }
            const float dphi = ec.PhaseShiftMean;
            bool stop = false;
            if (strategy == 0 || strategy == 3) {
                stop = k > 2 && dphi < 2.0f;
            } else if (strategy == 1) {
                stop = risingResidual;
                if (!stop && ((code == -4 && k > 4) || (code == -5 && k > 2))) stop = dphi > bestDphi;
                if (code == -4 || code == -5) bestDphi = dphi;
                if (!stop && k > 2)
                    stop = dphi < 2.0f || k > limit || (ec.HeavyAtomRoute >= 1 && previousM > SigmaAControl.CombinedMeanFom);
                if (!stop) previousM = SigmaAControl.CombinedMeanFom;
            } else if (strategy == 2) {
                stop = freeRose;
            } else if (strategy == 4) {
                stop = k > limit4;
            }
            if (stop) break;
            // Density modification and inversion.
            ApplySolventMaskWeighted(map, mask, ec.EdmMapMode, 0.0f);
            if (m == 1 && ec.HistogramMatchingSwitch > 0) HistogramMatching(map, mask);
            RefreshPlot(), PumpGuiEvents();
            const Array1<float> weightsBefore = R.phaseWeight;
            if (m == 1 && ec.RecyclingOption == 1 && ec.WeightOption == 1) {
                for (int i = 1; i <= n; ++i) W.SavedWeights(i) = weightsBefore(i), W.SavedPhases(i) = R.phaseCurrent(i);
                PerturbationArrays pa;
                pa.Code = &R.phaseCode, pa.S2 = &R.sinTheta2, pa.Eps = &R.epsilon, pa.F = &W.WorkingAmplitudes;
                pa.W = &weightsBefore, pa.Phase = &R.phaseCurrent, pa.Fc = &R.fCalc, pa.Ap = &W.PerturbRealWork;
                pa.PhiP = &W.PerturbIntWork, pa.Fx = &W.FinalEdmRealWork, pa.PhiX = &W.PerturbPhases;
                pa.Ws = &W.SavedWeights, pa.PhiS = &W.SavedPhases, pa.n = n;
                // The current phases were overwritten by nothing yet: the
                // observed map above was made from them.
                PerturbAmplitudes(pa);
                for (int i = 1; i <= n; ++i) coef(i) = W.FinalEdmRealWork(i);
                FillFftBox(coef, W.PerturbPhases, n, 0, work, workPlans);
                ApplySolventMaskWeighted(work, mask, ec.EdmMapMode, ec.PerturbMaskWeight);
                if (ec.HistogramMatchingSwitch > 0) HistogramMatching(work, mask);
                MapToStructureFactors(W.PerturbPhases, W.FinalEdmRealWork, n, nx, ny, nz, workPlans, work);
                MapToStructureFactors(R.phaseCurrent, R.fCalc, n, nx, ny, nz, MapFftPlans.Main, map);
                GammaCorrection(pa, false);
            } else if (m == 1) {
                MapToStructureFactors(R.phaseCurrent, R.fCalc, n, nx, ny, nz, MapFftPlans.Main, map);
            } else {
                const int64_t keep = static_cast<int64_t>(ec.MacrocycleFraction[static_cast<size_t>(m)] * proteinPoints);
                KeepHighestPoints(map, keep, nx, ny, nz);
                MapToStructureFactors(R.phaseCurrent, R.fCalc, n, nx, ny, nz, MapFftPlans.Main, map);
            }
            for (int i = 1; i <= n; ++i) R.phaseWeight(i) = weightsBefore(i); // not the inversion's own weights
            RefreshPlot(), PumpGuiEvents();
            if (freeR)
                for (int i = 1; i <= n; ++i)
                    if (R.freeSetFlag(i) < 0) FreeSetColumns.FreeFcalc(i) = R.fCalc(i);
            // SigmaA weights and the measures of the cycle.
            if (ec.SigmaAMode <= 3) {
                int no = n, nt = n;
                if (ec.GeneratedSetSelector == 1) nt = n + ReflectionCounts.numbgen;
                else if (ec.GeneratedSetSelector == -1) no = n - ReflectionCounts.numbgen;
                float meanSigmaA = 0;
                const int report = DensityInputs.ReferencePhases > 0 && DensityInputs.OutputLevel > 0 ? 1 : 0;
                SigmaAEstimation(meanSigmaA, ec.SigmaAMode, W.WorkingAmplitudes, R.sigmaF, W.WorkingAmplitudes, R.phaseCode,
                                 R.sinTheta2, R.epsilon, R.fCalc, R.phase2, R.phaseCurrent, R.phaseWeight, W.StartPhases,
                                 W.StartWeights, W.SigmaAVariance, W.SigmaAFom, W.SigmaAShellFactor, W.EoUsed, W.EcUsed,
                                 static_cast<int32_t>(W.SigmaAFom.size()), no, nt, ec.WeightOption, 1.0f, 1.0f, report);
                FinalEdmWeightsStep(0);
            }
            for (int i = 1; i <= n; ++i) W.DedmRealWork(i) = R.phaseWeight(i), W.EdmPhaseCopy(i) = R.phaseCurrent(i);
            if (freeR) freeRose = FreeSetShellLimits(4.0f * s2max, ec.RFree);
            phased = 0;
            for (int i = 1; i <= n; ++i) phased += R.phaseWeight(i) > 0;
            ec.PhasedCount = phased;
            if (DensityInputs.ReferencePhases > 0) {
                ReferenceLine(m, k, code, n, rRealSpace, work, workPlans);
                cyc.lastDphi = ec.PhaseShiftMean;
            }
            if (code == -3 && Mappa.MapSecond.allocated() && Mappa.MapSecond.size() == map.size())
                std::copy(map.data(), map.data() + map.size(), Mappa.MapSecond.data());
            if (messageGroup > 0) {
                const std::string line =
                    freeR ? FortranWrite("('      Cycle: ',I2,'/',I2,' Rfree =',F6.3,' R-Rfree=',F6.3,' dphi=',F6.3)",
                                         {k, cycles, ec.RFree, rRealSpace, ec.PhaseShiftMean})
                          : FortranWrite("('      Cycle: ',I2,'/',I2,' Rt=',F6.3,' R-Rfree=',F6.3,' dphi=',F6.3)",
                                         {k, cycles, ec.Rt, rRealSpace, ec.PhaseShiftMean});
                WriteListing(line.substr(0, line.find_last_not_of(' ') + 1));
            }
            if (k >= cycles) break;
        }
        if (m < macrocycles) {
            ec.EdmMapMode = 1, ec.RecyclingStage = 0;
            for (int i = 1; i <= n; ++i)
                if (!(W.StartWeights(i) > 0)) R.phaseWeight(i) = 0;
        }
    }
    for (int i = 1; i <= n; ++i) W.StartWeights(i) = R.phaseWeight(i), W.StartPhases(i) = R.phaseCurrent(i);
    ++cyc.finalEdmRuns;
    DestroyFftPlanPair(workPlans);
    work.Release();
}

} // namespace vek
