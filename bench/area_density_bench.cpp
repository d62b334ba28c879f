// Density at single points by direct summation (the least-squares trial's
// check of its atoms): 2000 reflections of P 21 21 21, 60 points, on the
// pool's threads (bind the program with taskset to compare counts of
// cores).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/AreaDensity.h"

namespace {

using namespace vek;

void BM_DensityAtPoints(benchmark::State& state) {
    SymmetryData.SetSymbol("p 21 21 21");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i(0, 0, 0), status);
    const int n = 2000;
    ReflectionStoreSize.nreflDim = n;
    AllocRiflessi(1);
    std::mt19937 rng(3);
    std::uniform_int_distribution<int> index(-12, 12), angle(0, 359);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    MapCoefficients.Amplitude.assign(n);
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        Riflessi.hkl(1, ii) = index(rng);
        Riflessi.hkl(2, ii) = index(rng);
        Riflessi.hkl(3, ii) = index(rng);
        Riflessi.phase2(ii) = angle(rng);
        MapCoefficients.Amplitude(ii) = 1.0f + 9.0f * unit(rng);
    }
    MapCoefficients.Count = n;
    const int points = 60;
    std::vector<float> table(static_cast<std::size_t>(5 * points));
    for (int p = 0; p < points; ++p)
        for (int k = 0; k < 5; ++k) table[static_cast<std::size_t>(5 * p + k)] = k == 4 ? 1.0f : unit(rng);
    for (auto _ : state) {
        DensityAtPoints(table.data(), 5, points, 0);
        benchmark::DoNotOptimize(table.data());
    }
    state.counters["points/s"] = benchmark::Counter(static_cast<double>(points) * static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    AllocRiflessi(2);
}
BENCHMARK(BM_DensityAtPoints)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
