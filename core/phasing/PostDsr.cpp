#include "core/phasing/PostDsr.h"

#include <algorithm>
#include <string>

#include "core/crystal/SymmetryData.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrEdmStep.h"
#include "core/phasing/DsrMapPoweringStep.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Timers.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float SumOfWeights(int32_t first, int32_t last) {
    double s = 0;
    for (int32_t i = first; i <= last; ++i) s += Riflessi.phaseWeight(U(i));
    return static_cast<float>(s);
}

// Start value of the extrapolation factor: 0.5 without generated
// reflections, else from 0.5 at run 1 to 1.0 at run 3.
float ExtrapolationStart(const DsrContext& ctx) {
    if (ctx.Settings.numbgen <= 0) return 0.5f;
    const float s = 0.5f + 0.25f * static_cast<float>(ctx.DsrIteration - 1);
    return std::clamp(s, 0.5f, 1.0f);
}

std::string FomTriple() {
    return FormatF(FomState.CCall_cur, 7, 3) + FormatF(FomState.CClarge_cur, 7, 3) + FormatF(FomState.RAT, 7, 3);
}

} // namespace

PostDsrSchedule PostDsrScheduleFor(float resolution, int32_t sizeClass) {
    PostDsrSchedule s;
    const bool fine = resolution <= 1.5f;
    s.Cycles = fine ? 3 : 1;
    s.FirstSeriesSteps = 5;
    s.SecondSeriesSteps = (fine && sizeClass > 3) ? (sizeClass == 7 ? 1 : 3) : 0;
    return s;
}

bool DsrPhaseErrorBlock888(DsrContext& ctx, int32_t cycleCount, int32_t trialCount, bool observedOnly) {
    auto& S = ctx.Settings;
    if (S.AcentricP1 != 0) return false;
    const int32_t saved = S.PerCyclePhaseError;
    S.PerCyclePhaseError = 1;
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t trial = std::clamp(trialCount, 0, nrefl);
    const int32_t code = 1000 * cycleCount + 888;
    const int32_t flag = S.ImportState == 1 ? 11 : 1;
    if (ctx.Services.PhaseErrorOver) {
        auto& over = ctx.Services.PhaseErrorOver;
        over(code, 0, trial, flag);
        if (trial < nrefl && SumOfWeights(trial + 1, nrefl) > 0.001f) over(code, trial, nrefl, flag);
        over(code, 0, nrefl, flag);
        const int32_t added = std::clamp(S.nExtrap, 0, store - nrefl);
        if (added > 0 && !observedOnly) over(code, nrefl, nrefl + added, flag);
        if (S.numbgen > 0 && nrefl + added < store && !observedOnly) over(code, nrefl + added, store, flag);
    }
    S.PerCyclePhaseError = saved;
    return true;
}

