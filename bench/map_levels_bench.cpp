// Time of the per-point passes of a density-modification cycle on a
// 96 x 96 x 96 map, in grid points per second: the map statistics with the
// 501-bin histogram and its density levels (the bins counted plane by plane
// on the worker pool), and the cut-off pass of rule 1
// (zero below the level) and rule 5 (with an envelope).
#include "core/data/Maps.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int Side = 96;

float Density(std::int64_t i) { return float(std::sin(0.001 * double(i)) + 0.3 * std::cos(0.037 * double(i))); }

void BM_MapHistogramThresholds(benchmark::State& state) {
    const std::int64_t n = std::int64_t(Side) * Side * Side;
    std::vector<float> map(static_cast<std::size_t>(n)), envelope(static_cast<std::size_t>(n));
    for (std::int64_t i = 0; i < n; ++i) {
        map[std::size_t(i)] = Density(i);
        envelope[std::size_t(i)] = (i / 7) % 3 ? 100.f : 0.f;
    }
    const int mode = int(state.range(0));
    for (auto _ : state) {
        vek::MapHistogramThresholds(mode, map.data(), envelope.data(), Side, Side, Side, n / 5, n / 5);
        benchmark::DoNotOptimize(vek::MapLevels.DensityLevelPos);
    }
    state.SetItemsProcessed(state.iterations() * n);
}

void BM_CutOffPass(benchmark::State& state) {
    vek::MapGrids.MapGrid = {Side, Side, Side};
    vek::Grid3 start, map, envelope;
    start.Allocate(Side, Side, Side);
    map.Allocate(Side, Side, Side);
    envelope.Allocate(Side, Side, Side);
    const std::int64_t n = std::int64_t(Side) * Side * Side;
    for (std::int64_t i = 0; i < n; ++i) {
        start.data()[i] = Density(i);
        envelope.data()[i] = (i / 7) % 3 ? 100.f : 50.f;
    }
    vek::MapLevels.DensityLevelPos = 0.4f;
    vek::MapLevels.DensityLevelFraction = 0.2f;
    const int rule = int(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(start.data(), start.data() + n, map.data());
        state.ResumeTiming();
        vek::MarkEnvelopePoints(map, envelope, 0.0f, rule, rule == 5 ? 1 : 0);
        benchmark::DoNotOptimize(map.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

} // namespace

BENCHMARK(BM_MapHistogramThresholds)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CutOffPass)->Arg(1)->Arg(5)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
