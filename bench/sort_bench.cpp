// Time of the index sorts on 10^6 keys: the partition sorts of real and
// integer keys, the gap-insertion descending index sort and the
// diminishing-gap exchange index sort, on random keys with few and with
// many repeated values; of the record sort on 2 10^4 records; and of the
// equal-count binned fit that sorts such records.
#include "core/util/BinnedFits.h"
#include "core/util/Sorting.h"

#include <benchmark/benchmark.h>

#include <algorithm>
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

// Records of four reals keyed by the first, as the equal-count binned fit
// sorts its work table: range(0) records, range(1) distinct key values
// (0: every key distinct).
void BM_SortRecords(benchmark::State& state) {
    const int n = int(state.range(0));
    std::vector<float> keys;
    if (state.range(1) > 0) {
        keys = RealKeys(n, int(state.range(1)));
    } else {
        for (int r = 0; r < n; ++r) keys.push_back(float(r) * 0.25f);
        std::shuffle(keys.begin(), keys.end(), std::mt19937(3));
    }
    std::vector<float> start(std::size_t(n) * 4);
    for (int r = 0; r < n; ++r) {
        start[std::size_t(r) * 4] = keys[std::size_t(r)];
        start[std::size_t(r) * 4 + 1] = float(r % 97);
        start[std::size_t(r) * 4 + 2] = float(r + 1);
    }
    std::vector<float> table;
    for (auto _ : state) {
        table = start;
        vek::SortRecords(table, 4, 1, n, -1);
        benchmark::DoNotOptimize(table.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The equal-count binned fit of n weights as the phase steps call it
// (5000 reflections; 10^5 map points of the density steps): range(0) the
// mode (1 onto the distribution of tied E values, 3 onto the analytic weight
// density); range(1) the number of distinct x (0: all); range(2) n.
void BM_EqualCountBinFit(benchmark::State& state) {
    const int n = int(state.range(2)), mode = int(state.range(0)), levels = int(state.range(1));
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> u(0.01f, 0.99f);
    std::vector<float> x0(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        x0[std::size_t(i)] = levels > 0 ? 0.01f + float(i % levels) * (0.98f / float(levels))
                                        : 0.01f + float(i) * (0.98f / float(n));
        y[std::size_t(i)] = float(int(u(rng) * 300)) / 100;
    }
    std::shuffle(x0.begin(), x0.end(), rng);
    std::vector<float> x;
    for (auto _ : state) {
        x = x0;
        vek::EqualCountBinFit(x, y, n, 100, 25, mode);
        benchmark::DoNotOptimize(x.data());
    }
    state.SetItemsProcessed(state.iterations() * n);
}

BENCHMARK(BM_indexx_sp)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortInts)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortDescending)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IndexSortCopy)->Args({Keys, 1000})->Args({Keys, 1 << 30})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_SortRecords)->Args({20000, 1000})->Args({20000, 0})->Unit(benchmark::kMillisecond);

BENCHMARK(BM_EqualCountBinFit)
    ->Args({1, 0, 5000})
    ->Args({3, 0, 5000})
    ->Args({1, 2000, 5000})
    ->Args({3, 2000, 5000})
    ->Args({1, 0, 100000})
    ->Args({4, 0, 100000})
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
