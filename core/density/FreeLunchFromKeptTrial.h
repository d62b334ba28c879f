// Free Lunch from the first trial of the kept list: its phases extended to
// the generated reflections that follow the measured ones in the store and
// stored back as that trial's final phases.
#pragma once

#include <cstdint>

namespace vek {

// Returns 0, or -1 without a kept trial (listing line, nothing changed).
// Uses the kept list and final-phase store (core/data/TrialPhases.h), the
// reflection store with its generated reflections (nrefl + numbgen), the
// mean-intensity curve and the Mappa maps, which it sizes anew for the
// extended resolution; the batch extension is NewExpand with the phase-set
// count of DensityInputs (nrefl when 0).
int32_t FreeLunchFromKeptTrial();

} // namespace vek
