// The structure model core on a packed protein: the ribonuclease model
// (P 21 21 21, 1724 atoms) expanded over its four general positions and 1
// to 3 cells along a (about 6,900 to 20,700 atoms). Measures the bond
// search against the bond-distance table (alone and through the
// connectivity builder), the duplicate-atom search and the
// growth by bonded symmetry images; reports atoms per second (flat when the
// work grows linearly) and the peak resident memory. The model file is
// $VEK_RNASE_PDB, else the sample data beside the source tree.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/BondSearch.h"
#include "core/model/Connectivity.h"
#include "core/model/DuplicateAtoms.h"
#include "core/model/Growth.h"
#include "core/model/StructureFiles.h"
#include "core/model/SymmetryImages.h"

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdlib>
#include <string>

namespace {

long PeakResidentKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

struct Packed {
    vek::AtomArray asym, atoms;
    vek::AtomImageArray images;
    bool ok = false;
};

const vek::AtomArray& Rnase() {
    static vek::AtomArray atoms;
    static bool read = false;
    if (!read) {
        read = true;
        vek::ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen");
        const char* env = std::getenv("VEK_RNASE_PDB");
        const std::string path = env ? env : std::string(VEK_SOURCE_DIR) + "/../shared/data/protein/rnase/rnase_model.pdb";
        vek::BondArray bonds;
        int status = 1;
        vek::ImportStructureFile(path, 0, atoms, bonds, false, status);
        if (status != 0) atoms.clear();
        vek::InitBondDistanceTable();
    }
    return atoms;
}

Packed PackCells(int cells) {
    Packed p;
    p.asym = Rnase();
    if (p.asym.empty()) return p;
    const int ops = vek::SymmetryData.generalPositionCount;
    for (int n = 1; n <= ops; ++n)
        for (int t = 0; t < cells; ++t)
            for (std::size_t i = 0; i < p.asym.size(); ++i) {
                vek::AtomRecord r = vek::SymmetryImageOfAtom(n, p.asym[i]);
                vek::AtomRecord full = p.asym[i];
                full.X = r.X + static_cast<float>(t);
                full.Y = r.Y;
                full.Z = r.Z;
                p.atoms.push_back(full);
                p.images.push_back({static_cast<int32_t>(i + 1), n, vek::SymmetryCode(n, {t, 0, 0})});
            }
    p.ok = true;
    return p;
}

vek::AtomArray Cartesian(const vek::AtomArray& atoms) {
    vek::AtomArray c = atoms;
    for (auto& a : c) {
        const vek::Vec3f x = vek::CrystalData.orthMatrixAX * vek::Vec3f(a.X, a.Y, a.Z);
        a.X = x(1);
        a.Y = x(2);
        a.Z = x(3);
    }
    return c;
}

void Report(benchmark::State& state, std::size_t atoms) {
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(atoms));
    state.counters["atoms"] = static_cast<double>(atoms);
    state.counters["peak_MB"] = static_cast<double>(PeakResidentKb()) / 1024.0;
}

void BM_BondSearch(benchmark::State& state) {
    const Packed p = PackCells(static_cast<int>(state.range(0)));
    if (!p.ok) return state.SkipWithError("no model file");
    const vek::AtomArray cart = Cartesian(p.atoms);
    vek::BondArray bonds;
    for (auto _ : state) {
        vek::BondsFromDistanceTable(cart, bonds);
        benchmark::DoNotOptimize(bonds.data());
    }
    state.counters["bonds"] = static_cast<double>(bonds.size());
    Report(state, p.atoms.size());
}

// The connectivity builder as the viewer's "Build Bonds" runs it (Cartesian
// copy, table search, small-angle check). Compare with gemmi's
// NeighborSearch on the same atoms: bench/neighbour_search_gemmi.py.
void BM_FindBonds(benchmark::State& state) {
    const Packed p = PackCells(static_cast<int>(state.range(0)));
    if (!p.ok) return state.SkipWithError("no model file");
    vek::AtomArray atoms = p.atoms;
    const vek::CellRecord cell = vek::CurrentCellRecord();
    vek::FindBondsArgs args;
    args.AngleCheck = state.range(1) != 0;
    vek::BondArray bonds;
    for (auto _ : state) {
        vek::FindBonds(atoms, &bonds, cell, args);
        benchmark::DoNotOptimize(bonds.data());
    }
    state.counters["bonds"] = static_cast<double>(bonds.size());
    Report(state, p.atoms.size());
}

void BM_DuplicateAtoms(benchmark::State& state) {
    const Packed p = PackCells(static_cast<int>(state.range(0)));
    if (!p.ok) return state.SkipWithError("no model file");
    std::vector<int32_t> dup;
    for (auto _ : state) benchmark::DoNotOptimize(vek::FindDuplicateAtoms(p.atoms, {}, 0.5f, dup));
    Report(state, p.atoms.size());
}

void BM_Growth(benchmark::State& state) {
    const Packed p = PackCells(static_cast<int>(state.range(0)));
    if (!p.ok) return state.SkipWithError("no model file");
    for (auto _ : state) {
        state.PauseTiming();
        vek::AtomArray b = p.atoms;
        vek::AtomImageArray images = p.images;
        vek::BondArray bonds;
        state.ResumeTiming();
        benchmark::DoNotOptimize(vek::GrowBySymmetry(p.asym, vek::NewCellRecord({vek::CrystalData.cell(1), vek::CrystalData.cell(2),
                                                                                    vek::CrystalData.cell(3), vek::CrystalData.cell(4),
                                                                                    vek::CrystalData.cell(5), vek::CrystalData.cell(6)}),
                                                     b, images, bonds));
    }
    Report(state, p.atoms.size());
}

} // namespace

BENCHMARK(BM_BondSearch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FindBonds)->Args({3, 0})->Args({3, 1})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DuplicateAtoms)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Growth)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
