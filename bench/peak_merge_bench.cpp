// The symmetry merge of the peak search: a stream of map maxima in
// P 21/c (cell 20 x 15 x 25 Å, merge distance 0.9 Å) merged one by one into
// the list of unique peaks, by the whole-list merge and through the cells
// of the stored peaks. range(0): candidates; range(1): 1 with the cells.
// Reports candidates per second.
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/UniquePeaks.h"

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <vector>

namespace {

using namespace vek;

void SetUpGroup() {
    float cell[13] = {20.0f, 15.0f, 25.0f, 90.0f, 90.0f, 90.0f};
    SetCell(cell);
    SymmetryData.SetSymbol("p 1 21/c 1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i{0, 0, 0}, status);
    const float f = 0.9f;
    FourierSetup.OperatorCount = SymmetryData.generalPositionCount;
    FourierSetup.MergeLimits = Vec3f(f / 20.0f, f / 15.0f, f / 25.0f);
    FourierSetup.MergeDistance2 = f * f;
    FourierSetup.MetricTensor = Mat3f::FromRows(400.0f, 0, 0, 0, 225.0f, 0, 0, 0, 625.0f);
}

void BM_MergeCandidate(benchmark::State& state) {
    SetUpGroup();
    const int n = int(state.range(0));
    const bool withCells = state.range(1) != 0;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    std::vector<std::array<float, 4>> stream(static_cast<std::size_t>(n));
    for (auto& p : stream) p = {u(rng), u(rng), u(rng), 1.0f + 100.0f * u(rng)};
    Atomi.AtPosition.Allocate(5, n + 1);
    int32_t kept = 0;
    for (auto _ : state) {
        PeakMergeCells cells;
        cells.Rebuild(0);
        int32_t count = 0;
        for (const auto& p : stream) {
            const auto slot = static_cast<std::size_t>(count + 1);
            for (int a = 0; a < 4; ++a) Atomi.AtPosition(static_cast<std::size_t>(a + 1), slot) = p[static_cast<std::size_t>(a)];
            if (!MergeCandidate(count, true, FourierSetup.MergeDistance2, 0, withCells ? &cells : nullptr)) continue;
            ++count;
            cells.Add(count);
        }
        kept = count;
        benchmark::DoNotOptimize(kept);
    }
    state.counters["kept"] = kept;
    state.SetItemsProcessed(state.iterations() * n);
    Atomi.AtPosition.Release();
}

BENCHMARK(BM_MergeCandidate)->Args({2000, 0})->Args({2000, 1})->Args({8000, 0})->Args({8000, 1})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
