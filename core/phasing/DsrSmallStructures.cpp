// DSR_SM: one DSR iteration of a small or medium structure.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrWeights.h"
#include "core/phasing/GEdm.h"
#include "core/phasing/HeavyAtomFourierRefinement.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float KernelCorrelation(DsrContext& ctx) {
    float c = 0;
    if (ctx.Services.KernelCorrelation && ctx.Services.KernelCorrelation(c) && std::isfinite(c)) return c;
    return 0.0f;
}

} // namespace

void SmallStructureFinalFom(DsrContext& ctx) {
    const auto& S = ctx.Settings;
    if (S.P1Flag != 0) return;
    const float corr = KernelCorrelation(ctx);
    const float reference = ctx.Services.ReferenceCorrelation ? ctx.Services.ReferenceCorrelation() : 0.0f;
    ctx.FirstMapFom = corr;
    if (std::isfinite(reference) && std::fabs(reference) > 1e-5f) {
        ctx.FFom = corr / reference;
        ctx.FomStatus = DsrFomStatus::Computed;
    } else {
        ctx.FFom = 0.0f;
        ctx.FomStatus = DsrFomStatus::NoReference;
    }
    if (S.TestMode > 0)
        WriteListing("FinalFom  =" + FormatF(ctx.FirstMapFom, 7, 3) + FormatF(ctx.FFom, 7, 3) + FormatF(reference, 7, 3) +
                     FormatF(S.Threshold, 7, 3));
}

