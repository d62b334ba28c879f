#include "core/phasing/DsrInversionWeights.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/data/PhantomArrays.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrExpand.h"
#include "core/phasing/DsrSigmaA.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

float MeanSquare(const Array1<float>& e, int32_t n) {
    if (n <= 0) return 0.0f;
    double s = 0;
    for (int32_t i = 1; i <= n; ++i) s += static_cast<double>(e(U(i))) * e(U(i));
    return static_cast<float>(s / n);
}

// Weights of first+1..first+n strictly below the K-th largest become 0;
// the position is clamped to 1..n (a position before the sorted copy keeps
// the largest weight and its ties).
void CutBelowKthLargest(int32_t first, int32_t n, int32_t K, std::vector<float>& scratch) {
    if (n <= 0) return;
    float* w = Riflessi.phaseWeight.data() + first;
    const float t = LargestWeightThreshold(w, n, std::clamp(K, 1, n), scratch);
    for (int32_t i = 0; i < n; ++i)
        if (w[i] < t) w[i] = 0.0f;
}

} // namespace

bool BoostHighResolutionWeights(DsrContext& ctx, int32_t n) {
    const auto& S = ctx.Settings;
    if (S.EffectiveResolution <= 1.59f && ctx.DsrIteration <= 3) return false;
    const float c = ctx.FFom >= 0.7f ? 0.4f : 0.2f;
    auto& wt = Riflessi.phaseWeight;
    for (int32_t i = 1; i <= n; ++i)
        wt(U(i)) = std::min(1.0f, wt(U(i)) * std::exp(c * S.ResolutionLimit * std::sqrt(Riflessi.sinTheta2(U(i)))));
    return true;
}

