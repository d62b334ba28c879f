// The number of atoms of the current model that the atom arrays hold.
#pragma once

namespace vek {

// AtomCounts.AtomCount within 0 and the capacity of the atom arrays (0
// when they are not allocated).
int ModelAtomCount();

} // namespace vek
