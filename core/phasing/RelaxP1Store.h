// The translation search of RELAX on the working data in P 1: the P 1
// phasing set of the reflection store (each group of equivalents of a true
// reflection in a row, the identity member first, its operator in the code
// column) with the operators of the true space group saved by the switch to
// P 1.
#pragma once

#include <cstdint>

#include "core/phasing/RelaxTranslation.h"

namespace vek {

// The reflections 1..n of the P 1 store (n raised to the end of the group it
// falls in) with their current phases and weights, and the true group's
// operators, centre, centring, the cell and the resolution of the data.
// Status -1 when the data are not in P 1.
TranslationSearchInput TranslationInputFromP1Store(int32_t n, int32_t& status);

} // namespace vek
