#include "core/phasing/DsrWeights.h"

#include "core/density/ExtendedSetWeights.h"
#include "core/phasing/DsrExtraCycle.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/crystal/CrystalData.h"
#include "core/crystal/AtomicNumberOrder.h"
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

} // namespace

int32_t DirectEWeights(const float* Eo, float* E, float* w, int32_t n, float m) {
    double s2 = 0, so = 0;
    for (int32_t i = 0; i < n; ++i) {
        s2 += static_cast<double>(E[i]) * E[i];
        so += Eo[i];
    }
    if (n < 1 || !(s2 > 0) || !(so > 0)) return -1;
    const float f = static_cast<float>(std::sqrt(n / s2));
    double sc = 0;
    for (int32_t i = 0; i < n; ++i) {
        E[i] = std::min(f * E[i], 4.5f);
        sc += E[i];
    }
    const float r = static_cast<float>(sc / so);
    if (!(r > 0)) return -1;
    for (int32_t i = 0; i < n; ++i) {
        E[i] /= r;
        w[i] = BesselRatio(m * Eo[i] * E[i]);
    }
    return 0;
}

int32_t WeightsFromECalc_Direct(DsrContext& ctx, int32_t nBase, int32_t n, float m, int32_t mode) {
    ctx.FitColumns();
    n = std::min(n, DsrStoreCount());
    auto& wt = Riflessi.phaseWeight;
    if (n < 1 || DirectEWeights(Riflessi.eObs.data(), ctx.Ecalc.data(), ctx.ArgWork.data(), n, m) < 0) {
        if (mode >= 0)
            for (int32_t i = 1; i <= n; ++i) wt(i) = 0.0f;
        if (mode >= 0 && n < ctx.Settings.nrefl) ClearWeightsFrom(n + 1);
        return -1;
    }
    for (int32_t i = 1; i <= n; ++i) ctx.EWork(i) = ctx.ArgWork(i);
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

namespace {

// The weighting of the measured and generated reflections on the trial's
// columns, with the counts of the context (measured, generated, phasing
// set) in ReflectionCounts for the call.
void WeightsOfExtendedSet(DsrContext& ctx, int32_t base, int32_t keep, float scale, int32_t mode) {
    const auto& S = ctx.Settings;
    const auto& C = ctx.Cycle;
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::clamp(S.nrefl, 0, store);
    ExtendedWeightInputs in;
    in.iterations = C.nIterations;
    in.iteration = C.IterationIndex;
    in.increment = C.ExtensionStep;
    in.heavySpecies = S.HeavySpeciesCount;
    in.lastSpeciesZ = S.HeaviestZ;
    in.lowResolution = S.LowResolution;
    in.extendedSet = S.ExtendedSetSwitch;
    in.verbose = S.TraceDsr;
    ExtendedSetColumns c{Riflessi.eObs, ctx.Ecalc, Riflessi.phaseWeight, ctx.EWork, ctx.ArgWork};
    auto& R = ReflectionCounts;
    const int32_t savedN = R.nrefl, savedGen = R.numbgen, savedPhasing = R.NPhasing;
    R.nrefl = nrefl;
    R.NPhasing = S.nstr;
    R.numbgen = std::clamp(S.numbgen, 0, store - nrefl);
    PrepareWilsonMatching(nrefl + R.numbgen);
    WeightsForExtendedSet(base, std::clamp(keep, 0, store), scale, mode, in, c);
    R.nrefl = savedN;
    R.numbgen = savedGen;
    R.NPhasing = savedPhasing;
}

} // namespace

void WeightsFromECalc(DsrContext& ctx, int32_t base, int32_t keep, float scale, int32_t mode) {
    const auto& S = ctx.Settings;
    ctx.FitColumns();
    const int32_t n = std::min(S.nrefl, DsrStoreCount());
    if (ReflectionCounts.DerivativeKind != 0 || ReflectionCounts.RadiationKind == 2 || n <= SmallSetLimit) {
        WeightsFromECalc_Direct(ctx, base, keep, scale, mode);
        return;
    }
    if (S.numbgen > 0 && S.PhaseExtensionStep < S.PhaseExtensionSteps) {
        WeightsOfExtendedSet(ctx, base, keep, scale, mode);
        return;
    }
    MatchedEWeightColumns c;
    c.n = n;
    c.nstr = S.nstr;
    c.SizeClass = S.SizeClass;
    c.PlainMatchSwitch = S.PlainMatchSwitch;
    c.ResM = S.ResM;
    c.Trace = S.TraceDsr;
    c.Rank = ctx.Cycle.IterationIndex * ctx.Cycle.ExtensionStep + base;
    // The fixed Bessel argument at the powering step of large light-atom
    // structures.
    if (ctx.Cycle.IterationIndex == ctx.Cycle.MidIteration) {
        const auto& C = CrystalData;
        const int32_t lastZ = C.nSpecies >= 1 ? C.speciesZ(HeaviestSpecies()) : 0;
        c.FixedArgument = (ctx.MapPower > 1.5f || (lastZ < 20 && S.LowResolution == 1)) ? 1 : 0;
    }
    c.Eobs = Riflessi.eObs.data();
    c.Ecalc = ctx.Ecalc.data();
    c.Stol2 = Riflessi.sinTheta2.size() >= static_cast<std::size_t>(n) ? Riflessi.sinTheta2.data() : nullptr;
    c.Weight = Riflessi.phaseWeight.data();
    c.WorkA = ctx.EWork.data();
    c.WorkB = ctx.ArgWork.data();
    c.WeightAlt = ctx.WeightAlt.data();
    WeightsFromMatchedE(c, keep, scale, mode, ctx.Sorted);
}

void WeightsFromMatchedE(MatchedEWeightColumns& c, int32_t keep, float scale, int32_t mode, std::vector<float>& sorted) {
    const int32_t n = c.n;
    if (n < 1) return;
    keep = std::clamp(keep, 0, n);
    float* E = c.Ecalc;
    const float* Eo = c.Eobs;
    float* A = c.WorkA;  // E²obs, then the matched E², then the weight
    float* B = c.WorkB;  // E²calc, then the weight
    if (c.SizeClass > 3 && c.PlainMatchSwitch != 1) {
        E2BinsBlock bins;
        MakeE2Bins(Eo, n, c.nstr, c.SizeClass, bins);
        for (int32_t i = 0; i < n; ++i) A[i] = E[i];
        MatchSquaredValues(A, n, bins);
        if (c.Trace > 0) {
            double so = 0, sc = 0, sa = 0;
            for (int32_t i = 0; i < n; ++i) {
                so += static_cast<double>(Eo[i]) * Eo[i];
                sc += static_cast<double>(E[i]) * E[i];
                sa += A[i];
            }
            WriteListing(ListWrite({"E**2obs", static_cast<float>(so / n), "E**2calc", static_cast<float>(sc / n),
                                    "E**2histo", static_cast<float>(sa / n)}));
        }
    } else {
        for (int32_t i = 0; i < n; ++i) {
            A[i] = Eo[i] * Eo[i];
            B[i] = E[i] * E[i];
        }
        const int32_t minPop = c.SizeClass <= 1 ? 10 : (c.SizeClass == 2 ? 15 : 25);
        const int32_t bins = std::min(n / std::max(c.nstr / 10, 1), 498);
        EqualCountBinFit(std::span<float>(B, static_cast<std::size_t>(n)), std::span<const float>(A, static_cast<std::size_t>(n)),
                         n, std::max(bins, 1), minPop, 1);
        for (int32_t i = 0; i < n; ++i) A[i] = B[i];
    }
    const int32_t F = c.SizeClass < 4 ? 0 : c.FixedArgument;
    const bool resolutionFactor = c.ResM >= 1.25f && c.Stol2 != nullptr;
    for (int32_t i = 0; i < n; ++i) {
        const float e2 = A[i];
        const float em = e2 > 0.00001f ? std::sqrt(e2) : 0.0f;
        E[i] = em;
        const float X = F == 1 ? scale : Eo[i] * scale * em;
        float w = BesselRatio(X);
        if (resolutionFactor) w *= std::exp(0.2f * c.ResM * std::sqrt(c.Stol2[i]));
        w = std::min(w, 1.0f);
        if (mode != 1 && i >= keep) {
            w = 0.0f;
            B[i] = 0.0f;
            if (c.WeightAlt) c.WeightAlt[i] = 0.0f;
        } else {
            B[i] = w;
        }
        A[i] = w;
        c.Weight[i] = w;
    }
    if (mode == 0) {
        const float t = LargestWeightThreshold(B, keep, c.Rank, sorted);
        int32_t kept = 0;
        double s1 = 0, s2 = 0;
        for (int32_t i = 0; i < keep; ++i) {
            if (A[i] < t) {
                c.Weight[i] = 0.0f;
            } else {
                c.Weight[i] = A[i];
                ++kept;
                s1 += A[i];
                s2 += static_cast<double>(E[i]) * A[i];
            }
        }
        if (c.Trace > 0)
            WriteListing("occhio0" + FormatI(kept, 12) + FormatF(keep > 0 ? static_cast<double>(kept) / keep : 0.0, 8, 2) +
                         FormatF(s1 > 0 ? s2 / s1 : 0.0, 8, 2));
    }
}

} // namespace vek
