#include "core/maps/MapModification.h"

#include <algorithm>
#include <cmath>

#include "core/data/Maps.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

MapModificationBlock MapModification;

namespace {

int64_t GridPoints() {
    const auto& g = MapGrids.MapGrid;
    return g[0] > 0 && g[1] > 0 && g[2] > 0 ? static_cast<int64_t>(g[0]) * g[1] * g[2] : 0;
}

// Levels of the type from the percentages, then the rule; false when a
// share the type needs is missing (reported, map untouched).
bool ModifyByPercentage(float* map, bool negativeNeededFor36Only) {
    auto& M = MapModification;
    auto& L = MapLevels;
    const int32_t type = M.MapModificationType;
    if (type == 0) return true;
    const int64_t n = GridPoints();
    const auto& g = MapGrids.MapGrid;
    int64_t npos = 0, nneg = 0;
    if (type == 5) {
        npos = static_cast<int64_t>(0.1 * static_cast<double>(n));
        L.FractionAboveLevel = 0.1f;
    } else if (type != 2) {
        if (!(M.PercMap > 1e-4f)) {
            WriteListing(" Error wrong value for PercMap ");
            return false;
        }
        L.FractionAboveLevel = M.PercMap;
        npos = static_cast<int64_t>(static_cast<double>(n) * M.PercMap);
    }
    const bool needsNegative = type == 3 || type == 6 || (!negativeNeededFor36Only && type == 33);
    if (needsNegative) {
        if (!(M.PercMap_Neg > 1e-4f)) {
            WriteListing(" Error wrong value for PercMap_Neg ");
            return false;
        }
        nneg = static_cast<int64_t>(static_cast<double>(n) * M.PercMap_Neg);
    }
    MapHistogramThresholds(0, map, nullptr, g[0], g[1], g[2], npos, nneg);
    L.PointsZeroed = 0;
    if (type == 11) {
        if (Mappa.MapModify.allocated()) SubtractReferenceMap(map, Mappa.MapModify.data(), n);
    } else {
        int64_t t = 0, p = 0, q = 0;
        ModifyMapByType(map, n, 0.0f, type, t, p, q);
    }
    return true;
}

} // namespace

void SubtractReferenceMap(float* map, const float* reference, int64_t npoints) {
    auto& L = MapLevels;
    const float w = std::min(1.0f, 0.1f * static_cast<float>(MapModification.CurrentCycle) + 0.5f);
    const float p = L.DensityLevelPos;
    L.PointsAboveLevel = 0;
    for (int64_t i = 0; i < npoints; ++i) {
        const float r = map[i];
        if (r > 1e-5f && r < p) {
            map[i] = r - w * reference[i];
            ++L.PointsAboveLevel;
        } else if (r < 1e-5f) {
            map[i] = 0.0f;
        }
    }
}

void ModifyMapByType(float* map, int64_t npoints, float cutoff, int32_t type, int64_t& truncated, int64_t& positive,
                     int64_t& negative) {
    auto& L = MapLevels;
    L.PointsAboveLevel = 0;
    L.PointsZeroed = 0;
    truncated = positive = negative = 0;
    if (type == 5) {
        WriteListing(" Coefficienti per +(%) & -(%) per StD " + FormatF(L.StdCoefficientPos, 6, 2) +
                     FormatF(L.StdCoefficientNeg, 6, 2) + " StD =" + FormatF(L.MapSigma, 10, 4));
        L.StdLevelPos = L.StdCoefficientPos * L.MapSigma;
        L.StdLevelNeg = L.StdCoefficientNeg * L.MapSigma;
    }
    const float p = L.DensityLevelPos, l = L.DensityLevelNeg;
    int64_t above = 0, zeroed = 0;
    for (int64_t i = 0; i < npoints; ++i) {
        const float r = map[i];
        if (cutoff > 0.0f && r > cutoff) {
            map[i] = cutoff;
            ++truncated;
        }
        switch (type) {
        case 0: ++above; break;
        case 1:
            if (r < p || r <= 0.0f) {
                map[i] = 0.0f;
                ++zeroed;
            } else {
                ++above;
                ++positive;
            }
            break;
        case 2:
            if (r <= 0.0f) {
                map[i] = 0.0f;
                ++zeroed;
            } else {
                ++above;
            }
            break;
        case 3:
        case 33:
            if (r >= p) {
                ++above;
                ++positive;
            } else if (r > l) {
                map[i] = 0.0f;
                ++zeroed;
            } else {
                map[i] = type == 3 ? 0.75f * r : -r;
                ++above;
                ++negative;
            }
            break;
        case 4:
            if (r >= p) {
                ++above;
                ++positive;
            } else if (r >= 0.0f) {
                map[i] = 0.0f;
                ++zeroed;
            } else {
                ++above;
                ++negative;
            }
            break;
        case 5:
            if (r > 0.0f && r < L.StdLevelPos) map[i] = 0.0f;
            else if (r < 0.0f && std::fabs(r) < L.StdLevelNeg) map[i] = 0.0f;
            else if (r > 0.0f) ++positive;
            else if (r < 0.0f) ++negative;
            break;
        case 6:
            if (r < l) {
                map[i] = 0.0f;
                ++zeroed;
            } else {
                if (r <= 0.0f) {
                    map[i] = -r;
                    ++negative;
                } else if (r >= p) {
                    ++positive;
                }
                ++above;
            }
            break;
        case 7:
            if (r < p) {
                map[i] = -r;
                ++negative;
            } else {
                ++positive;
            }
            break;
        default: break;
        }
    }
    L.PointsAboveLevel = static_cast<int32_t>(std::min<int64_t>(above, INT32_MAX));
    L.PointsZeroed = static_cast<int32_t>(std::min<int64_t>(zeroed, INT32_MAX));
    if (type == 5 && MapModification.DetailedListing == 1 && npoints > 0)
        WriteListing(" nnnnnnn " + FormatI(positive, 10) + FormatF(static_cast<double>(positive) / npoints, 8, 4) +
                     FormatI(negative, 10) + FormatF(static_cast<double>(negative) / npoints, 8, 4));
}

int32_t ModifyMapByPercentage() {
    if (!Mappa.MapCurrent.allocated()) return -1;
    return ModifyByPercentage(Mappa.MapCurrent.data(), false) ? 0 : -1;
}

int32_t ModifyThirdMapByPercentage() {
    if (!Mappa.MapThird.allocated()) return -1;
    return ModifyByPercentage(Mappa.MapThird.data(), true) ? 0 : -1;
}

int32_t ModifyMapAndInvert(Array1<int32_t>& phases, Array1<float>& amplitudes, int32_t n) {
    if (!Mappa.MapCurrent.allocated()) return -1;
    if (!ModifyByPercentage(Mappa.MapCurrent.data(), false)) return -1;
    const auto& g = MapGrids.MapGrid;
    MapToStructureFactors(phases, amplitudes, n, g[0], g[1], g[2], MapFftPlans.Main, Mappa.MapCurrent);
    return 0;
}

} // namespace vek
