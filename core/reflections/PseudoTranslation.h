// Pseudo-translational symmetry from the normalised intensities: 72 parity
// classes of reflections a h + b k + c l = 0 (mod n) (up to three
// conditions each) are ranked by the mean E^2 inside the class against the
// mean outside, and the fraction of scattering power that obeys the
// pseudo-translation is estimated from the class statistics.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>

namespace vek {

struct PseudoTranslationInfoBlock {
    int32_t found = 0;
    float bestFraction = 0;
    float keptFraction = 0;
    float slope = 0, intercept = 0;
    int32_t lowResolution = 0;
    // Molecular-replacement mode: the resolution range (A) of the first
    // pass; the low-resolution pass uses 1.5 times its high limit.
    float mrHighLimit = -9999.0f, mrLowLimit = 0.0f;
    int32_t mrSelected = 0;                            // reflections in the range
    std::array<std::array<int32_t, 4>, 3> bestClass{}; // conditions (a, b, c, n)
    int32_t affectedCount = 0;
    std::array<int32_t, 74> affectedClass{};
    std::array<float, 74> affectedFraction{};
    std::array<float, 74> affectedMeanE2{};
    std::array<std::array<int32_t, 4>, 3> foundConditions{}; // from the search
    void Reset() { *this = PseudoTranslationInfoBlock{}; }
};
extern PseudoTranslationInfoBlock PseudoTranslationInfo;

// The class label, e.g. "h+k+l = 2n", "h = 2n &  k = 2n", right-justified
// in 36 columns.
std::string PseudoClassLabel(int cls);

// The resolution-range choice of molecular replacement: (high, low) in A,
// the high limit preset to -9999 for a choice from the data. Without one
// installed the whole range of the data is used.
using MrResolutionRangeFn = std::function<void(float& high, float& low)>;
void SetMrResolutionRangeChooser(MrResolutionRangeFn fn);

// Runs on the working set whose Enorm holds E^2. In molecular-replacement
// mode (ImportState.MrMode 1) only the reflections inside the resolution
// range take part. Outputs as named; results
// also in PseudoTranslationInfo.
void PseudoTranslationStatistics(float& slope, float& intercept, float& nXi, float& nOneMinusXi, int& bestClass);

} // namespace vek

namespace vek {

// Looks for parity conditions that the strong reflections (E >= the
// threshold) obey: periods of their index values, periods of index
// differences between pairs, mixed conditions of two or three axes tested
// against the strong E^2 (at most 30 % violating). The conditions go to
// PseudoTranslationInfo.foundConditions. latticeCode: 1 P .. 7 R.
void SearchPseudoTranslation(int latticeCode, float strongThreshold);

} // namespace vek
