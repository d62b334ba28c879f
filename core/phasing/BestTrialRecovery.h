// The best trial that the output section kept while the trials were
// refined brought back as the current model at the end of phasing, and the
// final interpretation of the VLD route that decides whether it must
// replace the current model.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace vek {

// The run's values the two routines read and write, and the services of
// the output section and the peak interpretation (installed by the run
// driver; unset ones are skipped).
struct BestTrialRecoveryBlock {
    // Appends the stored best trials to the model records, and restores the
    // best of them as the current model (saving it as the next model
    // record); the restored R and trial are then in CurrentModelState.
    std::function<void()> AppendStoredTrials;
    std::function<void()> RestoreBestTrial;
    // The crystal-chemical interpretation of the peaks (graphics switch
    // forced on) and the output section (print level 2, marker 3000).
    std::function<void()> InterpretPeaks;
    std::function<void()> FinalOutputSection;
    float CurrentR = 0, CurrentRCopy = 0;  // the current model's R (fraction), two copies
    float RestoredR = 0;
    float BestRPercent = 0;
    float BestTrialNumber = 0;
    int32_t Restored = 0;
    int32_t SubstructureMode = 0;  // SAD/MAD substructure search
    int32_t SadMadState = 0;
    int32_t ScanIndex = 0, ScannedGroups = 0;  // space-group scan (0: none)
    int32_t TotalTrials = 0;
    float RThresholdPercent = 0;
    std::string JobName;
    void Reset() { *this = BestTrialRecoveryBlock{}; }
};
extern BestTrialRecoveryBlock BestTrialRecovery;

// Restores the stored best trial as the current model; outside the
// substructure search the report line " Best trial #<n> recovered, R% = "
// waits in PhasingReport.ReportLine for the block driver.
void RecoverBestTrial();

// The final interpretation: the banner, the restore when the run had one
// trial or the current R% is above the threshold (in a space-group scan:
// at the last group only), then the peaks and the output section.
void FinalInterpretation();

} // namespace vek
