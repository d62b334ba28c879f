#include "core/phasing/ImproveDsr.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrEdmStep.h"
#include "core/phasing/DsrExpand.h"
#include "core/phasing/DsrMapPoweringStep.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PostDsr.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

} // namespace

ExpandPowers EdmExpandPowers(const DsrSettings& S) {
    const bool heavy = S.HeavySpecies >= 1;
    if (S.FomReportMode == 1) return {heavy ? 1.2f : 1.25f, 1.0f};
    return heavy ? ExpandPowers{1.3f, 1.1f} : ExpandPowers{1.5f, 1.0f};
}

void EdmExpandStep(DsrContext& ctx, float factor, int32_t& stop, int32_t& status) {
    auto& S = ctx.Settings;
    auto& V = ctx.Services;
    const bool test = S.TestMode == 1;
    ctx.FitColumns();
    ++ctx.Cycle.cicloEDM;
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t n = S.numbgen > 0 ? store : std::min(nrefl + std::max(S.nExtrap, 0), store);
    if (test && V.PhaseErrorOver) V.PhaseErrorOver(1000 * ctx.CycleCount + 555, 0, n, 1);
    for (int32_t i = 1; i <= n; ++i) ctx.MapCoef(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const int32_t step = ctx.EdmStepIndex;
    int32_t modified = 0;
    if (S.HeavySpecies == 1 && ctx.MapType != 3 && step % 2 == 1 && step != ctx.MiddleStep) {
        HeavyAtomPeakModification(99, status);
        modified = 1;
        if (status < 0) return;
    }
    if (stop == 0 && V.UserStopCode) stop = V.UserStopCode();
    if (stop == 1) return;
    const auto& g = MapGrids.MapGrid;
    const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    ctx.MapPower = 1.0f;
    if (step == ctx.MiddleStep && S.PostDsrMode != 1 && ctx.MapType != 3 && S.NoMapPower == 0) {
        const ExpandPowers e = EdmExpandPowers(S);
        ctx.MapPower = e.p;
        if (test)
            WriteListing(" ESALTA , ESPON , cicloEDM = " + FormatF(e.p, 6, 2) + FormatF(e.q, 6, 2) + FormatI(ctx.Cycle.cicloEDM, 6));
        float* map = Mappa.MapCurrent.data();
        PowerXrayMap(map, points, e.p, e.q, RmsAboutMean(map, points), ctx.CycleCount);
    }
    if (test)
        WriteListing("ENVELOPE in INVERTI = " + FormatI(ctx.Cycle.cicloEDM, 7) + FormatI(ctx.CycleCount, 7) + FormatI(step, 7) +
                     FormatI(modified, 7) + FormatF(ctx.MapPower, 7, 3) + FormatF(ctx.EnvelopePresent, 7, 3));
    if (ctx.EnvelopePresent > 0.5f) {
        if (!V.ApplyEnvelope) {
            DsrNotAvailable("Solvent mask of the EDM step");
            status = -1;
            return;
        }
        V.ApplyEnvelope();
        ctx.PercMap = std::min(ctx.PercMap, 0.5f);
    }
    if (test)
        WriteListing("INVERTI LOW = " + FormatI(ctx.Cycle.cicloEDM, 7) + FormatI(ctx.CycleCount, 7) + FormatI(step, 7) +
                     FormatI(ctx.MapType, 7) + FormatF(ctx.PercMap, 7, 3) + FormatF(ctx.PercMap_Neg, 7, 3));
    MapModification.MapModificationType = ctx.MapType;
    MapModification.PercMap = ctx.PercMap;
    MapModification.PercMap_Neg = ctx.PercMap_Neg;
    if (ModifyMapAndInvert(Riflessi.phaseCurrent, ctx.Ecalc, n) < 0) {
        status = -1;
        return;
    }
    int32_t count = n;
    float refCorr = 0;
    const int32_t nKeep = std::min(S.nstr, nrefl);
    const int32_t r = S.LowResolution == 0 ? RescaleWeights_High(ctx, nKeep, count, factor, refCorr, stop)
                                           : RescaleWeights_Low(ctx, nKeep, count, factor, refCorr, stop);
    if (r < 0) {
        status = -1;
        return;
    }
    if (stop == 1) return;
    const int32_t code = 1000 * ctx.CycleCount + 666;
    // The phase-error distribution by weight of reflections 1..last (test
    // runs with reference phases).
    auto distribution = [&](const char* label, int32_t last) {
        if (S.TestMode < 1 || last < 1 || Riflessi.phase2.size() < U(last) || Riflessi.hkl.cols() < U(last)) return;
        int request = 0;
        PherrDisNew(label, Riflessi.phaseWeight.data(), &Riflessi.hkl(1, 1), Riflessi.phaseCode.data(), last, 0,
                    Riflessi.phaseCurrent.data(), Riflessi.phase2.data(), Riflessi.phaseWeight.data(), 10, 0.0f, request);
    };
    if (S.PerCyclePhaseError == 0) {
        if (S.TestMode >= 1)
            DsrPhaseErrorLine(ctx, code, nrefl, " Supercycle n." + FormatI(ctx.CycleCount, 4) + " - Mean Phase Error ");
        distribution("EDM - OBSER", nrefl);
    } else {
        if (V.PhaseErrorOver) V.PhaseErrorOver(code, 0, nrefl, 1);
        distribution("EDM - OBSER", nrefl);
        const int32_t added = std::clamp(S.nExtrap, 0, store - nrefl);
        if (added > 0 && V.PhaseErrorOver) V.PhaseErrorOver(code, nrefl, nrefl + added, 1);
        if (S.numbgen > 0) {
            if (V.PhaseErrorOver) V.PhaseErrorOver(code, 0, store, 1);
            distribution("EDM - EXPAN", store);
        }
    }
    ctx.Pump();
}

void IMPROVE_DSR(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status) {
    auto& S = ctx.Settings;
    auto& V = ctx.Services;
    if (S.ModelPhaseSwitch == 1) return;
    cc = 0;
    stop = 0;
    status = 0;
    S.PostDsrMode = 0;
    S.ExtrapolationStartRun = -1;
    const bool test = S.TestMode == 1;
    const int32_t referenceAtStart = S.TestMode;
    if (test) WriteListing(ListWrite({"IMPROVE_DSR ITERAZIONE ", ctx.DsrIteration}));
    DsrCpuTimerScope timer("inizio Iterazione", "fine Iterazione", test ? 1 : 0);
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t trial = std::clamp(S.nstr, 0, nrefl);
    // The active count and the loop counts are put back on every way out.
    struct Kept {
        DsrContext& c;
        int32_t active, iterations, cycles;
        ~Kept() {
            c.Settings.nActive = active;
            c.LoopIterations = iterations;
            c.LoopTotalCycles = cycles;
        }
    } kept{ctx, S.nActive, ctx.LoopIterations, ctx.LoopTotalCycles};
    const int32_t savedActive = S.nActive;
    S.nActive = std::max(S.nActive, static_cast<int32_t>(0.15f * static_cast<float>(trial)));
    ctx.ExpandEdmMode = 0;
    ctx.LoopIterations = ctx.LoopTotalCycles = 1;
    ctx.EdmSteps = 15;
    ctx.MiddleStep = 8;
    ctx.CycleCount = 0;
    if (V.ShowProgressTitle) V.ShowProgressTitle();
    const int32_t target = trial;
    if (S.ReferenceCompare != 0) {
        WriteListing("\n     " + std::string(" EDM  MODULE (Electron-Density Modification)") + "\n");
        DsrPhaseErrorLine(ctx, 555, store, std::string(10, ' ') + "Entering - Mean Phase Error ");
    }
    const float s0 =
        S.numbgen <= 0 ? 0.5f : std::clamp(0.5f + 0.25f * static_cast<float>(ctx.DsrIteration - 1), 0.5f, 1.0f);
    ++ctx.CycleCount;
    const float factor = std::min(2.0f, s0 + 0.1f * static_cast<float>(ctx.CycleCount));
    ctx.EnvelopePresent = 0.0f;
    if (S.EnvelopeSwitch == 1 && V.DataEnvelopeRadius && V.BuildEnvelope) {
        ctx.EnvelopeRadius = V.DataEnvelopeRadius() - 2.0f;
        if (test) WriteListing(ListWrite({"RAGGIO ENVELOPE =", ctx.EnvelopeRadius}));
        V.BuildEnvelope(target, ctx.EnvelopeRadius);
        ctx.EnvelopePresent = 1.0f;
    }
    if (S.numbgen > 0) {
        DsrExpandGenerated(ctx, factor, 0.0f, status);
        if (status < 0) return;
    }
    if (S.PerCyclePhaseError > 0 && V.PhaseErrorOver)
        V.PhaseErrorOver(1000 * ctx.CycleCount + 777, 0, std::min(S.nActive, store), 1);
    if (S.nExtrap == 0) ClearWeightsFrom(target + 1);
    for (int32_t i = trial + 1; i <= nrefl; ++i) Riflessi.phaseWeight(U(i)) = 0.0f;
    DsrPhaseErrorBlock888(ctx, ctx.CycleCount, trial);
    for (int32_t step = 1; step <= ctx.EdmSteps; ++step) {
        ctx.EdmStepIndex = step;
        ctx.PoweringSwitch = 0;
        ctx.MapType = 1;
        ctx.PercMap = 0.15f;
        ctx.PercMap_Neg = 0.0f;
        if (V.MapPoweringStep) V.MapPoweringStep(target, factor, cc, stop, status);
        else EdmExpandStep(ctx, factor, stop, status);
        if (status < 0 || stop == 1) return;
        if (test && S.ModelPhaseSwitch == 0 && (S.PerCyclePhaseError == 1 || S.Triclinic == 0 || step == ctx.EdmSteps) &&
            V.MapCorrelation) {
            const float before = cc;
            V.MapCorrelation(trial, cc);
            WriteListing("     CICLO EDM = " + FormatI(ctx.Cycle.cicloEDM, 8) + std::string(8, ' ') + "CORR_70% = " +
                         FormatF(cc, 8, 3) + std::string(6, ' ') + "CORR_ALL = " + FormatF(before, 8, 3) + std::string(6, ' '));
        }
        if (V.ShowProgressTitle) V.ShowProgressTitle();
    }
    ctx.PoweringSwitch = 0;
    if (S.PerCyclePhaseError != 0 && !(S.TestMode == 1 && referenceAtStart == 1))
        WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) + FormatI(ctx.CycleCount, 4));
    S.nActive = savedActive;
    float fom = 0;
    if (!(V.MapFigures ? V.MapFigures(fom) : DsrMapFigures(fom, 0))) fom = 0;
    ctx.FFom = fom;
    const float reference = FomState.FFomRif;
    if (S.TestMode < 1 && S.PerCyclePhaseError >= 1)
        WriteListing(std::string(11, ' ') + " Final Fom =" + FormatF(fom, 8, 3) + " DSR Iteration #" + FormatI(ctx.DsrIteration, 3));
    if (S.TestMode >= 1)
        WriteListing("FinalFoms" + FormatF(FomState.FFom0, 8, 2) + FormatF(fom, 8, 2) + FormatF(reference, 8, 2));
    ctx.LatestFinalFom = fom;
    if (fom > 1.3f * S.Threshold) {
        ctx.State.kWstop = 1;
        if (test) WriteListing("Improve_DSR kWstop=1");
    }
    if (referenceAtStart == 1)
        WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                     FormatF(fom, 7, 3) + FormatF(reference, 7, 3) + " CC (MAP) =" + FormatF(cc, 7, 3));
    if (S.ReferenceCompare != 0 && V.PhaseError) {
        float mpe = 0, wmpe = 0;
        int32_t count = 0;
        V.PhaseError(999, target, mpe, wmpe, count);
        if (S.TestMode < 1)
            WriteListing(std::string(11, ' ') + " End Iteration" + FormatI(ctx.DsrIteration, 4) + " Final Fom = " +
                         FormatF(fom, 6, 3) + FormatI(0, 4));
        else
            WriteListing(" End Itera_Imp" + FormatI(ctx.DsrIteration, 4) + " - MPE " + FormatF(mpe, 6, 2) + "  (" +
                         FormatF(wmpe, 6, 2) + ") over" + FormatI(count, 8) + " refl." + " CC = " + FormatF(cc, 6, 3) +
                         " FFom = " + FormatF(fom, 6, 3));
    }
    if (test) WriteListing(ListWrite({"Fine Improve_DSR"}));
}

} // namespace vek
