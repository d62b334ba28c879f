#include "core/data/PhantomArrays.h"

#include <cstdlib>

#include "core/data/ReflectionBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

PhantomArraysSet PhantomArrays;

namespace {

// Every array of the set, in the order of allocation and release.
template <class F> void ForEachArray(PhantomArraysSet& P, F&& f) {
    f(P.PhidVero), f(P.CalcNormAmplitudes), f(P.CombinedPhases), f(P.CombinedWeights), f(P.PhiTarget);
    f(P.MapAmplitudes), f(P.AncilHits), f(P.NewPhases), f(P.NewWeights), f(P.SwapArea), f(P.CycleWork);
    f(P.CycleWeights), f(P.Fasi_MR), f(P.CalcAmplitudes), f(P.PhdWeights), f(P.PhdPhases), f(P.StartPhases);
    f(P.StartWeights), f(P.IntAmplitudes), f(P.ExtinctFlags);
}

} // namespace

void AllocaPhantom(int32_t mode) {
    auto& P = PhantomArrays;
    if (mode == 1) {
        const int64_t n = ReflectionCounts.nrefl > 0 ? ReflectionCounts.nrefl : 0;
        int32_t failures = 0;
        ForEachArray(P, [&](auto& a) { failures += std::abs(a.Allocate(n)); });
        if (failures != 0) {
            WriteListing("AllocaPhantom Allocation error");
            FatalStop(" ");
            return;
        }
        P.NewPhases.fill(0);
        P.NewWeights.fill(0.0f);
        P.SwapArea.fill(0.0f);
        P.PhdWeights.fill(0.0f);
        P.PhdPhases.fill(0);
        P.StartPhases.fill(0);
        P.StartWeights.fill(0.0f);
        return;
    }
    bool failed = false;
    ForEachArray(P, [&](auto& a) {
        if (!failed && a.Release() != 0) failed = true;
    });
    if (failed) {
        WriteListing("AllocaPhantom deAllocation error");
        FatalStop(" ");
    }
}

} // namespace vek
