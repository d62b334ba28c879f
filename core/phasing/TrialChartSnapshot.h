// The snapshot of the trial charts (block 1 of the trial chart table, its
// row count and the chart bests), the copy of a text file into an output
// unit for the report viewer, and the printer of a block's final results.
#pragma once

#include <cstdint>

namespace vek {

// Mode 1 saves rows 1..ChartRowCount of block 1 of RfacMatrix.TrialChartTable
// into SavedChartTable (when there are rows), the chart bests and the
// atomic-model switch; it marks the progress plots' kept tables as present.
// Any other mode restores the row count, the chart bests and the saved
// rows of block 1 (the atomic-model switch stays), and hands the restored
// table and row count to the progress plots. Rows beyond either table's
// extent are not copied.
void SaveTrialChartData(int32_t mode);

// Copies the text file named in MessageText line by line (at most 256
// characters a line, trailing blanks dropped, empty lines kept) onto the
// unit. The caller makes sure the file exists; a file that cannot be
// opened copies nothing.
void CopyTextFileToUnit(int32_t unit);

// Final results of the current block on the unit: trial numbers, eFom,
// fFom and R% of rows 1..KeptTrialCapacity for direct methods, trial
// numbers with R% or the figure of merit for VLD runs. Nothing when the
// block has no rows. markup != 0 puts the direct-methods column titles in
// bold.
void PrintBlockResults(int32_t unit, int32_t markup);

// Installs SaveTrialChartData as the progress plots' restore of the kept
// trial tables (ProgressPlotHooks.SaveTrialChartData).
void InstallTrialChartHooks();

} // namespace vek
