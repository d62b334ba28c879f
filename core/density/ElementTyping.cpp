#include "core/density/ElementTyping.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/AtomDensityMap.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapStatistics.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

SpeciesCountsBlock SpeciesCounts;

namespace {

int32_t Atoms() {
    return Atomi.Exists() && Atomi.AtBiso.allocated()
               ? std::clamp<int32_t>(AtomCounts.AtomCount, 0, static_cast<int32_t>(Atomi.Columns()))
               : 0;
}

// Storage index of the grid point nearest atom j.
std::size_t GridPointOf(int32_t j) {
    const auto& g = MapGrids.MapGrid;
    const auto u = static_cast<std::size_t>(j);
    std::array<int32_t, 3> p{};
    for (std::size_t a = 0; a < 3; ++a)
        p[a] = PositiveModulo(static_cast<int32_t>(std::lround(Atomi.AtPosition(a + 1, u) * static_cast<float>(g[a]))), g[a]);
    return static_cast<std::size_t>(p[0]) +
           static_cast<std::size_t>(g[0]) * (static_cast<std::size_t>(p[1]) + static_cast<std::size_t>(g[1]) * static_cast<std::size_t>(p[2]));
}

// The model map becomes the difference rho_obs - (rho - mean) sigma0 / sigma.
void DifferenceUpdate(float sigma0) {
    const auto& g = MapGrids.MapGrid;
    float lo = 0, hi = 0, mean = 0, sigma = 0;
    float* model = Mappa.MapCurrent.data();
    const float* observed = Mappa.MapSecond.data();
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, sigma, model);
    const float factor = sigma > 0 ? sigma0 / sigma : 0.0f;
    const std::size_t points = Mappa.MapCurrent.size();
    for (std::size_t p = 0; p < points; ++p) model[p] = observed[p] - (model[p] - mean) * factor;
}

bool MapsReady() {
    return Mappa.MapCurrent.allocated() && Mappa.MapSecond.allocated() && Mappa.MapSecond.size() == Mappa.MapCurrent.size();
}

} // namespace

void AssignSpeciesByDifference(float sigma0) {
    const int32_t n = Atoms();
    if (n < 1 || !MapsReady()) return;
    const auto& c = CrystalData;
    const int32_t ns = std::clamp<int32_t>(c.nSpecies, 0, 18);
    float nCell = 0;
    for (int32_t s = 1; s <= ns; ++s)
        if (c.speciesZ(static_cast<std::size_t>(s)) > 1) nCell += static_cast<float>(c.speciesInCell(static_cast<std::size_t>(s)));
    const float k = nCell > 0 ? ImportState.AtomsPerAsu / nCell : 0.0f;
    std::vector<FortranValue> line{"statistiche ideali: "};
    std::array<float, 18> ideal{};
    for (int32_t s = 1; s <= ns; ++s) {
        ideal[static_cast<std::size_t>(s - 1)] = static_cast<float>(c.speciesInCell(static_cast<std::size_t>(s))) * k;
        line.emplace_back(ideal[static_cast<std::size_t>(s - 1)]);
    }
    WriteListing(ListWrite(line));
    // The atoms by decreasing model density.
    std::vector<float> key(static_cast<std::size_t>(n));
    std::vector<int32_t> order(static_cast<std::size_t>(n));
    for (int32_t j = 1; j <= n; ++j) {
        key[static_cast<std::size_t>(j - 1)] = Mappa.MapCurrent.data()[GridPointOf(j)];
        order[static_cast<std::size_t>(j - 1)] = j;
    }
    SortRealsWithInts(-1, key, 1, n, order);
    const float bW = ReflectionCounts.WilsonB;
    auto& counts = SpeciesCounts.count;
    for (int pass = 1; pass <= 10; ++pass) {
        DifferenceUpdate(sigma0);
        double sum = 0;
        int32_t changes = 0;
        for (int32_t j : order) {
            const auto u = static_cast<std::size_t>(j);
            const std::size_t g = GridPointOf(j);
            const float a = Mappa.MapCurrent.data()[g], b = Mappa.MapSecond.data()[g];
            // No observed density at the atom: no ratio, the atom stays.
            if (b == 0.0f) continue;
            const float r = a / b;
            sum += r;
            if (!(r > 0)) continue;
            const auto s = static_cast<int32_t>(static_cast<float>(Atomi.AtCode(u)) / 10000.0f);
            if (s >= 1 && s < ns && static_cast<int32_t>(ideal[static_cast<std::size_t>(s)]) > counts[static_cast<std::size_t>(s)]) {
                Atomi.AtCode(u) += 10000;
                --counts[static_cast<std::size_t>(s - 1)];
                ++counts[static_cast<std::size_t>(s)];
                ++changes;
            } else if (Atomi.AtBiso(u) > 0.5f * bW) {
                Atomi.AtBiso(u) *= 0.95f;
                ++changes;
            }
            WriteListing(ListWrite({"atomi cambiati ", a, b, r, Atomi.AtCode(u), Atomi.AtBiso(u)}));
        }
        WriteListing(ListWrite({"avterm", static_cast<float>(sum / n), changes}));
        std::vector<FortranValue> stats{"statistiche: "};
        for (int32_t s = 1; s <= ns; ++s) stats.emplace_back(counts[static_cast<std::size_t>(s - 1)]);
        WriteListing(ListWrite(stats));
        MapFromModelAtoms(n, Mappa.MapCurrent.data());
        if (changes == 0) break;
    }
}

