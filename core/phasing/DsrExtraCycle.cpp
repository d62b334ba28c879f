#include "core/phasing/DsrExtraCycle.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "core/crystal/AtomicNumberOrder.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/ExtendSigmaA.h"
#include "core/density/SolventMask.h"
#include "core/density/WilsonShells.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/phasing/DsrWeights.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The counts of the layout, each within the store.
struct ExtraCounts {
    int32_t store = 0, N = 0, G = 0, Next = 0;
    int32_t FirstGenerated() const { return N + G + 1; }
};

ExtraCounts CountsOf(const DsrContext& ctx) {
    const auto& S = ctx.Settings;
    ExtraCounts c;
    c.store = DsrStoreCount();
    c.N = std::clamp(S.nrefl, 0, c.store);
    c.G = std::clamp(S.nExtrap, 0, c.store - c.N);
    c.Next = std::clamp(c.N + c.G + std::max(S.numbgen, 0), 0, c.store);
    return c;
}

// Ecalc(1..m) matched onto the Wilson distribution of the amplitude
// extrapolation.
void MatchToWilson(Array1<float>& ec, int32_t m) {
    m = std::min<int32_t>(m, static_cast<int32_t>(ec.size()));
    if (m <= 0) return;
    PrepareWilsonMatching(m);
    auto& h = HistoStuff.HistoE;
    for (int32_t i = 1; i <= m; ++i) h(U(i)) = ec(U(i));
    EqualCountShellLimits(m);
    for (int32_t i = 1; i <= m; ++i) ec(U(i)) = h(U(i));
}

// The sigmaA line of the measured reflections and from it the calculated
// amplitudes of the reflections N+1..Next. Skipped (with a message) when the
// store lacks the columns of the measured reflections the estimate reads.
void SigmaAOfExpansion(DsrContext& ctx, const ExtraCounts& c) {
    const auto& R = Riflessi;
    const auto n = U(c.N);
    if (c.N < 1 || R.fObs.size() < n || R.sigmaF.size() < n || R.epsilon.size() < n || R.phaseCode.size() < n ||
        R.sinTheta2.size() < n) {
        WriteListing(" The sigmaA of the expansion needs the observed amplitudes of the " + std::to_string(c.N) +
                     " measured reflections: the generated amplitudes are left as they are.");
        return;
    }
    const int32_t saved = ReflectionCounts.nrefl;
    ReflectionCounts.nrefl = c.N;
    Array1<float> denominator(U(std::max(c.Next - c.N, 1)), 0.0f);
    ExtendSigmaA(ctx.Ecalc, c.Next, denominator);
    ReflectionCounts.nrefl = saved;
}

// The weights of the measured reflections from kappa Eo Ec and of the
// generated ones (up to the store) from kappa Ec², without threshold, after
// the matching of Ecalc over the store and the sigmaA of the expansion.
void PlainWeightsWithGenerated(DsrContext& ctx, const ExtraCounts& c, float kappa) {
    auto& wt = Riflessi.phaseWeight;
    MatchToWilson(ctx.Ecalc, c.store);
    for (int32_t i = 1; i <= c.N; ++i) {
        const float x = kappa * Riflessi.eObs(U(i)) * ctx.Ecalc(U(i));
        ctx.ArgWork(U(i)) = ctx.EWork(U(i)) = x;
        wt(U(i)) = BesselRatio(x);
    }
    SigmaAOfExpansion(ctx, c);
    for (int32_t i = c.FirstGenerated(); i <= c.store; ++i) {
        const float e = ctx.Ecalc(U(i));
        wt(U(i)) = BesselRatio(kappa * e * e);
    }
}

// The value of rank k (1-based) of v(1..n) sorted in place in descending
// order; 0 when k is beyond n. A rank below 1 reads the largest.
float RankValue(float* v, int32_t n, int64_t k) {
    if (n < 1) return 0.0f;
    std::sort(v, v + n, std::greater<float>());
    if (k > n) return 0.0f;
    return v[std::max<int64_t>(k, 1) - 1];
}

