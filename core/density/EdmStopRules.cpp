#include "core/density/EdmStopRules.h"

#include <algorithm>
#include <cmath>
#include <span>

#include "core/util/Errors.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

EdmStopStateBlock EdmStopState;

namespace {

void RuleLine(const char* text, float a, float b, float c) {
    WriteListing(std::string(text) + FormatF(a, 8, 3) + FormatF(b, 8, 3) + FormatF(c, 8, 3));
}

void CheckLength(const char* routine, std::size_t size, int32_t n) {
    if (n < 0 || size < static_cast<std::size_t>(n)) VEK_PROGRAMMING_ERROR(routine);
}

} // namespace

void ClearStopRules(int32_t cycleCount) {
    auto& S = EdmStopState;
    S.stopFlag = 0;
    S.rmsMaxByCycle.assign(static_cast<std::size_t>(std::max(cycleCount, 1)), 0.0f);
}

int32_t ModelQualityCode(const Array1<float>& fom, const Array1<float>& rho, int32_t n, int32_t mode, bool afterCycle,
                         int32_t setupCode, float& meanFom) {
    CheckLength("ModelQualityCode", std::min(fom.size(), rho.size()), n);
    double sum = 0.0;
    int64_t count = 0;
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        if (!(rho(ii) > 0.0f) || !(0.5f / std::sqrt(rho(ii)) > 1.4f)) continue;
        sum += fom(ii);
        ++count;
    }
    // No reflection below 1.4 Å: no mean, taken as 0.
    meanFom = count > 0 ? static_cast<float>(sum / static_cast<double>(count)) : 0.0f;
    int32_t q = meanFom > 0.55f ? 3 : meanFom > 0.45f ? 2 : meanFom > 0.30f ? 1 : 0;
    if (mode == 1 && q <= 2) q = 2;
    if (afterCycle && setupCode < 3) q = 2;
    WriteListing(ListWrite({"modelQuality ", q, meanFom}));
    return q;
}

void ChooseWeightScheme(float s2max, float sigPsigN, int32_t userCycleCount, int32_t userWeightScheme, int32_t sizeClass,
                        int32_t& weightScheme, int32_t& cycleCount) {
    const float d = s2max > 0.0f ? 0.5f / std::sqrt(s2max) : 0.0f;
    weightScheme = (d > 1.81f || (d > 1.75f && sigPsigN > 1.0f)) ? 1 : 0;
    cycleCount = userCycleCount > 0 ? userCycleCount : 10;
    if (sizeClass >= 1 && sizeClass <= 3) cycleCount = 1;
    if (userWeightScheme > 0) weightScheme = userWeightScheme - 1;
    WriteListing(ListWrite({"dmin", d, cycleCount, weightScheme}));
}

int32_t PassStopRule(const Array1<float>& fobsStart, const Array1<int32_t>& phaseCur, const Array1<int32_t>& phaseCalc,
                     int32_t n, int32_t step, int32_t cycle) {
    CheckLength("PassStopRule", std::min({fobsStart.size(), phaseCur.size(), phaseCalc.size()}), n);
    auto& S = EdmStopState;
    if (S.stopFlag != 0) return 1;
    if (cycle < 1 || static_cast<std::size_t>(cycle) > S.rmsMaxByCycle.size()) VEK_PROGRAMMING_ERROR("PassStopRule");
    const float degToRad = static_cast<float>(M_PI / 180.0);
    double sum = 0.0;
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        const float v = fobsStart(ii) * std::sin(static_cast<float>(phaseCur(ii) - phaseCalc(ii)) * degToRad);
        sum += static_cast<double>(v) * v;
    }
    const float r = n > 0 ? static_cast<float>(std::sqrt(sum / n)) : 0.0f;
    // A previous measure of 0 leaves the relative change undefined: the
    // pass has not settled.
    int32_t stop = step > 0 && S.rmsPrev > 0.0f && std::fabs(r - S.rmsPrev) / S.rmsPrev < 0.01f ? 1 : 0;
    S.rmsPrev = r;
    if (cycle >= 3 && step < 10 && r > 0.0f) {
        const float before = S.RmsMax(cycle - 1);
        const float g = (r - before) / r;
        if (g > 0.01f) {
            RuleLine("stop cycle", r, before, g);
            S.stopFlag = 1;
            stop = 1;
        }
    }
    if (cycle >= 2) S.RmsMax(cycle) = std::max(S.RmsMax(cycle), r);
    return stop;
}

bool ConvergenceRule(const Array1<float>& fobs, const Array1<float>& fcalc, int32_t n, int32_t cycle, int32_t cycleCount) {
    CheckLength("ConvergenceRule", std::min(fobs.size(), fcalc.size()), n);
    auto& S = EdmStopState;
    float c = 0.0f;
    CorrelationCoefficient(std::span<const float>(fobs.data(), fobs.size()),
                           std::span<const float>(fcalc.data(), fcalc.size()), n, c);
    // Without a correlation there is no relative gain to judge.
    if (c != 0.0f && cycle > 1 && cycle < cycleCount) {
        const float g = (c - S.ccPrev) / c;
        if (g < 0.02f) {
            RuleLine("stop condition", c, S.ccPrev, g);
            S.stopFlag = 2;
            return true;
        }
    }
    S.ccPrev = c;
    return false;
}

} // namespace vek
