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

// The measured and generated counts of the context in ReflectionCounts for
// the length of one cycle.
class CountsForCycle {
public:
    CountsForCycle(int32_t nrefl, int32_t numbgen) : nrefl_(ReflectionCounts.nrefl), numbgen_(ReflectionCounts.numbgen) {
        ReflectionCounts.nrefl = nrefl;
        ReflectionCounts.numbgen = numbgen;
    }
    ~CountsForCycle() {
        ReflectionCounts.nrefl = nrefl_;
        ReflectionCounts.numbgen = numbgen_;
    }
    CountsForCycle(const CountsForCycle&) = delete;
    CountsForCycle& operator=(const CountsForCycle&) = delete;

private:
    int32_t nrefl_, numbgen_;
};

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
    if (nrefl + numbgen > store || Riflessi.sinTheta2.size() < U(nrefl + numbgen)) {
        WriteListing(" Expand2006: the reflection store holds " + std::to_string(store) + " reflections, fewer than the " +
                     std::to_string(nrefl) + " measured and " + std::to_string(numbgen) +
                     " generated ones; the generated reflections are not extrapolated.");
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
    ExpandInputs in;
    in.histoLevel = S.HistoLevel;
    in.dsrCycle = ctx.DsrIteration;
    in.dataResolution = S.ResolutionLimit;
    in.effectiveResolution = S.EffectiveResolution;
    in.envelopeSwitch = envelope;
    in.edmMode = ctx.ExpandEdmMode;
    in.trace = S.TraceDsr;
    ExpandColumns c{Riflessi.eObs, ctx.Ecalc, Riflessi.phaseWeight, ctx.ArgWork, ctx.ExpandStartWeights,
                    ctx.ExpandStartPhases};
    CountsForCycle counts(nrefl, numbgen);
    float scale = 0;
    Expand2006(factor, scale, in, c);
    ctx.ExpandScale = scale;
}

} // namespace vek
