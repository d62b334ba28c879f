// Skeletons of a density map: the map's levels above a base density, thinned
// to one-point-wide ridges (the level map of the Skeleton set).
#pragma once

#include <cstdint>

namespace vek {

// Parameters of the skeleton; the difference-EDM set-up gives them values.
struct SkeletonParametersBlock {
    int32_t MinimumMainChain = 5; // 0: from the fragment-size histogram
    int32_t SparePoints = 0;
    int32_t ReadBones = 0;        // 1: read the bones file first
    float BaseFactor = 1.5f;      // base = mean + BaseFactor x sigma
    float IncrementFactor = 0.5f; // level step = IncrementFactor x sigma
    void Reset() { *this = SkeletonParametersBlock{}; }
};
extern SkeletonParametersBlock SkeletonParameters;

// Levels of the normalised map (nx x ny x nz, x fastest) into
// Skeleton.SkeletonGrid (allocated here when missing): 0 below the base,
// then one more per level step; the faces of the box are cleared and
// levels 1..10 are thinned. The block of densities (divided by the cell
// volume) and the point counts go to the listing. Returns the points left.
int64_t ThinDensityLevels(int32_t nx, int32_t ny, int32_t nz, float maximum, float minimum, float mean, float sigma,
                          const float* map);

} // namespace vek
