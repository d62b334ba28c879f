// DSR_LOW and DSR_HIGH: one DSR iteration of a macromolecular structure.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/data/Riflessi.h"
#include "core/density/SigmaACycles.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrExpand.h"
#include "core/phasing/DsrEdmStep.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

enum class Resolution { Low, High };

bool Figures(DsrContext& ctx) {
    float f = 0;
    const bool ok = ctx.Services.MapFigures ? ctx.Services.MapFigures(f) : DsrMapFigures(f);
    ctx.FFom = ok && std::isfinite(f) ? f : 0.0f;
    ctx.FomStatus = ok ? DsrFomStatus::Computed : DsrFomStatus::NoKernel;
    return ok;
}

void PattersonVldTwice(DsrContext& ctx, bool& firstCall, int32_t& err) {
    for (int pass = 0; pass < 2 && err >= 0; ++pass) {
        if (ctx.Services.PattersonVld) ctx.Services.PattersonVld(firstCall, err);
        else DsrPattersonVld(ctx, firstCall, err);
    }
    ctx.PhaseGenerationMark = 1;
}

void HeavyAtomStep(DsrContext& ctx, int32_t& status, int32_t& err) {
    if (ctx.Services.HeavyAtomStep) ctx.Services.HeavyAtomStep(ctx.Settings.nActive, status, err);
    else DsrHeavyAtomStep(ctx, ctx.Settings.nActive, status, err);
    ctx.PhaseGenerationMark = 2;
}

// The solvent envelope after a cycle. DSR_LOW builds it every third (class
// 4 or heavy species above Z 20) or sixth cycle, every cycle for larger
// structures at an effective resolution above 1.59 A, and in the cycle
// before the last; never in the last cycle of the last iteration. DSR_HIGH
// builds it with a fresh radius after the cycles 2, 5, 8, ... but the last.
// False (err -1) when the envelope is asked for and cannot be built.
bool Envelope(DsrContext& ctx, bool low, bool lastCycle, int32_t& err) {
    const auto& S = ctx.Settings;
    const auto& C = ctx.Cycle;
    auto& V = ctx.Services;
    if (low && lastCycle && ctx.DsrIteration == S.nIterazioni) {
        ctx.EnvelopePresent = 0;
        return true;
    }
    if (S.EnvelopeSwitch == 0) {
        ctx.EnvelopePresent = 0;
        if (!low) ctx.EnvelopeRadius = 0;
        return true;
    }
    bool build;
    if (low) {
        int32_t period = (S.HeaviestZ > 20 || S.SizeClass == 4) ? 3 : 6;
        if (S.SizeClass > 4 && S.EffectiveResolution > 1.59f) period = 1;
        build = C.SupercycleNumber % period == 0 || C.SupercycleNumber == C.nCyclesTotal - 1;
    } else {
        build = C.SupercycleNumber % 3 == 2 && C.SupercycleNumber != C.nCyclesTotal;
    }
    if (build) {
        if (!V.BuildEnvelope || (!low && !V.DataEnvelopeRadius)) {
            DsrNotAvailable("Solvent envelope of the macromolecular DSR");
            err = -1;
            return false;
        }
        if (!low) {
            ctx.EnvelopeRadius = V.DataEnvelopeRadius();
            if (S.TestMode > 0) WriteListing(ListWrite({"RAGGIO ENVELOPE =", ctx.EnvelopeRadius}));
        }
        V.BuildEnvelope(S.nActive, ctx.EnvelopeRadius);
        ctx.EnvelopePresent = 1;
    } else {
        ctx.EnvelopePresent = 0;
    }
    if (!low && ctx.EnvelopePresent < 0.5f) ctx.EnvelopeRadius = 0;
    return true;
}

void EdmStep(DsrContext& ctx, Resolution r, float m, float& cc, int32_t& status, int32_t& err) {
    if (ctx.Services.EdmStep) ctx.Services.EdmStep(r == Resolution::Low, ctx.Settings.nActive, m, cc, status, err);
    else if (r == Resolution::Low) InvertMap_Low(ctx, ctx.Settings.nActive, m, cc, status, err);
    else InvertMap_High(ctx, ctx.Settings.nActive, m, cc, status, err);
}