// The growing threshold over measured and generated reflections.
void GrowingThresholdWeights(DsrContext& ctx, const ExtraCounts& c, int32_t nstrong, int32_t n, float kappa, int32_t mode) {
    const auto& S = ctx.Settings;
    const auto& C = ctx.Cycle;
    auto& wt = Riflessi.phaseWeight;
    auto& X = ctx.ArgWork;
    auto& Sv = ctx.EWork;
    n = std::clamp(n, 0, c.store);
    const int32_t m = std::clamp(ctx.ExpansionDone == 1 && mode == 0 ? c.Next : n, 0, c.store);
    MatchToWilson(ctx.Ecalc, m);
    bool equal = false;
    if (C.IterationIndex == C.MidIteration && S.SizeClass >= 4) {
        const int32_t lastZ = CrystalData.nSpecies >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
        equal = (lastZ < 20 && S.TrialModelSwitch == 1) || S.EndDsrSwitch == 0;
    }
    for (int32_t i = 1; i <= n; ++i)
        X(U(i)) = Sv(U(i)) = equal ? kappa : kappa * Riflessi.eObs(U(i)) * ctx.Ecalc(U(i));
    if (mode == 1) {
        for (int32_t i = 1; i <= n; ++i) wt(U(i)) = BesselRatio(X(U(i)));
        return;
    }
    const int64_t rank = static_cast<int64_t>(C.IterationIndex) * C.ExtensionStep + nstrong;
    const float t = RankValue(Sv.data(), n, rank);
    for (int32_t i = 1; i <= n; ++i) wt(U(i)) = X(U(i)) >= t ? BesselRatio(X(U(i))) : 0.0f;
    if (ctx.ExpansionDone != 1) return;
    SigmaAOfExpansion(ctx, c);
    // The generated reflections at positions i - N of the scratch columns;
    // its first G places keep the largest measured values of the sort above.
    for (int32_t i = c.FirstGenerated(); i <= m; ++i) {
        const float e = ctx.Ecalc(U(i));
        X(U(i - c.N)) = Sv(U(i - c.N)) = kappa * e * e;
    }
    const int32_t count = std::max(m - c.N, 0);
    const auto rank2 = static_cast<int64_t>(0.85f * static_cast<float>(rank));
    const float t2 = RankValue(Sv.data(), count, rank2);
    for (int32_t i = c.FirstGenerated(); i <= m; ++i) {
        const float x = X(U(i - c.N));
        if (x >= t2) {
            wt(U(i)) = BesselRatio(x);
            Riflessi.eObs(U(i)) = ctx.Ecalc(U(i));
        } else {
            wt(U(i)) = 0.0f;
        }
    }
}

// The histogram-matched weights of the measured reflections.
void MatchedWeights(DsrContext& ctx, const ExtraCounts& c, int32_t nstrong, int32_t n, float kappa, int32_t mode) {
    const auto& S = ctx.Settings;
    const auto& C = ctx.Cycle;
    MatchedEWeightColumns m;
    m.n = c.N;
    m.nstr = nstrong;
    m.SizeClass = S.SizeClass;
    m.PlainMatchSwitch = S.PlainMatchSwitch;
    m.ResM = S.ResM;
    m.Trace = S.TraceDsr;
    m.Rank = C.IterationIndex * C.ExtensionStep + nstrong;
    if (C.IterationIndex == C.MidIteration && S.SizeClass >= 4) {
        const int32_t lastZ = CrystalData.nSpecies >= 1 ? CrystalData.speciesZ(HeaviestSpecies()) : 0;
        m.FixedArgument = ((lastZ < 20 && S.TrialModelSwitch == 1) || ctx.WeightSettingSecond > 1.5f) ? 1 : 0;
    }
    m.Eobs = Riflessi.eObs.data();
    m.Ecalc = ctx.Ecalc.data();
    m.Stol2 = Riflessi.sinTheta2.size() >= U(c.N) ? Riflessi.sinTheta2.data() : nullptr;
    m.Weight = Riflessi.phaseWeight.data();
    m.WorkA = ctx.EWork.data();
    m.WorkB = ctx.ArgWork.data();
    m.WeightAlt = ctx.WeightAlt.data();
    WeightsFromMatchedE(m, std::clamp(n, 0, c.N), kappa, mode, ctx.Sorted);
}

