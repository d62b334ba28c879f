// What the sigmaA engine reads of the direct-space refinement before the
// sigmaA weights of a freshly inverted map: the structure (size class,
// resolution, heaviest species, equivalent atoms, protein fraction, data
// coverage, low-resolution mode), the DSR iteration as the
// cycle of the power rule and the mean weight of the previous weighting
// as the weight the power adapts to. Without the last two the adaptive
// power only ever moves one way and the weights collapse.
#pragma once

#include "core/phasing/DsrState.h"

namespace vek {

// Fills SigmaAInputs from the refinement and clears the fixed-power switch
// of the ab-initio blocks, so the power of the R-based sigmaA adapts.
void DsrSigmaAInputs(const DsrContext& ctx);

// Power of the R-based sigmaA at the start of a refinement.
inline constexpr float kDsrSigmaAPower = 2.0f;

} // namespace vek
