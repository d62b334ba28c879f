// The DSR iteration of small structures whose store holds generated
// reflections: cycles of EDM steps of the map correction with the
// amplitude extrapolation of the generated reflections, and after the
// iterations of the smallest structures the heavy-atom Fourier refinement,
// undone when it lowers the map figure RAT too much.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// Iterations, cycles and EDM steps by size class (1-2: 1 x 3 x 3, 3:
// 3 x 9 x 5; others: the caller's loop totals and 5 steps).
struct DsrSmExtraLoop {
    int32_t Iterations = 1, TotalCycles = 3, EdmSteps = 3;
};
DsrSmExtraLoop DsrSmExtraLoopFor(const DsrContext& ctx);
// Whether the model step follows iteration it of n.
bool DsrSmExtraModelStepDue(const DsrContext& ctx, int32_t it, int32_t n);
// The selection count of a cycle: the active count, or min(target,
// int(1.5 active)) for light atoms in a direct call (run index 0).
int32_t DsrSmExtraSelection(const DsrContext& ctx, int32_t target);

// cc out; stop in/out (1 ends the iteration after the EDM step that saw
// it). The EDM step and the extrapolation are DsrExtraEdmStep and
// DsrExtraExpand (DsrExtraCycle.h) unless the services replace them.
void DSR_SM_EXTRA(DsrContext& ctx, float& cc, int32_t& stop);

} // namespace vek
