// The viewer with a 20,000-atom model: loading the model into a slot
// (entries, bonds, ellipsoids) and, with a display (Xvfb), one frame in
// "Wires" and in "Stick and Balls".
#include "core/crystal/CrystalData.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerInterface.h"
#include "gui/viewer/GlWindow.h"

#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

namespace {

vek::ModelTransfer Grid20k() {
    vek::ModelTransfer t;
    t.Cell = {100, 100, 100, 90, 90, 90};
    t.SpeciesElement = {6};
    t.SpeciesCount = {20000};
    t.SpeciesSymbol = {"C   "};
    t.BallRadius = {0.77f};
    t.VdwRadius = {1.7f};
    for (int i = 0; i < 20000; ++i) {
        vek::AtomRecord a;
        a.X = 0.05f + 0.0125f * static_cast<float>(i % 72);
        a.Y = 0.05f + 0.0125f * static_cast<float>((i / 72) % 72);
        a.Z = 0.05f + 0.0125f * static_cast<float>(i / (72 * 72));
        a.ZCode = 60000;
        a.SpeciesCode = 10000;
        a.Uaniso = {0.02f, 0.03f, 0.04f, 0.001f, 0, 0};
        t.Atoms.push_back(a);
        if (i % 72 != 0) t.Bonds.push_back({i, i + 1, 1});
    }
    t.OwnAtomCount = 20000;
    t.CoreBondCount = static_cast<int32_t>(t.Bonds.size());
    vek::InitSymmetryAtomList(t.Images, 20000);
    return t;
}

void BM_LoadModelIntoSlot(benchmark::State& state) {
    const vek::ModelTransfer t = Grid20k();
    vek::GlWindow w(800, 600);
    for (auto _ : state) {
        vek::ViewerModels[0] = vek::ViewerModel{};
        vek::LoadStructureIntoModel(w, t);
        benchmark::DoNotOptimize(vek::ViewerModels[0].atoms.data());
    }
}
BENCHMARK(BM_LoadModelIntoSlot)->Unit(benchmark::kMillisecond);

void BM_Frame(benchmark::State& state) {
    if (!gtk_init_check(nullptr, nullptr)) {
        state.SkipWithError("no display");
        return;
    }
    vek::InstallViewer();
    vek::OpenViewerWindow(std::string("bench"));
    while (gtk_events_pending()) gtk_main_iteration();
    vek::GlWindow* w = vek::ViewerGlWindow();
    if (!w || !w->context.Valid()) {
        state.SkipWithError("no GL context");
        return;
    }
    vek::LoadModelFromCore(Grid20k());
    vek::ViewerModels[0].style = static_cast<int>(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(vek::RenderAndReadFrame(*w).size());
    vek::CloseViewer();
    while (gtk_events_pending()) gtk_main_iteration();
}
BENCHMARK(BM_Frame)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

BENCHMARK_MAIN();
