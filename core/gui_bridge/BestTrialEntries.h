// The core side of Solve > "Select among the best R% trials": the kept
// trials, their list for the dialog, the preview of one in the 3D viewer
// and making one the current model.
#pragma once

#include <string>
#include <vector>

namespace vek {

struct BestTrialServices {
    int (*KeptTrialCount)() = nullptr;
    // Trial numbers, R values (percent) and texts (file name, optionally
    // ";" and the space group) of the kept trials.
    void (*FillLists)(std::vector<int>& numbers, std::vector<float>& rPercent, std::vector<std::string>& texts) = nullptr;
    void (*Preview)(int index) = nullptr;
    void (*Restore)(int index) = nullptr;
};
// Preset to the kept-trial store of the refinement; Restore is installed
// by the trial recovery (until then it says it is not available).
extern BestTrialServices BestTrialEntries;

int GetKeptTrialCount();
void StoreBestTrialLists(std::vector<int>& numbers, std::vector<float>& rPercent, std::vector<std::string>& texts);
void PreviewBestTrial(int index);
void RestoreTrial(int index);

} // namespace vek
