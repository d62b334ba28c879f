// The ranges of the fourteen reflection quantities of the data limits
// ([sin(theta)/lambda]^2, 2theta, resolution, Fo, Fc, Fo/Fc,
// |Fo-Fc|/Fo, h, k, l, (Fo+2Fc)/3, (Fo^2+2Fc^2)/3, Fo^2, sin(theta)/lambda)
// over a subset of the stored reflections.
#pragma once

#include "core/refine/RefineState.h"

#include <cstdint>

namespace vek {

// mode 1: all stored reflections, and the ranges of |h|, |k|, |l| over
// their symmetry-equivalent forms into DataLimits; 2: observed ones only
// (flag 0); 3: all but those below the sigma cut-off (flag 1); any other
// mode all reflections without the equivalent ranges. Fc is the stored
// Fc times |LsqRun.ScaleFactor|; the Fc quantities are 0 unless a model
// has been compared with the data (0 < LsqRun.RFactor < 100). Real ranges
// are widened by 0.1 %, the largest Fc doubled. A reflection with Fo or
// scaled Fc of 0 leaves Fo/Fc and |Fo-Fc|/Fo out of their ranges.
void ReflectionIndexLimits(int32_t mode, LimitRangeSet& limits);

// The first initialisation of the data limits (while LimitsInitialised
// is 0): codes and omitted classes unset, no omitted reflection, the
// observed ranges of mode 1 and the user ranges of mode 3.
void InitialiseDataLimits();

// The three ranges kept at the end of a refinement run: observed (mode 1),
// user (mode 3) and working (mode 2), in this order.
void RecomputeDataLimits();

} // namespace vek
