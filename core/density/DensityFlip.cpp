#include "core/density/DensityFlip.h"

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/DensityInputs.h"
#include "core/maps/MapStatistics.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <cmath>

namespace vek {

namespace {

// The statistics of the current map and the "denmin Flip" line; false
// without a map.
bool LowDensityStatistics(float*& map, int64_t& n, float& minimum, float& sigma) {
    const auto& g = MapGrids.MapGrid;
    map = Mappa.MapCurrent.data();
    n = static_cast<int64_t>(g[0]) * g[1] * g[2];
    if (n <= 0 || !Mappa.MapCurrent.allocated()) return false;
    float maximum = 0, mean = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], minimum, maximum, mean, sigma, map);
    if (DensityInputs.OutputLevel > 0) WriteListing(ListWrite({"denmin Flip", minimum, maximum, mean, sigma}));
    return true;
}

} // namespace

void DenminFlip() {
    float* map = nullptr;
    int64_t n = 0;
    float minimum = 0, sigma = 0;
    if (!LowDensityStatistics(map, n, minimum, sigma)) return;
    const auto& D = DensityInputs;
    float d = D.EffectiveResolution > D.FlipResolutionThreshold ? 1.0f : 2.0f;
    if (D.DsrMacroCycle > 16 || D.LeastSquaresStage == 1) d = 0.0f;
    const float lift = std::fabs(minimum);
    for (int64_t p = 0; p < n; ++p) {
        const float t = map[p] + lift - d * sigma;
        if (t < d * sigma) map[p] -= d * t;
    }
}

void DenminSignFlip() {
    float* map = nullptr;
    int64_t n = 0;
    float minimum = 0, sigma = 0;
    if (!LowDensityStatistics(map, n, minimum, sigma)) return;
    const float lift = std::fabs(minimum);
    for (int64_t p = 0; p < n; ++p)
        if (map[p] + lift - sigma < sigma) map[p] = -map[p];
}

} // namespace vek
