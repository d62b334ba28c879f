// The core side of Refine > Compare Atoms: the second model's state, the
// distance limit and the comparison, the centring on a pair and the
// overlay of the second model on the 2D display.
#pragma once

#include <string>

namespace vek {

struct ComparisonServices {
    // Pairs the atoms of both models within the limit, writes them to
    // "tmp.tmp" and shows the results (ShowResultFile mode -1).
    int (*CompareModels)(float limit) = nullptr;
    void (*CentrePlotOnPair)(const char* row, int length) = nullptr;
    void (*ShowOverlay)(int modelFlag, int labelsFlag) = nullptr;
    void (*EndComparison)() = nullptr;
};
extern ComparisonServices ComparisonEntries;

struct ComparisonStateBlock {
    int State = 0;          // 0 no second model, 1 loaded, 2 compared and drawn
    float Limit = 0.5f;     // distance limit (Å)
    int ShowModel = 0, ShowLabels = 0; // overlay flags of the 2D display
    void Reset() { *this = ComparisonStateBlock{}; }
};
extern ComparisonStateBlock ComparisonState;

float GetCompareDistance();
// Refuses without reflections ("No reflections loaded") or without a second
// model ("No model loaded"); keeps the limit when it differs from the kept
// one by more than 0.01; then compares. 0 when the comparison ran.
int CompareAtomModels(float limit);
void CentrePlotOnPair(const std::string& row);
void ShowComparisonOverlay(int modelFlag, int labelsFlag);
void EndComparison();

} // namespace vek
