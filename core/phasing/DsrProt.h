// One direct-space refinement iteration of protein-size data in blocks of
// EDM cycles: a rising amplitude cut-off, the weights cut to the strongest
// reflections, positive and negative-density EDM steps, periodic solvent
// envelopes and the figure-of-merit tests at the end. No procedure calls
// it yet; it works on the trial's DSR context like the other iterations.
#pragma once

#include <cstdint>

#include "core/phasing/DsrState.h"

namespace vek {

// Cycles of the iteration: 5 blocks of 3.
inline constexpr int32_t kDsrProtBlocks = 5;
inline constexpr int32_t kDsrProtCyclesPerBlock = 3;

// The amplitude cut-off of global cycle k: min(2, c0 + 0.1 k); c0 is 0.5,
// or with the extension switch the line from 0.5 at iteration 1 to 1.0 at
// iteration 3 (clamped).
float DsrProtCutoff(int32_t k, int32_t iteration, bool extension);
// Whether the solvent envelope is built after global cycle k (of 15).
bool DsrProtEnvelopeDue(const DsrContext& ctx, int32_t k);

// The iteration alone, with the parameters its caller set. stop: set to 1
// when an EDM step reports the trial solved (returns at once); mapCc: the
// map correlation the EDM steps keep; status: negative when an EDM step
// failed (the iteration ends at once, without the figure reports).
void DsrProtIteration(DsrContext& ctx, int32_t& stop, float& mapCc, int32_t& status);
// Sets up the parameters, runs one iteration and writes the end-of-DSR line;
// the R value of the least squares comes back as it was.
void DsrProtRun(DsrContext& ctx, int32_t& stop, float& mapCc, int32_t& status);

} // namespace vek
