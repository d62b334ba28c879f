#include "core/maps/ReferenceMap.h"

#include <fstream>
#include <string>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/DataSection.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

OriginShiftTableBlock OriginShiftTable;

void FillGeneralOriginShifts() {
    auto& T = OriginShiftTable;
    for (auto& row : T.Shift) row.fill(0.0f);
    std::array<std::vector<float>, 3> values;
    for (int a = 0; a < 3; ++a) {
        if (SymmetryData.mapPolarFlags(a + 1) == 1) {
            for (int e = 0; e < 8; ++e) T.Shift[static_cast<std::size_t>(a)][static_cast<std::size_t>(e)] = 256.0f;
            values[static_cast<std::size_t>(a)] = {256.0f};
        } else {
            values[static_cast<std::size_t>(a)] = {0.0f, 0.5f};
        }
    }
    for (float x : values[0])
        for (float y : values[1])
            for (float z : values[2]) {
                if (T.Count >= 32) return;
                const auto e = static_cast<std::size_t>(T.Count);
                T.Shift[0][e] = x;
                T.Shift[1][e] = y;
                T.Shift[2][e] = z;
                ++T.Count;
            }
}

namespace {

std::string ReferenceMapFile(int32_t kind) {
    return std::string(Trimmed(DataSectionContext.ProjectStem)) + (kind == 1 ? ".pat" : ".mpt");
}

} // namespace

int32_t Scrivi_Mappa_Vera(int32_t kind) {
    if (kind == 2 && ReflectionCounts.PhasesPresent == 0 && MapModule.MapGridMode == 0) return 0;
    const auto& g = MapGrids.MapGrid;
    Grid3& map = Mappa.MapCurrent;
    std::ofstream out;
    if (map.allocated() && !Trimmed(DataSectionContext.ProjectStem).empty())
        out.open(ReferenceMapFile(kind), std::ios::binary | std::ios::trunc);
    if (!out) {
        WriteListing("Errore in Scrivi_Mappa_Vera");
        return -1;
    }
    // One record per grid row, z outer, y inner.
    for (int64_t z = 0; z < g[2]; ++z)
        for (int64_t y = 0; y < g[1]; ++y)
            out.write(reinterpret_cast<const char*>(&map(0, y, z)), static_cast<std::streamsize>(sizeof(float)) * g[0]);
    if (!out) {
        WriteListing("Errore in Scrivi_Mappa_Vera");
        return -1;
    }
    return 0;
}

int32_t Leggi_Mappa_Vera(int32_t kind) {
    const auto& g = MapGrids.MapGrid;
    Grid3& map = Mappa.MapCurrent;
    std::ifstream in;
    if (map.allocated()) in.open(ReferenceMapFile(kind), std::ios::binary);
    if (in)
        for (int64_t z = 0; z < g[2] && in; ++z)
            for (int64_t y = 0; y < g[1] && in; ++y)
                in.read(reinterpret_cast<char*>(&map(0, y, z)), static_cast<std::streamsize>(sizeof(float)) * g[0]);
    if (!in) {
        WriteListing("Errore in Leggi_Mappa_Vera");
        return -1;
    }
    return 0;
}

} // namespace vek
