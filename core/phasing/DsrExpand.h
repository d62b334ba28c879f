// The Expand cycle of the generated reflections inside the DSR iterations
// (DSR_NEW, IMPROVE_DSR): the extrapolation of amplitudes, weights and
// phases to the reflections appended after the measured ones, on the
// trial's columns.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// One Expand cycle with the extrapolation factor f (the multiplier of the
// figure-of-merit argument of the generated reflections); envelope above
// 0.5 applies the solvent mask to the E-map. Runs Services.ExpandGenerated
// when set. The measured and generated counts are the context's (nrefl,
// numbgen), written to ReflectionCounts for the cycle and put back after.
// The generated reflections restart from the weights and phases of the
// save area App (the back-up of the cycle; taken here when App does not
// cover the store). A store too small for the counts gives a message and
// status -1; nothing is changed then.
void DsrExpandGenerated(DsrContext& ctx, float factor, float envelope, int32_t& status);

} // namespace vek
