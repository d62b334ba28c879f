// Time of the 3D transforms of a 96 x 96 x 96 map (and of 72^3 and 45^3,
// whose odd planes are not all aligned alike) through the FFT plan service:
// forward r2c, backward c2r, and the pair as a map cycle does it, beside
// FFTW's own whole 3D transform on one thread (BM_WholeFftwRoundTrip; the
// service splits grids of 65536 points and more into planes and columns on
// the worker pool: run under taskset -c 0-N to set the thread count);
// the filling of the map box from the unique reflections with the
// transform (to compare with the plain backward transform), the map back to
// structure factors, and the peak search in grid points per second; the
// round trip on the grids of the median small-molecule sets.
#include "core/crystal/CellSetup.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapGrid.h"
#include "core/maps/PeakSearch.h"
#include "core/util/Fft.h"
#include "core/util/Listing.h"

#include <cstdio>

#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cmath>
#include <vector>

namespace {

struct MapGrid {
    vek::FftGrid g;
    std::vector<float> map;
    std::vector<std::complex<float>> coef;
    vek::FftPlanHandle forward = 0, backward = 0;

    explicit MapGrid(int n) : g{n, n, n}, map(g.RealSize()), coef(g.ComplexSize()) {
        vek::PlanFftRealToComplex3D(forward, n, n, n, map.data(), coef.data(), vek::FftEstimate);
        vek::PlanFftComplexToReal3D(backward, n, n, n, coef.data(), map.data(), vek::FftEstimate);
        for (std::size_t i = 0; i < map.size(); ++i) map[i] = float(std::sin(0.001 * double(i)));
    }
    ~MapGrid() {
        vek::DestroyFftPlan(forward);
        vek::DestroyFftPlan(backward);
    }
};

void BM_MapToCoefficients(benchmark::State& state) {
    MapGrid m(int(state.range(0)));
    for (auto _ : state) {
        vek::ExecuteFftPlan(0, 0, 0, m.forward);
        benchmark::DoNotOptimize(m.coef.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(m.g.RealSize()));
}

void BM_CoefficientsToMap(benchmark::State& state) {
    MapGrid m(int(state.range(0)));
    vek::ExecuteFftPlan(0, 0, 0, m.forward);
    const std::vector<std::complex<float>> coef = m.coef;
    for (auto _ : state) {
        state.PauseTiming();
        m.coef = coef; // c2r overwrites its input
        state.ResumeTiming();
        vek::ExecuteFftPlan(0, 0, 0, m.backward);
        benchmark::DoNotOptimize(m.map.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(m.g.RealSize()));
}

void BM_RoundTrip(benchmark::State& state) {
    MapGrid m(int(state.range(0)));
    for (auto _ : state) {
        vek::ExecuteFftPlan(0, 0, 0, m.forward);
        vek::ExecuteFftPlan(0, 0, 0, m.backward);
        benchmark::DoNotOptimize(m.map.data());
    }
}

void BM_WholeFftwRoundTrip(benchmark::State& state) {
    const int n = int(state.range(0));
    vek::FftGrid g{n, n, n};
    std::vector<float> map(g.RealSize());
    std::vector<std::complex<float>> coef(g.ComplexSize());
    auto* c = reinterpret_cast<fftwf_complex*>(coef.data());
    fftwf_plan forward = fftwf_plan_dft_r2c_3d(n, n, n, map.data(), c, FFTW_ESTIMATE);
    fftwf_plan backward = fftwf_plan_dft_c2r_3d(n, n, n, c, map.data(), FFTW_ESTIMATE);
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = float(std::sin(0.001 * double(i)));
    for (auto _ : state) {
        fftwf_execute(forward);
        fftwf_execute(backward);
        benchmark::DoNotOptimize(map.data());
    }
    fftwf_destroy_plan(forward);
    fftwf_destroy_plan(backward);
}

// The round trip on the grids of the median small-molecule sets (32 x 36 x
// 48 sucrose, 32 x 40 x 60 co110, 32 x 45 x 90 sh2185_cu, 72 x 72 x 48
// r3c_fecl) through the plan service, and FFTW's whole 3D transforms of the
// same grids on one thread. Grids of 65536 points and more run plane by
// plane on the pool, one thread per 16384 points.
void RoundTripOn(benchmark::State& state, bool whole) {
    const int nx = int(state.range(0)), ny = int(state.range(1)), nz = int(state.range(2));
    vek::FftGrid g{nx, ny, nz};
    std::vector<float> map(g.RealSize());
    std::vector<std::complex<float>> coef(g.ComplexSize());
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = float(std::sin(0.001 * double(i)));
    auto* c = reinterpret_cast<fftwf_complex*>(coef.data());
    fftwf_plan wf = nullptr, wb = nullptr;
    vek::FftPlanHandle forward = 0, backward = 0;
    if (whole) {
        wf = fftwf_plan_dft_r2c_3d(nz, ny, nx, map.data(), c, FFTW_ESTIMATE);
        wb = fftwf_plan_dft_c2r_3d(nz, ny, nx, c, map.data(), FFTW_ESTIMATE);
    } else {
        vek::PlanFftRealToComplex3D(forward, nx, ny, nz, map.data(), coef.data(), vek::FftEstimate);
        vek::PlanFftComplexToReal3D(backward, nx, ny, nz, coef.data(), map.data(), vek::FftEstimate);
    }
    for (auto _ : state) {
        if (whole) {
            fftwf_execute(wf);
            fftwf_execute(wb);
        } else {
            vek::ExecuteFftPlan(0, 0, 0, forward);
            vek::ExecuteFftPlan(0, 0, 0, backward);
        }
        benchmark::DoNotOptimize(map.data());
    }
    if (whole) {
        fftwf_destroy_plan(wf);
        fftwf_destroy_plan(wb);
    }
    vek::DestroyFftPlan(forward);
    vek::DestroyFftPlan(backward);
    state.SetItemsProcessed(state.iterations() * std::int64_t(g.RealSize()));
}

void BM_RoundTripSetGrid(benchmark::State& state) { RoundTripOn(state, false); }
void BM_WholeFftwRoundTripSetGrid(benchmark::State& state) { RoundTripOn(state, true); }

void SetGrids(benchmark::internal::Benchmark* b) {
    b->Args({32, 36, 48})->Args({32, 40, 60})->Args({32, 45, 90})->Args({72, 72, 48});
}

void BM_Planning(benchmark::State& state) {
    const int n = int(state.range(0));
    vek::FftGrid g{n, n, n};
    std::vector<float> map(g.RealSize());
    std::vector<std::complex<float>> coef(g.ComplexSize());
    for (auto _ : state) {
        vek::FftPlanHandle h = 0;
        vek::PlanFftRealToComplex3D(h, n, n, n, map.data(), coef.data(), vek::FftEstimate);
        vek::DestroyFftPlan(h);
    }
}

// P 1 21 1, a 96^3 grid and the unique reflections of |h|, |k|, |l| <= 30
// (about 27,000) with amplitudes and phases.
struct BoxSetUp {
    vek::Array1<float> amp;
    vek::Array1<int32_t> phase;
    int32_t n = 0;
    BoxSetUp() {
        using namespace vek;
        static std::FILE* sink = std::fopen("/dev/null", "w");
        AttachUnit(6, sink);
        float cell[13] = {20, 22, 24, 90, 100, 90};
        SetCell(cell);
        SetSpaceGroupTablePath(std::string(VEK_DATA_BUILD_DIR) + "/Vek.spg");
        SymmetryData.SetSymbol("P 1 21 1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        SetUpSymmetryTables();
        MapGrids.MapGrid = {96, 96, 96};
        AllocMappa(2);
        AllocMappa(1);
        std::vector<std::array<int, 3>> hkl;
        for (int h = 0; h <= 30; ++h)
            for (int k = 0; k <= 30; ++k)
                for (int l = -30; l <= 30; ++l)
                    if (h > 0 || l > 0 || (l == 0 && k > 0)) hkl.push_back({h, k, l});
        n = static_cast<int32_t>(hkl.size());
        if (Riflessi.hkl.allocated()) Riflessi.hkl.Release();
        Riflessi.hkl.Allocate(3, n);
        amp.assign(static_cast<std::size_t>(n));
        phase.assign(static_cast<std::size_t>(n));
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            for (std::size_t c = 1; c <= 3; ++c) Riflessi.hkl(c, ii) = hkl[ii - 1][c - 1];
            amp(ii) = 100.0f / (1.0f + static_cast<float>(i % 97));
            phase(ii) = (i * 37) % 360;
        }
    }
};

void BM_FillFftBox(benchmark::State& state) {
    BoxSetUp s;
    for (auto _ : state) {
        vek::FillFftBox(s.amp, s.phase, s.n, 0, vek::Mappa.MapCurrent, vek::MapFftPlans.Main);
        benchmark::DoNotOptimize(vek::Mappa.MapCurrent.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.n));
}

// The map back to amplitudes and phases of the same reflections: the
// forward transform and the sum over the symmetry equivalents of each
// reflection (shared out over the cores the run is bound to).
void BM_MapToStructureFactors(benchmark::State& state) {
    using namespace vek;
    BoxSetUp s;
    FillFftBox(s.amp, s.phase, s.n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    for (auto* a : {&Riflessi.phaseWeight}) {
        if (a->allocated()) a->Release();
        a->Allocate(s.n, 0.0f);
    }
    if (Riflessi.phaseCode.allocated()) Riflessi.phaseCode.Release();
    Riflessi.phaseCode.Allocate(s.n, 1);
    Array1<float> amp = s.amp;
    Array1<int32_t> phase = s.phase;
    for (auto _ : state) {
        MapToStructureFactors(phase, amp, s.n, 96, 96, 96, MapFftPlans.Main, Mappa.MapCurrent);
        benchmark::DoNotOptimize(amp.data());
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(s.n));
}

void BM_SearchMapPeaks(benchmark::State& state) {
    using namespace vek;
    BoxSetUp s;
    FillFftBox(s.amp, s.phase, s.n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    const std::vector<float> map(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    Atomi.AtPosition.Allocate(5, 2000);
    Atomi.AtCode.Allocate(2000);
    AtomCounts.AtomCapacity = 2000;
    MapModule.MapGridMode = 1;
    int32_t control = 0;
    SetUpFourier(control);
    FourierSetup.ExpectedAtoms = 200;
    FourierSetup.PeakCountTable[0] = 200;
    PeakSearchSettings.StructureSizeClass = 3;
    PeakSearchSettings.ScanThreads = static_cast<int32_t>(state.range(0));
    for (auto _ : state) {
        int32_t reflections = 0, status = 0;
        SearchMapPeaks(1, 1, reflections, status);
        benchmark::DoNotOptimize(AtomCounts.AtomCount);
    }
    state.SetItemsProcessed(state.iterations() * std::int64_t(map.size()));
    Atomi.AtPosition.Release();
    Atomi.AtCode.Release();
}

} // namespace

BENCHMARK(BM_FillFftBox)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MapToStructureFactors)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SearchMapPeaks)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MapToCoefficients)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CoefficientsToMap)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTrip)->Arg(45)->Arg(72)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeFftwRoundTrip)->Arg(45)->Arg(72)->Arg(96)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RoundTripSetGrid)->Apply(SetGrids)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_WholeFftwRoundTripSetGrid)->Apply(SetGrids)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_Planning)->Arg(96)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
