// The last stage of density modification on a set of phases: macrocycles
// of map, solvent envelope, density modification, inversion and sigmaA
// weighting, ended by the stop strategy of EdmControl.
#pragma once

#include <cstdint>

namespace vek {

// freeSetCounter: raised before every free-set selection (the set used is
// counter mod 20 + 1); messageGroup > 0 writes a cycle line
// "      Cycle: k/c ..." per cycle to the listing. Works on the reflection
// store (Riflessi, EdmWork), the current map and envelope of Mappa and
// EdmControl; the EDM work arrays and the Mappa maps must be allocated.
void FinalEdmRecycling(int32_t& freeSetCounter, int32_t messageGroup);

} // namespace vek
