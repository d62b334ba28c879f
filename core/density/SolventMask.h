// Density modification by the envelope mask: protein density kept, solvent
// density reduced, flipped or flattened, points of code 200 cleared or
// weighted. Both routines work in place on a map of MapGrids.MapGrid and
// print the count table at output level > 0.
#pragma once

#include <cstdint>

#include "core/data/Allocation.h"

namespace vek {

// Classes by the hundreds of the mask code (nearest integer / 100): 1
// protein, 2 special, other classes solvent; mode 1 halves (or, at low
// effective resolution for large structures, flips) the solvent.
void ApplySolventMask(Grid3& map, const Grid3& mask, int32_t mode, float w);

// Classes by the exact code (truncated): 100, 200, then by mode: 1 the
// code as a weight in per cent, 3/-3 unchanged, -1 inverted, +-2 flat
// 0.32 e/Å³, any other 0; mode < 0 clears the protein.
void ApplySolventMaskWeighted(Grid3& map, const Grid3& mask, int32_t mode, float w);

} // namespace vek
