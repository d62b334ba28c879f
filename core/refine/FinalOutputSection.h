// The output section that closes a phasing or refinement step: label codes
// from the peak interpretation (or a default), species codes in forward
// order, atoms on special positions placed exactly, the banner with the
// final residual, the atom table and the table of site restrictions.
#pragma once

#include <cstdint>

namespace vek {

// mode: 2 interprets at stage 0, 5 keeps the label codes outside stages 0
// and 1000; at stage 1000 it becomes 3 (short listing) or 2. The stage is
// LsqCycleState.StepCount: 0 no least-squares step, 1000 interpretation
// asked, 2000 end of a cycle, 3000 final interpretation of a phasing
// procedure; any other value is a step number.
void FinalOutputSection(int32_t& mode);

} // namespace vek
