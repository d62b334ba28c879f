// Direct-space refinement: DSR_SM, DSR_SM_EXTRA and protein iterations per
// second on sucrose (P 1 21 1, 1978 unique reflections to 0.8 Å), the
// strong reflections starting from the model's phases with 60-degree
// random errors; and the invariants stage as a solve runs it (quietly: the
// triplets, their P-10 estimates, the psi-zero triplets, the negative
// quartets and their quintet re-estimate) on the same store. The data
// section of the workbench prepares the store from examples/sucrose; run
// from the build directory (VEKDATA = build/data). The pool's threads are
// the cores the program is bound to (taskset).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrProt.h"
#include "core/phasing/DsrSmExtra.h"
#include "core/phasing/Invariants.h"
#include "core/phasing/PhaseDevelopment.h"
#include "core/reflections/StoredList.h"
#include "core/run/CoreMain.h"
#include "core/run/ProgramBlocks.h"

namespace fs = std::filesystem;

namespace {

// The sucrose store and its starting phases; false when the data section
// could not run.
bool SucroseStore(std::vector<int32_t>& phases, std::vector<float>& weights) {
    using namespace vek;
    const fs::path dir = fs::temp_directory_path() / "vek_dsr_bench";
    fs::create_directories(dir);
    fs::copy_file(fs::path(VEK_SOURCE_DIR) / "examples" / "sucrose" / "sucrose.hkl", dir / "sucrose.hkl",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "sucrose.vek") << "%job sucrose\n%structure sucrose\n%data\ncell 7.773 8.722 10.86 90 103 90\n"
                                          "spac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n%end\n";
    if (!std::getenv("VEKDATA")) setenv("VEKDATA", (fs::path(VEK_BINARY_DIR) / "data").c_str(), 1);
    setenv("HOME", dir.c_str(), 1);
    fs::current_path(dir);
    ArgumentTable.Reset();
    ArgumentTable.Count = 2;
    ArgumentTable.SetArgument(1, "korvan");
    ArgumentTable.SetArgument(2, "sucrose.vek");
    ProgramInfo.SubProcess = 1;
    if (CoreMainProgram() != 0) return false;
    int32_t status = 0;
    AllocRiflessi(2);
    RestoreReflectionCounts();
    AllocRiflessi(1);
    LoadReflectionArrays(status, 3);
    if (status < 0 || ReflectionCounts.nrefl < 1) return false;
    DevelopSetUp();
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> deg(1, 360);
    const int32_t n = ReflectionCounts.nrefl;
    phases.assign(static_cast<std::size_t>(n), 0);
    weights.assign(static_cast<std::size_t>(n), 0.0f);
    for (int32_t i = 0; i < std::min(n, ReflectionCounts.NPhasing); ++i) {
        phases[static_cast<std::size_t>(i)] = deg(gen);
        weights[static_cast<std::size_t>(i)] = 1.0f;
    }
    return true;
}

void BM_DsrSmIteration(benchmark::State& state) {
    using namespace vek;
    std::vector<int32_t> phases;
    std::vector<float> weights;
    if (!SucroseStore(phases, weights)) {
        state.SkipWithError("the sucrose data section did not run");
        return;
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.Settings.TestMode = ctx.Settings.ReferenceCompare = 0;
    ctx.Services.PhaseError = nullptr;
    for (auto _ : state) {
        std::copy(phases.begin(), phases.end(), Riflessi.phaseCurrent.vec().begin());
        std::copy(weights.begin(), weights.end(), Riflessi.phaseWeight.vec().begin());
        float cc = 0;
        int32_t status = 0;
        ctx.DsrIteration = 1;
        DSR_SM(ctx, cc, status);
        benchmark::DoNotOptimize(ctx.FFom);
    }
    state.counters["reflections"] = static_cast<double>(ReflectionCounts.nrefl);
    state.counters["EDM steps"] = static_cast<double>(ctx.Cycle.cicloEDM) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_DsrSmIteration)->Unit(benchmark::kMillisecond);

// The iteration with generated reflections (DSR_SM_EXTRA): the last 300
// reflections of the store held as generated ones, extrapolated and
// weighted by the expansion and EDM steps of the iteration.
void BM_DsrSmExtraIteration(benchmark::State& state) {
    using namespace vek;
    std::vector<int32_t> phases;
    std::vector<float> weights;
    if (!SucroseStore(phases, weights)) {
        state.SkipWithError("the sucrose data section did not run");
        return;
    }
    const std::vector<float> eobs = Riflessi.eObs.vec();
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.Settings.TestMode = ctx.Settings.ReferenceCompare = 0;
    ctx.Services.PhaseError = nullptr;
    ctx.Settings.nrefl = ReflectionCounts.nrefl - 300;
    ctx.Settings.numbgen = 300;
    ctx.Settings.NoExtrapolation = 0;
    for (auto _ : state) {
        std::copy(phases.begin(), phases.end(), Riflessi.phaseCurrent.vec().begin());
        std::copy(weights.begin(), weights.end(), Riflessi.phaseWeight.vec().begin());
        std::copy(eobs.begin(), eobs.end(), Riflessi.eObs.vec().begin());
        float cc = 0;
        int32_t stop = 0;
        ctx.DsrIteration = 1;
        ctx.Cycle.cicloEDM = 0;
        DSR_SM_EXTRA(ctx, cc, stop);
        benchmark::DoNotOptimize(Riflessi.phaseWeight.data());
    }
    state.counters["EDM steps"] = static_cast<double>(ctx.Cycle.cicloEDM);
}
BENCHMARK(BM_DsrSmExtraIteration)->Unit(benchmark::kMillisecond);

// The protein iteration (15 cycles of seven EDM steps with the weight cut
// and envelopes) on the sucrose store held as size class 5.
void BM_DsrProtIteration(benchmark::State& state) {
    using namespace vek;
    std::vector<int32_t> phases;
    std::vector<float> weights;
    if (!SucroseStore(phases, weights)) {
        state.SkipWithError("the sucrose data section did not run");
        return;
    }
    DsrContext ctx;
    DsrContextFromRun(ctx);
    ctx.Settings.TestMode = ctx.Settings.ReferenceCompare = 0;
    ctx.Services.PhaseError = nullptr;
    ctx.Settings.SizeClass = 5;
    ctx.Settings.DsrPlanMode = 1;
    for (auto _ : state) {
        std::copy(phases.begin(), phases.end(), Riflessi.phaseCurrent.vec().begin());
        std::copy(weights.begin(), weights.end(), Riflessi.phaseWeight.vec().begin());
        float cc = 0;
        int32_t stop = 0, status = 0;
        DsrProtRun(ctx, stop, cc, status);
        benchmark::DoNotOptimize(ctx.FFom);
    }
    state.counters["EDM steps"] = static_cast<double>(ctx.Cycle.cicloEDM);
}
BENCHMARK(BM_DsrProtIteration)->Unit(benchmark::kMillisecond);

void BM_InvariantsStage(benchmark::State& state) {
    using namespace vek;
    std::vector<int32_t> phases;
    std::vector<float> weights;
    if (!SucroseStore(phases, weights)) {
        state.SkipWithError("the sucrose data section did not run");
        return;
    }
    int32_t quartets = 0;
    for (auto _ : state) {
        int status = 0, loadMode = 0;
        InvariantsSection(status, loadMode, 0, 1, {});
        if (status < 0) state.SkipWithError("the invariants stage failed");
        quartets = RelationSummary.NegativeQuartets;
    }
    state.counters["negative quartets"] = quartets;
}
BENCHMARK(BM_InvariantsStage)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
