// Time of the 3D transforms of a 96 x 96 x 96 map through the FFT plan
// service: forward r2c, backward c2r, and the pair as a map cycle does it.
#include "core/util/Fft.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

struct MapGrid {
    vek::FftGrid g;
    std::vector<float> map;
    std::vector<std::complex<float>> coef;
    vek::FftPlanHandle forward = 0, backward = 0;

    explicit MapGrid(int n) : g{n, n, n}, map(g.RealSize()), coef(g.ComplexSize()) {
        vek::PlanFftRealToComplex3D(forward, n, n, n, map.data(), coef.data(), vek::FftEstimate);
        vek::PlanFftComplexToReal3D(backward, n, n, n, coef.data(), map.data(), vek::FftEstimate);
        for (std::size_t i = 0; i < map.size(); ++i) map[i] = float(std::sin(0.001 * double(i)));
    }
    ~MapGrid() {
        vek::DestroyFftPlan(forward);
        vek::DestroyFftPlan(backward);
    }
};

void BM_MapToCoefficients(benchmark::State& state) {
    MapGrid m(int(state.range(0)));
    for (auto _ : state) {
        vek::ExecuteFftPlan(0, 0, 0, m.forward);
        benchmark::DoNotOptimize(m.coef.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(m.g.RealSize()));
}

void BM_CoefficientsToMap(benchmark::State& state) {
    MapGrid m(int(state.range(0)));
    vek::ExecuteFftPlan(0, 0, 0, m.forward);
    const std::vector<std::complex<float>> coef = m.coef;
    for (auto _ : state) {
        state.PauseTiming();
        m.coef = coef; // c2r overwrites its input
        state.ResumeTiming();
        vek::ExecuteFftPlan(0, 0, 0, m.backward);
        benchmark::DoNotOptimize(m.map.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(m.g.RealSize()));
}

void BM_RoundTrip(benchmark::State& state) {
    MapGrid m(int(state.range(0)));
    for (auto _ : state) {
        vek::ExecuteFftPlan(0, 0, 0, m.forward);
        vek::ExecuteFftPlan(0, 0, 0, m.backward);
        benchmark::DoNotOptimize(m.map.data());
    }
}

void BM_Planning(benchmark::State& state) {
    const int n = int(state.range(0));
    vek::FftGrid g{n, n, n};
    std::vector<float> map(g.RealSize());
    std::vector<std::complex<float>> coef(g.ComplexSize());
    for (auto _ : state) {
        vek::FftPlanHandle h = 0;
        vek::PlanFftRealToComplex3D(h, n, n, n, map.data(), coef.data(), vek::FftEstimate);
        vek::DestroyFftPlan(h);
    }
}

} // namespace

BENCHMARK(BM_MapToCoefficients)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CoefficientsToMap)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RoundTrip)->Arg(96)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Planning)->Arg(96)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
