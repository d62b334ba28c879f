// Trial bookkeeping of the phasing driver that the trial charts, their
// snapshot and the block reports read, and the saved copy of the trial
// charts. Values written by the phasing procedures; Reset() restores the
// start values of the program defaults.
#pragma once

#include <cstdint>

namespace vek {

struct PhasingDriverBlock {
    // Rows of the current block in RfacMatrix.TrialChartTable; the trial
    // loops of the ab-initio driver add a row per trial they chart, and the
    // snapshot restore sets it back.
    int32_t ChartRowCount = 0;
    // Block of trials in use; set by the block loop of the ab-initio driver.
    int32_t CurrentBlock = 1;
    // Chart bests: the largest trial figure of merit so far and its trial
    // number (kept by the end of each DSR trial), the lowest residual in
    // percent so far and its trial number (kept by the diagonal
    // least-squares cycles; a magnitude above 9998 means none yet). The
    // program defaults set the first three to -9999.9, -9999.9 and 9999.9.
    float ChartBestFom = -9999.9f;
    float ChartBestFomTrial = -9999.9f;
    float ChartBestRPercent = 9999.9f;
    float ChartBestRTrial = 0.0f;
    // Non-zero when trial phases are interpreted as an atomic model; set by
    // the check of the phasing directives.
    int32_t AtomicModelSwitch = 0;
    // Trial slots of a block: 500 by default; the block loop clamps it to
    // 500 and, at the end of a block, to the number of trials kept.
    int32_t KeptTrialCapacity = 500;
    // 1 when the phasing strategy is VLD, 0 for direct methods; set by the
    // check of the phasing directives and by the default strategy choice.
    int32_t VldStrategy = 0;
    // Structure size class (1..7) in force for the phasing procedures; set
    // by the check of the phasing directives.
    int32_t ProcedureSizeClass = 0;
    void Reset() { *this = PhasingDriverBlock{}; }
};
extern PhasingDriverBlock PhasingDriver;

// The snapshot of the trial charts (its table is RfacMatrix.SavedChartTable).
// Lives for the run; written by SaveTrialChartData mode 1 and by the
// writers of the trial results table.
struct SavedChartBlock {
    int32_t SavedChartRowCount = 0;
    float SavedChartBestFom = 0.0f;
    float SavedChartBestFomTrial = 0.0f;
    float SavedChartBestRPercent = 0.0f;
    float SavedChartBestRTrial = 0.0f;
    int32_t SavedAtomicModelSwitch = 0;
    void Reset() { *this = SavedChartBlock{}; }
};
extern SavedChartBlock SavedChart;

// Unit on which CopyTextFileToUnit reads its file.
struct TextCopyUnitsBlock {
    int32_t Input = 36;
    void Reset() { *this = TextCopyUnitsBlock{}; }
};
extern TextCopyUnitsBlock TextCopyUnits;

} // namespace vek
