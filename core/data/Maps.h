// The map sets: Mappa (working maps of the current grid and their
// transform), Maps (a map and its transform on a grid of its own), Maptest
// (four further maps of the current grid), Skeleton (a point list and a
// flag grid) and the cluster work set of the hierarchical clustering.
// Grids run from 0; a transform grid holds the half grid 0..nx/2 of a
// real-to-complex transform.
#pragma once

#include <array>
#include <complex>
#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

using ComplexGrid3 = BasicGrid3<std::complex<float>>;

// Grid divisions of the current map (Mappa, Maptest, the skeleton grid) and
// of the Maps set.
struct MapGridsBlock {
    std::array<int32_t, 3> MapGrid{0, 0, 0};
    std::array<int32_t, 3> MapsGrid{0, 0, 0};
    int32_t SkeletonCount = 0;
    void Reset() { *this = MapGridsBlock{}; }
};
extern MapGridsBlock MapGrids;

struct MappaSet {
    Grid3 MapCurrent;           // the current map
    Grid3 MapSecond;            // second map of the grid
    Grid3 MapThird;             // third map
    ComplexGrid3 MapTransform;  // transform grid (half grid)
    Grid3 MapModify;            // map-modification copy; not in molecular-replacement/analysis runs
};
extern MappaSet Mappa;

struct MapsSet {
    Grid3 MapsDensity;
    ComplexGrid3 MapsTransform;
};
extern MapsSet Maps;

struct MaptestSet {
    Grid3 MaptestMap1; // density-modification work map
    Grid3 MaptestRef;  // the test (reference) map
    Grid3 MaptestMap3; // grid-resolution and map-correction work map
    Grid3 MaptestMap4; // density-modification cycles
};
extern MaptestSet Maptest;

struct SkeletonSet {
    AllocArray1<int32_t> SkeletonPoints;
    BasicGrid3<int32_t> SkeletonGrid;
};
extern SkeletonSet Skeleton;

struct ClusterWorkSet {
    AllocArray1<double> ClusterStepDistance; // n - 1: distance of merge step k
    AllocArray1<double> ClusterItemReal;     // n
    AllocArray1<int32_t> ClusterStepFirst;   // n - 1: first item joined at step k
    AllocArray1<int32_t> ClusterStepSecond;  // n - 1
    AllocArray1<int32_t> ClusterItemIndex;   // n
};
extern ClusterWorkSet ClusterWork;

// The map module's FFT plans are made for the maps' storage; it installs
// the routine that discards them, which AllocMappa calls.
struct MapFftPlanHooksBlock {
    void (*DestroyFftPlans)() = nullptr;
    void Reset() { *this = MapFftPlanHooksBlock{}; }
};
extern MapFftPlanHooksBlock MapFftPlanHooks;

// Mode 1 allocates what is missing (and clears as each routine says), any
// other mode frees.
void AllocMappa(int32_t mode);
void AllocMaps(int32_t mode);
void AllocMaptest(int32_t mode);
void AllocSkeleton(int32_t mode);
void AllocClusterWork(int32_t mode, int32_t n);

} // namespace vek