void PostDSR(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status) {
    auto& S = ctx.Settings;
    auto& D = ctx.State;
    auto& V = ctx.Services;
    const bool test = S.TestMode == 1;
    if (test)
        WriteListing(ListWrite({"POSTDSR ", S.numbgen > 0 ? 1 : 0, S.EnvelopeSwitch, ctx.EnvelopePresent}));
    cc = 0;
    status = 0;
    stop = 0;
    S.PostDsrMode = 1;
    ctx.FitColumns();
    const int32_t savedIterations = ctx.LoopIterations, savedCycles = ctx.LoopTotalCycles;
    const PostDsrSchedule plan = PostDsrScheduleFor(S.EffectiveResolution, S.SizeClass);
    ctx.LoopIterations = 1;
    ctx.LoopTotalCycles = plan.Cycles;
    ctx.CycleCount = 0;
    if (S.TestMode == 1 && S.ReferenceCompare == 1) WriteListing("\n     " + std::string(" POSTDSR  MODULE ") + "\n");
    DsrCpuTimerScope timer("inizio PostDSR", "fine PostDSR", test ? 1 : 0);
    const int32_t store = DsrStoreCount();
    ctx.WeightAlt.fill(0.0f);
    for (int32_t i = 1; i <= store; ++i) ctx.WeightAlt(U(i)) = Riflessi.phaseWeight(U(i));
    if (S.EnvelopeSwitch == 1 && V.BuildEnvelope && V.DataEnvelopeRadius) {
        const float radius = 0.75f * V.DataEnvelopeRadius();
        if (test) WriteListing(ListWrite({"RAGGIO ENVELOPE =", radius}));
        V.BuildEnvelope(S.nstr, radius);
        ctx.EnvelopePresent = 1.0f;
    }
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t trial = std::clamp(S.nstr, 0, nrefl);
    const int32_t savedActive = S.nActive;
    const bool class7 = S.SizeClass == 7 && S.LowResolution == 0;
    if (class7) S.nActive = std::max(S.nActive, static_cast<int32_t>(0.15f * static_cast<float>(trial)));
    ctx.EdmSteps = 5;
    ctx.MiddleStep = 3;
    const float s0 = ExtrapolationStart(ctx);
    // One EDM step and its checks; false ends the routine.
    auto edmStep = [&](int32_t step, float factor) {
        ctx.EdmStepIndex = step;
        if (V.MapPoweringStep) V.MapPoweringStep(trial, factor, cc, stop, status);
        else Esalta_Mappa_Neutroni(ctx, trial, factor, cc, stop, status);
        if (status < 0 || stop == 1) return false;
        if (test && V.MapCorrelation) V.MapCorrelation(trial, cc);
        if (V.ShowProgressTitle) V.ShowProgressTitle();
        return true;
    };
    for (int32_t cycle = 1; cycle <= plan.Cycles; ++cycle) {
        ++ctx.CycleCount;
        const float factor = std::min(2.0f, s0 + 0.1f * static_cast<float>(ctx.CycleCount));
        // The whole phased subset keeps its weights; none beyond it.
        KeepLargestWeights(Riflessi.phaseWeight.data(), trial, trial, ctx.Sorted);
        for (int32_t i = trial + 1; i <= nrefl; ++i) Riflessi.phaseWeight(U(i)) = 0.0f;
        if (S.numbgen > 0) {
            const int32_t first = nrefl + std::clamp(S.nExtrap, 0, store - nrefl);
            const int32_t count = std::min(S.numbgen, store - first);
            if (count > 0 && nrefl > 0) {
                const auto K2 = static_cast<int32_t>(static_cast<float>(trial) * static_cast<float>(S.numbgen) /
                                                     static_cast<float>(nrefl));
                const float t = LargestWeightThreshold(Riflessi.phaseWeight.data() + first, count, K2, ctx.Sorted);
                for (int32_t i = first + 1; i <= first + count; ++i)
                    if (Riflessi.phaseWeight(U(i)) < t) Riflessi.phaseWeight(U(i)) = 0.0f;
            }
        }
        if (ctx.CycleCount == 1 && S.ReferenceCompare != 0)
            DsrPhaseErrorLine(ctx, 555, trial, std::string(10, ' ') + "Starting POSTDSR - Mean Phase Error ");
        DsrPhaseErrorBlock888(ctx, ctx.CycleCount, trial);
        ctx.PercMap = 0.05f;
        ctx.MapType = 1;
        for (int32_t step = 1; step <= plan.FirstSeriesSteps; ++step)
            if (!edmStep(step, factor)) return;
        ctx.PoweringSwitch = S.EffectiveResolution <= 1.5f ? 1 : 0;
        if (plan.SecondSeriesSteps > 0) {
            ctx.MapType = 3;
            ctx.PercMap = 0.05f;
            ctx.PercMap_Neg = 0.018f;
            for (int32_t step = 3; step < 3 + plan.SecondSeriesSteps; ++step) {
                ctx.PercMap_Neg -= 0.005f;
                if (!edmStep(step, factor)) return;
            }
        }
        const std::string head = " Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) +
                                 FormatI(ctx.CycleCount, 4) + "  POSTDSR FOMs =" + FomTriple();
        if (test) {
            WriteListing(head + "  POSTDSR CC_MAP =" + FormatF(cc, 7, 3));
        } else if (S.PerCyclePhaseError != 0) {
            WriteListing(head);
        }
    }
    if (S.TestMode != 0 && V.MapCorrelation) V.MapCorrelation(store, cc);
    float fom = 0;
    const bool figures = V.MapFigures ? V.MapFigures(fom) : DsrMapFigures(fom, 0);
    if (!figures) fom = 0;
    ctx.FFom = fom;
    if (fom > S.Threshold) {
        D.kWstop = 1;
        WriteListing("PostDSR kWstop=1");
    }
    if (test) {
        WriteListing("");
        WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                     FomTriple() + " CC(MAP) =" + FormatF(cc, 7, 3));
        float mpe = 0, wmpe = 0;
        int32_t count = 0;
        if (S.ReferenceCompare == 1 && S.PhaseErrorSuppress == 0 && V.PhaseError)
            V.PhaseError(999, trial, mpe, wmpe, count);
        WriteListing(" End POSTDSR       - MPE " + FormatF(mpe, 6, 2) + "  (" + FormatF(wmpe, 6, 2) + ") over" +
                     FormatI(count, 8) + " refl." + " CC = " + FormatF(cc, 6, 3) + " FFom = " + FormatF(fom, 6, 3));
    }
    if (class7) S.nActive = savedActive;
    ctx.LoopIterations = savedIterations;
    ctx.LoopTotalCycles = savedCycles;
    S.PostDsrMode = 0;
    ctx.FomDoneMarker = 1.0f;
    D.PostDsrDone = 1;
}

