#include "core/phasing/DsrWeights.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/HistogramMatching.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

constexpr int32_t SmallSetLimit = 150;

int32_t StoreCount() {
    return static_cast<int32_t>(std::min(Riflessi.eObs.size(), Riflessi.phaseWeight.size()));
}

void ClearWeightsFrom(int32_t first) {
    auto& w = Riflessi.phaseWeight;
    for (std::size_t i = static_cast<std::size_t>(std::max(first, 1)); i <= w.size(); ++i) w(i) = 0.0f;
}

} // namespace

int32_t WeightsFromECalc_Direct(DsrContext& ctx, int32_t nBase, int32_t n, float m, int32_t mode) {
    ctx.FitColumns();
    n = std::min(n, StoreCount());
    auto& E = ctx.Ecalc;
    auto& wt = Riflessi.phaseWeight;
    const auto& Eo = Riflessi.eObs;
    double s2 = 0, so = 0;
    for (int32_t i = 1; i <= n; ++i) {
        s2 += static_cast<double>(E(i)) * E(i);
        so += Eo(i);
    }
    auto undefined = [&] {
        if (mode >= 0)
            for (int32_t i = 1; i <= n; ++i) wt(i) = 0.0f;
        if (mode >= 0 && n < ctx.Settings.nrefl) ClearWeightsFrom(n + 1);
        return -1;
    };
    if (n < 1 || !(s2 > 0) || !(so > 0)) return undefined();
    const float f = static_cast<float>(std::sqrt(n / s2));
    double sc = 0;
    for (int32_t i = 1; i <= n; ++i) {
        E(i) = std::min(f * E(i), 4.5f);
        sc += E(i);
    }
    const float r = static_cast<float>(sc / so);
    if (!(r > 0)) return undefined();
    for (int32_t i = 1; i <= n; ++i) {
        E(i) /= r;
        const float w = BesselRatio(m * Eo(i) * E(i));
        ctx.EWork(i) = w;
        ctx.ArgWork(i) = w;
    }
    if (mode < 0) return 0;
    if (mode == 0) {
        const int32_t j = ctx.Cycle.IterationIndex * ctx.Cycle.ExtensionStep + nBase;
        const float t = LargestWeightThreshold(ctx.ArgWork.data(), n, j, ctx.Sorted);
        for (int32_t i = 1; i <= n; ++i) wt(i) = ctx.ArgWork(i) >= t ? ctx.ArgWork(i) : 0.0f;
    } else {
        for (int32_t i = 1; i <= n; ++i) wt(i) = ctx.ArgWork(i);
    }
    if (n < ctx.Settings.nrefl) ClearWeightsFrom(n + 1);
    return 0;
}

void WeightsFromECalc(DsrContext& ctx, int32_t base, int32_t keep, float scale, int32_t mode) {
    const auto& S = ctx.Settings;
    ctx.FitColumns();
    const int32_t n = std::min(S.nrefl, StoreCount());
    if (ReflectionCounts.DerivativeKind != 0 || ReflectionCounts.RadiationKind == 2 || n <= SmallSetLimit) {
        WeightsFromECalc_Direct(ctx, base, keep, scale, mode);
        return;
    }
    if (S.numbgen > 0) {
        DsrNotAvailable("Phase weights of the generated reflections");
        return;
    }
    keep = std::clamp(keep, 0, n);
    auto& E = ctx.Ecalc;
    const auto& Eo = Riflessi.eObs;
    auto& wt = Riflessi.phaseWeight;
    auto& A = ctx.EWork;    // E²obs, then the matched E², then the weight
    auto& B = ctx.ArgWork;  // E²calc, then the weight
    if (S.SizeClass > 3 && S.PlainMatchSwitch != 1) {
        E2BinsBlock bins;
        MakeE2Bins(Eo.data(), n, S.nstr, S.SizeClass, bins);
        for (int32_t i = 1; i <= n; ++i) A(i) = E(i);
        MatchSquaredValues(A.data(), n, bins);
        if (S.TraceDsr > 0) {
            double so = 0, sc = 0, sa = 0;
            for (int32_t i = 1; i <= n; ++i) {
                so += static_cast<double>(Eo(i)) * Eo(i);
                sc += static_cast<double>(E(i)) * E(i);
                sa += A(i);
            }
            WriteListing(ListWrite({"E**2obs", static_cast<float>(so / n), "E**2calc", static_cast<float>(sc / n),
                                    "E**2histo", static_cast<float>(sa / n)}));
        }
    } else {
        for (int32_t i = 1; i <= n; ++i) {
            A(i) = Eo(i) * Eo(i);
            B(i) = E(i) * E(i);
        }
        const int32_t minPop = S.SizeClass <= 1 ? 10 : (S.SizeClass == 2 ? 15 : 25);
        const int32_t bins = std::min(n / std::max(S.nstr / 10, 1), 498);
        EqualCountBinFit(std::span<float>(B.data(), B.size()), std::span<const float>(A.data(), A.size()), n,
                         std::max(bins, 1), minPop, 1);
        for (int32_t i = 1; i <= n; ++i) A(i) = B(i);
    }
    // The fixed Bessel argument at the powering step of large light-atom
    // structures.
    int32_t F = 0;
    if (ctx.Cycle.IterationIndex == ctx.Cycle.MidIteration) {
        const auto& C = CrystalData;
        const int32_t lastZ = C.nSpecies >= 1 ? C.speciesZ(static_cast<std::size_t>(C.nSpecies)) : 0;
        F = (ctx.MapPower > 1.5f || (lastZ < 20 && S.LowResolution == 1)) ? 1 : 0;
    }
    if (S.SizeClass < 4) F = 0;
    const bool resolutionFactor = S.ResM >= 1.25f;
    for (int32_t i = 1; i <= n; ++i) {
        const float e2 = A(i);
        const float em = e2 > 0.00001f ? std::sqrt(e2) : 0.0f;
        E(i) = em;
        const float X = F == 1 ? scale : Eo(i) * scale * em;
        float w = BesselRatio(X);
        if (resolutionFactor) w *= std::exp(0.2f * S.ResM * std::sqrt(Riflessi.sinTheta2(i)));
        w = std::min(w, 1.0f);
        if (mode != 1 && i > keep) {
            w = 0.0f;
            B(i) = 0.0f;
            ctx.WeightAlt(i) = 0.0f;
        } else {
            B(i) = w;
        }
        A(i) = w;
        wt(i) = w;
    }
    if (mode == 0) {
        const int32_t k = ctx.Cycle.IterationIndex * ctx.Cycle.ExtensionStep + base;
        const float t = LargestWeightThreshold(B.data(), keep, k, ctx.Sorted);
        int32_t c = 0;
        double s1 = 0, s2 = 0;
        for (int32_t i = 1; i <= keep; ++i) {
            if (A(i) < t) {
                wt(i) = 0.0f;
            } else {
                wt(i) = A(i);
                ++c;
                s1 += A(i);
                s2 += static_cast<double>(E(i)) * A(i);
            }
        }
        if (S.TraceDsr > 0)
            WriteListing("occhio0" + FormatI(c, 12) + FormatF(keep > 0 ? static_cast<double>(c) / keep : 0.0, 8, 2) +
                         FormatF(s1 > 0 ? s2 / s1 : 0.0, 8, 2));
    } else if (mode == 1) {
        for (int32_t i = 1; i <= n; ++i) wt(i) = A(i);
    }
}

} // namespace vek
