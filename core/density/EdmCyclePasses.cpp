#include "core/density/EdmCyclePasses.h"

#include <cmath>

#include "core/util/MathHelpers.h"

namespace vek {

namespace {

constexpr double kDegToRad = 3.14159265358979323846 / 180.0;
constexpr double kRadToDeg = 180.0 / 3.14159265358979323846;

struct DeviateState {
    int32_t seed = 67543;
    bool haveKept = false;
    float kept = 0;
};
DeviateState gDeviates;

// Halves away from zero.
int32_t RoundPhase(double v) { return static_cast<int32_t>(std::lround(v)); }

} // namespace

float ReducePhase(float psi) {
    const float r = std::fmod(psi + 3600.0f, 360.0f);
    return r < 0 ? 360.0f - r : r;
}

float CycleCentricSnap(int32_t c, float psi) {
    if (c == 1) return ReducePhase(psi);
    const float phi0 = static_cast<float>(((std::abs(c) - 1) % 12) * 15);
    float d1 = std::fabs(phi0 - psi), d2 = std::fabs(phi0 + 180.0f - psi);
    if (360.0f - d1 < d1) d1 = 360.0f - d1;
    if (360.0f - d2 < d2) d2 = 360.0f - d2;
    return std::fmod(d1 < d2 ? phi0 : phi0 + 180.0f, 360.0f);
}

void ResetCycleDeviates(int32_t seed) { gDeviates.seed = seed; }

float CycleNormalDeviate() {
    if (gDeviates.haveKept) {
        gDeviates.haveKept = false;
        return gDeviates.kept;
    }
    for (;;) {
        float u = 0, v = 0;
        RanduStep(gDeviates.seed, gDeviates.seed, u);
        RanduStep(gDeviates.seed, gDeviates.seed, v);
        const float x = 2.0f * u - 1.0f, y = 2.0f * v - 1.0f;
        const float w = x * x + y * y;
        if (w > 0.0f && w < 1.0f) {
            const float f = std::sqrt(-2.0f * std::log(w) / w);
            gDeviates.kept = x * f;
            gDeviates.haveKept = true;
            return y * f;
        }
    }
}

void DifferencePhaseSetupPass(EdmCycleArraysSet& a, const CyclePassData& d) {
    const auto& Fobs = *d.Fobs;
    const auto& D = *d.dWeight;
    const auto& c = *d.centric;
    ResetCycleDeviates(67543);
    for (int i = 1; i <= d.n; ++i) {
        if (c(i) == 1) {
            if (!(a.FomCycle(i) > 0)) continue;
            const float phiS = a.DiffCoef(i) < 0 ? ReducePhase(static_cast<float>(a.PhaseCalc(i)) + 180.0f)
                                                 : static_cast<float>(a.PhaseCalc(i));
            const int32_t phiN = RoundPhase(phiS);
            int32_t delta = (a.DiffPhase(i) - phiN) % 360;
            if (std::abs(delta) > 180) delta = -delta;
            const int32_t s = (delta > 0) - (delta < 0);
            if (a.DiffCoef(i) <= 0 && a.ErrScaled(i) <= 0.8f) {
                float shift = 0;
                const float b = D(i) * a.FcalcScaled(i);
                // No shift where D Fcalc is 0: the arc sine has no argument.
                if (s != 0 && b != 0) {
                    const float ratio = std::fmin(1.0f, std::fabs(a.FomCycle(i) * Fobs(i) / b));
                    shift = std::fabs(0.6f * CycleNormalDeviate()) * static_cast<float>(std::asin(ratio) * kRadToDeg);
                }
                a.DiffPhase(i) = static_cast<int32_t>(ReducePhase(static_cast<float>(phiN) + s * shift));
            }
        } else {
            const float phiS = Fobs(i) >= a.FcalcScaled(i) ? static_cast<float>(a.PhaseCalc(i))
                                                           : ReducePhase(static_cast<float>(a.PhaseCalc(i)) + 180.0f);
            if (a.FcalcScaled(i) > Fobs(i)) a.DiffPhase(i) = RoundPhase(phiS);
            else a.DiffPhase(i) = RoundPhase(CycleCentricSnap(c(i), static_cast<float>(a.DiffPhase(i))));
        }
    }
}

void MixDifferencePhases(EdmCycleArraysSet& a, const CyclePassData& d, const Array1<int32_t>& phaseNew, float w,
                         int32_t quality) {
    const auto& Fobs = *d.Fobs;
    const auto& D = *d.dWeight;
    for (int i = 1; i <= d.n; ++i) {
        const double pa = a.DiffPhase(i) * kDegToRad, pb = phaseNew(i) * kDegToRad;
        const double theta = std::atan2(w * std::sin(pa) + (1 - w) * std::sin(pb), w * std::cos(pa) + (1 - w) * std::cos(pb)) *
                             kRadToDeg;
        a.DiffPhase(i) = RoundPhase(theta + 3600.0) % 360;
        const float A = a.FomCycle(i) * Fobs(i), B = D(i) * a.FcalcScaled(i);
        const double dphi = (a.DiffPhase(i) - a.PhaseCalc(i)) * kDegToRad;
        const double bc = B * std::cos(dphi);
        if (static_cast<double>(A) * A - static_cast<double>(B) * B + bc * bc < 0) {
            const float Ap = quality == 3 ? 0.3f * A : 0.0f;
            const float t = Ap == 0 || B == 0 ? 180.0f
                                              : 180.0f - static_cast<float>(std::asin(std::fmin(1.0f, Ap / B)) * kRadToDeg);
            const int32_t R = a.PhaseCalc(i), phi = a.DiffPhase(i);
            const float v = phi - R > 180 ? static_cast<float>(R) - t : static_cast<float>(R) + t;
            a.DiffPhase(i) = static_cast<int32_t>(ReducePhase(v));
        }
    }
}

} // namespace vek
