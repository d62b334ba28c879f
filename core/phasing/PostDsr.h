// The post-refinement of a macromolecular trial after its DSR iterations:
// a few more EDM steps over the trial's whole phased subset, the final
// figure of merit and the decision whether the trial solves the structure
// (kWstop). Also the phase-error block that the one-cycle iterations
// (PostDSR, IMPROVE_DSR) report before their EDM series.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// Reflections whose current phases the DSR compares in the code-888 block:
// 1..trial, the remaining observed ones when their weights sum above 0.001,
// all observed ones, the added ones and the generated ones (store end).
// Runs when the structure is not acentric P1, with the per-cycle switch 1
// while it runs; returns whether it ran.
// observedOnly: the added and generated ones are left out.
bool DsrPhaseErrorBlock888(DsrContext& ctx, int32_t cycleCount, int32_t trialCount, bool observedOnly = false);

// The cycle schedule of PostDSR at effective resolution d (A) and size
// class: cycles per call, steps of the first series, and the steps of the
// second series (0 when it does not run).
struct PostDsrSchedule {
    int32_t Cycles = 1;
    int32_t FirstSeriesSteps = 5;
    int32_t SecondSeriesSteps = 0;
};
PostDsrSchedule PostDsrScheduleFor(float resolution, int32_t sizeClass);

// PostDSR on the current trial (reflections 1..Settings.nstr of the store).
// Its EDM step is Esalta_Mappa_Neutroni (Services.MapPoweringStep in its
// place when set). cc: the map correlation (test mode); stop:
// 1 when the user stopped during the call; status < 0: a failed EDM step.
// A failed step or a stop ends the call at once, leaving the loop counts,
// the raised active count and the post-DSR mode as they are (the caller
// ends the trial); the CPU timer is stopped on every way out. Sets
// State.kWstop when the final figure exceeds the threshold (Threshold).
void PostDSR(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status);

// The protein variant (RELAX and the DSR driver): 1 x 3 cycles of five
// EDM steps of DSR_HIGH (DSR_LOW at low resolution) and three more with
// negative density, over the better half of the trial's weights, the
// envelope in the first cycle only. Same outputs as PostDSR; a stop in an
// EDM step is handed back in stop.
void PostDSR_PROT(DsrContext& ctx, float& cc, int32_t& stop, int32_t& status);

// The refinement stage's entry: PostDSR on the current trial with the run's
// settings; a failed step (status < 0) is handed on.
void PostDsrOfCurrentTrial(int32_t n, float& cc, int32_t& stop, int32_t& status);

} // namespace vek
