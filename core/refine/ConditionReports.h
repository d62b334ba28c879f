// The text of the summary window "Refinement conditions and atoms info":
// what the next refinement run would do and what the last one achieved
// (data, agreement, weighting, directive, user-fix and restraint lines),
// and every atom with its refinement marks, site components, ties, the
// species statistics and the bond list. Both write to the report unit,
// which the caller opens.
#pragma once

namespace vek {

inline constexpr int ConditionsReportUnit = 31;

void RefinementConditionsReport();
// Sets RestraintList.ParamCount (15 when some atom shares its site, else
// 11) before it writes.
void AtomConditionsReport();

} // namespace vek
