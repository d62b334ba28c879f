#include "core/maps/ReferenceMap.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SiteSymmetry.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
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

std::string ReferenceMapFile(int32_t kind) {
    return std::string(Trimmed(DataSectionContext.ProjectStem)) + (kind == 1 ? ".pat" : ".mpt");
}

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

void ZeroMapAroundAtoms(float radius, float* map) { SetMapAroundAtoms(radius, 0.0f, map); }

void SetMapAroundAtoms(float radius, float value, float* map) {
    const auto& g = MapGrids.MapGrid;
    const auto& cd = CrystalData;
    const auto& S = SymmetryData;
    if (map == nullptr || g[0] < 1 || g[1] < 1 || g[2] < 1 || !Atomi.Exists()) return;
    constexpr double kRad = 3.14159265358979323846 / 180.0;
    const double ca = std::cos(cd.cell(4) * kRad), cb = std::cos(cd.cell(5) * kRad), cg = std::cos(cd.cell(6) * kRad);
    const double r = radius;
    const int32_t n = std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns()));
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const Vec3f p(FractionalPart(Atomi.AtPosition(1, ii)), FractionalPart(Atomi.AtPosition(2, ii)), FractionalPart(Atomi.AtPosition(3, ii)));
        for (int op = 1; op <= std::max(1, S.opCount); ++op)
            for (int hand = 0; hand <= S.centro; ++hand)
                for (int m = 1; m <= std::max(1, LatticeCentringCount(latticeType)); ++m) {
                    const Vec3f y = ApplySymmetry(p, op, hand == 0 ? 1.0f : -1.0f, m);
                    const Vec3f q(FractionalPart(y(1)), FractionalPart(y(2)), FractionalPart(y(3)));
                    std::array<int32_t, 3> lo{}, hi{};
                    for (int a = 0; a < 3; ++a) {
                        const double reach = r * cd.recipCell(a + 1) * g[static_cast<std::size_t>(a)];
                        lo[static_cast<std::size_t>(a)] = static_cast<int32_t>(std::lround(g[static_cast<std::size_t>(a)] * q(a + 1) - reach));
                        hi[static_cast<std::size_t>(a)] = static_cast<int32_t>(std::lround(g[static_cast<std::size_t>(a)] * q(a + 1) + reach));
                    }
                    for (int32_t z = lo[2]; z <= hi[2]; ++z)
                        for (int32_t yy = lo[1]; yy <= hi[1]; ++yy)
                            for (int32_t x = lo[0]; x <= hi[0]; ++x) {
                                const double dx = (static_cast<double>(x) / g[0] - q(1)) * cd.cell(1);
                                const double dy = (static_cast<double>(yy) / g[1] - q(2)) * cd.cell(2);
                                const double dz = (static_cast<double>(z) / g[2] - q(3)) * cd.cell(3);
                                const double d2 = dx * dx + dy * dy + dz * dz + 2 * dx * dy * cg + 2 * dx * dz * cb + 2 * dy * dz * ca;
                                if (d2 > r * r) continue;
                                map[(static_cast<std::size_t>(PositiveModulo(z, g[2])) * static_cast<std::size_t>(g[1]) +
                                     static_cast<std::size_t>(PositiveModulo(yy, g[1]))) *
                                        static_cast<std::size_t>(g[0]) +
                                    static_cast<std::size_t>(PositiveModulo(x, g[0]))] = value;
                            }
                }
    }
}

} // namespace vek
