#include "core/gui_bridge/ComparisonEntries.h"

#include "core/data/ReflectionBlocks.h"
#include "core/run/RunMessages.h"

#include <cmath>

namespace vek {

ComparisonServices ComparisonEntries;
ComparisonStateBlock ComparisonState;

float GetCompareDistance() { return ComparisonState.Limit; }

int CompareAtomModels(float limit) {
    if (ReflectionCounts.NStored <= 0) {
        ShowRunMessage("Error", "No reflections loaded", 8);
        return -1;
    }
    if (ComparisonState.State == 0) {
        ShowRunMessage("Error", "No model loaded", 8);
        return -1;
    }
    if (std::fabs(limit - ComparisonState.Limit) > 0.01f) ComparisonState.Limit = limit;
    if (!ComparisonEntries.CompareModels) {
        ShowRunMessage("Info", "CompareAtomModels: not available in this build.", 1);
        return -1;
    }
    const int r = ComparisonEntries.CompareModels(ComparisonState.Limit);
    if (r == 0) ComparisonState.State = 2;
    return r;
}

void CentrePlotOnPair(const std::string& row) {
    if (ComparisonEntries.CentrePlotOnPair) ComparisonEntries.CentrePlotOnPair(row.c_str(), static_cast<int>(row.size()));
}

void ShowComparisonOverlay(int modelFlag, int labelsFlag) {
    ComparisonState.ShowModel = modelFlag;
    ComparisonState.ShowLabels = modelFlag ? labelsFlag : 0;
    if (ComparisonEntries.ShowOverlay) ComparisonEntries.ShowOverlay(ComparisonState.ShowModel, ComparisonState.ShowLabels);
}

void EndComparison() {
    if (ComparisonState.State == 2) ComparisonState.State = 1;
    ComparisonState.ShowModel = ComparisonState.ShowLabels = 0;
    if (ComparisonEntries.EndComparison) ComparisonEntries.EndComparison();
}

} // namespace vek
