// The Free Lunch batch extension: cycles per second of NewExpand on a
// P 21 21 21 cell of 10 x 11 x 12 A whose random phased set to 1.1 A is
// extended to 0.8 A (one step of fifty cycles).
#include <benchmark/benchmark.h>

#include <cmath>
#include <algorithm>
#include <random>
#include <vector>

#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/NewExpand.h"
#include "core/density/WilsonShells.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace {

using namespace vek;

// Unique reflections to 0.8 A, the measured ones (d >= 1.1 A) first, with
// Wilson-distributed amplitudes and random phases.
void SetUp() {
    float p[13] = {10.0f, 11.0f, 12.0f, 90, 90, 90};
    SetCell(p);
    SymmetryData.SetSymbol("p 21 21 21");
    int st = 0;
    InterpretSpaceGroupSymbol(st);
    std::vector<std::array<int, 4>> rows; // h k l, measured flag
    ReflLimits.S2Limit = 1.0e8f;
    for (int h = 0; h <= 13; ++h)
        for (int k = 0; k <= 14; ++k)
            for (int l = 0; l <= 15; ++l) {
                if (h + k + l == 0) continue;
                const float s2 = ReflectionS2Of(h, k, l);
                if (s2 > 0.25f / 0.64f) continue;
                rows.push_back({h, k, l, s2 <= 0.25f / 1.21f ? 1 : 0});
            }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a[3] > b[3]; });
    int nobs = 0;
    for (const auto& r : rows) nobs += r[3];
    const int ntot = static_cast<int>(rows.size());
    ReflectionStoreSize.nreflDim = ntot;
    AllocRiflessi(1);
    auto& C = ReflectionCounts;
    C.nrefl = nobs, C.numbgen = ntot - nobs, C.NPhasing = 300, C.SizeClass = 2;
    std::mt19937 gen(5);
    std::exponential_distribution<float> e2(1.0f);
    std::uniform_int_distribution<int> phase(1, 360);
    auto& R = Riflessi;
    for (int i = 1; i <= ntot; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto& r = rows[ii - 1];
        R.hkl(1, ii) = r[0], R.hkl(2, ii) = r[1], R.hkl(3, ii) = r[2];
        R.sinTheta2(ii) = ReflectionS2Of(r[0], r[1], r[2]);
        R.phaseCode(ii) = 1;
        R.epsilon(ii) = 1;
        R.eObs(ii) = r[3] ? std::sqrt(e2(gen)) : 0.0f;
        R.fObs(ii) = R.eObs(ii);
        R.phaseCurrent(ii) = r[3] ? phase(gen) : 0;
        R.phaseWeight(ii) = r[3] ? 1.0f : 0.0f;
    }
    ReflLimits.MaxS2 = 0.25f / 0.64f;
    float d = 0.8f;
    FitGridToSymmetry(d);
    AllocMappa(2);
    AllocMappa(1);
    EdmControl.ProteinFraction = 1.0f;
    AllocHistoStuff(1);
    SetUpResolutionShells(-1);
}

void BM_NewExpandCycles(benchmark::State& state) {
    SetUp();
    auto& R = Riflessi;
    const std::size_t n = R.phaseWeight.size();
    std::vector<float> w(R.phaseWeight.data(), R.phaseWeight.data() + n);
    std::vector<int32_t> phi(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
    for (auto _ : state) {
        state.PauseTiming();
        std::copy(w.begin(), w.end(), R.phaseWeight.data());
        std::copy(phi.begin(), phi.end(), R.phaseCurrent.data());
        state.ResumeTiming();
        NewExpand(ReflectionCounts.nrefl, 1.1f, 0.8f);
    }
    state.counters["cycles_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * 50.0, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NewExpandCycles)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
