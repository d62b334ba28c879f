#include "core/phasing/DsrSmExtra.h"

#include <algorithm>
#include <string>

#include "core/data/EdmControl.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrExtraCycle.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/HeavyAtomFourierRefinement.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The map figure RAT of the current phases; 0 when the kernel cannot run.
float CurrentRat(DsrContext& ctx) {
    float c = 0;
    if (!ctx.Services.KernelCorrelation || !ctx.Services.KernelCorrelation(c)) return 0.0f;
    return FomState.RAT;
}

} // namespace

DsrSmExtraLoop DsrSmExtraLoopFor(const DsrContext& ctx) {
    const int32_t k = ctx.Settings.SizeClass;
    if (k < 3) return {1, 3, 3};
    if (k == 3) return {3, 9, 5};
    return {std::max(ctx.LoopIterations, 1), ctx.LoopTotalCycles, 5};
}

bool DsrSmExtraModelStepDue(const DsrContext& ctx, int32_t it, int32_t n) {
    const int32_t k = ctx.Settings.SizeClass;
    if (k < 3) return !(it == n && ctx.Settings.ModelPhaseSwitch == 1);
    if (k == 3) return it < n;
    return false;
}

int32_t DsrSmExtraSelection(const DsrContext& ctx, int32_t target) {
    const auto& S = ctx.Settings;
    int32_t k = S.nActive;
    if (S.HeaviestZ <= 10 && ctx.DsrIteration == 0)
        k = std::min(target, static_cast<int32_t>(1.5f * static_cast<float>(S.nActive)));
    return k;
}

