#include "core/phasing/DsrDriver.h"

#include "core/data/LsqCycleState.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/EdmDedmDirectives.h"
#include "core/density/SigmaACycles.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/DsrNew.h"
#include "core/phasing/DsrSigmaA.h"
#include "core/phasing/DsrSmExtra.h"
#include "core/phasing/ImproveDsr.h"
#include "core/phasing/PostDsr.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/Invariants.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/Summary.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Plotting.h"

namespace vek {

namespace {

void NotAvailableIteration(std::string_view what, int32_t& err) {
    DsrNotAvailable(what);
    err = -1;
}

// The extra iterations of a promising macromolecular trial, keeping the
// best state; then the post-refinement it leads to.
void ContinuePromisingTrial(DsrContext& ctx, int32_t& status, float& cc, int32_t& err) {
    auto& S = ctx.Settings;
    auto& D = ctx.State;
    const int32_t store = static_cast<int32_t>(Riflessi.eObs.size());
    auto postRefinement = [&] {
        if (D.kWstop2 != 1) return;
        if (D.kWstop == 1) {
            if (S.TestMode == 1)
                WriteListing(" End DSR - Procedura PostDSR " + FormatI(D.kWstop, 5) + FormatI(D.kWstop2, 5) +
                             FormatI(ctx.DsrIteration, 5) + FormatF(ctx.FFom, 10, 3));
            int32_t stop = 0, failed = 0;
            PostDSR_PROT(ctx, cc, stop, failed);
            if (stop == 1) status = 1;
            if (failed < 0) err = -1;
            return;
        }
        ++ctx.DsrIteration;
        ++ctx.ImproveDsrCount;
        if (S.TestMode == 1)
            WriteListing(" End DSR - Procedura Improve_DSR " + FormatI(D.kWstop, 5) + FormatI(D.kWstop2, 5) +
                         FormatI(ctx.DsrIteration, 5) + FormatF(ctx.FFom, 10, 3));
        int32_t stop = 0, failed = 0;
        IMPROVE_DSR(ctx, cc, stop, failed);
        if (stop == 1) status = 1;
        if (failed < 0) err = -1;
    };
    if (D.kWstop != 0) {
        postRefinement();
        return;
    }
    float best = ctx.FFom, current = ctx.FFom;
    ctx.App.Save(store);
    for (int32_t k = 1; k <= S.ExtraIterationLimit; ++k) {
        ctx.ExtraIterationCount = k;
        if (current > 1.15f * S.Threshold) break;
        ++ctx.DsrIteration;
        if (S.TestMode == 1)
            WriteListing(" End DSR - Iterazione aggiunta" + FormatI(ctx.DsrIteration, 5) + FormatI(D.kWstop2, 5) +
                         FormatF(current, 10, 3));
        ctx.EnvelopeRadius = 0;
        ctx.Cycle.SupercycleNumber = 0;
        RunDsrIteration(ctx, status, cc, err);
        if (status == 1 || err < 0) return;
        current = ctx.FFom;
        if (current >= best) {
            best = current;
            ctx.App.Save(store);
            continue;
        }
        if (best - current > 0.1f) {
            if (k > 1 || D.kWstop == 1) {
                ctx.App.Restore(store);
                ctx.MeanWeight = MeanOf(Riflessi.phaseWeight.data(),
                                        std::min<int32_t>(S.nActive, static_cast<int32_t>(Riflessi.phaseWeight.size())));
                ctx.FFom = best;
                D.LastDsrFom = best;
                if (S.TestMode == 1)
                    WriteListing(" End DSR - Ripristino fasi e pesi" + FormatF(cc, 10, 3) +
                                 FormatF(PhaseErrorResult.MeanPhaseError, 10, 3) +
                                 FormatF(PhaseErrorResult.WeightedPhaseError, 10, 3) + FormatF(ctx.FFom, 10, 3));
                S.Threshold = S.ThresholdDefault;
                break;
            }
            continue;
        }
        if (current > S.ThresholdDefault) {
            S.Threshold = S.ThresholdDefault;
            break;
        }
    }
    postRefinement();
}

} // namespace

void RunDsrIteration(DsrContext& ctx, int32_t& status, float& cc, int32_t& err) {
    const auto& S = ctx.Settings;
    if (ctx.IterationOverride) {
        ctx.IterationOverride(ctx, status, cc, err);
        if (err < 0) return;
    } else if (S.MadFlag > 0) {
        DSR_MAD(ctx, cc, status);
        if (ctx.IterationError < 0) {
            err = -1;
            return;
        }
    } else if (S.SizeClass > 3) {
        err = 0;
        if (S.LowResolution == 0) DSR_HIGH(ctx, status, cc, err);
        else DSR_LOW(ctx, status, cc, err);
        if (err < 0) return;
    } else if (S.ResolutionBiasMode != 0) {
        NotAvailableIteration("Resolution-bias correction of the DSR", err);
        return;
    } else if (S.numbgen > 0) {
        int32_t stop = 0;
        DSR_SM_EXTRA(ctx, cc, stop);
        if (stop == 1) status = 1;
        if (ctx.IterationError < 0) {
            err = -1;
            return;
        }
        // The iteration leaves its figure to its caller.
        if (status != 1) SmallStructureFinalFom(ctx);
    } else {
        DSR_SM(ctx, cc, status);
    }
    if (status == 1) return;
    ctx.State.LastDsrFom = ctx.FFom;
}

void Improve_DSR(DsrContext& ctx, int32_t& status, float& cc, int32_t& err) {
    auto& S = ctx.Settings;
    auto& D = ctx.State;
    // Nothing of an earlier call is carried over, not even the figure of
    // the last iteration: a trial that runs no iteration reports 0.
    D.Reset();
    err = 0;
    ctx.ExtraIterationCount = 0;
    ctx.ImproveDsrCount = 0;
    ctx.DsrIteration = 0;
    ctx.LatestFinalFom = 0;
    ctx.MeanWeight = 0;
    ctx.FFom = 0;
    ctx.FomStatus = DsrFomStatus::Computed;
    SigmaAControl.Power = kDsrSigmaAPower;
    ctx.Cycle.cicloEDM = 0;
    S.soglia = S.sogliaDefault;
    ctx.MapPower = S.MapPowerInitial;
    ctx.EnvelopeRadius = 0;
    ctx.EnvelopePresent = 0;
    ctx.Cycle.SupercycleNumber = 0;
    ctx.FitColumns();
    if (S.VldMethod == 0) S.Threshold = S.ThresholdDefault;
    const int32_t store = static_cast<int32_t>(Riflessi.eObs.size());
    if (S.MadFlag == 1) {
        DSR_MAD(ctx, cc, status);
        if (status == 1) return;
        if (ctx.IterationError < 0) err = -1;
    }
    if (S.P1Flag != 0) {
        if (err >= 0) {
            if (S.VldMethod == 0) RunDsrIteration(ctx, status, cc, err);
            else if (S.PattersonMethod == 1 || S.SizeClass <= 3) DSR_SM(ctx, cc, status);
            else {
                int32_t failed = 0;
                DSR_NEW(ctx, cc, status, failed);
                if (failed < 0) err = -1;
            }
            if (status == 1) return;
        }
    } else {
        ctx.App.Clear();
    }
    if (S.TestMode > 0) WriteListing(ListWrite({"nIterazioni = ", S.nIterazioni}));
    if (err >= 0 && S.nIterazioni > 0 && S.ResolutionBiasMode == 0) {
        for (int32_t it = 1;;) {
            if (ctx.FFom > 1.25f * S.Threshold) {
                ctx.EnvelopePresent = 0;
                break;
            }
            ctx.DsrIteration = it;
            ctx.EnvelopeRadius = 0;
            ctx.EnvelopePresent = 0;
            ctx.Cycle.SupercycleNumber = 0;
            RunDsrIteration(ctx, status, cc, err);
            if (status == 1) return;
            if (err < 0) break;
            ++it;
            if (it > S.nIterazioni) break;
            if (it <= 2) continue;
            if (D.kWstop2 == 1) {
                ctx.EnvelopePresent = 0;
                break;
            }
        }
    }
    ctx.App.Clear();
    if (S.MadFlag == 1) {
        if (S.TestMode == 1)
            WriteListing("         End of Direct Space Refinement - fFOM =" + FormatF(ctx.FFom, 7, 3));
        return;
    }
    if (err >= 0 && S.SizeClass > 3 && S.P1Flag == 0 && S.ModelPhaseSwitch == 1 && D.kWstop2 == 1) {
        const float before = D.LastDsrFom;
        ContinuePromisingTrial(ctx, status, cc, err);
        if (status == 1) return;
        // The post-refinements are not built: the line follows one that ran.
        if (err >= 0 && S.P1Flag == 0 && (D.PostDsrDone == 1 || ctx.ImproveDsrCount > 0)) {
            if (S.TestMode == 1)
                WriteListing(std::string(11, ' ') + " Improved Phases: Final Fom " + FormatF(D.LastDsrFom, 7, 3) +
                             " (before);" + FormatF(ctx.FFom, 7, 3) + " (after)");
            else
                WriteListing(std::string(11, ' ') + " Improved Phases: Final Fom " + FormatF(before, 7, 3));
        }
    }
    (void)store;
    if (err < 0) return;
    if (S.TestMode == 1)
        WriteListing(" End DSR - STOPFINALFOM " + FormatI(ctx.DsrIteration, 5) + FormatF(D.LastDsrFom, 10, 3) +
                     FormatF(ctx.FFom, 10, 3) + FormatF(S.Threshold, 10, 3));
    ctx.FFom = D.LastDsrFom;
    if (S.TestMode != 0 && S.P1Flag == 0) {
        if (S.SizeClass <= 3 && S.ResolutionBiasMode != 0)
            DsrNotAvailable("Final Rf of the resolution-bias correction");
        else
            WriteListing(std::string(11, ' ') + " Trial" + FormatI(S.CurrentTrial, 6) + "   End of DSR  -  Final FOM =" +
                         FormatF(ctx.FFom, 7, 3));
    }
}

namespace {

// Kernel columns of reflections 1..n of the store; the phases and weights
// of the store when withPhases, else none.
void StoreKernelColumns(FomKernelColumns& k, int32_t n, int32_t sizeClass, bool withPhases) {
    k.nrefl = n;
    k.ResolutionLimit = ReflectionCounts.ResolutionLimit;
    k.SizeClass = sizeClass;
    const auto N = static_cast<std::size_t>(n);
    k.NormAmplitude.assign(N, 0.0f);
    k.PhaseWeight.assign(N, 0.0f);
    k.SinThetaLambdaSq.assign(N, 0.0f);
    k.PhaseDeg.assign(N, 0);
    k.PhaseCode.assign(N, 1);
    for (std::size_t i = 1; i <= N; ++i) {
        k.NormAmplitude(i) = Riflessi.eObs(i);
        k.SinThetaLambdaSq(i) = Riflessi.sinTheta2(i);
        k.PhaseCode(i) = Riflessi.phaseCode(i);
        if (withPhases) {
            k.PhaseDeg(i) = Riflessi.phaseCurrent(i);
            k.PhaseWeight(i) = Riflessi.phaseWeight(i);
        }
    }
    k.SizeOutputs();
}

} // namespace

bool DsrKernelCorrelation(float& correlation) {
    const auto& C = ReflectionCounts;
    const int32_t n = std::min(C.nrefl, DsrStoreCount());
    if (n < 1) return false;
    FomKernelColumns k;
    StoreKernelColumns(k, n, SolvePlan.SizeClass > 0 ? SolvePlan.SizeClass : C.SizeClass, true);
    if (!FFomKernel(k, 1)) return false;
    correlation = FomState.CCall_cur;
    return std::isfinite(correlation);
}

bool DsrMapFigures(float& fom, int32_t mode) {
    const auto& C = ReflectionCounts;
    const int32_t n = std::min(C.nrefl, DsrStoreCount());
    if (n < 1) return false;
    FomKernelColumns k;
    StoreKernelColumns(k, n, SolvePlan.SizeClass > 0 ? SolvePlan.SizeClass : C.SizeClass, true);
    if (!ComputeFFom(k, mode)) return false;
    ComputeFFomPair(k, mode);
    fom = FomState.TrialFom;
    return fom != NoFigure && std::isfinite(fom);
}

void DsrContextFromRun(DsrContext& ctx) {
    auto& S = ctx.Settings;
    const auto& C = ReflectionCounts;
    const int32_t store = static_cast<int32_t>(std::min(Riflessi.eObs.size(), Riflessi.phaseWeight.size()));
    S.nrefl = std::min(C.nrefl, store);
    S.nstr = std::min(C.NPhasing > 0 ? C.NPhasing : FomInputs.WorkingReflectionCount, S.nrefl);
    S.nActive = S.nrefl;
    S.nStartSet = S.nstr;
    S.nToPhase = S.nstr;
    S.numbgen = C.numbgen;
    S.SizeClass = SolvePlan.SizeClass > 0 ? SolvePlan.SizeClass : std::max(C.SizeClass, 1);
    S.nIterazioni = SolvePlan.DsrIterations > 0 ? SolvePlan.DsrIterations : 1;
    S.ExtraIterationLimit = S.SizeClass > 3 ? 10 : 0;
    S.P1Flag = FomInputs.P1Working;
    S.ResolutionLimit = C.ResolutionLimit;
    S.EffectiveResolution = C.ResolutionLimit;
    S.LowResolution = C.ResolutionLimit >= 1.25f ? 1 : 0;
    S.ReferenceCompare = (C.PhasesPresent == 1 && PhaseComparisonSwitches.ReferenceComparison != 0) ? 1 : 0;
    S.TestMode = S.ReferenceCompare;
    S.AcentricP1 = SymmetryData.generalPositionCount <= 1 && SymmetryData.centro == 0 ? 1 : 0;
    S.CurrentTrial = FomInputs.CurrentTrial;
    S.ExpectedAtoms = std::max(static_cast<int32_t>(std::lround(AtomsInAsymmetricUnit(false))), 1);
    S.ThresholdDefault = FomInputs.FFomLimit > 0 ? FomInputs.FFomLimit : 1.0f;
    S.Threshold = S.ThresholdDefault;
    S.sogliaDefault = 0.8f * S.ThresholdDefault;
    S.soglia = S.sogliaDefault;
    DsrStructureSettings(S);
    // The EDM cycle mode of the run ("part"): Expand2006 restarts the
    // generated reflections from their starting weights and phases above
    // 10. The trial works on its own copy, which IMPROVE_DSR clears.
    ctx.ExpandEdmMode = EdmDedmInput.edmMode[0];
    // The phasing set-up's low-resolution mode (its directives may force it).
    if (SolvePlan.SizeClass > 0) S.LowResolution = SolvePlan.LowResolution;
    // The map figures build their E-map from the strong reflections.
    if (FomInputs.WorkingReflectionCount <= 0) FomInputs.WorkingReflectionCount = S.nstr;
    auto& V = ctx.Services;
    V.PumpEvents = [] { PumpGuiEvents(); };
    // The run toolbar's Skip and Stop, as stop code 1 of the EDM steps.
    V.UserStopCode = [] { return GetUserStopCode(); };
    V.KernelCorrelation = DsrKernelCorrelation;
    // The reference correlation of the map figures: the kernel on random
    // phases, made once when the set-up has not made it.
    if (!(std::fabs(FomState.Old(1)) > 1e-5f) || FomState.Old(1) == NoFigure) {
        FomKernelColumns k;
        StoreKernelColumns(k, S.nrefl, S.SizeClass, false);
        RandomFomReference(k);
    }
    V.ReferenceCorrelation = [] { return FomState.Old(1) == NoFigure ? 0.0f : FomState.Old(1); };
    if (S.ReferenceCompare != 0)
        V.PhaseErrorOver = [](int32_t label, int32_t first, int32_t last, int32_t flag) {
            last = std::min<int32_t>(last, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
            if (first >= last) return;
            PhaseErrorVsReference(label, Riflessi.phaseCode.data(), Riflessi.hkl.data(), Riflessi.phaseCurrent.data(),
                                  Riflessi.phase2.data(), last, first, Riflessi.phaseWeight.data(), flag);
        };
    if (S.ReferenceCompare != 0)
        V.PhaseError = [](int32_t label, int32_t n, float& mpe, float& wmpe, int32_t& count) {
            n = std::min<int32_t>(n, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
            PhaseErrorVsReference(label, Riflessi.phaseCode.data(), Riflessi.hkl.data(), Riflessi.phaseCurrent.data(),
                                  Riflessi.phase2.data(), n, 0, Riflessi.phaseWeight.data(), 0);
            mpe = PhaseErrorResult.MeanPhaseError;
            wmpe = PhaseErrorResult.WeightedPhaseError;
            count = PhaseErrorResult.ComparedReflections;
            return true;
        };
    DsrEnvelopeAndReferenceServices(ctx);
}

void DsrStructureSettings(DsrSettings& S) {
    const auto& X = CrystalData;
    S.NeutronData = ReflectionCounts.RadiationKind == 1 ? 1 : 0;
    S.Triclinic = SymmetryData.crystalSystem == 1 ? 1 : 0;
    S.EquivalentAtoms = static_cast<float>(InvariantsControl.EquivalentAtoms);
    const std::vector<int> order = SpeciesHeaviestFirst();
    auto z = [&](std::size_t rank) {
        const int k = order[std::min(rank, order.size() - 1)];
        return k >= 1 && k <= X.nSpecies ? static_cast<int32_t>(X.speciesZ(static_cast<std::size_t>(k))) : 0;
    };
    if (order.size() > 1) {
        S.HeaviestZ = z(1);
        S.SecondHeaviestZ = order.size() > 2 ? z(2) : S.HeaviestZ;
    }
    HeavyAtomsBlock h;
    CountHeavyAtoms(h);
    S.HeavySpecies = h.HeavyAtomsPresent;
    S.HeavySpeciesCount = h.HeavySpecies;
    S.HeavyAtomCount = h.HeavyAtomCount;
    S.ProteinFraction = EdmControl.ProteinFraction;
    S.AtomsPerAsu = AtomsInAsymmetricUnit(false);
    if (X.nonHydrogenTotal > 0 && X.volume > 0)
        S.CellVolumeRatio = X.volume / (14.0f * static_cast<float>(X.nonHydrogenTotal));
    const auto& R = ResolutionStatistics;
    if (R.completenessFraction > 0) S.Completeness = std::min(R.completenessFraction, 1.0f);
    if (R.effectiveResolution > 0) S.EffectiveResolution = R.effectiveResolution;
}

void DsrEnvelopeAndReferenceServices(DsrContext& ctx) {
    auto& V = ctx.Services;
    V.DataEnvelopeRadius = [] { return EnvelopeRadius(0); };
    V.BuildEnvelope = [](int32_t n, float radius) { BuildSolventEnvelope(n, 0, radius); };
    V.ApplyEnvelope = [] {
        if (Mappa.MapThird.allocated()) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
    };
    if (ctx.Settings.ReferenceCompare == 0) return;
    auto correlation = [](int32_t n) {
        if (!FomKernelServices.ReferenceMapCorrelation) return -99.9f;
        n = std::min<int32_t>(n, DsrStoreCount());
        if (n < 1) return -99.9f;
        const std::vector<float> w(&Riflessi.phaseWeight(1), &Riflessi.phaseWeight(1) + n);
        return FomKernelServices.ReferenceMapCorrelation(Riflessi.phaseCurrent, w, n);
    };
    V.MapCorrelation = [correlation](int32_t n, float& cc) { cc = correlation(n); };
    // The weighting after a map inversion: the map against the reference
    // map over the origin shifts, unless the comparisons are quiet or a
    // trial is being recomputed.
    const bool quiet = ctx.Settings.NoTestTrace == 1 || ctx.Settings.TrialSwitch == 1;
    V.ReferenceMapCorrelation = [quiet] {
        float cc = -99.9f;
        if (!quiet && FomKernelServices.MapOriginShiftCorrelation) FomKernelServices.MapOriginShiftCorrelation(cc, 0);
        return cc;
    };
}

void ImproveDsrOfCurrentTrial(int32_t& stop, float& mapCc, int32_t& status) {
    DsrContext ctx;
    DsrContextFromRun(ctx);
    const int32_t n = std::min<int32_t>(ctx.Settings.nstr, static_cast<int32_t>(Riflessi.phaseCurrent.size()));
    ctx.StartPhases.assign(Riflessi.phaseCurrent.vec().begin(), Riflessi.phaseCurrent.vec().begin() + n);
    ctx.StartWeights.assign(Riflessi.phaseWeight.vec().begin(), Riflessi.phaseWeight.vec().begin() + n);
    int32_t st = 0, err = 0;
    float cc = 0;
    Improve_DSR(ctx, st, cc, err);
    stop = st == 1 ? 1 : 0;
    mapCc = cc;
    LsqCycleState.FinalFom = ctx.FFom;
    if (err < 0) status = -1;
}

} // namespace vek
