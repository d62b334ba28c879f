// Phases brought into the origin and hand of the reference phases.
#pragma once

#include <cstdint>

#include "core/util/Array.h"

namespace vek {

// An origin shift (fractions of the cell) and a hand (+1 keep, -1 invert).
struct OriginShiftRecord {
    float x0 = 0, y0 = 0, z0 = 0;
    float hand = 1;
};

// For reflections first+1 .. last of Riflessi: phase := hand * phase -
// 360 h.x0 (truncated), into 1..360, restricted phases snapped to their
// allowed pair; then the record is cleared to (0, 0, 0, +1).
void ApplyOriginShiftToPhases(Array1<int32_t>& phases, OriginShiftRecord& shift, int32_t first, int32_t last);

} // namespace vek
