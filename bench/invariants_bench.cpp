// Triplet search and P-10 estimates for 4000 strong reflections of a
// synthetic P 21 21 21 data set (Wilson-distributed |E|): triplets found
// per second and P-10 estimates per second at 1 and 16 threads; the
// psi-zero triplets, negative-quartet search and quintet re-estimate of
// the quartets for 600 strong and 400 weak reflections
// (the pool's threads: bind the program with taskset to compare counts of
// cores).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/phasing/Invariants.h"
#include "core/phasing/InvariantsInternal.h"
#include "core/phasing/Quartets.h"
#include "core/util/Listing.h"

namespace {

using namespace vek;

void SetUpData(int strong, int weak = 0) {
    SymmetryData.SetSymbol("p 21 21 21");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i(0, 0, 0), status);
    struct R {
        int h, k, l;
        float e;
    };
    std::vector<R> refl;
    std::mt19937 rng(5);
    std::exponential_distribution<float> z(1.0f);
    for (int h = 0; h <= 14; ++h)
        for (int k = 0; k <= 16; ++k)
            for (int l = 0; l <= 20; ++l) {
                if (h + k + l == 0) continue;
                if ((h == 0 && k == 0 && l % 2) || (h == 0 && l == 0 && k % 2) || (k == 0 && l == 0 && h % 2)) continue;
                refl.push_back({h, k, l, std::sqrt(z(rng))});
            }
    std::sort(refl.begin(), refl.end(), [](const R& a, const R& b) { return a.e > b.e; });
    const int n = static_cast<int>(refl.size());
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Riflessi.hkl(1, ii) = refl[ii - 1].h;
        Riflessi.hkl(2, ii) = refl[ii - 1].k;
        Riflessi.hkl(3, ii) = refl[ii - 1].l;
        Riflessi.eObs(ii) = refl[ii - 1].e;
        Riflessi.phaseCode(ii) = 1;
    }
    auto& C = ReflectionCounts;
    C.NStored = C.nrefl = n;
    C.NPhasing = strong;
    C.NWeak = weak;
    C.SizeClass = 5;
    C.HklMax[0] = 14;
    C.HklMax[1] = 16;
    C.HklMax[2] = 20;
    PrepareInvariantWorkArrays();
    InvariantsControl.CochranFactor = 1.0f / std::sqrt(4.0f * 300.0f);
}

void BM_TripletSearch(benchmark::State& state) {
    SetUpData(4000);
    int found = 0;
    for (auto _ : state) {
        RelationCountsRecord counts;
        int status = 0;
        SetUpRelationships(0, counts, 1, status);
        found = InvariantsControl.TripletsFound;
    }
    state.counters["triplets"] = found;
    state.counters["triplets/s"] = benchmark::Counter(static_cast<double>(found) * static_cast<double>(state.iterations()),
                                                      benchmark::Counter::kIsRate);
}
BENCHMARK(BM_TripletSearch)->Unit(benchmark::kMillisecond);

void BM_P10Estimates(benchmark::State& state) {
    SetUpData(4000);
    RelationCountsRecord counts;
    int status = 0;
    SetUpRelationships(0, counts, 1, status);
    const int found = InvariantsControl.TripletsFound;
    for (auto _ : state) {
        state.PauseTiming();
        SetUpRelationships(0, counts, 1, status);
        auto& X = InvariantsControl;
        X.TripletLimit = 0;
        X.FreeVectorCount = 70;
        X.Gmin = 0.3f;
        X.GminGiven = 1;
        X.ThreadCount = static_cast<int32_t>(state.range(0));
        int warned = 1;
        state.ResumeTiming();
        EstimateTriplets(warned, counts, 1, status);
    }
    state.counters["estimates/s"] = benchmark::Counter(static_cast<double>(found) * static_cast<double>(state.iterations()),
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_P10Estimates)->Unit(benchmark::kMillisecond)->Iterations(2)->Arg(1)->Arg(16)->UseRealTime();

void BM_QuartetImprovement(benchmark::State& state) {
    SetUpData(600, 400);
    auto& X = InvariantsControl;
    int quartets = 0;
    for (auto _ : state) {
        state.PauseTiming();
        RelationCountsRecord counts;
        RelationSummary.Reset();
        int status = 0;
        X.UseQuartets = 1;
        X.UsePsiZero = 1;
        SetUpRelationships(0, counts, 1, status);
        int warned = 0;
        EstimateTriplets(warned, counts, 1, status);
        BuildPhasingRelations(1, 0);
        state.ResumeTiming();
        ImproveQuartets(counts, 1);
        quartets = counts.Stored(6);
    }
    state.counters["kept quartets"] = quartets;
}
BENCHMARK(BM_QuartetImprovement)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
