// The values of the VLD and MDM procedures that the phase section sets
// ("n_ed", "n_cb", "sogs", "pr_c", "pref") and their hand-over to the
// procedures' own block when a VLD or MDM run starts.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace vek {

struct VldControlBlock;

struct VldSettingsBlock {
    // EDM cycles of a candidate ("n_ed"); 0: the route's own count (10 for
    // VLD, 18 for MDM), which the "vld" and "mdm" directives bring back.
    int32_t EdmCycles = 0;
    int32_t RestartPeriod = 20;          // "n_cb": the sigmaA restart period
    float SigmaACap = 0.97f;             // "sogs": the cap of every sigmaA
    int32_t StatisticsCycle = 0;         // "pr_c" n: the cycle the DEDM phase statistics look for
    float StatisticsSlot = 99999.0f;     // "pr_c" r: the slot of their distribution figure
    float KeptPercentage = 100.0f;       // "pref": per cent of the reflections the EDM cycles keep weighted
    void Reset() { *this = VldSettingsBlock{}; }
};
extern VldSettingsBlock VldSettings;

// Whether the four-letter key is one of the words above.
bool IsVldSettingWord(std::string_view key);

// Stores the values of one of the words (key as IsVldSettingWord accepts
// it). False, with nothing changed, when the count of values is wrong
// ("pr_c" takes one or two values, the others one) or a count is not a
// whole number of at least 1 ("n_ed", "n_cb"; "pr_c"'s cycle may be 0).
bool ReadVldSettingWord(std::string_view key, const std::vector<float>& values);

// The settings into the procedures' block at the start of a run (after its
// Reset): the EDM cycles of a candidate and their saved copy (the route's
// own count, 18 for MDM and 10 for VLD, unless "n_ed" gave one), the
// restart period, the sigmaA cap, the statistics cycle and slot and the
// kept percentage.
void ApplyVldSettings(VldControlBlock& control, bool mdm);

// The percentage rule of the EDM cycles with sigmaA weights: with a kept
// percentage p below 100, while cycle k is below the EDM cycles of a
// candidate, the weights of reflections int(n p / 100) + 1 .. n become 0.
// weights is 1-based in effect: weights[i - 1] is reflection i.
void ClearWeightsBeyondKeptPercentage(float* weights, int32_t n, int32_t k, const VldControlBlock& control);

} // namespace vek
