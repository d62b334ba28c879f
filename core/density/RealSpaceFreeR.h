// Real-space free R of density modification: a free sphere deep in the
// protein and one deep in the solvent region of the mask, marked in the
// mask while the density spread over each region and each sphere is
// measured.
//
// Mask classes (integer part of the value, then divided by 100, both
// truncated): 1 protein, 0 solvent, 10 protein point of the free protein
// sphere (1000 while marked), -10 solvent point of the free solvent sphere
// (-1000 while marked). Every marked point gets its own value back before
// FREESTAT returns.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

inline int32_t MaskClass(float v) { return static_cast<int32_t>(v) / 100; }

// Chooses each sphere centre that is not chosen yet (EdmControl), from the
// depth map built in work (signed distance in Å from the region boundary).
void SelectFreeSpheres(const Grid3& mask, Grid3& work, int32_t nx, int32_t ny, int32_t nz);

// Checks the spheres against the mask (choosing them again when the mask
// has drifted), computes the six residuals and prints them in test mode;
// true when the free combined residual exceeds previous, which receives
// it. resolution: d (Å) of the map, for the histogram residual.
bool FREESTAT(const Grid3& map, Grid3& work, Grid3& mask, float resolution, float& previous);

// Marks both spheres in the mask; true when more than 75 % of each sphere
// lies in its region. A sphere without a grid point cannot be placed.
bool CheckFreeSphereMasks(Grid3& mask, int32_t nx, int32_t ny, int32_t nz);
// Gives every point marked by CheckFreeSphereMasks its value back.
void RestoreFreeSphereCodes(Grid3& mask);

// Spread of the densities of one mask class (e/Å³) about the densities
// that histogram matching to the library would give them.
float HistogramResidual(const Grid3& map, const Grid3& mask, int32_t cls, float resolution, int32_t nx, int32_t ny,
                        int32_t nz);

// The signed depth map of the mask into work (the depth transform runs in
// storage order, in place).
void BuildDepthMap(const Grid3& mask, Grid3& work, int32_t nx, int32_t ny, int32_t nz);

} // namespace vek
