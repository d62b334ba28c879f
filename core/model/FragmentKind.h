// Whether a fragment is a molecule or a piece of an extended structure
// (a network of metal or semimetal atoms without carbon).
#pragma once

#include "core/model/ModelRecords.h"

namespace vek {

// 1 for a molecular fragment, 0 for an extended one: a fragment without
// carbon that holds a metal atom (any element other than the sixteen
// non-metals, an atom without species included) is extended. An empty
// fragment counts as molecular.
int FragmentIsMolecular(const AtomArray& atoms);

} // namespace vek
