// Writers of a space-group record: the report with its alternative
// origins, the operator lists, SHELX LATT/SYMM lines and CIF symmetry items.
#pragma once

#include "core/crystal/SpaceGroupRecord.h"

namespace vek {

void WriteAlternativeOrigins(const SpaceGroupRecord& g, int unit = 6);
void WriteShelxSymmetry(const SpaceGroupRecord& g, int unit);
void WriteCifSymmetry(const SpaceGroupRecord& g, int unit);

} // namespace vek
