// Wilson plot: absolute scale K (|F_abs|^2 = K |F_obs|^2) and overall
// temperature factor B from the fit of ln<I_obs / (eps L sum f^2)>
// against (sin theta / lambda)^2 (A. J. C. Wilson, Nature 150 (1942) 152),
// then the normalised intensities E^2 of the working set, handed to the
// E computation.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

inline constexpr int kSumF2TableSize = 560;

struct WilsonResultsBlock {
    std::array<float, 30> meanRho{}, meanI{}, lnDebye{}, lnWilson{};
    float slope = 0, intercept = 0, firstScale = 0, preScale = 1;
    int32_t NWilsonRanges = 0;
    int32_t JobStatus = 0;
    // Sum over species of n f^2 at sin theta / lambda = 0.01 (j - 1), j = 1..560.
    std::array<float, kSumF2TableSize> SumF2Table{};
    std::array<float, kSumF2TableSize> SumF2TableCopy{};
    // Z = I / (eps L sum f^2) of each working reflection (1-based, index 0 unused).
    std::vector<float> ZDebye, ZWilson;
    float NegativeB = 0;
    // The Wilson limit: the largest (sin theta / lambda)^2 of the plot's
    // ranges (0 before a plot); reflections added beyond the data lie above it.
    float WilsonLimit = 0;
    void Reset() { *this = WilsonResultsBlock{}; }
};
extern WilsonResultsBlock WilsonResults;

// The mean-intensity curve SumF2Table: node k (1..560) the sum over the
// species of the cell content of n f^2 at s = 0.01 (k - 1) (s^2 the square
// of the rounded s); every node 0 without species.
void ComputeMeanIntensityCurve();

// Number of ranges of the plot for nObs observations (at most 29).
int WilsonRangeCount(int nObs);

// Sigma f^2 at s = sin theta / lambda by three-point interpolation in the
// table; s is clamped to the table.
float InterpolateSumF2(float s);

// quiet 1 suppresses warnings, the page and the second electron pass.
// status -1 on failure (the working set is then released).
void WilsonPlot(int quiet, int& status);
// The same on the working set as it stands, without reloading it from the
// stored list first.
void WilsonPlotOfWorkingSet(int quiet, int& status);

} // namespace vek
