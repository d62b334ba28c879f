// The additional DSR iteration of larger structures after the regular runs
// of the driver: one cycle of fifteen EDM steps (the EDM expansion step)
// over the trial's whole phased subset with the envelope rebuilt at its
// start, then the final figures and the stop flag at 1.3 x the threshold.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// The powers of the EDM expansion step at the powering step.
struct ExpandPowers {
    float p = 1.0f, q = 1.0f;
};
ExpandPowers EdmExpandPowers(const DsrSettings& S);

// One EDM step of the expansion: the map of the weighted phases, the
// peak-based modification of heavy-atom structures at odd steps other than
// the middle one, the powering at the middle step, the envelope, the
// inversion and the weights of DSR_HIGH (DSR_LOW at low resolution).
void EdmExpandStep(DsrContext& ctx, float factor, int32_t& stop, int32_t& status);

// Does nothing under model phasing. cc, stop, status out (cleared at
// entry); a failed step or a stop ends the call at once (the loop totals
// and the active count stay as the call set them; the CPU timer is
// stopped). Sets LatestFinalFom and, above 1.3 x Threshold, State.kWstop.
void IMPROVE_DSR(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status);

} // namespace vek
