#include "core/phasing/DsrNew.h"
#include "core/phasing/GEdm.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/Riflessi.h"
#include "core/density/PostDsrVld.h"
#include "core/phasing/DsrExpand.h"
#include "core/phasing/DsrMapPoweringStep.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PostDsr.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

bool SmallStructure(const DsrSettings& S) { return S.HeaviestZ <= 10 || (S.SizeClass == 7 && S.HeaviestZ < 20); }

} // namespace

int32_t DsrNewEdmSteps(const DsrSettings& S) {
    int32_t n = 7;
    if (S.HeaviestZ < 21 || (S.LowResolution != 0 && (S.LowResolution != 1 || S.SizeClass > 5))) n = 5;
    if (S.EffectiveResolution > 1.91f) n = 5;
    return n;
}

int32_t DsrNewSelectionCount(const DsrContext& ctx, int32_t a, int32_t trial, int32_t cycleCount) {
    const auto& S = ctx.Settings;
    const int32_t run = ctx.DsrIteration;
    int32_t n = a;
    if ((S.EquivalentAtoms > 2500 || a > 3999) && cycleCount >= 2) n = 2 * a;
    if (S.SizeClass == 7 && S.LowResolution == 0) n = a;
    if (S.EquivalentAtoms > 2500 && run > 0) n = 2 * a;
    if (cycleCount > 1 && trial > 0 && static_cast<float>(a) / static_cast<float>(trial) > 0.275f) n = a / 2;
    if (S.HeaviestZ <= 10 && run == 0) n = static_cast<int32_t>(1.5f * static_cast<float>(a));
    if (S.Completeness < 0.9f && S.LowResolution == 0 && S.SizeClass < 7) n = a;
    if (S.SizeClass == 7 && S.LowResolution == 1) n = 2 * a;
    if (S.SizeClass == 4 && S.EffectiveResolution > 1.59f) n = 2 * a;
    if (S.EffectiveResolution > 1.91f) n = trial;
    if (S.DsrStrategy == 1 && S.RelaxSwitch == 1) n = trial;
    if (S.ImportState == 1) n = trial;
    n = trial > 0 ? std::clamp(n, 1, trial) : 0;
    return n;
}

DsrEdmParameters DsrNewFirstSeries(const DsrContext& ctx, int32_t step) {
    const auto& S = ctx.Settings;
    const int32_t run = ctx.DsrIteration;
    const bool coarse = S.EffectiveResolution > 1.59f;
    DsrEdmParameters p;
    p.PercMap = (S.SizeClass <= 4 && run <= 1) ? 0.025f : 0.03f;
    p.PercMap_Neg = p.PercMap;
    if (coarse) p.PercMap = p.PercMap_Neg = 0.05f;
    p.MapType = 1;
    if (S.NeutronData != 0) p.MapType = 3;
    else p.PercMap_Neg = 0.0f;
    const float grown = std::min(0.15f, 0.03f * static_cast<float>(2 * run + 1));
    if (S.SizeClass == 7 && coarse && (run < 3 || step == 2)) {
        p.MapType = 6;
        p.PercMap_Neg = S.PreviousFinalFom > 0.8f ? 0.05f : grown;
    }
    if (S.SizeClass >= 3 && S.SizeClass <= 6 && coarse && !(run >= 3 && step % 2 == 1)) {
        p.MapType = 6;
        p.PercMap_Neg = grown;
    }
    return p;
}

float DsrNewSecondSeriesPercMap(const DsrContext& ctx, int32_t P) {
    const auto& S = ctx.Settings;
    const bool R = S.EffectiveResolution > 1.59f;
    const int32_t run = ctx.DsrIteration;
    if (S.SizeClass == 7) return R ? 0.05f : 0.03f;
    if (R) {
        if (S.SizeClass == 5 || S.SizeClass == 6) return 0.05f;
        if (S.SizeClass == 4 && run > 8) return 0.05f;
        return P == 1 ? 0.05f : -1.0f;
    }
    if (P != 1) return -1.0f;
    return (S.SizeClass <= 4 && run <= 1) ? 0.025f : 0.03f;
}