void PromoteSpeciesByDifference(float sigma0) {
    const int32_t n = Atoms();
    if (n < 1 || !MapsReady()) return;
    const int32_t top = std::clamp<int32_t>(CrystalData.nSpecies, 1, 18) * 10000;
    for (int pass = 1; pass <= 10; ++pass) {
        DifferenceUpdate(sigma0);
        double sum = 0;
        int32_t changes = 0;
        for (int32_t j = 1; j <= n; ++j) {
            const auto u = static_cast<std::size_t>(j);
            const float a = Mappa.MapCurrent.data()[GridPointOf(j)], h = Atomi.AtPosition(4, u);
            if (h == 0.0f) continue;
            const float r = a / h;
            sum += r;
            if (!(r > 0)) continue;
            ++changes;
            Atomi.AtCode(u) = std::min(Atomi.AtCode(u) + 10000, top);
            Atomi.AtBiso(u) *= 0.95f;
            WriteListing(ListWrite({"uffa", a, h, r, Atomi.AtCode(u), Atomi.AtBiso(u)}));
        }
        WriteListing(ListWrite({"avterm", static_cast<float>(sum / n), changes}));
        MapFromModelAtoms(n, Mappa.MapCurrent.data());
        if (changes == 0) break;
    }
}

void PeakAccumulationCycle(int32_t& v) {
    Grid3& box = Mappa.MapCurrent;
    if (!box.allocated() || !Atomi.Exists() || !Atomi.AtBiso.allocated()) return;
    if (!Mappa.MapSecond.allocated() || Mappa.MapSecond.size() != box.size()) {
        if (Mappa.MapSecond.allocated()) Mappa.MapSecond.Release();
        Mappa.MapSecond.Allocate(box.extent(1), box.extent(2), box.extent(3));
    }
    std::copy(box.data(), box.data() + box.size(), Mappa.MapSecond.data());
    const auto& g = MapGrids.MapGrid;
    float lo = 0, hi = 0, mean = 0, sigmaObs = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, sigmaObs, box.data());
    WriteListing(FortranWrite("(A,4F15.3)", {std::string("mappa def     "), hi, lo, mean, sigmaObs}));
    const float bW = ReflectionCounts.WilsonB;
    const auto capacity = static_cast<int32_t>(Atomi.Columns());
    const float expected = ImportState.AtomsPerAsu;
    auto search = [&](int32_t wanted) {
        AtomCounts.AtomCount = wanted;
        FourierSetup.PeakCountTable[0] = static_cast<float>(wanted);
        PeakSearchSettings.RecycleCycle = 0;
        int32_t result = 0;
        SearchMapPeaks(-1, 1, v, result);
        const int32_t found = result == 0 ? Atoms() : 0;
        WriteListing(ListWrite({"sono qui", found, bW, capacity, expected}));
        return found;
    };
    std::vector<std::array<float, 5>> rows;
    std::vector<int32_t> codes;
    int32_t n = search(static_cast<int32_t>(expected));
    auto keep = [&](int32_t count) {
        for (int32_t j = 1; j <= count; ++j) {
            const auto u = static_cast<std::size_t>(j);
            rows.push_back({Atomi.AtPosition(1, u), Atomi.AtPosition(2, u), Atomi.AtPosition(3, u), Atomi.AtPosition(4, u),
                            Atomi.AtPosition(5, u)});
            codes.push_back(10000);
        }
    };
    SpeciesCounts.Reset();
    SpeciesCounts.count[0] = n;
    keep(n);
    auto install = [&] {
        const auto saved = static_cast<int32_t>(rows.size());
        for (int32_t j = 1; j <= saved; ++j) {
            const auto u = static_cast<std::size_t>(j);
            for (std::size_t c = 0; c < 5; ++c) Atomi.AtPosition(c + 1, u) = rows[u - 1][c];
            Atomi.AtCode(u) = codes[u - 1];
            Atomi.AtBiso(u) = bW;
        }
        AtomCounts.AtomCount = saved;
        MapFromModelAtoms(saved, Mappa.MapCurrent.data());
    };
    install();
    for (int k = 1; k <= 10; ++k) {
        WriteRecord(0, ListWrite({"ciclo", k}));
        DifferenceUpdate(sigmaObs);
        const auto saved = static_cast<int32_t>(rows.size());
        const int32_t room = capacity - saved;
        WriteListing(ListWrite({"occhio", capacity, saved, room}));
        if (room <= 20) break;
        n = std::min(search(room), capacity - saved);
        SpeciesCounts.count[0] += n;
        keep(n);
        install();
    }
    std::copy(Mappa.MapSecond.data(), Mappa.MapSecond.data() + box.size(), box.data());
}

} // namespace vek
