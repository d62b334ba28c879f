// The reference of the map benchmarks: one complex-to-real and one
// real-to-complex transform of a Grid^3 map per iteration.
#pragma once

#include <benchmark/benchmark.h>

#include <complex>
#include <vector>

#include "core/util/Fft.h"

namespace vekbench {

inline void TwoTransforms(benchmark::State& state, int grid) {
    vek::FftGrid g{grid, grid, grid};
    std::vector<float> map(g.RealSize(), 0.5f);
    std::vector<std::complex<float>> coef(g.ComplexSize());
    vek::FftPlanHandle forward = 0, backward = 0;
    vek::PlanFftRealToComplex3D(forward, grid, grid, grid, map.data(), coef.data(), vek::FftEstimate);
    vek::PlanFftComplexToReal3D(backward, grid, grid, grid, coef.data(), map.data(), vek::FftEstimate);
    for (auto _ : state) {
        vek::ExecuteFftPlan(0, 0, 0, backward);
        vek::ExecuteFftPlan(0, 0, 0, forward);
        benchmark::DoNotOptimize(map.data());
    }
    vek::DestroyFftPlan(forward);
    vek::DestroyFftPlan(backward);
    state.SetItemsProcessed(state.iterations());
}

} // namespace vekbench
