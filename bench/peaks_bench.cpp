// Peak interpretation of a Fourier-sized peak list: 1000 peaks of an
// organic crystal in P 1 21 1 (about 18 cubic angstroms per peak), placed
// on a jittered grid of carbon-like spacing so that each peak has bonded
// neighbours. Measures Maincl in mode 5 (labelled peaks) and mode 2
// (peaks against the cell content); reports peaks per second.
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/peaks/PeakInterpretation.h"
#include "core/util/Listing.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>

namespace {

using namespace vek;

void SetUpCrystal() {
    float cell[13] = {26.0f, 13.0f, 26.0f, 90.0f, 95.0f, 90.0f};
    SetCell(cell);
    SymmetryData.SetSymbol("p 1 21 1");
    int status = 0;
    DeriveSymmetryOperators(0, Vec3i{0, 0, 0}, status);
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesZ(2) = 8;
    CrystalData.speciesInCell(1) = 1500;
    CrystalData.speciesInCell(2) = 500;
    CrystalData.speciesCovRadius(1) = 0.77f;
    CrystalData.speciesCovRadius(2) = 0.73f;
    CrystalData.speciesSymbol(1) = "c   ";
    CrystalData.speciesSymbol(2) = "o   ";
    for (int i = 1; i <= 2; ++i)
        for (int j = 1; j <= 2; ++j) {
            const auto k = static_cast<std::size_t>(((j - 1) * kMaxSpecies + (i - 1)) * 2);
            CrystalData.bondLimits[k] = 1.2f;
            CrystalData.bondLimits[k + 1] = 1.7f;
        }
}

PeakList MakePeaks(int n, bool labelled) {
    PeakList peaks;
    peaks.Resize(n);
    uint32_t state = 12345u;
    const auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(state >> 8) / 16777216.0f;
    };
    // A 20 x 5 x 10 grid of 1.3 x 1.3 x 1.3 A cells inside the half cell.
    for (int p = 0; p < n; ++p) {
        const int i = p % 20, j = (p / 20) % 5, k = p / 100;
        const auto pi = static_cast<std::size_t>(p);
        peaks.Position[pi] = Vec3f{(static_cast<float>(i) + 0.2f * next()) * 1.3f / 26.0f,
                                   (static_cast<float>(j) + 0.2f * next()) * 1.3f / 13.0f,
                                   (static_cast<float>(k) + 0.2f * next()) * 1.3f / 26.0f};
        peaks.Height[pi] = 1000.0f - static_cast<float>(p) * 0.5f;
        if (labelled)
            peaks.SpeciesCode[pi] = (p % 4 == 0 ? 2 : 1) * 10000 + p + 1;
    }
    return peaks;
}

void BM_Maincl(benchmark::State& state) {
    SetUpCrystal();
    AttachUnit(6, nullptr);
    const int n = static_cast<int>(state.range(0));
    const int mode = static_cast<int>(state.range(1));
    const PeakList start = MakePeaks(n, mode >= 4);
    for (auto _ : state) {
        PeakList peaks = start;
        benchmark::DoNotOptimize(Maincl(peaks, mode, 2));
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["fragments"] = PeakInterpretation.FragmentCount;
}
BENCHMARK(BM_Maincl)->Args({1000, 5})->Args({1000, 2})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
