// Agreement of the calculated and observed amplitudes of the reflection
// store: R factors by amplitude, by signal and by resolution, and per
// resolution shell after a shell-wise rescaling; the five-shell summary
// table of the data report.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

// Settings of the distributions (the data section may replace them).
struct ShellStatisticsSettingsBlock {
    int32_t Bins = 10;             // bins of each distribution
    float TopFraction = 0.01f;     // Fmax is the Fobs at this fraction of the sorted list
    float SignalCeiling = 10.0f;   // top of the Fobs/sigma distribution
    float ResolutionCeiling = 10.0f; // top of the resolution distribution (Å)
    void Reset() { *this = ShellStatisticsSettingsBlock{}; }
};
extern ShellStatisticsSettingsBlock ShellStatisticsSettings;

// The five-shell summary: entries 1..5 (index 0..4) the shells, 6 (index 5)
// all reflections.
struct ShellSummaryTableBlock {
    int32_t ShellCount = 0;
    std::array<float, 6> Lower{}, Upper{}, Count{}, Ratio{};
    void Reset() { *this = ShellSummaryTableBlock{}; }
};
extern ShellSummaryTableBlock ShellSummaryTable;

// The R statistics of reflections 1..n of Riflessi (Fobs, sigma, Fcalc,
// weight, s^2) in the listing.
void StatErre_perShell(int32_t n);
// The summary table by s^2 shells: 100 sum Fcalc / sum Fobs per shell.
void ShellRatioTable(int32_t n);

} // namespace vek
