// The power to which the DSR raises a map before its modification, chosen
// by one rule from the data (MAD, resolution, heavy atoms, size class) and
// the progress of the refinement, with the clipping of the strongest peaks.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// Sets ctx.MapPower and Cycle.ClipSwitch and raises map (points values) to
// the power, clipping the strongest peaks when the switch is on. Size
// classes up to 3 get 1.3 and an untouched map. keepFirstSigma: the sigma
// of the first map, once taken, stays in force (the MAD iteration). The
// cycle-within-stage tests need CyclesPerStage >= 1; with 0 they read as
// not met.
void ChooseMapPower(DsrContext& ctx, float* map, int64_t points, bool keepFirstSigma = false);

} // namespace vek