void InvertCurrentMap(DsrContext& ctx, int32_t n) {
    MapModification.MapModificationType = ctx.MapType;
    MapModification.PercMap = ctx.PercMap;
    MapModification.PercMap_Neg = ctx.PercMap_Neg;
    ModifyMapAndInvert(Riflessi.phaseCurrent, ctx.Ecalc, n);
}

// The map of Eo W of reflections 1..n with the current phases.
void WeightedMap(DsrContext& ctx, int32_t n) {
    for (int32_t i = 1; i <= n; ++i) ctx.MapCoef(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
}

// The solvent mask of the envelope (weight 1, option 0) on the current map.
bool FlattenSolvent() {
    if (!Mappa.MapThird.allocated() || Mappa.MapThird.size() != Mappa.MapCurrent.size()) return false;
    ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 0, 1.0f);
    return true;
}

// The phase errors of the reflections after the measured ones by weight,
// by the new amplitude and by resolution (against the reference phases).
void ExpansionTables(DsrContext& ctx, const ExtraCounts& c) {
    auto& R = Riflessi;
    const auto n = U(c.Next);
    if (c.Next <= c.N || R.phase2.size() < n || R.phaseCode.size() < n || R.hkl.cols() < n || R.sinTheta2.size() < n)
        return;
    for (int32_t i = c.FirstGenerated(); i <= c.Next; ++i) {
        const float s2 = R.sinTheta2(U(i));
        ctx.EWork(U(i)) = s2 > 0 ? 0.5f / std::sqrt(s2) : 0.0f;
    }
    const std::pair<const char*, const float*> tables[] = {
        {"Expa. Wt.  ", R.phaseWeight.data()}, {"Expa. Ecalc", R.eObs.data()}, {"Expa. Resol", ctx.EWork.data()}};
    for (const auto& [title, key] : tables) {
        int request = 1;
        PherrDisNew(title, key, R.hkl.data(), R.phaseCode.data(), c.Next, c.N, R.phaseCurrent.data(), R.phase2.data(),
                    R.phaseWeight.data(), 10, 0.0f, request);
    }
}

} // namespace

void PrepareWilsonMatching(int32_t m) {
    if (WilsonShells.shellCount < 1) SetUpResolutionShells(-1);
    auto& h = HistoStuff.HistoE;
    if (m > 0 && (!h.allocated() || h.size() < U(m))) {
        if (h.allocated()) h.Release();
        h.Allocate(m, 0.0f);
    }
}

void E2HistoWeights(DsrContext& ctx, int32_t nstrong, int32_t n, float kappa, int32_t mode) {
    const auto& S = ctx.Settings;
    ctx.FitColumns();
    const ExtraCounts c = CountsOf(ctx);
    const bool generated = S.numbgen > 0;
    if (S.SizeClass == 1 || ReflectionCounts.DerivativeKind != 0 || ReflectionCounts.RadiationKind == 2) {
        if (!generated) WeightsFromECalc_Direct(ctx, nstrong, std::min(n, c.store), kappa, mode);
        else PlainWeightsWithGenerated(ctx, c, kappa);
        return;
    }
    if (generated && ctx.DsrIteration > S.ExtrapolationStartRun) GrowingThresholdWeights(ctx, c, nstrong, n, kappa, mode);
    else MatchedWeights(ctx, c, nstrong, n, kappa, mode);
}

