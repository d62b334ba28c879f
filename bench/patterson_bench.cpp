// The Patterson stage of the Patterson route on a made-up structure in
// P 1 21/c 1 (a copper atom and 40 light atoms in the asymmetric unit,
// 12 x 15 x 18 Å, data to 1 Å): the Patterson map with its background step,
// the Harker tables and the superposition with the peak selection
// (ComputePattersonMap), and the Patterson synthesis alone. Reports grid
// points per second.
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/Listing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <vector>

namespace {

using namespace vek;

struct Site {
    double x, y, z, f;
};

int64_t SetUp() {
    static bool done = false;
    static int64_t points = 0;
    if (done) return points;
    done = true;
    AttachUnit(6, nullptr);
    SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
    float cell[13] = {12.0f, 15.0f, 18.0f, 90.0f, 102.0f, 90.0f};
    SetCell(cell);
    SymmetryData.SetSymbol("P 1 21/c 1");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    SetUpSymmetryTables();
    metricMarker = -1;
    SetupCellMetric();
    // The atoms and their images: x, y, z; -x, y+1/2, -z+1/2; and the inverses.
    uint32_t state = 2468u;
    const auto next = [&]() {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / 16777216.0;
    };
    std::vector<Site> atoms{{0.13, 0.21, 0.37, 29}};
    for (int a = 0; a < 40; ++a) atoms.push_back({next(), next(), next(), 6});
    std::vector<Site> cellAtoms;
    for (const Site& s : atoms)
        for (int sign : {1, -1}) {
            cellAtoms.push_back({sign * s.x, sign * s.y, sign * s.z, s.f});
            cellAtoms.push_back({-sign * s.x, sign * (s.y + 0.5), sign * (-s.z + 0.5), s.f});
        }
    double sum2 = 0;
    for (const Site& s : cellAtoms) sum2 += s.f * s.f;
    // Unique reflections h >= 0 to 1 Å (one of each Friedel and 2/m pair).
    std::vector<std::array<int, 3>> hkl;
    for (int h = 0; h <= 12; ++h)
        for (int k = 0; k <= 15; ++k)
            for (int l = -18; l <= 18; ++l) {
                if (h == 0 && k == 0 && l <= 0) continue;
                if (h == 0 && l < 0) continue;
                hkl.push_back({h, k, l});
            }
    std::vector<std::array<int, 3>> kept;
    std::vector<float> e, s2;
    const auto& c = CrystalData.s2Coefficients;
    for (const auto& r : hkl) {
        const float h = static_cast<float>(r[0]), k = static_cast<float>(r[1]), l = static_cast<float>(r[2]);
        const float q = c(1) * h * h + c(2) * k * k + c(3) * l * l + c(4) * h * k + c(5) * h * l + c(6) * k * l;
        if (q > 0.25f) continue;
        std::complex<double> f = 0;
        for (const Site& a : cellAtoms) f += a.f * std::polar(1.0, 2 * M_PI * (r[0] * a.x + r[1] * a.y + r[2] * a.z));
        kept.push_back(r);
        e.push_back(static_cast<float>(std::abs(f) / std::sqrt(sum2)));
        s2.push_back(q);
    }
    const auto n = static_cast<int64_t>(kept.size());
    Riflessi.hkl.Allocate(3, n);
    for (auto* a : {&Riflessi.eObs, &Riflessi.sinTheta2, &Riflessi.fCalc, &Riflessi.phaseWeight}) a->Allocate(n);
    for (auto* a : {&Riflessi.phaseCode, &Riflessi.phaseCurrent}) a->Allocate(n);
    for (int64_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        for (int a = 1; a <= 3; ++a) Riflessi.hkl(static_cast<std::size_t>(a), ii) = kept[ii - 1][static_cast<std::size_t>(a - 1)];
        Riflessi.eObs(ii) = e[ii - 1];
        Riflessi.sinTheta2(ii) = s2[ii - 1];
        Riflessi.phaseCode(ii) = 1;
    }
    ReflectionCounts.nrefl = static_cast<int32_t>(n);
    ReflectionCounts.HklMax[0] = 12;
    ReflectionCounts.HklMax[1] = 15;
    ReflectionCounts.HklMax[2] = 18;
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 160;
    CrystalData.speciesZ(2) = 29;
    CrystalData.speciesInCell(2) = 4;
    MapModule.GridStep = -0.33f;
    ChooseFftGrid();
    AllocMappa(1);
    AllocMapPatterson(1);
    Atomi.AtPosition.Allocate(5, 400);
    AtomCounts.AtomCapacity = 400;
    PattersonSettings.SizeClass = 3;
    PattersonSettings.SnipSwitch = 1;
    const auto& g = MapGrids.MapGrid;
    points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    return points;
}

void BM_PattersonStage(benchmark::State& state) {
    const int64_t points = SetUp();
    for (auto _ : state) {
        int32_t kind = 0, status = 0;
        ComputePattersonMap(kind, status);
        benchmark::DoNotOptimize(PattersonData.PattersonPeaks.size());
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["peaks"] = static_cast<double>(PattersonData.PattersonPeaks.size());
}
BENCHMARK(BM_PattersonStage)->Unit(benchmark::kMillisecond);

void BM_PattersonSynthesis(benchmark::State& state) {
    const int64_t points = SetUp();
    Array1<float> coef(Riflessi.eObs.size());
    for (std::size_t i = 1; i <= coef.size(); ++i) coef(i) = Riflessi.eObs(i) * Riflessi.eObs(i);
    for (auto _ : state) PattersonSynthesis(coef, ReflectionCounts.nrefl);
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_PattersonSynthesis)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
