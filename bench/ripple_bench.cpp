// The radial sampling of the truncation-ripple correction map: the distance
// of every grid point to the nearest symmetry equivalent of the map's
// maximum, on a P 21 21 21 cell of 20 x 25 x 30 A at a 1 A data resolution
// (grid step about d/3, 60 x 75 x 90 points), in grid points per second.
#include <benchmark/benchmark.h>

#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/density/RippleCorrectionMap.h"

namespace {

using namespace vek;

void SetUpCell() {
    float p[13] = {20.0f, 25.0f, 30.0f, 90, 90, 90};
    SetCell(p);
    SymmetryData.SetSymbol("p 21 21 21");
    int st = 0;
    InterpretSpaceGroupSymbol(st);
}

void BM_RippleRadialSampling(benchmark::State& state) {
    SetUpCell();
    const int32_t nx = 60, ny = 75, nz = 90;
    std::vector<float> d;
    float distmax = 0;
    for (auto _ : state) {
        RadialDistances(nx, ny, nz, {0.1f, 0.2f, 0.3f}, d, distmax);
        benchmark::DoNotOptimize(d.data());
    }
    state.SetItemsProcessed(state.iterations() * int64_t{nx} * ny * nz);
}
BENCHMARK(BM_RippleRadialSampling)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