void DsrExtraEdmStep(DsrContext& ctx, int32_t target, float kappa, int32_t& stop) {
    const auto& S = ctx.Settings;
    auto& V = ctx.Services;
    ctx.FitColumns();
    const ExtraCounts c = CountsOf(ctx);
    const int32_t nMax = std::clamp(S.nstr, 0, c.N);
    const bool done = ctx.ExpansionDone == 1;
    const int32_t nUse = done ? c.Next : nMax;
    const int32_t nAll = done ? c.Next : c.N;
    const int32_t label = 1000 * ctx.CycleCount;
    DsrPhaseErrorLine(ctx, label + 555, c.Next, "");
    WeightedMap(ctx, nUse);
    if (stop == 0 && V.UserStopCode) stop = V.UserStopCode();
    if (stop == 1) return;
    ctx.WeightSettingSecond = 1.0f;
    if (ctx.EnvelopePresent > 0.5f) {
        if (!FlattenSolvent()) DsrNotAvailable("Solvent mask of the EDM step");
        ctx.PercMap = std::min(3.0f * ctx.PercMap, 0.5f);
        if (S.TestMode > 0) WriteListing("ENVELOPE APPLICATO" + FormatF(ctx.PercMap, 7, 3));
    }
    InvertCurrentMap(ctx, nAll);
    Riflessi.phaseWeight.fill(0.0f);
    E2HistoWeights(ctx, S.nActive, nMax < target ? c.N : nMax, kappa, 0);
    if (S.PerCyclePhaseError > 0 && V.PhaseErrorOver) {
        if (done) {
            V.PhaseErrorOver(label + 666, 0, c.N, 1);
            V.PhaseErrorOver(label + 666, c.N, c.Next, 1);
        }
        V.PhaseErrorOver(label + 666, 0, c.store, 1);
    }
    ctx.Pump();
}

void DsrExtraExpand(DsrContext& ctx, float kappa) {
    const auto& S = ctx.Settings;
    auto& V = ctx.Services;
    ctx.FitColumns();
    const ExtraCounts c = CountsOf(ctx);
    WeightedMap(ctx, c.Next);
    const Grid3 copy = Mappa.MapCurrent;
    ctx.MapType = 1;
    if (ctx.EnvelopePresent > 0.5f) {
        if (!FlattenSolvent()) DsrNotAvailable("Solvent mask of the EDM step");
        if (S.TestMode > 0) WriteListing(ListWrite({"ENVELOPE in Expand"}));
    }
    ctx.PercMap = 0.05f;
    if (S.PerCyclePhaseError == 1 && S.TestMode > 0) WriteListing(ListWrite({"Expand2006", 0.05f}));
    InvertCurrentMap(ctx, c.Next);
    Riflessi.phaseWeight.fill(0.0f);
    PlainWeightsWithGenerated(ctx, c, kappa);
    // The amplitudes of a second, wider truncation of the same map; the
    // phases and weights of the first stay.
    auto& ph = Riflessi.phaseCurrent;
    auto& wt = Riflessi.phaseWeight;
    const std::vector<int32_t> phases(ph.data(), ph.data() + ph.size());
    const std::vector<float> weights(wt.data(), wt.data() + wt.size());
    Mappa.MapCurrent = copy;
    ctx.MapType = 1;
    ctx.PercMap = 0.1f;
    InvertCurrentMap(ctx, c.Next);
    std::copy(phases.begin(), phases.end(), ph.data());
    std::copy(weights.begin(), weights.end(), wt.data());
    for (int32_t i = c.FirstGenerated(); i <= c.Next; ++i) Riflessi.eObs(U(i)) = ctx.Ecalc(U(i));
    DsrPhaseErrorLine(ctx, 8000, c.N, "");
    if (V.PhaseErrorOver) V.PhaseErrorOver(9000, c.N, c.Next, 0);
    if (S.TraceDsr > 0) ExpansionTables(ctx, c);
    ctx.ExpansionDone = 1;
}

} // namespace vek
