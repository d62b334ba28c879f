#include "core/phasing/VldSettings.h"

#include <algorithm>
#include <cmath>

#include "core/phasing/VldProcedure.h"

namespace vek {

VldSettingsBlock VldSettings;

namespace {

// A count of at least 1 (or 0 when zero is allowed) that fits an int32.
bool WholeCount(float v, float least) { return std::isfinite(v) && v >= least && v < 2.0e9f && v == std::floor(v); }

} // namespace

bool IsVldSettingWord(std::string_view key) {
    return key == "n_ed" || key == "n_cb" || key == "sogs" || key == "pr_c" || key == "pref";
}

bool ReadVldSettingWord(std::string_view key, const std::vector<float>& values) {
    auto& S = VldSettings;
    if (key == "pr_c") {
        if (values.empty() || values.size() > 2 || !WholeCount(values[0], 0.0f)) return false;
        if (values.size() == 2 && !std::isfinite(values[1])) return false;
        S.StatisticsCycle = static_cast<int32_t>(values[0]);
        if (values.size() == 2) S.StatisticsSlot = values[1];
        return true;
    }
    if (values.size() != 1 || !std::isfinite(values[0])) return false;
    const float v = values[0];
    if (key == "n_ed" || key == "n_cb") {
        // The restart period divides the cycle number: it is at least 1.
        if (!WholeCount(v, 1.0f)) return false;
        (key == "n_ed" ? S.EdmCycles : S.RestartPeriod) = static_cast<int32_t>(v);
        return true;
    }
    if (key == "sogs") S.SigmaACap = v;
    else if (key == "pref") S.KeptPercentage = v;
    else return false;
    return true;
}

void ApplyVldSettings(VldControlBlock& control, bool mdm) {
    const auto& S = VldSettings;
    const int32_t cycles = S.EdmCycles > 0 ? S.EdmCycles : (mdm ? 18 : 10);
    control.CandidateEdmCycles = control.SavedCandidateEdmCycles = cycles;
    control.RestartPeriod = std::max(S.RestartPeriod, 1);
    control.SigmaACap = S.SigmaACap;
    control.StatisticsCycle = S.StatisticsCycle;
    control.StatisticsSlot = S.StatisticsSlot;
    control.EdmStatisticsLimit = S.KeptPercentage;
}

void ClearWeightsBeyondKeptPercentage(float* weights, int32_t n, int32_t k, const VldControlBlock& control) {
    const float p = control.EdmStatisticsLimit;
    if (!(p < 100.0f) || k >= control.CandidateEdmCycles || n < 1) return;
    const auto kept = static_cast<int64_t>(static_cast<double>(n) * static_cast<double>(std::max(p, 0.0f)) / 100.0);
    for (int64_t i = std::max<int64_t>(kept, 0) + 1; i <= n; ++i) weights[i - 1] = 0.0f;
}

} // namespace vek
