// The worker pool (core/util/WorkerPool.h): the cost of one call handing
// out pieces that do nothing (the price of a parallel pass over few
// pieces), and a pass over the 96 planes of a 96^3 map (a sum of squares
// per plane, joined in plane order) beside the same pass on the calling
// thread. Run under taskset -c 0-N to give the pool N + 1 threads.
#include "core/util/WorkerPool.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace {

void BM_EmptyCall(benchmark::State& state) {
    const int64_t pieces = state.range(0);
    for (auto _ : state) vek::ParallelFor(pieces, [](int64_t i) { benchmark::DoNotOptimize(i); });
    state.SetItemsProcessed(state.iterations());
}

struct Map96 {
    static constexpr int Side = 96;
    std::vector<float> map;
    std::vector<double> planes;
    Map96() : map(std::size_t(Side) * Side * Side), planes(Side) {
        for (std::size_t i = 0; i < map.size(); ++i) map[i] = float(std::sin(0.001 * double(i)));
    }
    void Plane(int32_t z) {
        const std::size_t plane = std::size_t(Side) * Side;
        double s = 0;
        for (std::size_t i = std::size_t(z) * plane; i < std::size_t(z + 1) * plane; ++i) s += double(map[i]) * map[i];
        planes[std::size_t(z)] = s;
    }
    double Joined() const {
        double s = 0;
        for (double p : planes) s += p;
        return s;
    }
};

void BM_PlanePass(benchmark::State& state) {
    Map96 m;
    const bool pool = state.range(0) != 0;
    for (auto _ : state) {
        if (pool)
            vek::ForEachPlane(Map96::Side, int64_t(Map96::Side) * Map96::Side, [&](int32_t z) { m.Plane(z); });
        else
            for (int32_t z = 0; z < Map96::Side; ++z) m.Plane(z);
        benchmark::DoNotOptimize(m.Joined());
    }
    state.SetItemsProcessed(state.iterations() * int64_t(m.map.size()));
}

} // namespace

BENCHMARK(BM_EmptyCall)->Arg(16)->Arg(256)->UseRealTime();
BENCHMARK(BM_PlanePass)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

BENCHMARK_MAIN();
