// DSR_MAD: one DSR iteration of MAD data.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrMapPower.h"
#include "core/phasing/DsrWeights.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// One EDM iteration of the MAD cycle: map of the weighted moduli, powering
// at the middle iteration, modification, inversion and the weights.
bool MadEdmIteration(DsrContext& ctx, float m, int32_t& status) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    const int32_t store = DsrStoreCount();
    const bool generated = S.numbgen > 0;
    const int32_t total = S.nrefl + S.nExtrap + S.numbgen;
    const int32_t nc = std::min(generated ? total : S.nActive, store);
    const int32_t ni = std::min(generated ? total : S.nrefl, store);
    for (int32_t i = 1; i <= nc; ++i) ctx.MapCoef(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, nc, 0, Mappa.MapCurrent, MapFftPlans.Main);
    if (ctx.StopRequested(status)) return false;
    ctx.MapPower = 1.0f;
    if (C.IterationIndex == C.MidIteration) {
        const auto& g = MapGrids.MapGrid;
        ChooseMapPower(ctx, Mappa.MapCurrent.data(), static_cast<int64_t>(g[0]) * g[1] * g[2], true);
    }
    MapModification.MapModificationType = ctx.MapType;
    MapModification.PercMap = ctx.PercMap;
    MapModification.PercMap_Neg = ctx.PercMap_Neg;
    ++C.cicloEDM;
    if (ModifyMapAndInvert(Riflessi.phaseCurrent, ctx.Ecalc, ni) < 0) {
        ctx.IterationError = -1;
        return false;
    }
    WeightsFromECalc_Direct(ctx, S.nToPhase, std::min(S.nActive, store), m, 0);
    if ((C.IterationIndex == C.nIterations || S.TraceDsr != 0) && S.ReferenceCompare != 0)
        DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 666, S.nActive,
                  S.TraceDsr != 0 ? std::string() : " Supercycle n." + FormatI(C.SupercycleNumber, 4) + " - Mean Phase Error ");
    ctx.Pump();
    return status != 1;
}

} // namespace

void DSR_MAD(DsrContext& ctx, float& cc, int32_t& status) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    ctx.FitColumns();
    ctx.IterationError = 0;
    if (S.TestMode == 1) WriteListing(ListWrite({"DSR_MAD "}));
    C.CyclesPerStage = C.nStages > 0 ? C.nCyclesTotal / C.nStages : 0;
    C.MidIteration = C.nIterations / 2 + 1;
    cc = 0.0f;
    C.SupercycleNumber = 0;
    int32_t refinements = 0;
    const int32_t store = DsrStoreCount();
    const int32_t nActive = std::min(S.nActive, store);
    const int32_t nStart = std::min(S.nStartSet, nActive);
    for (C.StageIndex = 1; C.StageIndex <= C.nStages; ++C.StageIndex) {
        if (S.ReferenceCompare != 0) {
            WriteListing("");
            WriteListing("      EDM  MODULE (Electron-Density Modification)");
            WriteListing("");
        }
        const int32_t N = C.StageIndex == 1 ? nStart : (C.StageIndex == 2 ? nStart + (nActive - nStart) / 2 : nActive);
        for (C.CycleIndex = 1; C.CycleIndex <= C.CyclesPerStage; ++C.CycleIndex) {
            ++C.SupercycleNumber;
            const float m = DsrMadWeightFactor(C.SupercycleNumber);
            C.ExtensionStep = C.nIterations > 0 ? (N - S.nToPhase) / C.nIterations : 0;
            if (S.TraceDsr > 0) DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 777, S.nToPhase, "");
            ClearWeightsFrom(N + 1);
            KeepLargestWeights(Riflessi.phaseWeight.data(), nActive, S.nToPhase, ctx.Sorted);
            if (S.TraceDsr > 0) DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 888, nActive, "");
            for (C.IterationIndex = 1; C.IterationIndex <= C.nIterations; ++C.IterationIndex) {
                ctx.PercMap = DsrMadPercMap(C.StageIndex, C.IterationIndex, C.MidIteration, C.SupercycleNumber);
                ctx.MapType = 1;
                if (!MadEdmIteration(ctx, m, status)) return;
            }
            if (S.SizeClass >= 4) {
                ctx.PercMap_Neg = 0.018f;
                ctx.MapType = 3;
                for (C.IterationIndex = C.nIterations - 2; C.IterationIndex <= C.nIterations; ++C.IterationIndex) {
                    ctx.PercMap = 0.025f;
                    ctx.PercMap_Neg -= 0.005f;
                    if (!MadEdmIteration(ctx, m, status)) return;
                }
            }
        }
        if (S.TestMode == 1 && ctx.Services.ReferenceMapCorrelation) cc = ctx.Services.ReferenceMapCorrelation();
        if (S.TestMode == 1 || S.TraceDsr != 0)
            WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) +
                         FormatI(C.SupercycleNumber, 4) + "  EDM FOMs =" + FormatF(ctx.FirstMapFom, 7, 3) +
                         FormatF(ctx.FFom, 7, 3) + FormatF(S.Threshold, 7, 3) +
                         (S.TestMode == 1 ? "  EDM CC_MAP =" + FormatF(cc, 7, 3) : std::string()));
        // The figure of merit of the anomalous route only reports; the
        // substructure refinement between stages changes the phases.
        if (S.MadFlag != 0) DsrNotAvailable("Figure of merit of the MAD phases");
        if (C.StageIndex < C.nStages && refinements + 1 <= S.SubstructureRefinementLimit) {
            ++refinements;
            DsrNotAvailable("Substructure refinement between the DSR stages");
            ctx.IterationError = -1;
            return;
        }
    }
    if (S.TestMode == 1) {
        WriteListing("");
        WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                     FormatF(ctx.FirstMapFom, 7, 3) + FormatF(ctx.FFom, 7, 3) + FormatF(S.Threshold, 7, 3) +
                     " CC(MAP) =" + FormatF(cc, 7, 3));
    }
    if (S.ReferenceCompare != 0) {
        DsrPhaseErrorLine(ctx, 999, S.nActive, " End Iteration" + FormatI(ctx.DsrIteration, 4) + " - Mean Phase Error ");
        WriteListing("");
    }
}

float DsrMadWeightFactor(int32_t supercycle) { return std::min(0.5f + 0.1f * static_cast<float>(supercycle), 2.0f); }

float DsrMadPercMap(int32_t stage, int32_t iteration, int32_t middle, int32_t supercycle) {
    return (stage < 2 || iteration <= middle) ? 0.025f : 0.025f + 0.005f * static_cast<float>(supercycle);
}

} // namespace vek
