// Density modification of the current map by its map type and the
// grid-volume percentages, and the way back to structure factors.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

struct MapModificationBlock {
    int32_t MapModificationType = 0; // 0 none; 1, 2, 3, 4, 5, 6, 7, 11, 33 (10, 31: levels only)
    float PercMap = 0;               // share of the grid points above the positive level
    float PercMap_Neg = 0;           // share below the negative level (types 3, 6, 33)
    int32_t CurrentCycle = -999;     // cycle of the procedure; the weight of type 11
    int32_t DetailedListing = 0;     // 1: the positive and negative counts of type 5
    void Reset() { *this = MapModificationBlock{}; }
};
extern MapModificationBlock MapModification;

// Levels from the percentages, modification of Mappa.MapCurrent by its
// type, then the inversion of the map into phases and amplitudes of
// reflections 1..n. Returns 0, or -1 with "Error wrong value for PercMap "
// (or "... PercMap_Neg ") in the listing when a share the type needs is
// 1e-4 or less: nothing is modified or inverted then.
int32_t ModifyMapAndInvert(Array1<int32_t>& phases, Array1<float>& amplitudes, int32_t n);
// The levels and the modification without the inversion.
int32_t ModifyMapByPercentage();
// The same on Mappa.MapThird.
int32_t ModifyThirdMapByPercentage();
// The per-point rule of a type on map (npoints values); cutoff > 0 first
// truncates values above it.
void ModifyMapByType(float* map, int64_t npoints, float cutoff, int32_t type, int64_t& truncated, int64_t& positive,
                     int64_t& negative);
// The reference-map rule of type 11: 1e-5 < rho < P becomes rho - w R.
void SubtractReferenceMap(float* map, const float* reference, int64_t npoints);

} // namespace vek
