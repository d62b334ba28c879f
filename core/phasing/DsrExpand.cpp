#include "core/phasing/DsrExpand.h"

#include <algorithm>
#include <string>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ExpandProcedure.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }

// The counts of the context in ReflectionCounts for the length of one
// cycle: the measured reflections, and behind them the added ones (an
// amplitude of their own) followed by the generated ones.
class CountsForCycle {
public:
    CountsForCycle(int32_t nrefl, int32_t added, int32_t numbgen)
        : nrefl_(ReflectionCounts.nrefl), numbgen_(ReflectionCounts.numbgen), added_(ReflectionCounts.NAdded) {
        ReflectionCounts.nrefl = nrefl;
        ReflectionCounts.numbgen = added + numbgen;
        ReflectionCounts.NAdded = added;
    }
    ~CountsForCycle() {
        ReflectionCounts.nrefl = nrefl_;
        ReflectionCounts.numbgen = numbgen_;
        ReflectionCounts.NAdded = added_;
    }
    CountsForCycle(const CountsForCycle&) = delete;
    CountsForCycle& operator=(const CountsForCycle&) = delete;

private:
    int32_t nrefl_, numbgen_, added_;
};

// False, with the message, when the store cannot hold the counts.
bool StoreHolds(const char* what, int32_t nrefl, int32_t added, int32_t numbgen) {
    const int32_t store = DsrStoreCount();
    if (nrefl + added + numbgen <= store && Riflessi.sinTheta2.size() >= U(nrefl + added + numbgen) &&
        Riflessi.phaseCode.size() >= U(nrefl + added + numbgen))
        return true;
    WriteListing(std::string(" ") + what + ": the reflection store holds " + std::to_string(store) +
                 " reflections, fewer than the " + std::to_string(nrefl) + " measured, " + std::to_string(added) +
                 " added and " + std::to_string(numbgen) + " generated ones; the generated reflections are left as they are.");
    return false;
}

// What the Expand routines are told of the refinement, and the trial's
// columns they work on.
ExpandInputs ExpandInputsOf(const DsrContext& ctx, float envelope) {
    const auto& S = ctx.Settings;
    ExpandInputs in;
    in.histoLevel = S.HistoLevel;
    in.dsrCycle = ctx.DsrIteration;
    in.dataResolution = S.ResolutionLimit;
    in.effectiveResolution = S.EffectiveResolution;
    in.envelopeSwitch = envelope;
    in.edmMode = ctx.ExpandEdmMode;
    in.trace = S.TraceDsr;
    return in;
}

ExpandColumns ExpandColumnsOf(DsrContext& ctx) {
    return {Riflessi.eObs, ctx.Ecalc, Riflessi.phaseWeight, ctx.ArgWork, ctx.ExpandStartWeights, ctx.ExpandStartPhases};
}

} // namespace

void DsrExpandGenerated(DsrContext& ctx, float factor, float envelope, int32_t& status) {
    const auto& S = ctx.Settings;
    if (ctx.Services.ExpandGenerated) {
        ctx.Services.ExpandGenerated(factor, status);
        return;
    }
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::max(S.nrefl, 0), numbgen = std::max(S.numbgen, 0);
    const int32_t added = std::clamp(S.nExtrap, 0, std::max(store - nrefl, 0));
    if (!StoreHolds("Expand2006", nrefl, added, numbgen)) {
        status = -1;
        return;
    }
    if (ctx.App.Weights.size() < U(store) || ctx.App.Phases.size() < U(store)) ctx.App.Save(store);
    const auto n = U(store);
    ctx.ExpandStartWeights.assign(n, 0.0f);
    ctx.ExpandStartPhases.assign(n, 0.0f);
    const std::size_t kept = std::min({n, ctx.App.Weights.size(), ctx.App.Phases.size()});
    for (std::size_t i = 1; i <= kept; ++i) {
        ctx.ExpandStartWeights(i) = ctx.App.Weights[i - 1];
        ctx.ExpandStartPhases(i) = ctx.App.Phases[i - 1];
    }
    const ExpandInputs in = ExpandInputsOf(ctx, envelope);
    ExpandColumns c = ExpandColumnsOf(ctx);
    CountsForCycle counts(nrefl, added, numbgen);
    float scale = 0;
    Expand2006(factor, scale, in, c);
    ctx.ExpandScale = scale;
}

bool DsrWeightGenerated(DsrContext& ctx, float scale) {
    const auto& S = ctx.Settings;
    ctx.FitColumns();
    const int32_t store = DsrStoreCount();
    const int32_t nrefl = std::clamp(S.nrefl, 0, store), numbgen = std::max(S.numbgen, 0);
    const int32_t added = std::clamp(S.nExtrap, 0, store - nrefl);
    if (!StoreHolds("CHOPE", nrefl, added, numbgen)) return false;
    // The mean weight and the weighted mean Ec of the measured reflections.
    double n = 0, sw = 0, swe = 0;
    for (int32_t i = 1; i <= nrefl; ++i) {
        const float w = Riflessi.phaseWeight(U(i));
        if (w > 0.01f) n += 1, sw += w, swe += w * ctx.Ecalc(U(i));
    }
    float meanWeight = n > 0 ? static_cast<float>(sw / n) : 0.0f;
    const float meanEc = sw > 0 ? static_cast<float>(swe / sw) : 0.0f;
    const ExpandInputs in = ExpandInputsOf(ctx, 0.0f);
    ExpandColumns c = ExpandColumnsOf(ctx);
    CountsForCycle counts(nrefl, added, numbgen);
    float result = 0;
    WeightGeneratedReflections(meanWeight, meanEc, scale, result, in, c);
    ctx.ExpandScale = result;
    return true;
}

} // namespace vek
