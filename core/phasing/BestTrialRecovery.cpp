// Best-trial recovery and final interpretation.
#include "core/phasing/BestTrialRecovery.h"

#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "core/phasing/AbInitioReports.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

BestTrialRecoveryBlock BestTrialRecovery;

void RecoverBestTrial() {
    auto& B = BestTrialRecovery;
    auto& Z = ZubiModel;
    if (!Z.ModelAtomCount.allocated()) {
        CurrentModel = 1;
        AllocZubiModel(0);
        if (Z.ModelAtomCount.allocated() && Z.ModelAtomCount.size() >= 1) Z.ModelAtomCount(1) = AtomCounts.AtomCapacity;
        AllocZubiModel(1);
    }
    if (B.AppendStoredTrials) B.AppendStoredTrials();
    CurrentModel = 0;
    if (B.RestoreBestTrial) B.RestoreBestTrial();
    B.RestoredR = CurrentModelState.ModelRFactor;
    const int32_t trial = CurrentModelState.ModelTrialNumber;
    CurrentModel = 1;
    B.Restored = 1;
    B.CurrentR = B.CurrentRCopy = B.RestoredR;
    B.BestRPercent = 100.0f * B.RestoredR;
    B.BestTrialNumber = static_cast<float>(trial);
    if (B.SubstructureMode == 0) {
        std::string number = FormatI(trial, 6);
        number.erase(0, number.find_first_not_of(' '));
        PhasingReport.ReportLine = " Best trial #" + number + " recovered, R% = " + FormatF(B.BestRPercent, 12, 2);
    }
}

void FinalInterpretation() {
    auto& B = BestTrialRecovery;
    if (B.SadMadState != 1) {
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing(std::string(19, ' ') + "***   Final interpretation  ***");
        WriteListing(B.JobName);
        WriteListing("");
    }
    B.RestoredR = B.CurrentR;
    B.Restored = 0;
    const bool restore = B.ScanIndex == 0 ? (B.TotalTrials <= 1 || 100.0f * B.CurrentR > B.RThresholdPercent)
                                          : B.ScanIndex == B.ScannedGroups;
    if (restore) RecoverBestTrial();
    if (B.InterpretPeaks) B.InterpretPeaks();
    if (B.FinalOutputSection) B.FinalOutputSection();
}

} // namespace vek
