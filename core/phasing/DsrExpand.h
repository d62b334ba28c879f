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
// when set.
// The counts are the context's: nrefl measured, nExtrap added (they keep
// their own amplitude), numbgen generated, written to ReflectionCounts for
// the cycle and put back after.
// The generated reflections restart from the weights and phases of the
// save area App (the back-up of the cycle; taken here when App does not
// cover the store). A store too small for the counts gives a message and
// status -1; nothing is changed then.
void DsrExpandGenerated(DsrContext& ctx, float factor, float envelope, int32_t& status);

// The weights of the reflections behind the measured ones (CHOPE of the
// weighting after a map inversion): the added and generated reflections
// weighted from their calculated amplitudes and the mean sigmaA with the
// multiplier scale, the scale of the generated amplitudes (from the
// weighted mean Ec of the measured reflections) into ExpandScale. False,
// with a message and nothing changed, when the store cannot hold the
// counts.
bool DsrWeightGenerated(DsrContext& ctx, float scale);

} // namespace vek
