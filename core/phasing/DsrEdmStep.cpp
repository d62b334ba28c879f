#include "core/phasing/DsrEdmStep.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/data/Maps.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/density/SigmaACycles.h"
#include "core/phasing/DsrExpand.h"
#include "core/phasing/DsrSigmaA.h"
#include "core/phasing/PattersonFourierPairs.h"
#include "core/phasing/PattersonRoute.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float MeanWeightOf(int32_t first, int32_t last) {
    const int32_t n = last - first + 1;
    if (n <= 0) return 0.0f;
    return MeanOf(Riflessi.phaseWeight.data() + (first - 1), n);
}

enum class Variant { Low, High };

int32_t RescaleWeights(DsrContext& ctx, Variant v, int32_t nKeep, int32_t& nCount, float m, float& refCorr,
                       int32_t& stopCode) {
    auto& S = ctx.Settings;
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::min(S.nrefl, store);
    const int32_t nActive = std::min(S.nActive, store);
    const bool generated = S.numbgen > 0;
    auto& wt = Riflessi.phaseWeight;
    auto& E = ctx.Ecalc;
    const auto& Eo = Riflessi.eObs;
    const bool trace = S.TestMode == 1;
    if (generated) nCount = nrefl;
    // 2. Ecalc matched to the observed distribution on request.
    if (ctx.MatchEcalcRequest >= 1 && nrefl > 0) {
        auto meanSquare = [&] {
            double s = 0;
            for (int32_t i = 1; i <= nrefl; ++i) s += static_cast<double>(E(U(i))) * E(U(i));
            return static_cast<float>(s / nrefl);
        };
        const float before = meanSquare();
        for (int32_t i = 1; i <= nrefl; ++i) ctx.EWork(U(i)) = E(U(i));
        EqualCountBinFit(std::span<float>(ctx.EWork.data(), U(nrefl)), std::span<const float>(Eo.data(), U(nrefl)), nrefl,
                         150, 25, 1);
        for (int32_t i = 1; i <= nrefl; ++i) E(U(i)) = ctx.EWork(U(i));
        if (S.TestMode >= 1 && S.NoTestTrace == 0)
            WriteListing(ListWrite({"<E2>_ini =", before, "<E2>_HM =", meanSquare()}));
    }
    // The high variant keeps the power of the sigmaA engine across a call
    // whose moduli were matched.
    const bool keepPower = v == Variant::High && ctx.MatchEcalcRequest >= 1;
    const float power = SigmaAControl.Power;
    // 3. The sigmaA weights of the new phases.
    DsrSigmaAInputs(ctx);
    if (!ComputeSigmaAWeights(-2, 0)) {
        ctx.MatchEcalcRequest = 0;
        if (keepPower) SigmaAControl.Power = power;
        return -1;
    }
    // 4. Means over the active and the observed reflections (0 without any).
    ctx.MeanWeight = MeanWeightOf(1, nActive);
    if (v == Variant::Low) {
        if (trace) WriteListing(ListWrite({"<wt_obs> =", MeanWeightOf(1, nrefl), nrefl}));
        // 5. The high-resolution boost from the second DSR iteration on.
        if (ctx.DsrIteration > 1) {
            const float c = S.soglia > ctx.FFom ? 0.2f : 0.4f;
            for (int32_t i = 1; i <= nActive; ++i)
                wt(U(i)) = std::min(wt(U(i)) * std::exp(c * S.ResolutionLimit * std::sqrt(Riflessi.sinTheta2(U(i)))), 1.0f);
        }
        if (trace) WriteListing(ListWrite({"<wt_obs>_mod =", MeanWeightOf(1, nrefl), nrefl}));
    } else if (S.TestMode > 0) {
        WriteListing(ListWrite({"<wt> =", ctx.MeanWeight, MeanWeightOf(1, nrefl)}));
    }
    if (generated) nCount = nrefl + S.nExtrap + S.numbgen;
    // 7. Redistribution onto the fixed weight distribution.
    if (ctx.MatchEcalcRequest != 1 && ctx.MapPower >= 1.1f && nrefl > 0) {
        if (trace && v == Variant::Low) WriteListing(ListWrite({"Weights rescaled"}));
        for (int32_t i = 1; i <= nrefl; ++i) ctx.EWork(U(i)) = ctx.ArgWork(U(i)) = wt(U(i));
        EqualCountBinFit(std::span<float>(ctx.EWork.data(), U(nrefl)), std::span<const float>(ctx.ArgWork.data(), U(nrefl)),
                         nrefl, 100, 25, 3);
        for (int32_t i = 1; i <= nrefl; ++i) wt(U(i)) = ctx.EWork(U(i));
        if (trace)
            WriteListing(v == Variant::Low ? ListWrite({"<wt_obs>_HM =", MeanWeightOf(1, nrefl), nrefl})
                                           : ListWrite({"<wt>_HM =", MeanWeightOf(1, nrefl)}));
    }
    // 8. The correlation with the reference map.
    refCorr = ctx.Services.ReferenceMapCorrelation ? ctx.Services.ReferenceMapCorrelation() : -99.9f;
    // 9. No weight beyond the active (or, generated, the observed) reflections.
    for (int32_t i = (generated ? nrefl : nActive) + 1; i <= (generated ? store : nrefl); ++i) wt(U(i)) = 0.0f;
    // 10. The extrapolated reflections: their own moduli and Bessel weights.
    const int32_t k = nrefl;
    const int32_t nExtrap = std::min(S.nExtrap, store - k);
    if (nExtrap > 0 && !generated) {
        const float s = std::min(S.SigmaA, 0.8f);
        const float h = s < 1.0f ? s / (1.0f - s * s) : 0.0f;
        for (int32_t j = 1; j <= nExtrap; ++j) {
            E(U(k + j)) = Eo(U(k + j));
            const float f = Riflessi.phaseCode.size() >= U(k + j) && Riflessi.phaseCode(U(k + j)) > 1 ? 1.0f : 2.0f;
            const float x = f * m * h * Eo(U(k + j)) * Eo(U(k + j));
            wt(U(k + j)) = x < 0 ? 0.0f : BesselRatio(x);
        }
    }
    // 11. The generated ones weighted from their calculated amplitudes.
    if (generated && ctx.MatchEcalcRequest == 0) DsrWeightGenerated(ctx, m);
    if (generated && trace) {
        double sum = 0;
        for (std::size_t i = U(nrefl) + 1; i <= wt.size(); ++i) sum += wt(i);
        WriteListing(ListWrite({"<wt_ext> =", static_cast<float>(sum / S.numbgen), S.numbgen}));
    }
    // 12.-13. The largest weights of the active reflections.
    if (nKeep < nActive) KeepLargestWeights(wt.data(), nActive, nKeep, ctx.Sorted);
    for (int32_t i = nActive + 1; i <= nrefl; ++i) wt(U(i)) = 0.0f;
    ctx.EWork.fill(0.0f);
    // 14. The extrapolated ones in proportion, none below 1.8 Å resolution.
    int32_t K = nKeep;
    if (nExtrap > 0) {
        K = nrefl > 0 ? static_cast<int32_t>(static_cast<int64_t>(K) * nExtrap / nrefl) : 0;
        float* w = wt.data() + k;
        KeepLargestWeights(w, nExtrap, K, ctx.Sorted);
        for (int32_t j = 1; j <= nExtrap; ++j) {
            const float s2 = Riflessi.sinTheta2(U(k + j));
            if (!(s2 > 0) || 0.5f / std::sqrt(s2) > 1.8f) wt(U(k + j)) = 0.0f;
        }
    }
    // 15. The generated ones in proportion to the count in force.
    if (generated && ctx.MatchEcalcRequest == 0) {
        const int32_t g = nrefl + nExtrap;
        const int32_t count = std::min(S.numbgen, store - g);
        if (count > 0) {
            const int32_t K2 = nrefl > 0 ? static_cast<int32_t>(static_cast<int64_t>(K) * S.numbgen / nrefl) : 0;
            const float t = LargestWeightThreshold(wt.data() + g, count, K2, ctx.Sorted);
            for (int32_t i = g + 1; i <= store; ++i) wt(U(i)) = (K2 > 0 && wt(U(i)) >= t) ? std::min(wt(U(i)), 1.0f) : 0.0f;
        }
    }
    if (trace && v == Variant::Low)
        WriteListing(ListWrite({"<wt_obs>_SEL =", nKeep > 0 ? MeanWeightOf(1, nrefl) * nrefl / nKeep : 0.0f, nKeep}));
    if (keepPower) SigmaAControl.Power = power;
    ctx.MatchEcalcRequest = 0;
    if (stopCode == 0 && ctx.Services.UserStopCode) stopCode = ctx.Services.UserStopCode();
    return 0;
}

