// Hydrogen bonds and short contacts of a protein model with its symmetry
// images (the viewer's contacts display): atoms per second over the
// ribonuclease model of ../shared/data/protein/rnase.
#include "core/crystal/ElementTable.h"
#include "core/model/StructureFiles.h"
#include "core/viewer/ContactSearch.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

namespace {

struct Model {
    vek::AtomArray atoms;
    vek::BondArray bonds;
    bool ok = false;
};

const Model& Rnase() {
    static Model m = [] {
        Model r;
        if (vek::ElementTable.count == 0 && vek::ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen") != 0)
            return r;
        // The shared data lie beside the checkout (or beside the folder of worktrees).
        int status = 1;
        for (const char* up : {"/../shared", "/../../shared"}) {
            const std::string file = std::string(VEK_SOURCE_DIR) + up + "/data/protein/rnase/rnase_model.pdb";
            if (!std::ifstream(file)) continue;
            vek::ImportStructureFile(file, 0, r.atoms, r.bonds, false, status);
            break;
        }
        r.ok = status == 0 && !r.atoms.empty();
        return r;
    }();
    return m;
}

void Search(benchmark::State& state, bool hbondsOnly) {
    const Model& m = Rnase();
    if (!m.ok) {
        state.SkipWithError("rnase model not readable");
        return;
    }
    for (auto _ : state) {
        vek::AtomArray packed;
        vek::BondArray packedBonds;
        std::vector<vek::AtomImage> images;
        std::vector<vek::ContactRecord> contacts, hbonds;
        if (hbondsOnly) vek::FindHBonds(m.atoms, packed, m.bonds, packedBonds, images, hbonds, false);
        else vek::FindContactsAndHBonds(m.atoms, packed, m.bonds, packedBonds, images, contacts, hbonds, true, false);
        benchmark::DoNotOptimize(hbonds.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(m.atoms.size()));
}

void BM_ContactsAndHBonds(benchmark::State& state) { Search(state, false); }
void BM_HBondsOnly(benchmark::State& state) { Search(state, true); }

BENCHMARK(BM_ContactsAndHBonds)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HBondsOnly)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
