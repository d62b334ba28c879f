// Time of the index sorts on 10^6 keys: the partition sorts of real and
// integer keys, the gap-insertion descending index sort and the
// diminishing-gap exchange index sort, on random keys with few and with
// many repeated values.
#include "core/util/Sorting.h"

#include <benchmark/benchmark.h>

#include <numeric>
#include <random>
#include <vector>

namespace {

constexpr int Keys = 1000000;

// range(1): number of distinct values.
std::vector<float> RealKeys(int n, int distinct) {
    std::mt19937 rng(12345);
    std::uniform_int_distribution<int> d(0, distinct - 1);
    std::vector<float> k(static_cast<std::size_t>(n));
    for (float& v : k) v = float(d(rng)) * 0.25f;
    return k;
}

void BM_indexx_sp(benchmark::State& state) {
    const std::vector<float> keys = RealKeys(int(state.range(0)), int(state.range(1)));
    std::vector<std::int32_t> index(keys.size());
    for (auto _ : state) {
        vek::indexx_sp(keys, index);
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IndexSortInts(benchmark::State& state) {
    const std::vector<float> rk = RealKeys(int(state.range(0)), int(state.range(1)));
    std::vector<std::int32_t> keys(rk.size()), index(rk.size());
    for (std::size_t i = 0; i < rk.size(); ++i) keys[i] = std::int32_t(rk[i] * 4);
    for (auto _ : state) {
        vek::IndexSortInts(keys, index);
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IndexSortDescending(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<float> keys = RealKeys(n, int(state.range(1)));
    std::vector<std::int32_t> index(keys.size());
    for (auto _ : state) {
        std::iota(index.begin(), index.end(), 1);
        vek::IndexSortDescending(n, keys, index);
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_IndexSortCopy(benchmark::State& state) {
    const int n = int(state.range(0));
    const std::vector<float> keys = RealKeys(n, int(state.range(1)));
    std::vector<std::int32_t> index(keys.size());
    for (auto _ : state) {
        std::iota(index.begin(), index.end(), 1);
        vek::IndexSortCopy(1, keys, index, n);
        benchmark::DoNotOptimize(index.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

} // namespace

BENCHMARK(BM_indexx_sp)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortInts)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortDescending)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortCopy)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
