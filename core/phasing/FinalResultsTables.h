// The tables of a block's trials after the phase refinement: every trial
// in trial order with eFom, fFom and R% (or, in the VLD route, fFom, R%
// and the mean phase error in test mode), and the trials ranked by
// R%/fFom for the direct-space refinement section. Both read the current
// block of RfacMatrix.TrialChartTable and write on any open unit, with
// bold HTML column headers when html is 1.
#pragma once

#include <cstdint>

namespace vek {

void WriteFinalResultsTable(int unit, int32_t html);
void WriteDsrResultsTable(int unit, int32_t html);

} // namespace vek