int32_t WeightsAfterInversion(DsrContext& ctx, int32_t numb, int32_t& count, float scale, float& cc, int32_t& stop) {
    auto& S = ctx.Settings;
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::clamp(S.nrefl, 0, store);
    const int32_t nset = std::clamp(S.nstr, 0, nrefl);
    const int32_t added = std::clamp(S.nExtrap, 0, store - nrefl);
    const bool freeLunch = S.numbgen > 0;
    const bool trace = S.TestMode > 0 && S.NoTestTrace == 0;
    auto& E = ctx.Ecalc;
    auto& wt = Riflessi.phaseWeight;
    if (freeLunch) count = nrefl;
    // Moduli matched to the observed distribution.
    if ((ctx.MatchEcalcRequest > 0 || S.VldMethod != 0) && nrefl > 0) {
        const float before = MeanSquare(E, nrefl);
        for (int32_t i = 1; i <= nrefl; ++i) ctx.EWork(U(i)) = E(U(i));
        EqualCountBinFit(std::span<float>(ctx.EWork.data(), U(nrefl)),
                         std::span<const float>(Riflessi.eObs.data(), U(nrefl)), nrefl, 150, 25, 1);
        for (int32_t i = 1; i <= nrefl; ++i) E(U(i)) = ctx.EWork(U(i));
        if (trace) WriteListing(ListWrite({"<E2>_ini =", before, "<E2>_HM =", MeanSquare(E, nrefl)}));
    }
    DsrSigmaAInputs(ctx);
    if (!ComputeSigmaAWeights(-2, 0)) {
        ctx.MatchEcalcRequest = 0;
        return -1;
    }
    ctx.MeanWeight = MeanOf(wt.data(), nset);
    if (trace) WriteListing(ListWrite({"<wt> =", MeanOf(wt.data(), nrefl)}));
    if (freeLunch) count = store;
    BoostHighResolutionWeights(ctx, nset);
    // Smoothing at the powering step.
    if (ctx.MatchEcalcRequest != 1 && ctx.EdmStepIndex == ctx.MiddleStep && ctx.PoweringSwitch == 0 &&
        ((S.EffectiveResolution < 1.59f && S.HeaviestZ >= 20) || S.SizeClass == 7) && nrefl > 0) {
        if (S.TestMode == 1) WriteListing(ListWrite({"Weights rescaled"}));
        for (int32_t i = 1; i <= nrefl; ++i) ctx.EWork(U(i)) = ctx.ArgWork(U(i)) = wt(U(i));
        EqualCountBinFit(std::span<float>(ctx.EWork.data(), U(nrefl)),
                         std::span<const float>(ctx.ArgWork.data(), U(nrefl)), nrefl, 100, 25, 3);
        for (int32_t i = 1; i <= nrefl; ++i) wt(U(i)) = ctx.EWork(U(i));
        if (S.TestMode == 1) WriteListing(ListWrite({"<wt>_HM =", MeanOf(wt.data(), nrefl)}));
    }
    if (S.VldMethod == 0)
        cc = ctx.Services.ReferenceMapCorrelation ? ctx.Services.ReferenceMapCorrelation() : -99.9f;
    // A phantom-derivative run keeps the weights of the inverted map.
    auto& phantom = PhantomArrays.CycleWeights;
    if (PhantomArrays.ModeSwitch != 0 && S.TrialSwitch == 0 && nrefl > 0 && phantom.allocated()) {
        const int32_t n = std::min<int32_t>(nrefl, static_cast<int32_t>(phantom.size()));
        for (int32_t i = 1; i <= n; ++i) phantom(U(i)) = wt(U(i));
    }
    if (!freeLunch) {
        for (int32_t i = nset + 1; i <= nrefl; ++i) wt(U(i)) = 0.0f;
    } else {
        for (int32_t i = nrefl + 1; i <= static_cast<int32_t>(wt.size()); ++i) wt(U(i)) = 0.0f;
    }
    // The added reflections: their own moduli and Bessel weights.
    if (!freeLunch && added > 0) {
        const float D = std::min(S.SigmaA, 0.8f);
        const float h = D < 1.0f ? D / (1.0f - D * D) : 0.0f;
        for (int32_t k = nrefl + 1; k <= nrefl + added; ++k) {
            E(U(k)) = Riflessi.eObs(U(k));
            const float f = Riflessi.phaseCode(U(k)) < 2 ? 2.0f : 1.0f;
            const float x = f * scale * h * Riflessi.eObs(U(k)) * Riflessi.eObs(U(k));
            wt(U(k)) = x >= 0 ? BesselRatio(x) : 0.0f;
        }
    }
    if (freeLunch && ctx.MatchEcalcRequest == 0) DsrWeightGenerated(ctx, scale);
    // The largest weights of the phase set.
    if (numb < nset) CutBelowKthLargest(0, nset, numb, ctx.Sorted);
    for (int32_t i = nset + 1; i <= nrefl; ++i) wt(U(i)) = 0.0f;
    ctx.Sorted.clear();
    if (added > 0) {
        const auto K = nrefl > 0 ? static_cast<int32_t>(static_cast<float>(numb) * added / static_cast<float>(nrefl)) : 0;
        CutBelowKthLargest(nrefl, added, K, ctx.Sorted);
        for (int32_t k = nrefl + 1; k <= nrefl + added; ++k) {
            const float s2 = Riflessi.sinTheta2(U(k));
            if (!(s2 > 0) || 0.5f / std::sqrt(s2) > 1.8f) wt(U(k)) = 0.0f;
        }
    }
    if (freeLunch && ctx.MatchEcalcRequest == 0) {
        const int32_t first = nrefl + added;
        const auto K = nrefl > 0 ? static_cast<int32_t>(static_cast<float>(numb) * S.numbgen / static_cast<float>(nrefl)) : 0;
        const int32_t n = std::min(S.numbgen, store - first);
        if (n > 0) {
            const float t = LargestWeightThreshold(wt.data() + first, n, std::clamp(K, 1, n), ctx.Sorted);
            for (int32_t k = first + 1; k <= store; ++k)
                if (wt(U(k)) < t) wt(U(k)) = 0.0f;
        }
    }
    if (ctx.Services.PhaseErrorOver) {
        if (S.TestMode == 1) ctx.Services.PhaseErrorOver(S.CurrentTrial, 0, nrefl, 1);
        if (freeLunch) ctx.Services.PhaseErrorOver(S.CurrentTrial, nrefl, store, 1);
    }
    ctx.MatchEcalcRequest = 0;
    if (stop == 0 && ctx.Services.UserStopCode) stop = ctx.Services.UserStopCode();
    return 0;
}

} // namespace vek