void DSR_SM(DsrContext& ctx, float& cc, int32_t& status) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    ctx.FitColumns();
    if (S.TestMode == 1) WriteListing(ListWrite({"DSR_SM ITERAZIONE ", ctx.DsrIteration}));
    if (C.AltCountsOn == 1) {
        C.nStages = S.P1Flag != 0 ? C.AltStagesP1 : C.AltStages;
        C.nCyclesTotal = S.P1Flag != 0 ? C.AltCyclesTotalP1 : C.AltCyclesTotal;
    }
    if (S.PattersonMethod != 0) C.nIterations = 11;
    C.CyclesPerStage = C.nStages > 0 ? C.nCyclesTotal / C.nStages : 0;
    C.MidIteration = (C.nIterations + 1) / 2;
    ctx.EnvelopeRadius = 0;
    ctx.EnvelopePresent = 0;
    cc = 0.0f;
    ctx.TailPhase = 0;
    ctx.ModelStepCount = 0;
    const int32_t store = DsrStoreCount();
    const int32_t nActive = std::min(S.nActive, store);
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t nStart = std::min(S.nStartSet, nActive);
    int32_t W = nStart;

    if (S.SizeClass == 1 && S.P1Flag == 0) {
        int32_t numb = S.nToPhase, peakStatus = 0, stop = 0;
        HAFR(ctx, numb, peakStatus, 0, stop);
        if (stop == 1) {
            status = 1;
            return;
        }
    } else {
        C.SupercycleNumber = 0;
        for (int32_t k = 1; k <= C.nStages; ++k) {
            C.StageIndex = k;
            W = k == 1 ? nStart : (k == 2 ? nStart + (nActive - nStart) / 2 : nActive);
            if (S.ReferenceCompare != 0) {
                WriteListing("");
                WriteListing("      EDM  MODULE (Electron-Density Modification)");
                WriteListing("");
                if (k == 1) DsrPhaseErrorLine(ctx, 555, W, "Starting - Mean Phase Error ");
            }
            for (int32_t m = 1; m <= C.CyclesPerStage; ++m) {
                C.CycleIndex = m;
                ++C.SupercycleNumber;
                C.ExtensionStep = C.nIterations > 0 ? (W - S.nToPhase) / C.nIterations : 0;
                const float factor = std::min(2.0f, 0.1f * static_cast<float>(C.SupercycleNumber) + 0.5f);
                KeepLargestWeights(Riflessi.phaseWeight.data(), nActive, S.nToPhase, ctx.Sorted);
                if (S.TraceDsr != 0) {
                    DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 777, S.nToPhase, "");
                    DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 888, nActive, "");
                }
                for (int32_t it = 1; it <= C.nIterations; ++it) {
                    C.IterationIndex = it;
                    ctx.PercMap = 0.025f;
                    if (S.NegativeDensity != 0) {
                        ctx.MapType = 3;
                        ctx.PercMap_Neg = 0.025f;
                        ctx.TailPhase = 1;
                    } else {
                        ctx.MapType = 1;
                        ctx.TailPhase = 0;
                    }
                    for (int32_t i = 1; i <= nActive; ++i) ctx.MapCoef(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
                    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, nActive, 0, Mappa.MapCurrent, MapFftPlans.Main);
                    if (ctx.StopRequested(status)) return;
                    MapModification.MapModificationType = ctx.MapType;
                    MapModification.PercMap = ctx.PercMap;
                    MapModification.PercMap_Neg = ctx.PercMap_Neg;
                    ++C.cicloEDM;
                    if (ModifyMapAndInvert(Riflessi.phaseCurrent, ctx.Ecalc, nrefl) < 0) {
                        DsrNotAvailable("Map modification of the DSR cycle");
                        return;
                    }
                    WeightsFromECalc(ctx, S.nToPhase, nActive, factor, 0);
                    if ((it == C.nIterations || S.TraceDsr != 0) && S.ReferenceCompare != 0)
                        DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 666, nrefl,
                                       S.TraceDsr != 0 ? std::string()
                                                       : " Supercycle n." + FormatI(C.SupercycleNumber, 4) +
                                                             " - Mean Phase Error ");
                    ctx.Pump();
                    if (status == 1) return;
                    if (S.TestMode == 1 && C.BannerSwitch != 0)
                        WriteListing("CICLO EDM = " + FormatI(C.cicloEDM, 8) + "CORR = " + FormatF(cc, 8, 3));
                    if (S.GEdmMode == 2 && S.P1Flag == 0) {
                        int32_t done = 0, strong = nActive / 4;
                        G_EDM(ctx, done, W, strong, 0, factor);
                    }
                }
                if (S.GEdmMode == 1 && S.P1Flag == 0 && !(k == C.nStages && m == C.CyclesPerStage)) {
                    int32_t done = 0, strong = nActive / 4;
                    G_EDM_CS(ctx, 2, done, strong, 0, 0);
                }
            }
            const bool model = (S.SizeClass == 3 && k < C.nStages) ||
                               ((S.SizeClass == 1 || S.SizeClass == 2) && (C.nStages == 1 || k < C.nStages));
            if (model) {
                C.ModelStepDone = 1;
                ++ctx.ModelStepCount;
                std::vector<int32_t> phases(Riflessi.phaseCurrent.vec().begin(),
                                            Riflessi.phaseCurrent.vec().begin() + nActive);
                std::vector<float> weights(Riflessi.phaseWeight.vec().begin(),
                                           Riflessi.phaseWeight.vec().begin() + nActive);
                const float E = KernelCorrelation(ctx);
                int32_t numb = W, peakStatus = 0, stop = 0;
                HAFR(ctx, numb, peakStatus, ctx.ModelStepCount, stop);
                const float M = KernelCorrelation(ctx);
                const float R = (S.SizeClass == 3 ? 0.75f : 0.8f) * E;
                if (S.TestMode != 0)
                    WriteListing(" RAT edm-sog-hafr/lsqh " + FormatF(E, 8, 3) + FormatF(R, 8, 3) + FormatF(M, 8, 3));
                if (M < R) {
                    std::copy(phases.begin(), phases.end(), Riflessi.phaseCurrent.vec().begin());
                    std::copy(weights.begin(), weights.end(), Riflessi.phaseWeight.vec().begin());
                    if (S.TestMode != 0) WriteListing("  !!!  Restore EDM phases & weights  !!!");
                    if (S.ReferenceCompare != 0) DsrPhaseErrorLine(ctx, 0, W, " Phase Recovery    - Mean Phase Error ");
                }
                if (stop == 1) {
                    status = 1;
                    return;
                }
            } else {
                C.ModelStepDone = 0;
            }
            if (S.TestMode > 0) WriteListing("  *** FINE BLOCCO ***");
        }
    }
    SmallStructureFinalFom(ctx);
    if (S.ReferenceCompare != 0)
        DsrPhaseErrorLine(ctx, 999, W,
                       ctx.DsrIteration == 0 ? " End DSR_SM  - Mean Phase Error "
                                             : " End Iteration" + FormatI(ctx.DsrIteration, 4) + " - Mean Phase Error ");
}

} // namespace vek
