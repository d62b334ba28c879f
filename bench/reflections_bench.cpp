// A %data section on a 200,000-reflection MTZ file: reading, reduction to
// representatives, merging, the Wilson plot and the normalised structure
// factors. The MTZ file (P 21 21 21, 100 x 110 x 120 A, random amplitudes
// with a Wilson fall-off) is made once by the benchmark itself through the
// work-file writer. Reports reflections per second and the peak resident
// memory of the process.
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

constexpr int Reflections = 200000;

std::string MakeMtz() {
    const std::string stem = "/tmp/vek_reflections_bench";
    float cell[13] = {100, 110, 120, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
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
    static const std::string mtz = MakeMtz();
    const std::vector<std::string> lines = {"cell 100 110 120 90 90 90", "spac p 21 21 21",
                                            "cont C 20000 N 5500 O 6000 S 200", "mtz " + mtz};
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
BENCHMARK(BM_DataSectionFromMtz)->Unit(benchmark::kMillisecond);

} // namespace
BENCHMARK_MAIN();