void PostDSR_PROT(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status) {
    auto& S = ctx.Settings;
    auto& D = ctx.State;
    auto& V = ctx.Services;
    const bool test = S.TestMode == 1;
    cc = 0;
    stop = 0;
    status = 0;
    S.PostDsrMode = 1;
    ctx.FitColumns();
    const int32_t savedIterations = ctx.LoopIterations, savedCycles = ctx.LoopTotalCycles;
    ctx.LoopIterations = 1;
    ctx.LoopTotalCycles = 3;
    ctx.CycleCount = 0;
    ctx.EdmSteps = 5;
    ctx.MiddleStep = 3;
    if (S.TestMode == 1 && S.ReferenceCompare == 1) WriteListing("\n     " + std::string(" POSTDSR_PROT  MODULE ") + "\n");
    DsrCpuTimerScope timer("inizio PostDSR_PROT", "fine PostDSR_PROT", test ? 1 : 0);
    ctx.EnvelopePresent = 0.0f;
    ctx.EnvelopeRadius = 0.0f;
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t trial = std::clamp(S.nstr, 0, nrefl);
    if (S.EnvelopeSwitch == 1 && V.BuildEnvelope && V.DataEnvelopeRadius) {
        ctx.EnvelopeRadius = V.DataEnvelopeRadius();
        if (test) WriteListing(ListWrite({"RAGGIO ENVELOPE =", ctx.EnvelopeRadius}));
        V.BuildEnvelope(trial, ctx.EnvelopeRadius);
        ctx.EnvelopePresent = 1.0f;
    }
    const bool low = S.LowResolution != 0;
    auto edmStep = [&](int32_t step, float m) {
        ctx.EdmStepIndex = step;
        ctx.Cycle.IterationIndex = step;
        ctx.Cycle.MidIteration = ctx.MiddleStep;
        int32_t err = 0;
        if (V.EdmStep) V.EdmStep(low, S.nActive, m, cc, status, err);
        else if (low) InvertMap_Low(ctx, S.nActive, m, cc, status, err);
        else InvertMap_High(ctx, S.nActive, m, cc, status, err);
        if (status == 1) {
            stop = 1;
            status = 0;
            return false;
        }
        if (err < 0) status = -1;
        if (status < 0) return false;
        if (test && V.MapCorrelation) V.MapCorrelation(trial, cc);
        if (V.ShowProgressTitle) V.ShowProgressTitle();
        return true;
    };
    for (int32_t cycle = 1; cycle <= 3; ++cycle) {
        ++ctx.CycleCount;
        const float m = std::min(2.0f, 0.5f + 0.1f * static_cast<float>(ctx.CycleCount));
        // The better half of the trial's weights; none after it.
        ClearWeightsFrom(trial + 1);
        if (trial > 0) KeepLargestWeights(Riflessi.phaseWeight.data(), trial, std::max(trial / 2, 1), ctx.Sorted);
        if (ctx.CycleCount == 1 && S.ReferenceCompare != 0)
            DsrPhaseErrorLine(ctx, 555, trial, std::string(10, ' ') + "Starting POSTDSR_PROT - Mean Phase Error ");
        DsrPhaseErrorBlock888(ctx, ctx.CycleCount, trial, true);
        ctx.PoweringSwitch = 0;
        for (int32_t step = 1; step <= 5; ++step) {
            ctx.PercMap = 0.05f;
            ctx.PercMap_Neg = 0.0f;
            ctx.MapType = 1;
            if (!edmStep(step, m)) return;
        }
        ctx.PoweringSwitch = 1;
        ctx.MapType = 3;
        ctx.PercMap = 0.1f;
        ctx.PercMap_Neg = 0.02f;
        for (int32_t step = 3; step <= 5; ++step) {
            ctx.PercMap_Neg -= 0.005f;
            if (!edmStep(step, m)) return;
        }
        const std::string head = " Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) +
                                 FormatI(ctx.CycleCount, 4) + "  POSTDSR_PROT FOMs =" + FomTriple();
        if (test) WriteListing(head + "  CC_MAP =" + FormatF(cc, 7, 3));
        else if (S.PerCyclePhaseError != 0) WriteListing(head);
        ctx.EnvelopePresent = 0.0f;
    }
    float fom = 0;
    if (!(V.MapFigures ? V.MapFigures(fom) : DsrMapFigures(fom, 0))) fom = 0;
    ctx.FFom = fom;
    if (fom > S.Threshold) {
        D.kWstop = 1;
        if (test) WriteListing("PostDSR_PROT kWstop=1");
    }
    if (test) {
        WriteListing("");
        WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                     FomTriple() + " CC(MAP) =" + FormatF(cc, 7, 3));
        float mpe = 0, wmpe = 0;
        int32_t count = 0;
        if (S.ReferenceCompare == 1 && S.PhaseErrorSuppress == 0 && V.PhaseError)
            V.PhaseError(999, trial, mpe, wmpe, count);
        WriteListing(" End POSTDSR_PROT  " + FormatI(ctx.DsrIteration, 4) + " - MPE " + FormatF(mpe, 6, 2) + "  (" +
                     FormatF(wmpe, 6, 2) + ") over" + FormatI(count, 8) + " refl." + " CC = " + FormatF(cc, 6, 3) +
                     " FFom = " + FormatF(fom, 6, 3));
    }
    S.PostDsrMode = 0;
    ctx.FomDoneMarker = 1.0f;
    ctx.LoopIterations = savedIterations;
    ctx.LoopTotalCycles = savedCycles;
    D.PostDsrDone = 1;
}

void PostDsrOfCurrentTrial(int32_t /*n*/, float& cc, int32_t& stop, int32_t& status) {
    DsrContext ctx;
    DsrContextFromRun(ctx);
    int32_t st = 0;
    PostDSR(ctx, cc, stop, st);
    if (st < 0) status = st;
}

} // namespace vek
