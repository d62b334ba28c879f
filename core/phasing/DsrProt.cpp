#include "core/phasing/DsrProt.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/LsqCycleState.h"
#include "core/data/Riflessi.h"
#include "core/density/LineFit.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrEdmStep.h"
#include "core/phasing/DsrExpand.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

constexpr int32_t kTotalCycles = kDsrProtBlocks * kDsrProtCyclesPerBlock;
constexpr float kDefaultEnvelopeRadius = 8.0f;

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// One EDM cycle step: the service when set, else the step of the data's
// resolution. stop and status as the iteration takes them.
void EdmCycleStep(DsrContext& ctx, int32_t nKeep, float cutoff, float& mapCc, int32_t& stop, int32_t& status) {
    const bool low = ctx.Settings.LowResolution == 1;
    if (ctx.Services.EdmStep) ctx.Services.EdmStep(low, nKeep, cutoff, mapCc, stop, status);
    else if (low) InvertMap_Low(ctx, nKeep, cutoff, mapCc, stop, status);
    else InvertMap_High(ctx, nKeep, cutoff, mapCc, stop, status);
}

// The figure of merit of the current phases into FFom (0 when it cannot be had).
void FinalFigures(DsrContext& ctx) {
    float f = 0;
    const bool ok = ctx.Services.MapFigures ? ctx.Services.MapFigures(f) : DsrMapFigures(f, 0);
    ctx.FFom = ok && std::isfinite(f) ? f : 0.0f;
    ctx.FomStatus = ok ? DsrFomStatus::Computed : DsrFomStatus::NoKernel;
}

// The phasing count of the iteration, put back on every way out.
struct StrongCountScope {
    int32_t& nstr;
    int32_t saved;
    ~StrongCountScope() { nstr = saved; }
};

} // namespace

float DsrProtCutoff(int32_t k, int32_t iteration, bool extension) {
    float c0 = 0.5f;
    if (extension) LinearInterpClamped(static_cast<float>(iteration), 1.0f, 3.0f, c0, 0.5f, 1.0f);
    return std::min(2.0f, c0 + 0.1f * static_cast<float>(k));
}

bool DsrProtEnvelopeDue(const DsrContext& ctx, int32_t k) {
    const auto& S = ctx.Settings;
    if (S.LowResolution == 0) return k % 3 == 2 && k != kTotalCycles;
    int32_t period = (S.HeaviestZ > 20 || S.SizeClass == 4) ? 3 : 6;
    if (S.SizeClass > 4 && S.EffectiveResolution > 1.59f) period = 1;
    return k % period == 0 || k == 14;
}

