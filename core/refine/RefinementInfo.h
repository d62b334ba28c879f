// The refinement information listing: the parameter-name table of the
// user-fix lines, the stored directive lines and the limits of the data
// with the omitted reflection classes and reflections.
#pragma once

#include "core/util/Array.h"

#include <string>

namespace vek {

// The seventeen parameter names (12 characters, two leading blanks):
// x y z B[iso] 11 12 13 22 23 33 occ occ1..occ4 scale bm.
const Array1<std::string>& ParamNameTable();

// " Conditions for the refinement" with the block and restraint counts and
// every stored directive line numbered; without directive lines a warning
// on the standard error unit (0) instead.
void ListRefinementDirectives();

// " Limit values of the data": the equivalent-index maxima, then per
// quantity the observed and user-defined ranges with the limit code, the
// omitted classes and reflections; before the first initialisation only
// " General conditions :".
void ListDataLimits();

// The listing of the refinement conditions: cell, symmetry, weighting
// scheme, directive lines and data limits.
void ListRefinementInformation();

} // namespace vek
