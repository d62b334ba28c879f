// The VLD procedure's steps on a 72 x 72 x 72 grid: one EDM cycle with
// sigmaA weights, one DEDM step with the recombination of its partial and
// difference structures (a VLD cycle without its EDM cycles), against the
// two raw transforms of that grid.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/VldProcedure.h"
#include "bench/TwoTransforms.h"

namespace {

constexpr int Grid = 72;

// P 1 reflections with indices up to 12, random |E| (sorted, strongest
// first), phases and resolutions.
struct VldSetup {
    int n = 0;
    VldSetup() {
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
        n = static_cast<int>(hkl.size());
        ReflectionStoreSize.nreflDim = n;
        ReflectionCounts.nrefl = n;
        Riflessi.hkl.Allocate(3, n);
        for (auto* a : {&Riflessi.eObs, &Riflessi.fObs, &Riflessi.sinTheta2, &Riflessi.sigmaF, &Riflessi.fCalc,
                        &Riflessi.fCalcWork, &Riflessi.phaseWeight})
            a->Allocate(n, 0.0f);
        Riflessi.epsilon.Allocate(n, 1.0f);
        Riflessi.phaseCode.Allocate(n, 1);
        Riflessi.phaseCurrent.Allocate(n, 0);
        std::mt19937 gen(3);
        std::exponential_distribution<float> e2(1.0f);
        std::uniform_int_distribution<int> deg(1, 360);
        std::vector<float> e(static_cast<std::size_t>(n));
        for (float& v : e) v = std::sqrt(e2(gen));
        std::sort(e.begin(), e.end(), std::greater<float>());
        for (int i = 1; i <= n; ++i) {
            for (int j = 1; j <= 3; ++j) Riflessi.hkl(j, i) = hkl[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(j - 1)];
            const auto u = static_cast<std::size_t>(i);
            Riflessi.eObs(u) = Riflessi.fObs(u) = e[u - 1];
            const auto& h = hkl[u - 1];
            Riflessi.sinTheta2(u) = 0.0025f * static_cast<float>(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
            Riflessi.phaseCurrent(u) = deg(gen);
            Riflessi.phaseWeight(u) = 1.0f;
        }
        Mappa.MapThird.fill(0.0f);
        SigmaAShellWeights(1);
        AllocVldArrays();
        std::fill(VldArrays.NormFactor.begin(), VldArrays.NormFactor.end(), 1.0f);
        std::fill(VldArrays.VarianceTerm.begin(), VldArrays.VarianceTerm.end(), 1.05f);
        VldControl.WorkingSizeClass = 3;
        VldControl.Cycle = 4;
    }
    void EMap() const {
        using namespace vek;
        Array1<float> a(static_cast<std::size_t>(n));
        Array1<int32_t> p(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            a(static_cast<std::size_t>(i)) = Riflessi.eObs(static_cast<std::size_t>(i));
            p(static_cast<std::size_t>(i)) = Riflessi.phaseCurrent(static_cast<std::size_t>(i));
        }
        FillFftBox(a, p, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    }
};

VldSetup& Setup() {
    static VldSetup s;
    return s;
}

void BM_EdmCycle(benchmark::State& state) {
    VldSetup& s = Setup();
    s.EMap();
    for (auto _ : state) {
        vek::VldControl.PlannedEdmCycles = 1;
        vek::EdmCyclesSigmaA(0.025f, 0, 0);
        benchmark::DoNotOptimize(vek::VldControl.ResidEdm);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_DedmAndRecombination(benchmark::State& state) {
    VldSetup& s = Setup();
    for (auto _ : state) {
        s.EMap();
        float r = 0;
        vek::DedmProcedure(r);
        vek::CombinePhases_VLD();
        benchmark::DoNotOptimize(r);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_TwoTransforms(benchmark::State& state) { vekbench::TwoTransforms(state, Grid); }

} // namespace

BENCHMARK(BM_EdmCycle)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DedmAndRecombination)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