// The weights of the active reflections cut to the strongest K (ties kept;
// K at or above the active count keeps all).
void WeightCut(DsrContext& ctx, int32_t K) {
    const auto& S = ctx.Settings;
    const int32_t store = DsrStoreCount();
    const int32_t nActive = std::min(S.nActive, store);
    auto& wt = Riflessi.phaseWeight;
    if (S.nExtrap == 0 && S.numbgen == 0) ClearWeightsFrom(nActive + 1);
    KeepLargestWeights(wt.data(), nActive, K, ctx.Sorted);
    for (int32_t i = nActive + 1; i <= std::min(S.nrefl, store); ++i) wt(U(i)) = 0.0f;
    if (S.numbgen > 0 && S.nrefl > 0) {
        const int32_t g = std::min(S.nrefl + S.nExtrap, store);
        const int32_t count = std::min(S.numbgen, store - g);
        KeepLargestWeights(wt.data() + g, count, static_cast<int32_t>(static_cast<int64_t>(K) * S.numbgen / S.nrefl),
                           ctx.Sorted);
    }
}

void Iteration(DsrContext& ctx, Resolution r, float& cc, int32_t& status, int32_t& err) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    auto& D = ctx.State;
    const bool low = r == Resolution::Low;
    const bool extra = ctx.ExtraIterationCount > 0;
    ctx.FitColumns();
    // DSR_LOW expands the generated reflections in every iteration.
    if (low) S.ExtrapolationStartRun = -1;
    if (S.TestMode == 1) WriteListing(ListWrite({low ? "DSR_LOW ITERAZIONE " : "DSR_HIGH ITERAZIONE ", ctx.DsrIteration}));
    const int32_t savedToPhase = S.nToPhase;
    S.nToPhase = std::max(S.nToPhase, static_cast<int32_t>(0.15f * static_cast<float>(S.nActive)));
    err = 0;
    cc = 0.0f;
    if (low) {
        ctx.PhaseGenerationMark = 0;
    } else {
        ctx.EnvelopeRadius = 0;
        ctx.EnvelopePresent = 0;
    }
    C.CyclesPerStage = C.nStages > 0 ? C.nCyclesTotal / C.nStages : 0;
    C.nIterations = S.HeavySpecies == 1 ? 7 : 5;
    C.MidIteration = C.nIterations / 2 + 1;
    C.SupercycleNumber = 0;
    ctx.ExpectedDsrCycles = C.nCyclesTotal * (C.nIterations + 3);
    const int32_t store = DsrStoreCount();
    ClearWeightsFrom(std::min(S.nrefl, store) + 1);
    int32_t loops = 1;
    if (low && ctx.DsrIteration == 1) {
        ctx.App.Save(store);
        loops = 2;
    }
    bool firstCall = true;
    // The sigmaA weights of the EDM steps read the moduli of the inversion
    // and the size, resolution and heaviest species of the structure.
    const Array1<float>* savedCalc = SigmaASettings.CalcColumn;
    SigmaASettings.CalcColumn = &ctx.Ecalc;
    auto finish = [&] {
        S.nToPhase = savedToPhase;
        SigmaASettings.CalcColumn = savedCalc;
    };
    for (int32_t L = 1; L <= loops; ++L) {
        for (C.StageIndex = 1; C.StageIndex <= C.nStages; ++C.StageIndex) {
            const int32_t k = C.StageIndex;
            if (S.ReferenceCompare != 0) {
                WriteListing("");
                WriteListing("      EDM  MODULE (Electron-Density Modification)");
                WriteListing("");
                if (low && k == 1) DsrPhaseErrorLine(ctx, 555, S.nActive, "Entering - Mean Phase Error ");
            }
            const float mStage = S.numbgen == 0
                                     ? 0.5f
                                     : std::clamp(0.5f + 0.25f * static_cast<float>(ctx.DsrIteration - 1), 0.5f, 1.0f);
            if (S.P1Flag == 0 && (low || S.ModelState == 0)) {
                if (ctx.DsrIteration == 1 && k % 2 == 0) {
                    HeavyAtomStep(ctx, status, err);
                    if (status == 1) return finish();
                } else {
                    PattersonVldTwice(ctx, firstCall, err);
                }
                if (err < 0) return finish();
            }
            for (C.CycleIndex = 1; C.CycleIndex <= C.CyclesPerStage; ++C.CycleIndex) {
                ++C.SupercycleNumber;
                const float m = std::min(2.0f, 0.1f * static_cast<float>(C.SupercycleNumber) + mStage);
                if (low && S.EnvelopeSwitch != 0 && ctx.Services.DataEnvelopeRadius) {
                    ctx.EnvelopeRadius = ctx.Services.DataEnvelopeRadius();
                    if (S.TestMode > 0) WriteListing(ListWrite({"RAGGIO ENVELOPE =", ctx.EnvelopeRadius}));
                }
                if (S.numbgen > 0 && S.ExtrapolationStartRun < ctx.DsrIteration) {
                    int32_t expanded = 0;
                    DsrExpandGenerated(ctx, m, ctx.EnvelopePresent, expanded);
                    if (expanded < 0) {
                        err = -1;
                        return finish();
                    }
                }
                if (S.TraceDsr != 0) DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 777, S.nToPhase, "");
                int32_t K = static_cast<int32_t>(1.5f * static_cast<float>(S.nToPhase));
                if (low && D.kproc == 1) {
                    C.nIterations = 10;
                    K = S.nActive;
                }
                WeightCut(ctx, K);
                for (C.IterationIndex = 1; C.IterationIndex <= C.nIterations; ++C.IterationIndex) {
                    ctx.MapType = 1;
                    ctx.TailPhase = 0;
                    ctx.PercMap = low ? ((ctx.DsrIteration > 1 && ctx.FFom > 0.9f) ? 0.1f : 0.05f)
                                      : (extra ? 0.025f : std::min(0.05f, 0.02f + 0.005f * static_cast<float>(ctx.DsrIteration)));
                    ctx.PercMap_Neg = 0.0f;
                    EdmStep(ctx, r, m, cc, status, err);
                    if (err < 0 || status == 1) return finish();
                    if (S.TestMode == 1 && S.P1Flag == 0) WriteListing("CICLO EDM = " + FormatI(C.cicloEDM, 8));
                }
                if (low || S.HeavySpecies == 0) {
                    for (C.IterationIndex = C.nIterations - 2; C.IterationIndex <= C.nIterations; ++C.IterationIndex) {
                        ctx.TailPhase = 1;
                        ctx.MapType = 3;
                        ctx.PercMap = low ? 0.05f : (extra ? 0.025f : 0.035f);
                        ctx.PercMap_Neg = low ? 0.015f : (extra ? 0.145f : 0.015f);
                        EdmStep(ctx, r, m, cc, status, err);
                        if (err < 0 || status == 1) return finish();
                    }
                    ctx.TailPhase = 0;
                }
                if (S.TraceDsr != 0 && !(S.TestMode == 1 && C.BannerSwitch != 0))
                    WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + FormatI(ctx.DsrIteration, 4) +
                                 FormatI(C.SupercycleNumber, 4));
                const bool lastCycle = C.StageIndex == C.nStages && C.CycleIndex == C.CyclesPerStage;
                if (!Envelope(ctx, low, lastCycle, err)) return finish();
            }
            if (low && D.kffom == 1) {
                Figures(ctx);
                const float F = ctx.FFom, Sg = S.soglia;
                if (ctx.DsrIteration == 1 && ((F < 0.85f * Sg && k == 2) || (F < 1.05f * Sg && k == 3))) {
                    D.kffom = 0;
                    break;
                }
                if (F > 1.1f * Sg || (ctx.DsrIteration > 3 && F > Sg)) {
                    D.kproc = 1;
                    if (S.TestMode > 0) WriteListing(ListWrite({"kproc = 1"}));
                }
                if (F > 1.3f * S.Threshold) {
                    D.kWstop2 = 1;
                    D.kWstop = 1;
                    if (S.TestMode > 0) WriteListing(ListWrite({"kWstop=1"}));
                    break;
                }
            }
        }
        if (!low) break;
        if (S.TestMode > 0) WriteListing(ListWrite({" Loop =", L, " kffom =", D.kffom, " kloop =", D.kloop}));
        if (L + 1 > loops || D.kffom == 1 || D.kloop == 1) break;
        if (S.TestMode > 0) {
            WriteListing(ListWrite({"Ricomincio il loop"}));
            WriteListing(ListWrite({"Ripristino fasi e pesi"}));
        }
        ctx.App.Restore(store);
        ctx.MeanWeight = MeanOf(Riflessi.phaseWeight.data(), std::min(S.nActive, store));
        ctx.FFom = 0.0f;
        D.kloop = 1;
    }
    finish();
    if (S.P1Flag == 0) {
        float F = ctx.FFom;
        if (!low || D.kffom != 1) {
            Figures(ctx);
            if (S.TestMode > 0)
                WriteListing("FinalFoms" + FormatF(ctx.FirstMapFom, 8, 2) + FormatF(ctx.FFom, 8, 2) +
                             FormatF(S.Threshold, 8, 2));
            F = ctx.FFom;
            if (low && F > 0.95f * S.soglia) D.kffom = 1;
        }
        if (low && ctx.DsrIteration == 4) {
            if (F > ctx.LatestFinalFom || ctx.LatestFinalFom - F < 0.15f) {
                S.soglia = F - 0.05f;
                if (S.TestMode > 0) WriteListing(ListWrite({"soglia =", S.soglia}));
            }
        }
        if (low) ctx.LatestFinalFom = F;
        if ((!low || ctx.DsrIteration >= 2) && F > 0.85f * S.Threshold) {
            D.kWstop2 = 1;
            if (S.TestMode > 0) WriteListing(ListWrite({"kWstop2=1, Itera = ", ctx.DsrIteration, F, S.soglia}));
        }
        if (F > S.Threshold) {
            D.kWstop2 = 1;
            D.kWstop = 1;
            if (S.TestMode > 0) WriteListing(ListWrite({"kWstop=1"}));
        }
    }
    if (C.BannerSwitch != 0)
        WriteListing(" Trial" + FormatI(S.CurrentTrial, 6) + "   Iteration #" + FormatI(ctx.DsrIteration, 4) + " FOMs =" +
                     FormatF(ctx.FFom, 7, 3) + FormatF(S.soglia, 7, 3) + " CC (MAP) =" + FormatF(cc, 7, 3));
    float mpe = 0;
    if (S.TestMode > 0 && S.ReferenceCompare != 0) {
        const std::string head = extra ? (low ? " End IterADD" : " End Itera_ADD") : " End Iteration";
        DsrPhaseErrorLine(ctx, 999, S.nActive, head + FormatI(ctx.DsrIteration, 4) + " - MPE ", &mpe);
    } else if (S.P1Flag == 0) {
        WriteListing(std::string(11, ' ') + " End Iteration" + FormatI(ctx.DsrIteration, 4) + " Final Fom = " +
                     FormatF(ctx.FFom, 6, 3));
    }
    if (S.TestMode == 1 && (D.kWstop == 1 || ctx.DsrIteration == S.nIterazioni))
        WriteListing(ListWrite({"Fine DSR", ctx.DsrIteration}));
}

} // namespace

void DSR_LOW(DsrContext& ctx, int32_t& status, float& cc, int32_t& err) { Iteration(ctx, Resolution::Low, cc, status, err); }

void DSR_HIGH(DsrContext& ctx, int32_t& status, float& cc, int32_t& err) { Iteration(ctx, Resolution::High, cc, status, err); }

} // namespace vek
