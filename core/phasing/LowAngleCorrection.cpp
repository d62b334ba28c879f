#include "core/phasing/LowAngleCorrection.h"

#include <algorithm>
#include <cmath>

#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

LowAngleSettingsBlock LowAngleSettings;

namespace {

int32_t WorkingCount() {
    const auto& R = Riflessi;
    return std::min({FomInputs.WorkingReflectionCount, static_cast<int32_t>(R.eObs.size()),
                     static_cast<int32_t>(R.sinTheta2.size()), static_cast<int32_t>(R.multiplicity.size())});
}

float RangeLimit() {
    const float d = LowAngleSettings.LowAngleLimit;
    return d > 0 ? (0.5f / d) * (0.5f / d) : 0.0f;
}

} // namespace

void LowAngleShellStatistics(LowAngleStatTable& table, int32_t& flag, int32_t& status) {
    const auto& R = Riflessi;
    const int32_t n = WorkingCount();
    const float L = RangeLimit();
    flag = 0;
    status = -1;
    table = LowAngleStatTable{};
    if (n < 1) return;
    int32_t inRange = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
        if (s2 >= 1e-7f && s2 <= L) ++inRange;
    }
    if (inRange == 0) return;
    status = 0;
    const float w = L / 9.0f;
    std::array<float, 11> sm{}, se{}, ss{};
    for (int32_t i = 1; i <= n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const float s2 = R.sinTheta2(ui);
        // Reflection 0 0 0 (no resolution) takes no part.
        if (s2 > L || s2 <= 0.0f) continue;
        int32_t k = static_cast<int32_t>(9.0f * s2 / L + 1.0f);
        k = std::clamp(k, 1, 9);
        const float m = static_cast<float>(R.multiplicity(ui)), e = R.eObs(ui);
        sm[static_cast<std::size_t>(k)] += m;
        se[static_cast<std::size_t>(k)] += m * e * e;
        ss[static_cast<std::size_t>(k)] += m * s2;
    }
    for (int32_t k = 1; k <= 9; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        const float count = sm[uk] + sm[uk + 1];
        const float meanS2 = count >= 1 ? (ss[uk] + ss[uk + 1]) / std::max(count, 1.0f) : 0.0f;
        const float meanE2 = count >= 1 ? (se[uk] + se[uk + 1]) / std::max(count, 1.0f) : 0.0f;
        const float lo = static_cast<float>(k - 1) * w, hi = std::min(static_cast<float>(k + 1) * w, L);
        table.LowBound[uk - 1] = lo <= 0.0001f ? 999.0f : 1.0f / (2.0f * std::sqrt(lo));
        table.HighBound[uk - 1] = 1.0f / (2.0f * std::sqrt(hi));
        table.MeanE2[uk - 1] = meanE2;
        if (meanE2 > 1.5f) flag = 1;
        if (FomInputs.VerboseListing > 0)
            WriteListing(" " + FormatI(k, 3) + FormatF(table.LowBound[uk - 1], 15, 4) + "  -" +
                         FormatF(table.HighBound[uk - 1], 8, 4) + FormatI(std::lround(count), 11) +
                         FormatF(meanS2 > 0 ? 1.0f / (2.0f * std::sqrt(meanS2)) : 0.0f, 14, 4) + FormatF(meanE2, 14, 4));
    }
}

void CorrectBassoTeta_Ph() {
    auto& R = Riflessi;
    WriteListing(ListWrite({" CorrectBassoTeta_Ph"}));
    if (FomInputs.VerboseListing > 0) WriteListing("");
    LowAngleStatTable table;
    int32_t flag = 0, status = 0;
    LowAngleShellStatistics(table, flag, status);
    if (status < 0) return;
    const int32_t n = WorkingCount();
    const float L = RangeLimit();
    float N = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (R.sinTheta2(static_cast<std::size_t>(i)) <= L && R.sinTheta2(static_cast<std::size_t>(i)) > 0.0f) N += static_cast<float>(R.multiplicity(static_cast<std::size_t>(i)));
    float best = 99999.9f, bestC = 0, bestB = 0;
    for (float c : {0.6f, 0.7f, 0.8f, 0.9f})
        for (float B : {150.0f, 250.0f, 350.0f, 450.0f}) {
            if (N <= 0) continue;
            float S = 0;
            for (int32_t i = 1; i <= n; ++i) {
                const auto ui = static_cast<std::size_t>(i);
                const float s2 = R.sinTheta2(ui);
                if (s2 > L || s2 <= 0.0f) continue;
                const float e = R.eObs(ui) / (1.0f - c * std::exp(-B * s2));
                S += static_cast<float>(R.multiplicity(ui)) * e * e;
            }
            const float crit = (S / N - 1.0f) * (S / N - 1.0f);
            if (crit < best) {
                best = crit;
                bestC = c;
                bestB = B;
            }
        }
    for (int32_t i = 1; i <= n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const float s2 = R.sinTheta2(ui);
        if (s2 <= L && s2 > 0.0f) R.eObs(ui) /= (1.0f - bestC * std::exp(-bestB * s2));
    }
    if (FomInputs.VerboseListing > 0) WriteListing("");
    LowAngleShellStatistics(table, flag, status);
    if (flag != 1) return;
    float r = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        const float s2 = R.sinTheta2(ui);
        if (!(s2 < L) || s2 <= 0.0f) continue;
        const float d = 1.0f / (2.0f * std::sqrt(s2));
        for (int32_t k = 1; k <= 9; ++k)
            if (table.HighBound[static_cast<std::size_t>(k - 1)] <= d && d < table.LowBound[static_cast<std::size_t>(k - 1)]) {
                r = table.MeanE2[static_cast<std::size_t>(k - 1)];
                break;
            }
        const float f = r > 1.5f ? 1.5f / r : 1.0f;
        R.eObs(ui) = std::sqrt(R.eObs(ui) * R.eObs(ui) * f);
    }
    if (FomInputs.VerboseListing > 0) WriteListing("");
    LowAngleShellStatistics(table, flag, status);
}

} // namespace vek