void DSR_NEW(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status) {
    auto& S = ctx.Settings;
    auto& V = ctx.Services;
    const bool test = S.TestMode == 1;
    const int32_t referenceAtStart = S.TestMode;
    if (test) WriteListing(ListWrite({"DSR_NEW ITERAZIONE ", S.ModelPhaseSwitch}));
    DsrCpuTimerScope timer("inizio Iterazione", "fine Iterazione", test ? 1 : 0);
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t trial = std::clamp(S.nstr, 0, nrefl);
    const bool class7 = S.SizeClass == 7 && S.LowResolution == 0;
    // The raised active count of size class 7 is put back on every way out.
    struct ActiveCount {
        int32_t& count;
        int32_t saved;
        ~ActiveCount() { count = saved; }
    } activeCount{S.nActive, S.nActive};
    if (class7) S.nActive = std::max(S.nActive, static_cast<int32_t>(0.15f * static_cast<float>(trial)));
    cc = 0;
    status = 0;
    const int32_t iterations = std::max(ctx.LoopIterations, 1);
    const int32_t perIteration = ctx.LoopTotalCycles / iterations;
    ctx.EdmSteps = DsrNewEdmSteps(S);
    ctx.MiddleStep = ctx.EdmSteps / 2 + 1;
    ctx.CycleCount = 0;
    const int32_t small = SmallStructure(S) ? 1 : 0;
    if (V.ShowProgressTitle) V.ShowProgressTitle();
    const bool model = S.ModelPhaseSwitch == 1;
    int32_t target = trial;
    // One EDM step with its checks and reports; false ends the call.
    auto edmStep = [&](int32_t step, float factor, bool reportAlways) {
        ctx.EdmStepIndex = step;
        if (V.MapPoweringStep) V.MapPoweringStep(target, factor, cc, stop, status);
        else Esalta_Mappa_Neutroni(ctx, target, factor, cc, stop, status);
        if (status < 0 || stop == 1) return false;
        if (test && !model && reportAlways && V.MapCorrelation) {
            const float before = cc;
            V.MapCorrelation(trial, cc);
            WriteListing("     CICLO EDM = " + FormatI(ctx.Cycle.cicloEDM, 8) + std::string(8, ' ') + "CORR_70% = " +
                         FormatF(cc, 8, 3) + std::string(6, ' ') + "CORR_ALL = " + FormatF(before, 8, 3) +
                         std::string(6, ' '));
        }
        if (V.ShowProgressTitle) V.ShowProgressTitle();
        if (S.GEdmMode == 2 && !model) {
            // One G-EDM pass on the trial's reflections, a quarter of them as the strong set.
            int32_t done = 0, strong = trial / 4;
            G_EDM(ctx, done, std::clamp(trial, 1, std::max(S.nActive, 1)), strong, 0, 0.5f);
        }
        return true;
    };
    for (int32_t iteration = 1; iteration <= iterations; ++iteration) {
        target = trial;
        if (class7 && iteration == 1) target = std::clamp(S.nTrialStart, 0, trial);
        if (class7 && iteration == 2) target = std::clamp(S.nTrialStart + (trial - S.nTrialStart) / 2, 0, trial);
        if (S.ReferenceCompare != 0) {
            if (S.PhantomDerivative == 0) WriteListing("\n     " + std::string(" EDM  MODULE (Electron-Density Modification)") + "\n");
            if (iteration == 1 && test)
                DsrPhaseErrorLine(ctx, 555, store, std::string(10, ' ') + "Entering - Mean Phase Error ");
        }
        const float s0 =
            S.numbgen <= 0 ? 0.5f : std::clamp(0.5f + 0.25f * static_cast<float>(ctx.DsrIteration - 1), 0.5f, 1.0f);
        for (int32_t cycle = 1; cycle <= perIteration; ++cycle) {
            ++ctx.CycleCount;
            const float factor = std::min(2.0f, s0 + 0.1f * static_cast<float>(ctx.CycleCount));
            if (S.DsrStrategy == 0 && V.DataEnvelopeRadius) {
                ctx.EnvelopeRadius = V.DataEnvelopeRadius();
                if (test) WriteListing(ListWrite({"RAGGIO ENVELOPE =", ctx.EnvelopeRadius}));
            }
            ctx.App.Save(store);
            if (S.numbgen > 0 && S.ExtrapolationStartRun < ctx.DsrIteration) {
                DsrExpandGenerated(ctx, factor, ctx.EnvelopePresent, status);
                if (status < 0) return;
            }
            if (S.PerCyclePhaseError > 0 && V.PhaseErrorOver)
                V.PhaseErrorOver(1000 * ctx.CycleCount + 777, 0, std::min(S.nActive, store), 1);
            if (S.nExtrap == 0 && S.numbgen <= 0) ClearWeightsFrom(target + 1);
            const int32_t nsel = DsrNewSelectionCount(ctx, S.nActive, trial, ctx.CycleCount);
            KeepLargestWeights(Riflessi.phaseWeight.data(), trial, nsel, ctx.Sorted);
            for (int32_t i = trial + 1; i <= nrefl; ++i) Riflessi.phaseWeight(U(i)) = 0.0f;
            if (S.numbgen > 0 && nrefl > 0) {
                const int32_t first = nrefl + std::clamp(S.nExtrap, 0, store - nrefl);
                const int32_t count = std::min(S.numbgen, store - first);
                if (count > 0) {
                    const auto K2 = static_cast<int32_t>(static_cast<float>(nsel) * static_cast<float>(S.numbgen) /
                                                         static_cast<float>(nrefl));
                    const float t = LargestWeightThreshold(Riflessi.phaseWeight.data() + first, count,
                                                           std::clamp(K2, 1, count), ctx.Sorted);
                    for (int32_t i = first + 1; i <= first + count; ++i)
                        if (Riflessi.phaseWeight(U(i)) < t) Riflessi.phaseWeight(U(i)) = 0.0f;
                }
            }
            if (S.TestMode == 1 || S.PerCyclePhaseError >= 1) DsrPhaseErrorBlock888(ctx, ctx.CycleCount, trial);
            for (int32_t step = 1; step <= ctx.EdmSteps; ++step) {
                const DsrEdmParameters p = DsrNewFirstSeries(ctx, step);
                ctx.PercMap = p.PercMap;
                ctx.PercMap_Neg = p.PercMap_Neg;
                ctx.MapType = p.MapType;
                ctx.PoweringSwitch = 0;
                const bool report = S.PerCyclePhaseError == 1 || S.Triclinic == 0 || step == ctx.EdmSteps;
                if (!edmStep(step, factor, report)) return;
            }
            const int32_t P = (S.HeaviestZ < 21 || (S.SizeClass != 4 && S.LowResolution != 0)) ? 1 : 0;
            ctx.PoweringSwitch = P;
            const float perc = DsrNewSecondSeriesPercMap(ctx, P);
            if (perc >= 0) {
                ctx.PoweringSwitch = 1;
                ctx.MapType = 3;
                ctx.PercMap = perc;
                ctx.PercMap_Neg = 0.018f;
                const bool lastCycle = iteration == iterations && cycle == perIteration;
                for (int32_t step = ctx.EdmSteps - 2; step <= ctx.EdmSteps - small; ++step) {
                    ctx.PercMap_Neg -= 0.005f;
                    if (S.HeaviestZ < 20 && S.ProteinFraction > 0.6f) ctx.PercMap -= 0.005f;
                    if (S.NeutronData != 0) ctx.PercMap_Neg = ctx.PercMap + 0.01f;
                    if (!edmStep(step, factor, S.PerCyclePhaseError == 1 || lastCycle)) return;
                }
            }
            if (!test && S.PerCyclePhaseError != 0)
                WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) + FormatI(ctx.CycleCount, 4));
            if (ctx.CycleCount == ctx.LoopTotalCycles && ctx.DsrIteration == S.nIterazioni) {
                ctx.EnvelopePresent = 0.0f;
            } else if (S.EnvelopeSwitch == 1) {
                int32_t k = ((S.LowResolution == 1 && S.HeaviestZ > 20) || S.SizeClass == 4) ? 3 : 6;
                if (S.EffectiveResolution > 1.59f) k = 1;
                if ((ctx.CycleCount % k == 0 || ctx.CycleCount == ctx.LoopTotalCycles - 1) && V.BuildEnvelope) {
                    V.BuildEnvelope(target, ctx.EnvelopeRadius);
                    ctx.EnvelopePresent = 1.0f;
                } else {
                    ctx.EnvelopePresent = 0.0f;
                }
            }
        }
    }
    if (class7) S.nActive = activeCount.saved;
    if (!model) {
        float ccAll = 0;
        const bool ran = V.KernelCorrelation && V.KernelCorrelation(ccAll);
        const auto& F = FomState;
        const float den = F.FomTable(1, 4) * F.FomTable(1, 3);
        const float diffCC = F.CClarge_cur - F.FomTable(1, 6);
        ctx.FFom = ran && den != 0 ? F.CCall_cur * F.RAT * diffCC / den : 0.0f;
        ctx.FinalFom = F.FFomRif != 0 ? ctx.FFom / F.FFomRif : 0.0f;
        if (S.TestMode < 1) {
            if (S.PerCyclePhaseError > 0)
                WriteListing(std::string(11, ' ') + " Final Fom =" + FormatF(ctx.FinalFom, 8, 3) + " DSR Iteration #" +
                             FormatI(ctx.DsrIteration, 3));
        } else {
            std::string line = "FinalFoms" + FormatF(ctx.FFom, 8, 2) + FormatF(ctx.FinalFom, 8, 2) + FormatF(F.FFomRif, 8, 2);
            if (S.FomReportMode == 2) {
                // The figure normaliser of the post-refinement VLD step and
                // the reference peak of the Patterson-Fourier recycling.
                const float X = PostDsrState.fomNormaliser, Y = PostDsrState.referencePeak;
                line += FormatF(X, 8, 2) + FormatF(X != 0 ? ctx.FinalFom / X : 0.0f, 8, 2) + FormatF(Y, 8, 2);
            }
            WriteListing(line);
        }
        if (ctx.FinalFom > S.Threshold) ctx.State.kWstop = 1;
        if (test) {
            WriteListing("");
            WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                         FormatF(ctx.FinalFom, 7, 3) + FormatF(F.FFomRif, 7, 3) + " CC (MAP) =" + FormatF(cc, 7, 3));
        }
    }
    if (S.ReferenceCompare != 0 && test && V.PhaseError) {
        float mpe = 0, wmpe = 0;
        int32_t count = 0;
        V.PhaseError(999, target, mpe, wmpe, count);
        WriteListing(" End Iteration" + FormatI(ctx.DsrIteration, 4) + " - MPE " + FormatF(mpe, 6, 2) + "  (" +
                     FormatF(wmpe, 6, 2) + ") over" + FormatI(count, 8) + " refl." + " CC = " + FormatF(cc, 6, 3) +
                     " FFom = " + FormatF(ctx.FinalFom, 6, 3));
    }
    (void)referenceAtStart;
}

} // namespace vek
