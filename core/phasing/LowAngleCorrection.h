// Low-angle correction of the normalised amplitudes of the working
// reflections: |E| below the low-angle limit rescaled so that their mean
// E² is 1, then windows whose mean E² stays above 1.5 capped.
#pragma once

#include <array>
#include <cstdint>

namespace vek {

struct LowAngleSettingsBlock {
    float LowAngleLimit = 5.0f;        // Å ("reso")
    int32_t LowAngleCorrectionMode = 0; // 2 "corr", -1 "noco", 1 left to the normalisation
    void Reset() { *this = LowAngleSettingsBlock{}; }
};
extern LowAngleSettingsBlock LowAngleSettings;

// Per window k (1..9): low- and high-resolution bound (Å) and mean E².
struct LowAngleStatTable {
    std::array<float, 30> LowBound{}, HighBound{}, MeanE2{};
};

// Statistics of the nine overlapping low-angle windows of the working
// reflections; flag 1 when a window's mean E² is above 1.5; status -1 when
// no reflection lies in the range.
void LowAngleShellStatistics(LowAngleStatTable& table, int32_t& flag, int32_t& status);

// The correction of the working reflections.
void CorrectBassoTeta_Ph();

} // namespace vek
