// Structure factors of the trial least squares (degree tables, symmetry
// table per reflection) and the diagonal least-squares cycles: a random
// structure of 100 carbon atoms in P 1 21 1 with the 5000 reflections of
// lowest resolution. Reports reflection x atom terms per second (each
// term one atom at one reflection, all operators) at 1 and 16 threads.
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/LsqCycleState.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/refine/DiagonalLsq.h"
#include "core/reflections/ModelStructureFactors.h"
#include "core/util/Listing.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <tuple>
#include <vector>

namespace {

using namespace vek;
using Z = std::size_t;
constexpr int kAtoms = 100;
constexpr int kReflections = 5000;

void SetUp() {
    static bool done = false;
    if (done)
        return;
    done = true;
    AttachUnit(6, std::tmpfile());
    float cell[13] = {15.0f, 12.0f, 18.0f, 90.0f, 100.0f, 90.0f};
    SetCell(cell);
    SymmetryData.SetSymbol("p 1 21 1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i{0, 0, 0}, status);
    CrystalData.nSpecies = 1;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 2 * kAtoms;
    CrystalData.speciesA(1) = {2.31f, 1.02f, 1.5886f, 0.865f};
    CrystalData.speciesB(1) = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
    CrystalData.speciesC(1) = 0.2156f;
    // The reflections of lowest s² with k >= 0.
    std::vector<std::tuple<float, int, int, int>> hkl;
    for (int h = -20; h <= 20; ++h)
        for (int k = 0; k <= 20; ++k)
            for (int l = -20; l <= 20; ++l) {
                if (h == 0 && k == 0 && l == 0)
                    continue;
                const Vec3f x(static_cast<float>(h), static_cast<float>(k), static_cast<float>(l));
                const Vec3f g = CrystalData.metricGstar * x;
                hkl.emplace_back(0.25f * (x(1) * g(1) + x(2) * g(2) + x(3) * g(3)), h, k, l);
            }
    std::sort(hkl.begin(), hkl.end());
    hkl.resize(kReflections);
    ReflectionStoreSize.nreflDim = kReflections;
    ReflectionCounts.nrefl = kReflections;
    ReflectionCounts.WilsonB = 3.0f;
    AllocRiflessi(1);
    for (int r = 1; r <= kReflections; ++r) {
        const auto& [s2, h, k, l] = hkl[static_cast<Z>(r - 1)];
        Riflessi.hkl(1, static_cast<Z>(r)) = h, Riflessi.hkl(2, static_cast<Z>(r)) = k,
                        Riflessi.hkl(3, static_cast<Z>(r)) = l;
        Riflessi.sinTheta2(static_cast<Z>(r)) = s2;
        Riflessi.fObs(static_cast<Z>(r)) = 10.0f + static_cast<float>(r % 13);
        Riflessi.eObs(static_cast<Z>(r)) = 1.0f;
        Riflessi.epsilon(static_cast<Z>(r)) = 1.0f;
        Riflessi.reflList(static_cast<Z>(r)) = r;
    }
    ImportState.AtomsPerAsu = kAtoms;
    ReflectionCounts.SizeClass = 3;
    AllocAtomi(1);
    AtomCounts.AtomCount = kAtoms;
    uint32_t state = 7u;
    const auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    for (int i = 1; i <= kAtoms; ++i) {
        for (Z c = 1; c <= 3; ++c)
            Atomi.AtPosition(c, static_cast<Z>(i)) = next();
        Atomi.AtPosition(5, static_cast<Z>(i)) = 1.0f;
        Atomi.AtBiso(static_cast<Z>(i)) = 3.0f;
        Atomi.AtCode(static_cast<Z>(i)) = 1;
    }
}

void BM_CalcStructureFactors(benchmark::State& state) {
    SetUp();
    SetModelStructureFactorThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        float scale = 0;
        int32_t stop = 0;
        CalcStructureFactors(0, 1, kReflections, scale, stop, 2);
        benchmark::DoNotOptimize(scale);
    }
    state.counters["terms/s"] =
        benchmark::Counter(static_cast<double>(kAtoms) * kReflections * state.iterations(),
                           benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CalcStructureFactors)
    ->Arg(1)
    ->Arg(2)
    ->Arg(4)
    ->Arg(16)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_IsotropicLsqCycle(benchmark::State& state) {
    SetUp();
    SetDiagonalLsqThreads(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        LsqCycleState.StepCount = 7;
        LsqCycleState.ModelMeanB = 3.0f;
        LsqCycleState.MinimumAtomCount = kAtoms;
        int32_t mode = 3, stop = 0;
        float scale = 0;
        IsotropicLsqCycles(mode, 1, 2, kReflections, scale,
                           stop); // one shift cycle, one statistics cycle
        benchmark::DoNotOptimize(scale);
    }
    state.counters["terms/s"] = benchmark::Counter(2.0 * kAtoms * kReflections * state.iterations(),
                                                   benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IsotropicLsqCycle)->Arg(1)->Arg(16)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
