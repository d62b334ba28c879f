#include "core/density/NegativePeak.h"

#include "core/data/Maps.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/maps/MapGrid.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <cmath>
#include <cstdlib>

namespace vek {

void NegativePeak(const std::array<float, 3>& a, std::array<float, 3>& b, float& d) {
    WriteListing(ListWrite({" *** Sub. NegativePeak ***"}));
    const auto& g = MapGrids.MapGrid;
    d = 1.0e10f;
    if (g[0] < 1 || g[1] < 1 || g[2] < 1 || !Mappa.MapCurrent.allocated()) return;
    std::array<int32_t, 3> ia{}, ib{};
    for (int k = 0; k < 3; ++k) {
        ia[k] = PositiveModulo(static_cast<int32_t>(std::lround(static_cast<float>(g[k]) * FractionalPart(a[k]))), g[k]);
        ib[k] = PositiveModulo(static_cast<int32_t>(std::lround(static_cast<float>(g[k]) * FractionalPart(b[k]))), g[k]);
    }
    const int32_t dx = std::abs(ia[0] - ib[0]), dy = std::abs(ia[1] - ib[1]), dz = std::abs(ia[2] - ib[2]);
    const float* m = Mappa.MapCurrent.data();
    float lowest = 1.0e10f;
    std::array<int32_t, 3> at{0, 0, 0};
    for (int32_t z = ia[2] - dz; z <= ia[2] + dz; ++z)
        for (int32_t y = ia[1] - dy; y <= ia[1] + dy; ++y)
            for (int32_t x = ia[0] - dx; x <= ia[0] + dx; ++x) {
                const int32_t px = PositiveModulo(x, g[0]), py = PositiveModulo(y, g[1]), pz = PositiveModulo(z, g[2]);
                const float v = m[(static_cast<std::size_t>(pz) * static_cast<std::size_t>(g[1]) + static_cast<std::size_t>(py)) *
                                      static_cast<std::size_t>(g[0]) + static_cast<std::size_t>(px)];
                if (v < lowest) lowest = v, at = {px, py, pz};
            }
    for (int k = 0; k < 3; ++k) b[k] = static_cast<float>(at[k]) / static_cast<float>(g[k]);
    d = EquivalentDistance(b, a);
}

} // namespace vek