void DsrProtIteration(DsrContext& ctx, int32_t& stop, float& mapCc, int32_t& status) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    auto& V = ctx.Services;
    const bool test = S.TestMode == 1;
    const bool detailed = S.PerCyclePhaseError > 0;
    const bool extension = S.ExtendedSetSwitch == 1;
    if (test) WriteListing(ListWrite({"DSR_PROT ITERAZIONE ", ctx.DsrIteration}));
    DsrCpuTimerScope timer("inizio Iterazione", "fine Iterazione", test ? 1 : 0);
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::clamp(S.nrefl, 0, store);
    const int32_t n0 = std::clamp(S.nActive, 0, nrefl);
    const int32_t nExtrap = std::clamp(S.nExtrap, 0, store - nrefl);
    StrongCountScope strong{S.nstr, S.nstr};
    S.nstr = std::max(S.nstr, static_cast<int32_t>(0.15f * static_cast<float>(n0)));
    const int32_t steps = S.DsrPlanMode == 1 ? 7 : 5;
    ctx.ExpectedDsrCycles = kTotalCycles * (steps + 3);
    if (V.ShowProgressTitle) V.ShowProgressTitle();
    auto& wt = Riflessi.phaseWeight;
    const int32_t keep = static_cast<int32_t>(1.5f * static_cast<float>(S.nstr));
    bool negative = false;
    // One EDM sub-cycle; false when the iteration must end.
    auto subCycle = [&](int32_t j, float cutoff) {
        C.IterationIndex = j;
        C.nIterations = steps;
        EdmCycleStep(ctx, n0, cutoff, mapCc, stop, status);
        return status >= 0 && stop != 1;
    };
    int32_t k = 0;
    for (int32_t block = 1; block <= kDsrProtBlocks; ++block) {
        if (S.ReferenceCompare != 0) {
            WriteListing("\n     " + std::string(" EDM  MODULE (Electron-Density Modification)") + "\n");
            if (block == 1) DsrPhaseErrorLine(ctx, 555, store, std::string(10, ' ') + "Entering - Mean Phase Error ");
        }
        for (int32_t cycle = 1; cycle <= kDsrProtCyclesPerBlock; ++cycle) {
            ++k;
            const float cutoff = DsrProtCutoff(k, ctx.DsrIteration, extension);
            if (S.numbgen > 0 || nExtrap > 0) {
                int32_t expand = 0;
                DsrExpandGenerated(ctx, cutoff, ctx.EnvelopePresent, expand);
                if (expand < 0) {
                    status = -1;
                    return;
                }
            }
            if (detailed && V.PhaseErrorOver) V.PhaseErrorOver(1000 * k + 777, 0, std::min(S.nstr, store), 1);
            // The weights: the strongest of the phasing set, none beyond it
            // (with the extension the added reflections keep the same share
            // of their own strongest).
            if (!extension) ClearWeightsFrom(n0 + 1);
            else
                for (int32_t i = n0 + 1; i <= nrefl; ++i) wt(U(i)) = 0.0f;
            if (n0 > 0) KeepLargestWeights(wt.data(), n0, keep, ctx.Sorted);
            if (extension && nExtrap > 0 && nrefl > 0) {
                const auto k2 = static_cast<int32_t>(static_cast<float>(keep) * static_cast<float>(nExtrap) / static_cast<float>(nrefl));
                KeepLargestWeights(wt.data() + nrefl, nExtrap, k2, ctx.Sorted);
            }
            if (S.AcentricP1 == 0 && V.PhaseErrorOver) {
                const int32_t label = 1000 * k + 888;
                V.PhaseErrorOver(label, 0, n0, 1);
                double rest = 0;
                for (int32_t i = n0 + 1; i <= nrefl; ++i) rest += wt(U(i));
                if (rest > 0.001) V.PhaseErrorOver(label, n0, nrefl, 1);
                V.PhaseErrorOver(label, 0, nrefl, 1);
                if (nExtrap > 0) V.PhaseErrorOver(label, nrefl, nrefl + nExtrap, 1);
            }
            ctx.PercMap = std::min(0.05f, 0.02f + 0.005f * static_cast<float>(ctx.DsrIteration));
            for (int32_t j = 1; j <= steps; ++j) {
                ctx.PercMap_Neg = 0.0f;
                ctx.MapType = 1;
                if (!subCycle(j, cutoff)) return;
            }
            if (S.DsrPlanMode == 0 || negative) {
                negative = true;
                S.NegativeDensity = 1;
                if (test) WriteListing(ListWrite({" MAPPA NEGATIVA"}));
                for (int32_t j = steps - 2; j <= steps; ++j) {
                    ctx.PercMap = 0.035f;
                    ctx.PercMap_Neg = 0.015f;
                    ctx.MapType = 3;
                    if (!subCycle(j, cutoff)) return;
                }
            }
            if (detailed) WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) + FormatI(k, 4));
            if (S.EnvelopeSwitch != 0 && DsrProtEnvelopeDue(ctx, k)) {
                if (!V.BuildEnvelope) {
                    DsrNotAvailable("Solvent envelope of the protein DSR");
                    status = -1;
                    return;
                }
                ctx.EnvelopeRadius = V.DataEnvelopeRadius ? V.DataEnvelopeRadius() : kDefaultEnvelopeRadius;
                if (test) WriteListing(ListWrite({"RAGGIO ENVELOPE =", ctx.EnvelopeRadius}));
                V.BuildEnvelope(n0, ctx.EnvelopeRadius);
                ctx.EnvelopePresent = 1.0f;
            } else {
                ctx.EnvelopePresent = 0.0f;
                ctx.EnvelopeRadius = 0.0f;
            }
        }
    }
    // The figures of the refined phases and the stop flag.
    FinalFigures(ctx);
    const float divisor = V.ReferenceCorrelation ? V.ReferenceCorrelation() : 0.0f;
    if (S.TestMode > 0)
        WriteListing("FinalFoms" + FormatF(ctx.FirstMapFom, 8, 2) + FormatF(ctx.FFom, 8, 2) + FormatF(S.Threshold, 8, 2));
    if (ctx.FFom > S.Threshold) {
        ctx.State.kWstop = 1;
        if (test) WriteListing(ListWrite({"kWstop=1"}));
    }
    if (S.TraceDsr != 0)
        WriteListing("\n Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                     FormatF(ctx.FFom, 7, 3) + FormatF(divisor, 7, 3) + " CC (MAP) =" + FormatF(mapCc, 7, 3));
    float e = 0, w = 0;
    int32_t count = 0;
    if (S.ReferenceCompare != 0 && V.PhaseError && V.PhaseError(999, std::min(S.nstr, store), e, w, count)) {
        WriteListing(" End Iteration" + FormatI(ctx.DsrIteration, 4) + " - MPE " + FormatF(e, 6, 2) + "  (" + FormatF(w, 6, 2) +
                     ") over" + FormatI(count, 8) + " refl." + " CC = " + FormatF(mapCc, 6, 3) + " FFom = " +
                     FormatF(ctx.FFom, 6, 3) + FormatI(stop, 4) + "\n");
    } else {
        WriteListing(std::string(11, ' ') + " End Iteration" + FormatI(ctx.DsrIteration, 4) + " Final Fom = " +
                     FormatF(ctx.FFom, 6, 3));
    }
}

void DsrProtRun(DsrContext& ctx, int32_t& stop, float& mapCc, int32_t& status) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    const float savedR = LsqCycleState.RFactor;
    C.nCyclesTotal = kTotalCycles;
    C.nStages = kDsrProtBlocks;
    C.CyclesPerStage = kDsrProtCyclesPerBlock;
    status = 0;
    ctx.FFom = 0.0f;
    C.cicloEDM = 0;
    if (S.SizeClass > 3) {
        S.Threshold = S.ThresholdDefault;
        S.EnvelopeSwitch = 1;
    }
    ctx.EnvelopeRadius = kDefaultEnvelopeRadius;
    ctx.DsrIteration = 1;
    if (S.TestMode == 1) WriteListing(ListWrite({"nIterazioni = ", 1}));
    DsrProtIteration(ctx, stop, mapCc, status);
    if (status >= 0 && stop != 1) {
        if (S.TestMode == 0 && S.PerCyclePhaseError > 0)
            WriteListing(std::string(11, ' ') + " Final Fom =" + FormatF(ctx.FFom, 8, 3) + " DSR Iteration #" +
                         FormatI(ctx.DsrIteration, 3));
        ctx.DsrIteration = 2;
        WriteListing(std::string(11, ' ') + " Trial" + FormatI(S.CurrentTrial, 6) + "   End of DSR  -  Final FOM =" +
                     FormatF(ctx.FFom, 7, 3));
    }
    LsqCycleState.RFactor = savedR;
}

} // namespace vek
