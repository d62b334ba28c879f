// Normalised structure factors E from the E^2 that the Wilson plot leaves
// in the working set: the E pass with its statistics, the renormalisation
// by resolution shells, the final statistics (moments, N(z), E ladder),
// the sort by decreasing E, the amplitude table with the sigma level, and
// the store-back of the sorted reflections into the stored list.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace vek {

struct NormalisationSwitchesBlock {
    int32_t StoreBack = 0;         // 1: write the sorted reflections back
    int32_t PseudoTranslation = 0; // result flag of the pseudo-translation analysis
    int32_t Hypercentric = 0;      // 1 when the measured <|E|> is below 0.718
    int32_t NShell = 0, Nstat = 0; // last renormalisation
    void Reset() { *this = NormalisationSwitchesBlock{}; }
};
extern NormalisationSwitchesBlock NormalisationSwitches;

struct EStatisticsBlock {
    std::array<double, 10> shellSum{};
    std::array<double, 10> shellCount{};
    std::array<double, 10> moments{}; // <|E|>, <E^2>, <|E|^3>, <E^4>, <|E|^5>, <E^6>, <|z-1|>, <(z-1)^2>, <(z-1)^3>, <|z-1|^3>
    std::array<double, 25> nz{};      // weighted N(z) bins
    std::array<int32_t, 25> eHist{};  // unweighted E bins
    double totalWeight = 0;
    int32_t nStrong = 0, nWeak = 0, counted = 0;
    float mpf = 0;
    std::array<float, 10> shellMeanE2{}; // after the final statistics
    void Reset() { *this = EStatisticsBlock{}; }
};
extern EStatisticsBlock EStatistics;

// Divides n reflections into shells of equal count by d = 0.5/sqrt(s2) and
// scales E so that the mean E^2 of every shell is 1 (a shell of mean 0 is
// left alone). s2 and e are 1-based (index 0 unused).
void RenormalizeByShells(int mode, int n, const std::vector<float>& s2, std::vector<float>& e, int sizeClass);

// callerFlag 0: full run; other values recompute E and the E-pass
// statistics only.
void ComputeEValues(int callerFlag);

// Final statistics of the E values 1..nrefl of the working set (listing).
void FinalEStatistics(int mode);
// Lists of the largest and the smallest E values.
void ListExtremeEValues();

// Writes the working set back into the stored list in sort-index order and
// reloads the working set. sortIndex is 1-based (index 0 unused).
void StoreBackReflections(const std::vector<int32_t>& sortIndex);

} // namespace vek

namespace vek {

// Low-angle correction E' = E / (1 - a exp(-b s^2)) of the measured
// reflections with d >= DataSettings.LowAngleLimit, (a, b) from a grid
// fit that brings their weighted <E^2> closest to 1.
void CorrectBassoTeta(int printLevel);
// <E^2> in overlapping windows of the low-angle region; status -1 when
// the region holds no reflection.
void LowAngleStatistics(int printLevel, int& status);
// The correction pair of the last fit.
struct LowAngleFitBlock {
    float a = 0, b = 0;
    void Reset() { *this = LowAngleFitBlock{}; }
};
extern LowAngleFitBlock LowAngleFit;

} // namespace vek
