// Density modification on an rnase-sized grid (P 1 cell 64.9 x 78.3 x
// 38.8 Å, 80 x 96 x 48 points): the envelope mask of a map and histogram
// matching, in grid points per second, beside two FFTW transforms of the
// same grid.
#include <benchmark/benchmark.h>

#include <random>

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/HistogramLibrary.h"
#include "core/maps/FftBox.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace {

using namespace vek;

void SetUpGrid() {
    float p[13] = {64.9f, 78.3f, 38.8f, 90, 90, 90};
    SetCell(p);
    SymmetryData.opCount = 1;
    SymmetryData.rot(1) = Mat3i::Identity();
    MapGrids.MapGrid = {80, 96, 48};
    AllocMappa(2);
    AllocMappa(1);
    ReflLimits.MaxS2 = 0.25f / (2.5f * 2.5f);
    ReflectionCounts.HklMax[0] = 26;
    ReflectionCounts.HklMax[1] = 32;
    ReflectionCounts.HklMax[2] = 16;
    EdmControl.EnvelopeSphereRadius = 6.0f;
    EdmControl.FZero = EdmFZeroEstimate(0.5f, CrystalData.volume);
}

void FillRandom(Grid3& map, unsigned seed) {
    std::mt19937 gen(seed);
    std::normal_distribution<float> d(0.4f * CrystalData.volume, 0.3f * CrystalData.volume);
    for (std::size_t p = 0; p < map.size(); ++p) map.data()[p] = d(gen);
}

int64_t Points() { return int64_t{80} * 96 * 48; }

void BM_EnvelopeMaskFromMap(benchmark::State& state) {
    SetUpGrid();
    Grid3 source;
    source.Allocate(80, 96, 48);
    FillRandom(source, 1);
    for (auto _ : state) {
        state.PauseTiming();
        Mappa.MapSecond = source;
        state.ResumeTiming();
        EnvelopeMaskFromMap(0, 4.0f * ReflLimits.MaxS2, 0.5f, Mappa.MapSecond, MapFftPlans.Second);
        benchmark::DoNotOptimize(Mappa.MapSecond.data());
    }
    state.SetItemsProcessed(state.iterations() * Points());
}

void BM_TwoTransforms(benchmark::State& state) {
    SetUpGrid();
    FillRandom(Mappa.MapSecond, 1);
    EnsureMapPlans(Mappa.MapSecond, MapFftPlans.Second);
    for (auto _ : state) {
        ExecuteFftPlan(80, 96, 48, MapFftPlans.Second.RealToComplex);
        ExecuteFftPlan(80, 96, 48, MapFftPlans.Second.ComplexToReal);
        benchmark::DoNotOptimize(Mappa.MapSecond.data());
    }
    state.SetItemsProcessed(state.iterations() * Points());
}

void BM_HistogramMatching(benchmark::State& state) {
    SetUpGrid();
    auto& H = HistogramLibrary;
    H.Reset();
    H.libResCount = 2;
    H.libBinCount = 200;
    H.libResolution[0] = 4.0f;
    H.libResolution[1] = 2.0f;
    for (int k = 0; k < 2; ++k) {
        H.libRhoMin[static_cast<std::size_t>(k)] = -0.4f;
        H.libRhoMax[static_cast<std::size_t>(k)] = 1.6f;
    }
    for (int i = 1; i <= 200; ++i)
        for (int k = 1; k <= 2; ++k) H.libHist(i, k) = std::exp(-0.5f * ((i - 60.0f) / 25.0f) * ((i - 60.0f) / 25.0f));
    Grid3 source;
    source.Allocate(80, 96, 48);
    FillRandom(source, 2);
    for (std::size_t p = 0; p < Mappa.MapThird.size(); ++p) Mappa.MapThird.data()[p] = p % 2 ? 100.0f : 50.0f;
    for (auto _ : state) {
        state.PauseTiming();
        Mappa.MapCurrent = source;
        state.ResumeTiming();
        HistogramMatching(Mappa.MapCurrent, Mappa.MapThird);
        benchmark::DoNotOptimize(Mappa.MapCurrent.data());
    }
    state.SetItemsProcessed(state.iterations() * Points());
}

BENCHMARK(BM_EnvelopeMaskFromMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TwoTransforms)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistogramMatching)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