void DSR_SM_EXTRA(DsrContext& ctx, float& cc, int32_t& stop) {
    auto& S = ctx.Settings;
    auto& V = ctx.Services;
    const bool test = S.TestMode == 1;
    ctx.IterationError = 0;
    if (test) WriteListing(ListWrite({"DSR_SM_EXTRA ITERAZIONE ", ctx.DsrIteration}));
    const bool quiet = S.AcentricP1 != 0 || S.SpaceGroupNumber == 144;
    const int32_t savedReport = S.ReferenceCompare;
    if (quiet) S.ReferenceCompare = 0;
    // The report switch comes back on every way out in test runs.
    struct ReportSwitch {
        DsrSettings& S;
        bool quiet, test;
        int32_t saved;
        ~ReportSwitch() {
            if (quiet && test) S.ReferenceCompare = 1;
            else if (quiet) S.ReferenceCompare = saved;
        }
    } reportSwitch{S, quiet, test, savedReport};
    EdmControl.ProteinFraction = S.BiasPassCount == 1 ? 0.9f : (S.BiasPassCount == 2 ? 0.85f : 0.8f);
    EdmControl.SolventContent = 1.0f - EdmControl.ProteinFraction;
    S.ExtrapolationStartRun = -1;
    S.EnvelopeSwitch = 0;
    ctx.EnvelopePresent = 0.0f;
    const DsrSmExtraLoop loop = DsrSmExtraLoopFor(ctx);
    ctx.LoopIterations = loop.Iterations;
    ctx.LoopTotalCycles = loop.TotalCycles;
    ctx.EdmSteps = loop.EdmSteps;
    ctx.MiddleStep = loop.EdmSteps / 2 + loop.EdmSteps % 2;
    ctx.Cycle.MidIteration = ctx.MiddleStep;
    ctx.ExpansionDone = 0;
    const int32_t perIteration = loop.TotalCycles / loop.Iterations;
    cc = 0;
    ctx.CycleCount = 0;
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t trial = std::clamp(S.nstr, 0, nrefl);
    if (S.nTrialStart <= S.nActive) S.nTrialStart += (trial - S.nTrialStart) / 3;
    auto& wt = Riflessi.phaseWeight;
    int32_t target = trial;
    for (int32_t it = 1; it <= loop.Iterations; ++it) {
        const int32_t start = std::clamp(S.nTrialStart, 0, trial);
        target = it == 1 ? start : (it == 2 ? start + (trial - start) / 2 : trial);
        ClearWeightsFrom(nrefl + 1);
        if (S.nActive < nrefl) KeepLargestWeights(wt.data(), nrefl, std::max(S.nActive, 1), ctx.Sorted);
        if (S.ReferenceCompare != 0) {
            if (test) WriteListing("\n     " + std::string(" EDM  MODULE (Electron-Density Modification)") + "\n");
            if (it == 1) DsrPhaseErrorLine(ctx, 555, store, std::string(10, ' ') + "Entering - Mean Phase Error ");
        }
        const float s0 =
            S.numbgen <= 0 ? 0.5f : std::clamp(0.5f + 0.25f * static_cast<float>(ctx.DsrIteration - 1), 0.5f, 1.0f);
        for (int32_t cycle = 1; cycle <= perIteration; ++cycle) {
            ++ctx.CycleCount;
            const float factor = std::min(2.0f, s0 + 0.1f * static_cast<float>(ctx.CycleCount));
            if (S.numbgen > 0 && S.ExtrapolationStartRun < ctx.DsrIteration && S.NoExtrapolation == 0) {
                if (V.ExtrapolateGenerated) V.ExtrapolateGenerated(factor);
                else DsrExtraExpand(ctx, factor);
            }
            // The growing reflection count of the weighting's threshold.
            ctx.Cycle.ExtensionStep = (target - S.nActive) / loop.EdmSteps;
            if (S.PerCyclePhaseError > 0 && V.PhaseErrorOver)
                V.PhaseErrorOver(1000 * ctx.CycleCount + 777, 0, std::min(S.nActive, store), 1);
            if (S.numbgen <= 0) ClearWeightsFrom(target + 1);
            else
                for (int32_t i = target + 1; i <= nrefl; ++i) wt(U(i)) = 0.0f;
            const int32_t k = DsrSmExtraSelection(ctx, target);
            if (trial > 0) KeepLargestWeights(wt.data(), trial, std::clamp(k, 1, trial), ctx.Sorted);
            if (S.numbgen > 0 && nrefl > 0) {
                const int32_t first = nrefl + std::clamp(S.nExtrap, 0, store - nrefl);
                const int32_t count = std::min(S.numbgen, store - first);
                if (count > 0) {
                    const auto K2 = std::max(1, static_cast<int32_t>(static_cast<float>(k) * S.numbgen / static_cast<float>(nrefl)));
                    const float t = LargestWeightThreshold(wt.data() + first, count, std::min(K2, count), ctx.Sorted);
                    for (int32_t i = first + 1; i <= first + count; ++i)
                        if (wt(U(i)) < t) wt(U(i)) = 0.0f;
                }
            }
            if (S.PerCyclePhaseError < 1) {
                if (ctx.CycleCount == 1 && ctx.DsrIteration >= 0 && S.ReferenceCompare != 0) {
                    const std::string pad(10, ' ');
                    DsrPhaseErrorLine(ctx, 555, nrefl, pad + "Starting - MPE OBS ");
                    if (S.numbgen > 0 && V.PhaseErrorOver) {
                        V.PhaseErrorOver(555, nrefl, store, 0);
                        DsrPhaseErrorLine(ctx, 555, store, pad + "Starting - MPE ALL ");
                    }
                }
            } else if (V.PhaseErrorOver) {
                V.PhaseErrorOver(1000 * ctx.CycleCount + 888, 0, trial, 1);
                V.PhaseErrorOver(1000 * ctx.CycleCount + 888, 0, store, 1);
            }
            for (int32_t step = 1; step <= loop.EdmSteps; ++step) {
                ctx.EdmStepIndex = step;
                ctx.PercMap = 0.05f;
                ctx.MapType = 1;
                ctx.PoweringSwitch = 0;
                ctx.WeightSettingFirst = 0.0f;
                ctx.Cycle.IterationIndex = step;
                ++ctx.Cycle.cicloEDM;
                if (V.ExtraEdmStep) V.ExtraEdmStep(target, factor, stop);
                else DsrExtraEdmStep(ctx, target, factor, stop);
                if (stop == 1) return;
                const bool last = it == loop.Iterations && cycle == perIteration;
                if (test && (S.PerCyclePhaseError == 1 || last) && !quiet && V.MapCorrelation) {
                    V.MapCorrelation(trial, cc);
                    WriteListing("     CICLO EDM = " + FormatI(ctx.Cycle.cicloEDM, 8) + std::string(8, ' ') + "CORR = " +
                                 FormatF(cc, 8, 3) + std::string(6, ' ') + "Numb =" + FormatI(trial, 8));
                }
                if (V.ShowProgressTitle) V.ShowProgressTitle();
            }
            if (S.PerCyclePhaseError != 0 && S.TestMode != 1)
                WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) + FormatI(ctx.CycleCount, 4));
        }
        if (!DsrSmExtraModelStepDue(ctx, it, loop.Iterations)) {
            ctx.HafrActive = 0;
            continue;
        }
        ctx.HafrActive = 1;
        const std::vector<int32_t> phases(Riflessi.phaseCurrent.data(), Riflessi.phaseCurrent.data() + trial);
        const std::vector<float> weights(wt.data(), wt.data() + trial);
        const float ratEdm = CurrentRat(ctx);
        if (V.SmallModelStep) {
            V.SmallModelStep(stop);
        } else {
            int32_t numb = trial, peakStatus = 0;
            HAFR(ctx, numb, peakStatus, 0, stop);
        }
        const float ratHafr = CurrentRat(ctx);
        const float limit = (S.SizeClass < 3 ? 0.8f : 0.75f) * ratEdm;
        if (S.TestMode != 0)
            WriteListing(" RAT edm-sog-hafr/lsqh " + FormatF(ratEdm, 8, 3) + FormatF(limit, 8, 3) + FormatF(ratHafr, 8, 3));
        if (ratHafr < limit) {
            if (S.TestMode != 0) WriteListing(ListWrite({"  !!!  Restore EDM phases & weights  !!!"}));
            // The weights saved before the model step come back with the phases.
            std::copy(phases.begin(), phases.end(), Riflessi.phaseCurrent.data());
            std::copy(weights.begin(), weights.end(), wt.data());
            if (S.ReferenceCompare != 0) DsrPhaseErrorLine(ctx, 234, trial, " Phase Recovery    - Mean Phase Error ");
        }
        if (stop == 1) return;
    }
    if (S.ReferenceCompare != 0)
        DsrPhaseErrorLine(ctx, 999, target,
                          ctx.DsrIteration == 0 ? " End DSR_SM  - Mean Phase Error "
                                                : " End Iteration" + FormatI(ctx.DsrIteration, 4) + " - Mean Phase Error ");
}

} // namespace vek
