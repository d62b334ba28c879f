#include "core/gui_bridge/BestTrialEntries.h"

#include "core/refine/BestTrials.h"
#include "core/run/RunMessages.h"

namespace vek {

namespace {

int StoredCount() { return BestTrialCount(); }

void StoredLists(std::vector<int>& numbers, std::vector<float>& rPercent, std::vector<std::string>& texts) {
    std::vector<int32_t> n;
    std::vector<TrialListEntry> entries;
    int32_t status = 0;
    StoreBestTrials(5, 0, &n, &rPercent, &entries, &status);
    numbers.assign(n.begin(), n.end());
    texts.clear();
    for (const auto& e : entries) {
        const auto length = static_cast<std::size_t>(e.Length > 0 ? e.Length : 0);
        texts.push_back(e.Text.substr(0, std::min(length, e.Text.size())));
    }
}

void StoredPreview(int index) { ShowBestTrialInViewer(index); }

} // namespace

BestTrialServices BestTrialEntries{StoredCount, StoredLists, StoredPreview, nullptr};

int GetKeptTrialCount() { return BestTrialEntries.KeptTrialCount ? BestTrialEntries.KeptTrialCount() : 0; }

void StoreBestTrialLists(std::vector<int>& numbers, std::vector<float>& rPercent, std::vector<std::string>& texts) {
    numbers.clear();
    rPercent.clear();
    texts.clear();
    if (BestTrialEntries.FillLists) BestTrialEntries.FillLists(numbers, rPercent, texts);
}

void PreviewBestTrial(int index) {
    if (BestTrialEntries.Preview) BestTrialEntries.Preview(index);
}

void RestoreTrial(int index) {
    if (BestTrialEntries.Restore) BestTrialEntries.Restore(index);
    else ShowRunMessage("Info", "RestoreTrial: not available in this build.", 1);
}

} // namespace vek
