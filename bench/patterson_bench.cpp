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
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/phasing/PattersonRoute.h"
#include "core/util/Listing.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace vek;

struct Site {
    double x, y, z, f;
};

// Which structure the global state holds: 0 none, 1 made-up, 2 p21c_large.
int loaded = 0;

void ReleaseReflections() {
    if (Riflessi.hkl.allocated()) Riflessi.hkl.Release();
    for (auto* a : {&Riflessi.eObs, &Riflessi.sinTheta2, &Riflessi.fCalc, &Riflessi.phaseWeight})
        if (a->allocated()) a->Release();
    for (auto* a : {&Riflessi.phaseCode, &Riflessi.phaseCurrent})
        if (a->allocated()) a->Release();
}

// The reflections (indices, E, s^2) as Riflessi and the grid, maps and
// Patterson settings of the stage; returns the grid points.
int64_t Install(const std::vector<std::array<int, 3>>& kept, const std::vector<float>& e, const std::vector<float>& s2,
                const std::array<int32_t, 3>& hklMax, float step, int32_t lightInCell, int32_t heavyZ, int32_t heavyInCell) {
    ReleaseReflections();
    DestroyFftPlans();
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
    for (std::size_t a = 0; a < 3; ++a) ReflectionCounts.HklMax[a] = hklMax[a];
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = lightInCell;
    CrystalData.speciesZ(2) = heavyZ;
    CrystalData.speciesInCell(2) = heavyInCell;
    MapModule.GridStep = -step;
    ChooseFftGrid();
    AllocMappa(2);
    AllocMapPatterson(2);
    AllocMappa(1);
    AllocMapPatterson(1);
    if (!Atomi.AtPosition.allocated()) Atomi.AtPosition.Allocate(5, 400);
    AtomCounts.AtomCapacity = 400;
    PattersonSettings.SizeClass = 3;
    PattersonSettings.SnipSwitch = 1;
    const auto& g = MapGrids.MapGrid;
    return static_cast<int64_t>(g[0]) * g[1] * g[2];
}

void SetGroup(const float (&edges)[6], const char* symbol) {
    float cell[13] = {edges[0], edges[1], edges[2], edges[3], edges[4], edges[5]};
    SetCell(cell);
    SymmetryData.SetSymbol(symbol);
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    SetUpSymmetryTables();
    metricMarker = -1;
    SetupCellMetric();
}

int64_t SetUp() {
    static int64_t points = 0;
    if (loaded == 1) return points;
    loaded = 1;
    AttachUnit(6, nullptr);
    SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
    SetGroup({12.0f, 15.0f, 18.0f, 90.0f, 102.0f, 90.0f}, "P 1 21/c 1");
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
    points = Install(kept, e, s2, {12, 15, 18}, 0.33f, 160, 29, 4);
    return points;
}

