// The EDM/DEDM cycle driver: difference coefficients from the current
// model, refined by passes of difference and observed maps, recombined
// into new phases and weights cycle by cycle until the run converges, a
// cycle is rejected or the cycles run out.
#pragma once

#include <cstdint>

namespace vek {

// mode: the absolute Fq test mode (1 raises the model-quality code to at
// least 2). With the shared mode (DensityInputs.FqTestMode, which the Fo/Fc
// scaling clears for size classes 1-3) below 1 the weights are the cycle
// weights, without the convergence test. Leaves phaseCurrent and phaseWeight of Riflessi, their
// copies phasePrev/fomPrev (EdmCycleColumns) and, for size classes 1-3,
// the final map in Mappa.MapCurrent; EdmStopState.stopFlag tells how the
// run ended (0 all cycles, 1 a cycle rejected and undone, 2 converged).
void EdmCycles(int32_t& mode);

} // namespace vek
