// Damping of the current map around the origin and every position
// equivalent to it, where a phase set without an origin piles density.
#pragma once

#include <cstdint>

namespace vek {

// Every positive value of Mappa.MapCurrent within R grid steps (distance d
// along the cell axes with the cell-angle cosines, lower bound < d < R) of
// the origin's images under the symmetry operators and the allowed origin
// translations is multiplied by d / R. R = 15 for size classes 4 to 7, 5
// otherwise, at most half the smallest grid dimension. Lower bound 1 in
// mode 0, else none (the centre becomes 0); mode 1 then sets point (0,0,0)
// to half of point (1,0,0). Trace lines with DensityInputs.OutputLevel > 0.
void OriginEquivalentPositions(int32_t mode);

} // namespace vek