// p21c_large: the intensities merged over 2/m (h >= 0 halves), the
// extinctions of 21 and c left out, E^2 = I / <I> in ten shells of s^2
// (negative means taken as 0). Returns 0 without the file.
int64_t SetUpP21cLarge() {
    static int64_t points = 0;
    if (loaded == 2) return points;
    loaded = 2;
    AttachUnit(6, nullptr);
    SetSpaceGroupTablePath(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
    SetGroup({10.51f, 20.9f, 20.51f, 90.0f, 94.13f, 90.0f}, "P 1 21/c 1");
    const char* env = std::getenv("VEK_P21C_LARGE_HKL");
    const std::string path = env ? env : std::string(VEK_SOURCE_DIR) + "/../shared/data/small/p21c_large/p21c_large.hkl";
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "%s: cannot be read\n", path.c_str());
        points = 0;
        return points;
    }
    std::map<std::array<int, 3>, std::pair<double, int>> merged;
    std::string line;
    while (std::getline(in, line)) {
        if (line.size() < 28) continue;
        const int h = std::atoi(line.substr(0, 4).c_str()), k = std::atoi(line.substr(4, 4).c_str()),
                  l = std::atoi(line.substr(8, 4).c_str());
        if (h == 0 && k == 0 && l == 0) break;
        const double i = std::atof(line.substr(12, 8).c_str());
        // The largest of (h k l), (-h k -l), (h -k l), (-h -k -l).
        std::array<int, 3> key{h, k, l};
        for (const std::array<int, 3>& q : {std::array<int, 3>{-h, k, -l}, {h, -k, l}, {-h, -k, -l}}) key = std::max(key, q);
        auto& m = merged[key];
        m.first += i;
        ++m.second;
    }
    const auto& c = CrystalData.s2Coefficients;
    std::vector<std::array<int, 3>> kept;
    std::vector<float> e, s2;
    std::array<int32_t, 3> hklMax{0, 0, 0};
    float s2max = 0;
    for (const auto& [r, m] : merged) {
        if ((r[1] == 0 && r[2] % 2 != 0) || (r[0] == 0 && r[2] == 0 && r[1] % 2 != 0))
            continue;
        const float h = static_cast<float>(r[0]), k = static_cast<float>(r[1]), l = static_cast<float>(r[2]);
        const float q = c(1) * h * h + c(2) * k * k + c(3) * l * l + c(4) * h * k + c(5) * h * l + c(6) * k * l;
        kept.push_back(r);
        e.push_back(static_cast<float>(std::max(0.0, m.first / m.second)));
        s2.push_back(q);
        s2max = std::max(s2max, q);
        for (std::size_t a = 0; a < 3; ++a) hklMax[a] = std::max(hklMax[a], std::abs(r[a]));
    }
    constexpr int kShells = 10;
    std::array<double, kShells> sum{}, count{};
    const auto shell = [&](float q) { return std::min(kShells - 1, static_cast<int>(kShells * q / s2max)); };
    for (std::size_t i = 0; i < kept.size(); ++i) {
        sum[static_cast<std::size_t>(shell(s2[i]))] += e[i];
        count[static_cast<std::size_t>(shell(s2[i]))] += 1;
    }
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto b = static_cast<std::size_t>(shell(s2[i]));
        const double mean = sum[b] / std::max(1.0, count[b]);
        e[i] = mean > 0 ? static_cast<float>(std::sqrt(e[i] / mean)) : 0.0f;
    }
    // C34 H24 Al F36 Ga O4, four in the cell: the light atoms and gallium.
    points = Install(kept, e, s2, hklMax, 0.25f, 4 * (34 + 36 + 4 + 1), 31, 4);
    std::fprintf(stderr, "p21c_large: %zu unique reflections, grid %d x %d x %d\n", kept.size(), MapGrids.MapGrid[0],
                 MapGrids.MapGrid[1], MapGrids.MapGrid[2]);
    return points;
}

int64_t Load(int64_t which) { return which == 2 ? SetUpP21cLarge() : SetUp(); }

// Argument 1: the made-up structure; 2: p21c_large.
void BM_PattersonStage(benchmark::State& state) {
    const int64_t points = Load(state.range(0));
    if (points == 0) {
        state.SkipWithError("p21c_large data not found");
        return;
    }
    for (auto _ : state) {
        int32_t kind = 0, status = 0;
        ComputePattersonMap(kind, status);
        benchmark::DoNotOptimize(PattersonData.PattersonPeaks.size());
    }
    state.SetItemsProcessed(state.iterations() * points);
    state.counters["peaks"] = static_cast<double>(PattersonData.PattersonPeaks.size());
}
BENCHMARK(BM_PattersonStage)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_PattersonSynthesis(benchmark::State& state) {
    const int64_t points = Load(state.range(0));
    if (points == 0) {
        state.SkipWithError("p21c_large data not found");
        return;
    }
    Array1<float> coef(Riflessi.eObs.size());
    for (std::size_t i = 1; i <= coef.size(); ++i) coef(i) = Riflessi.eObs(i) * Riflessi.eObs(i);
    for (auto _ : state) PattersonSynthesis(coef, ReflectionCounts.nrefl);
    state.SetItemsProcessed(state.iterations() * points);
}
BENCHMARK(BM_PattersonSynthesis)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
