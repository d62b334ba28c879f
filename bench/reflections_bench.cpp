// A %data section on MTZ files of 50,000 to 200,000 reflections: reading,
// reduction to representatives, merging, the generated reflections, the
// Wilson plot and the normalised structure factors. The files (P 21 21 21
// to 1.5 A, the cell growing with the count up to 100 x 110 x 120 A, random
// amplitudes with a Wilson fall-off) are made by the benchmark itself
// through the work-file writer. Reports reflections per second (flat when
// the work grows linearly) and the peak resident memory.
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/MtzWriting.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/Listing.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <string>

namespace {

std::string MakeMtz(int Reflections) {
    const std::string stem = "/tmp/vek_reflections_bench_" + std::to_string(Reflections);
    // The cell grows with the count, so every file covers the same sphere.
    const float grow = std::cbrt(static_cast<float>(Reflections) / 200000.0f);
    float cell[13] = {100 * grow, 110 * grow, 120 * grow, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
    vek::SetCell(cell);
    vek::SymmetryData.SetSymbol("p 21 21 21");
    int status = 0;
    vek::InterpretSpaceGroupSymbol(status);
    vek::ReflectionStoreSize.nreflDim = Reflections;
    vek::AllocRiflessi(1);
    std::mt19937 rng(4711);
    std::exponential_distribution<float> intensity(1.0f);
    int n = 0;
    for (int h = 0; h < 200 && n < Reflections; ++h)
        for (int k = 0; k < 200 && n < Reflections; ++k)
            for (int l = 0; l < 200 && n < Reflections; ++l) {
                if (vek::SystematicAbsenceTest(h, k, l)) continue;
                const float s2 = vek::ReflectionS2Of(h, k, l);
                if (s2 > 0.11f) break; // d = 1.5 A
                ++n;
                const auto i = static_cast<std::size_t>(n);
                vek::Riflessi.hkl(1, i) = h;
                vek::Riflessi.hkl(2, i) = k;
                vek::Riflessi.hkl(3, i) = l;
                const float f = std::sqrt(1000.0f * std::exp(-2.0f * 20.0f * s2) * intensity(rng));
                vek::Riflessi.fObs(i) = f;
                vek::Riflessi.sigmaF(i) = 0.05f * f + 1.0f;
            }
    vek::ReflectionStoreSize.nreflDim = n;
    std::string name;
    vek::WriteStartMtz(stem, 0, status, &name);
    vek::AllocRiflessi(2);
    return name;
}

long PeakResidentKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

void BM_DataSectionFromMtz(benchmark::State& state) {
    std::FILE* quiet = std::fopen("/dev/null", "w");
    vek::AttachUnit(6, quiet);
    const int wanted = static_cast<int>(state.range(0));
    const std::string mtz = MakeMtz(wanted);
    const double f = std::cbrt(wanted / 200000.0);
    const double v = wanted / 200000.0;
    const std::vector<std::string> lines = {"cell " + std::to_string(100 * f) + " " + std::to_string(110 * f) + " " +
                                                std::to_string(120 * f) + " 90 90 90",
                                            "spac p 21 21 21",
                                            "cont C " + std::to_string(static_cast<int>(20000 * v)) + " N " +
                                                std::to_string(static_cast<int>(5500 * v)) + " O " +
                                                std::to_string(static_cast<int>(6000 * v)) + " S " + std::to_string(static_cast<int>(200 * v)),
                                            "mtz " + mtz};
    int n = 0;
    for (auto _ : state) {
        int status = 0;
        vek::RunDataSection(lines, status);
        if (status != 0) state.SkipWithError("data section failed");
        n = vek::ReflectionCounts.nrefl;
    }
    state.SetItemsProcessed(state.iterations() * n);
    state.counters["reflections"] = n;
    state.counters["generated"] = vek::ReflectionCounts.numbgen;
    state.counters["peak_MB"] = static_cast<double>(PeakResidentKb()) / 1024.0;
    vek::AttachUnit(6, nullptr);
    std::fclose(quiet);
}
// 50,000 to 200,000 reflections: the time per reflection stays flat.
BENCHMARK(BM_DataSectionFromMtz)->Arg(50000)->Arg(100000)->Arg(200000)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