// After the filtered map's inversion the calculated moduli, over the whole
// column, take the scale of the observed ones: sum Eobs / sum Ecalc over the
// measured reflections (no change when the calculated sum is 0).
void RescaleFilteredEcalc(DsrContext& ctx, int32_t nrefl) {
    const int32_t n = std::min({nrefl, static_cast<int32_t>(ctx.Ecalc.size()), static_cast<int32_t>(Riflessi.eObs.size())});
    double so = 0, sc = 0;
    for (int32_t i = 1; i <= n; ++i) {
        so += Riflessi.eObs(U(i));
        sc += ctx.Ecalc(U(i));
    }
    if (!(sc > 0.0) || !std::isfinite(so / sc)) return;
    const auto k = static_cast<float>(so / sc);
    for (float& e : ctx.Ecalc.vec()) e *= k;
}

void InvertMap(DsrContext& ctx, Variant v, int32_t nKeep, float m, float& cc, int32_t& status, int32_t& err) {
    auto& S = ctx.Settings;
    auto& C = ctx.Cycle;
    ctx.FitColumns();
    err = 0;
    ++C.cicloEDM;
    const int32_t store = DsrStoreCount();
    const int32_t N = std::min(S.numbgen > 0 ? S.nrefl + S.nExtrap + S.numbgen : S.nrefl + S.nExtrap, store);
    if (v == Variant::Low) DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 555, N, "");
    for (int32_t i = 1; i <= N; ++i) ctx.MapCoef(U(i)) = Riflessi.eObs(U(i)) * Riflessi.phaseWeight(U(i));
    FillFftBox(ctx.MapCoef, Riflessi.phaseCurrent, N, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const bool middle = C.IterationIndex >= C.MidIteration - 1 && C.IterationIndex <= C.MidIteration + 1;
    // The heavy-atom peak modification of the map around the middle iteration.
    bool peaksModified = false;
    if (v == Variant::Low && S.PostDsrMode != 1 && S.HeavySpecies == 1 && ctx.MapType != 3 && middle) {
        HeavyAtomPeakModification(99, err);
        if (err < 0) return;
        peaksModified = true;
    }
    if (ctx.StopRequested(status)) return;
    // Power modification at the middle iteration of a cycle.
    const auto& g = MapGrids.MapGrid;
    const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    if (C.IterationIndex == C.MidIteration && ctx.TailPhase == 0 && (v == Variant::High || ctx.State.kproc == 0) &&
        S.PostDsrMode != 1 && ctx.MapType != 3 && S.NoMapPower == 0) {
        float espon = 1.0f;
        ctx.MapPower = S.HeavySpecies == 0 ? 1.5f : 1.3f;
        espon = S.HeavySpecies == 0 ? 1.0f : 1.1f;
        if (S.RecomputeTrial == 1) {
            ctx.MapPower = S.HeavySpecies == 0 ? 1.25f : 1.2f;
            espon = 1.0f;
        }
        if (S.TestMode > 0)
            WriteListing(" ESALTA , ESPON , cicloEDM = " + FormatF(ctx.MapPower, 6, 2) + FormatF(espon, 6, 2) +
                         FormatI(C.cicloEDM, 6));
        float* map = Mappa.MapCurrent.data();
        double sum = 0, sum2 = 0;
        for (int64_t i = 0; i < points; ++i) {
            sum += map[i];
            sum2 += static_cast<double>(map[i]) * map[i];
        }
        const double mean = points > 0 ? sum / static_cast<double>(points) : 0.0;
        const float sigma =
            points > 0 ? static_cast<float>(std::sqrt(std::max(0.0, sum2 / static_cast<double>(points) - mean * mean))) : 0.0f;
        const bool peaks = C.SupercycleNumber % 3 != 0 && sigma > 0;
        for (int64_t i = 0; i < points; ++i) {
            if (map[i] < 1e-8f) {
                map[i] = 0.0f;
                continue;
            }
            float w = std::pow(map[i], ctx.MapPower);
            if (peaks && w / sigma > 50.0f) w = std::pow(w, espon);
            map[i] = w;
        }
    } else {
        ctx.MapPower = 1.0f;
    }
    if (v == Variant::Low && S.TestMode == 1)
        WriteListing("INVERTI LOW = " + FormatI(C.cicloEDM, 7) + FormatI(C.SupercycleNumber, 7) + FormatI(C.IterationIndex, 7) +
                     FormatI(peaksModified ? 1 : 0, 7) + FormatF(ctx.MapPower, 7, 3) + FormatF(ctx.EnvelopePresent, 7, 3));
    if (ctx.EnvelopePresent > 0.5f) {
        // The solvent mask on the map, and a larger share of the map kept.
        if (!ctx.Services.ApplyEnvelope) {
            DsrNotAvailable("Solvent mask of the EDM step");
            err = -1;
            return;
        }
        ctx.Services.ApplyEnvelope();
        const bool complete = S.Completeness > 0.9f;
        float factor = complete ? 2.0f : 1.5f;
        if (v == Variant::Low && S.AtomsPerAsu > 2000.0f) factor = complete ? 6.0f : 3.0f;
        ctx.PercMap = std::min(ctx.PercMap * factor, 0.5f);
    }
    if (S.TestMode == 1)
        WriteListing((v == Variant::Low ? "ENVELOPE in INVERTI = " : "INVERTI HIGH = ") + FormatI(C.cicloEDM, 7) +
                     FormatI(C.SupercycleNumber, 7) + FormatI(C.IterationIndex, 7) + FormatI(ctx.MapType, 7) +
                     FormatF(ctx.PercMap, 7, 3) + FormatF(ctx.PercMap_Neg, 7, 3));
    // The Patterson-side filter of the odd iterations: the background of
    // the map is clipped away (one-grid-step window) and the map goes to
    // the truncation untyped.
    const bool filtered = v == Variant::Low && ctx.DsrIteration >= 2 && ctx.EnvelopePresent < 0.5f &&
                          S.PostDsrMode != 1 && C.IterationIndex != C.MidIteration && ctx.TailPhase == 0 &&
                          S.LatticeCode <= 3 && C.IterationIndex % 2 == 1;
    if (filtered) {
        ctx.MapType = 0;
        SnipMap(Mappa.MapCurrent, 1);
    }
    MapModification.MapModificationType = ctx.MapType;
    MapModification.PercMap = ctx.PercMap;
    MapModification.PercMap_Neg = ctx.PercMap_Neg;
    if (ModifyMapAndInvert(Riflessi.phaseCurrent, ctx.Ecalc, N) < 0) {
        err = -1;
        return;
    }
    if (filtered) RescaleFilteredEcalc(ctx, S.nrefl);
    int32_t count = N;
    const int32_t r = v == Variant::Low ? RescaleWeights_Low(ctx, nKeep, count, m, cc, status)
                                        : RescaleWeights_High(ctx, nKeep, count, m, cc, status);
    if (r < 0) {
        err = -1;
        return;
    }
    if (status == 1) return;
    const bool trace = S.TraceDsr != 0 && S.TestMode == 1 && S.P1Flag == 0;
    if ((C.IterationIndex == C.nIterations || trace) && (S.ReferenceCompare != 0 || S.NoTestTrace == 0))
        DsrPhaseErrorLine(ctx, 1000 * C.SupercycleNumber + 666, S.nrefl,
                          !trace && S.TestMode >= 1
                              ? " Supercycle n." + FormatI(C.SupercycleNumber, 4) + " - Mean Phase Error "
                              : std::string());
    ctx.Pump();
}

} // namespace

int32_t RescaleWeights_Low(DsrContext& ctx, int32_t nKeep, int32_t& nCount, float m, float& refCorr, int32_t& stopCode) {
    return RescaleWeights(ctx, Variant::Low, nKeep, nCount, m, refCorr, stopCode);
}

int32_t RescaleWeights_High(DsrContext& ctx, int32_t nKeep, int32_t& nCount, float m, float& refCorr, int32_t& stopCode) {
    return RescaleWeights(ctx, Variant::High, nKeep, nCount, m, refCorr, stopCode);
}

void InvertMap_Low(DsrContext& ctx, int32_t nKeep, float m, float& cc, int32_t& status, int32_t& err) {
    InvertMap(ctx, Variant::Low, nKeep, m, cc, status, err);
}

void InvertMap_High(DsrContext& ctx, int32_t nKeep, float m, float& cc, int32_t& status, int32_t& err) {
    InvertMap(ctx, Variant::High, nKeep, m, cc, status, err);
}

} // namespace vek
