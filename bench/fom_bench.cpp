// Figures of merit of a phase set: kernel runs (E-map, modification,
// inversion, correlations, weights and RAT) per second on a 72 x 72 x 72
// grid against the two raw transforms of that grid, and passes of the
// relation figures of a trial per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/TangentAlphas.h"
#include "bench/TwoTransforms.h"

namespace {

constexpr int Grid = 72;

// P 1 reflections with indices up to 12 and random |E| and phases.
struct KernelSetup {
    vek::FomKernelColumns c;
    KernelSetup() {
        using namespace vek;
        SymmetryData.opCount = 1;
        SymmetryData.centro = 0;
        SymmetryData.rot(1) = Mat3i::Identity();
        SymmetryData.trans(1) = Vec3f{0, 0, 0};
        MapGrids.MapGrid = {Grid, Grid, Grid};
        AllocMappa(1);
        std::vector<std::array<int, 3>> hkl;
        for (int h = 0; h <= 12; ++h)
            for (int k = -12; k <= 12; ++k)
                for (int l = -12; l <= 12; ++l)
                    if (h > 0 || k > 0 || (k == 0 && l > 0)) hkl.push_back({h, k, l});
        const int n = static_cast<int>(hkl.size());
        ReflectionStoreSize.nreflDim = n;
        Riflessi.hkl.Allocate(3, n);
        Riflessi.phaseWeight.Allocate(n, 1.0f);
        Riflessi.phaseCurrent.Allocate(n, 0);
        Riflessi.phaseCode.Allocate(n, 1);
        Riflessi.fCalc.Allocate(n, 0.0f);
        std::mt19937 gen(3);
        std::exponential_distribution<float> e2(1.0f);
        std::uniform_int_distribution<int> deg(1, 360);
        c.nrefl = n;
        c.SizeClass = 3;
        c.NormAmplitude.assign(n);
        c.PhaseDeg.assign(n);
        c.PhaseWeight.assign(n, 1.0f);
        c.SinThetaLambdaSq.assign(n, 0.01f);
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= 3; ++j) Riflessi.hkl(j, i) = hkl[i - 1][j - 1];
            c.NormAmplitude(i) = std::sqrt(e2(gen));
            c.PhaseDeg(i) = deg(gen);
        }
        std::sort(c.NormAmplitude.vec().begin(), c.NormAmplitude.vec().end(), std::greater<float>());
        FomInputs.WorkingReflectionCount = n / 3;
    }
};

void BM_KernelRun(benchmark::State& state) {
    static KernelSetup s;
    for (auto _ : state) {
        vek::FFomKernel(s.c, 1);
        benchmark::DoNotOptimize(vek::FomState.RAT);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TwoTransforms(benchmark::State& state) { vekbench::TwoTransforms(state, Grid); }

// 1000 strong reflections with 40 triplets each.
void BM_RelationFigures(benchmark::State& state) {
    using namespace vek;
    const int n = 1000, per = 40;
    std::vector<int32_t> iph, start{0};
    std::mt19937 gen(9);
    std::uniform_int_distribution<int> partner(1, n);
    for (int h = 1; h <= n; ++h) {
        for (int r = 0; r < per; ++r) iph.insert(iph.end(), {partner(gen), -partner(gen), 150, 0});
        start.push_back(start.back() + per);
    }
    iph.push_back(0);
    RelationListView view;
    view.iph = iph.data();
    view.QuartetOffset = static_cast<int32_t>(iph.size());
    view.Start = [&](int32_t list, int32_t h) { return list == 1 ? start[static_cast<std::size_t>(h - 1)] : 0; };
    FomKernelColumns c;
    c.nrefl = n;
    c.NormAmplitude.assign(n, 1.5f);
    c.PhaseWeight.assign(n, 1.0f);
    c.PhaseDeg.assign(n, 0);
    std::uniform_int_distribution<int> deg(1, 360);
    for (int i = 1; i <= n; ++i) c.PhaseDeg(i) = deg(gen);
    TrialFilingInputs.nstr = n;
    AlphaTables.KappaFactor = 0.2f;
    for (int i = 0; i < n; ++i) {
        AlphaTables.AlphaEstimate[static_cast<std::size_t>(i)] = 2.0f;
        AlphaTables.AlphaSigma[static_cast<std::size_t>(i)] = 0.5f;
    }
    AlphaTables.TotalAlphaVariance = 250.0f;
    for (auto _ : state) {
        TrialRelationSums(c, view);
        benchmark::DoNotOptimize(RelationFoms.mabs);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_KernelRun)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RelationFigures)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
