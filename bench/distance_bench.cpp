// Time of the shortest lattice distance between two fractional positions
// in an oblique cell, with the offset that gives it (range 0) and alone
// (range 1, as the close-atom rejection asks it), over 10^5 pairs.
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Listing.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

void SetUpCell() {
    using namespace vek;
    static std::FILE* sink = std::fopen("/dev/null", "w");
    AttachUnit(6, sink);
    float cell[13] = {7.3f, 9.1f, 11.7f, 71.f, 103.f, 117.f};
    SetCell(cell);
    SetSpaceGroupTablePath(std::string(VEK_DATA_BUILD_DIR) + "/Vek.spg");
    SymmetryData.SetSymbol("P -1");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    SetUpSymmetryTables();
}

void BM_ShortestDistance(benchmark::State& state) {
    SetUpCell();
    constexpr int Pairs = 100000;
    std::mt19937 rng(5);
    std::uniform_real_distribution<float> u(-1.f, 1.f);
    std::vector<vek::Vec3f> a, b;
    for (int i = 0; i < Pairs; ++i) {
        a.emplace_back(u(rng), u(rng), u(rng));
        b.emplace_back(u(rng), u(rng), u(rng));
    }
    const bool alone = state.range(0) == 1;
    for (auto _ : state) {
        float sum = 0;
        vek::Vec3f v;
        for (int i = 0; i < Pairs; ++i)
            sum += alone ? vek::ShortestDistance(a[std::size_t(i)], b[std::size_t(i)])
                         : vek::ShortestDistance(a[std::size_t(i)], b[std::size_t(i)], v);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * Pairs);
}

} // namespace

BENCHMARK(BM_ShortestDistance)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
