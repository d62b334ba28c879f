// The C-map of a trial model (a zero-phase synthesis of w |E| |Ec| in the
// centrosymmetric triclinic group, origin peaks damped and background
// filtered) and the neighbourhood maximum of a map point, both used by the
// Patterson procedure's peak and model routines.
#pragma once

#include <cstdint>
#include <functional>

#include "core/data/Maps.h"

namespace vek {

// The largest value of map (MapGrid nx x ny x nz, first index fastest) at
// (i, j, k) and its neighbours, the map taken as periodic. Mode 1, 2, 3:
// the centre and its four diagonal neighbours in the plane of constant
// first, second or third index (plain maximum, may be negative); mode 0 or
// below: the centre, its 6 face and 12 edge neighbours, from a floor of 0;
// mode 4 or more: 0.
float NeighbourhoodMaximum(const Grid3& map, int32_t i, int32_t j, int32_t k, int32_t mode);

// The map steps the C-map takes from the Patterson procedure: origin-peak
// damping (mode as that routine reads it) and the SNIP background filter
// (map, step factor). Unset: the step is reported as not available.
struct CmapServicesBlock {
    std::function<void(int32_t mode)> DampOriginPeaks;
    std::function<void(Grid3& map, int32_t factor)> SnipMap;
    void Reset() { *this = CmapServicesBlock{}; }
};
extern CmapServicesBlock CmapServices;

// The C-map into the current map of Mappa from |E| (Riflessi.eObs) and the
// calculated normalised amplitudes (Riflessi.fCalc, recalibrated here to
// the distribution of |E|) of reflections 1..nrefl; leaves the weights used
// in Riflessi.phaseWeight and every phase at 0; the space group comes back
// as it was.
void ComputeCmap();

// The bin size and bin count of the recalibration for n reflections whose
// first |E| below 1.2 is reflection g (n + 1 when none): (g - 1) div 10,
// at least 1, and min(n div size, 498).
void CmapBinning(int32_t n, int32_t g, int32_t& binSize, int32_t& binCount);

// Rank levels of n values: where A(i) < 1e-6 both A(i) and B(i) become 0;
// the other A(i) become a level 1.0, 0.95, ... 0.05 by the rank of their
// key B(i) among the kept keys (20 thresholds at growing fractions of the
// ranks, the largest keys first). Arrays of n elements from A[0].
void RankLevels(int32_t n, float* A, float* B);

} // namespace vek
