#include "core/density/EdmCyclePasses.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <span>

#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/CycleTestMode.h"
#include "core/density/EdmStopRules.h"
#include "core/density/DensityInputs.h"
#include "core/density/LineFit.h"
#include "core/density/ModelScatteringFraction.h"
#include "core/density/PhaseSetComparison.h"
#include "core/density/SolventMask.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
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

// cos and sin of whole degrees, exact on the axes so that opposite terms
// cancel.
void DegreeCosSin(int32_t deg, double& c, double& s) {
    const int32_t r = ((deg % 360) + 360) % 360;
    if (r % 90 == 0) {
        static constexpr double kc[4] = {1, 0, -1, 0}, ks[4] = {0, 1, 0, -1};
        c = kc[r / 90], s = ks[r / 90];
        return;
    }
    c = std::cos(r * kDegToRad), s = std::sin(r * kDegToRad);
}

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
            a.DiffPhase(i) = PhaseAtTriangleLimit(A, B, a.PhaseCalc(i), a.DiffPhase(i), quality);
        }
    }
}

// Smooths values(1..k) to the Wilson shape and keeps their mean; negative
// fitted values become 0. False when there is nothing to fit.
bool SmoothToMean(std::vector<float>& v) {
    const int k = static_cast<int>(v.size());
    if (k == 0) return false;
    double m1 = 0;
    for (float x : v) m1 += x;
    m1 /= k;
    std::vector<float> y = v;
    EqualCountBinFit(std::span<float>(v), std::span<const float>(y), k, 150, 25, 4);
    double m2 = 0;
    for (float& x : v) x = std::max(x, 0.0f), m2 += x;
    m2 /= k;
    if (!(m2 > 0)) {
        v = y; // no fitted mean to scale by: the values stay
        return false;
    }
    for (float& x : v) x = static_cast<float>(x * m1 / m2);
    return true;
}


std::vector<std::string> EdmCycleSecondOutput;

int32_t SelezionaPesi(EdmCycleArraysSet& a, const CyclePassData& d, int32_t quality, int32_t it, int32_t pass) {
    auto& R = Riflessi;
    const auto& c = *d.centric;
    const auto& D = *d.dWeight;
    const int32_t n = d.n;
    // Amplitudes of the new model.
    std::vector<float> amp(static_cast<size_t>(std::max(n, 0)) + 1, 0.0f);
    for (int i = 1; i <= n; ++i) amp[static_cast<size_t>(i)] = a.DiffAmp(i);
    if (quality >= 1) {
        std::vector<float> general;
        for (int i = 1; i <= n; ++i)
            if (c(i) == 1) general.push_back(a.DiffAmp(i));
        if (SmoothToMean(general)) {
            size_t j = 0;
            for (int i = 1; i <= n; ++i)
                if (c(i) == 1) amp[static_cast<size_t>(i)] = general[j++];
        }
    }
    const int32_t cycle = EdmCycleState.edmCycle;
    for (int i = 1; i <= n; ++i) {
        float A = a.FcalcScaled(i) >= 0.5f ? a.ErrScaled(i) * amp[static_cast<size_t>(i)] : a.DiffAmp(i);
        float B = D(i) * a.FcalcScaled(i);
        if (cycle == 3) A = amp[static_cast<size_t>(i)], B = a.FcalcScaled(i);
        double cd, sd, cc0, sc0;
        DegreeCosSin(a.DiffPhase(i), cd, sd);
        DegreeCosSin(a.PhaseCalc(i), cc0, sc0);
        const double X = A * cd + B * cc0, Y = A * sd + B * sc0;
        if (X * X + Y * Y <= 0) {
            R.fCalc(i) = 0, R.phaseCurrent(i) = 0;
            continue;
        }
        R.fCalc(i) = static_cast<float>(std::sqrt(X * X + Y * Y));
        float phi = static_cast<float>(std::atan2(Y, X) * kRadToDeg);
        phi = ReducePhase(phi);
        if (phi <= 0) phi += 360.0f; // general phases lie in (0, 360]
        if (c(i) != 1) phi = CycleCentricSnap(c(i), phi);
        R.phaseCurrent(i) = static_cast<int32_t>(phi);
    }
    const bool test = DensityInputs.ReferencePhases > 0;
    if (test && EdmControl.WeightOption == 9) KeepBestCycleWeights(a, n);
    float cc = 0;
    CorrelationCoefficient(std::span<const float>(R.fObs.data(), R.fObs.size()),
                           std::span<const float>(R.fCalc.data(), R.fCalc.size()), n, cc);
    const int32_t stop = PassStopRule(a.FobsStart, R.phaseCurrent, a.PhaseCalc, n, it, std::max(cycle, 1));
    const float measure = EdmStopState.rmsPrev;
    if (test) {
        SelezionaPesiTestLines(a, d, it, pass, cc, measure);
        return stop;
    }
    WriteListing(FortranWrite("(A,2I5,2F8.3)", {"cycle DEDM", it, pass, cc, measure}));
    EdmCycleSecondOutput.push_back(FortranWrite("(2I8,2F8.3)", {it, pass, cc, measure}));
    if (UnitStream(46) != nullptr) WriteRecord(46, EdmCycleSecondOutput.back());
    return stop;
}

namespace {

// The synthesis of amplitudes with phases into the current map, without
// F(000).
void DifferenceSynthesis(const Array1<float>& amp, const Array1<int32_t>& phases, int32_t n) {
    const float f000 = EdmControl.FZero;
    EdmControl.FZero = 0;
    FillFftBox(amp, phases, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    EdmControl.FZero = f000;
}

} // namespace

int32_t DifferenceMapPass(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t pass,
                          float fraction, bool squaring, float w, int32_t quality, int32_t it) {
    auto& R = Riflessi;
    const int32_t n = d.n;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    const float e = 1.0f / static_cast<float>(std::max(pass, 1));
    for (int i = 1; i <= n; ++i) coef(i) = std::pow(a.DiffAmp(i), e);
    DifferenceSynthesis(coef, a.DiffPhase, n);
    Grid3& map = Mappa.MapCurrent;
    float* m = map.data();
    const size_t points = map.size();
    if (squaring)
        for (size_t p = 0; p < points; ++p) m[p] = m[p] < 0 ? -m[p] * m[p] : m[p] * m[p];
    const auto& g = MapGrids.MapGrid;
    const int64_t nCut = static_cast<int64_t>(static_cast<double>(g[0]) * g[1] * g[2] * fraction);
    MapHistogramThresholds(0, m, Mappa.MapThird.data(), g[0], g[1], g[2], nCut, 0);
    InvertMapWithEnvelope(map, Mappa.MapThird, 1, 0.0f, 1);
    for (int i = 1; i <= n; ++i) fcalcPass(i) = R.fCalc(i);
    MixDifferencePhases(a, d, R.phaseCurrent, w, quality);
    return SelezionaPesi(a, d, quality, it, pass);
}

int32_t ObservedThresholdPass(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t quality,
                              int32_t it, int32_t pass) {
    auto& R = Riflessi;
    const int32_t n = d.n;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) coef(i) = (*d.Fobs)(i);
    DifferenceSynthesis(coef, a.DiffPhase, n);
    Grid3& map = Mappa.MapCurrent;
    float* m = map.data();
    const size_t points = map.size();
    double sum = 0, sumPos2 = 0;
    int64_t nPos = 0;
    float lo = points ? m[0] : 0.0f, hi = lo;
    for (size_t p = 0; p < points; ++p) {
        lo = std::min(lo, m[p]), hi = std::max(hi, m[p]);
        sum += m[p];
        if (m[p] > 0) sumPos2 += static_cast<double>(m[p]) * m[p], ++nPos;
    }
    MapLevels.MapMinimum = lo, MapLevels.MapMaximum = hi;
    const double mean = points ? sum / static_cast<double>(points) : 0.0;
    const double v = nPos > 0 ? sumPos2 / static_cast<double>(nPos) - mean * mean : 0.0;
    const float t = v > 0 ? static_cast<float>(2.0 * std::sqrt(v)) : 0.0f;
    for (size_t p = 0; p < points; ++p)
        if (m[p] < t) m[p] = 0;
    InvertMapWithEnvelope(map, Mappa.MapThird, 0, 0.0f, 1);
    for (int i = 1; i <= n; ++i) fcalcPass(i) = R.fCalc(i);
    for (int i = 1; i <= n; ++i)
        if ((*d.centric)(i) == 1 && a.FcalcScaled(i) > 0 && (R.fCalc(i) - a.FcalcScaled(i)) / a.FcalcScaled(i) > 1.0f)
            a.DiffPhase(i) = R.phaseCurrent(i);
    return SelezionaPesi(a, d, quality, it, pass);
}

float SignedFractionThreshold(const Array1<float>& coef, int32_t n, int32_t sign, float fraction) {
    std::vector<float> mag;
    for (int i = 1; i <= n; ++i)
        if (sign < 0 ? coef(i) < 0 : coef(i) > 0) mag.push_back(std::fabs(coef(i)));
    const int64_t c = static_cast<int64_t>(mag.size());
    // The position in single precision, so that 0.7 of 10 is 7; one that
    // truncates to 0 takes the first element.
    const int64_t pos = std::max<int64_t>(static_cast<int64_t>(static_cast<float>(c) * fraction), 1);
    if (c == 0 || pos > c) return 0.0f;
    std::nth_element(mag.begin(), mag.begin() + (pos - 1), mag.end(), std::greater<float>());
    const float v = mag[static_cast<size_t>(pos - 1)];
    return sign < 0 ? -v : v;
}

void DifferenceMapPasses(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t& it,
                         int32_t quality) {
    auto& R = Riflessi;
    const int32_t n = d.n;
    const bool flatten = ReflectionCounts.SizeClass <= 3 && (EdmCycleState.sigPsigN > 1.0f || EdmCycleState.edmCycle > 1);
    const float n99 = SignedFractionThreshold(a.DiffCoef, n, -1, 0.99f), n70 = SignedFractionThreshold(a.DiffCoef, n, -1, 0.7f);
    const float p99 = SignedFractionThreshold(a.DiffCoef, n, 1, 0.99f), p70 = SignedFractionThreshold(a.DiffCoef, n, 1, 0.7f);
    Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    const int64_t nCut = static_cast<int64_t>(0.1 * static_cast<double>(g[0]) * g[1] * g[2]);
    for (int pass = 1; pass <= 5; ++pass) {
        ++it;
        DifferenceSynthesis(a.DiffAmp, a.DiffPhase, n);
        MapHistogramThresholds(0, map.data(), Mappa.MapThird.data(), g[0], g[1], g[2], nCut, nCut);
        if (flatten) ApplySolventMaskWeighted(map, Mappa.MapThird, 1, 0.0f);
        float* m = map.data();
        for (size_t p = 0; p < map.size(); ++p) m[p] = m[p] < 0 ? -m[p] * m[p] : m[p] * m[p];
        InvertMapWithEnvelope(map, Mappa.MapThird, quality == 2 ? 7 : 1, 0.0f, 1);
        for (int i = 1; i <= n; ++i) fcalcPass(i) = R.fCalc(i);
        float neg = 0, pos = 0, t = 0;
        LinearInterpClamped(static_cast<float>(pass), 1, 5, neg, n99, n70);
        LinearInterpClamped(static_cast<float>(pass), 1, 5, pos, p99, p70);
        LinearInterpClamped(static_cast<float>(pass), 1, 5, t, 0.5f, 0.7f);
        for (int i = 1; i <= n; ++i) {
            const float dc = a.DiffCoef(i);
            if (neg < dc && dc < pos) {
                a.DiffPhase(i) = R.phaseCurrent(i);
            } else if (dc >= pos && t > a.ErrScaled(i)) {
                double cd, sd, cc, sc;
                DegreeCosSin(a.DiffPhase(i), cd, sd);
                DegreeCosSin(R.phaseCurrent(i), cc, sc);
                a.DiffPhase(i) = RoundPhase(std::atan2(0.7 * sd + 0.3 * sc, 0.7 * cd + 0.3 * cc) * kRadToDeg + 3600.0) % 360;
            }
        }
        if (SelezionaPesi(a, d, quality, it, pass) == 1) return;
    }
}

int32_t PhaseAtTriangleLimit(float A, float B, int32_t phaseCalc, int32_t diffPhase, int32_t quality) {
    const float Ap = quality == 3 ? 0.3f * A : 0.0f;
    const float t =
        Ap == 0 || B == 0 ? 180.0f : 180.0f - static_cast<float>(std::asin(std::fmin(1.0f, Ap / B)) * kRadToDeg);
    const float v = diffPhase - phaseCalc > 180 ? static_cast<float>(phaseCalc) - t : static_cast<float>(phaseCalc) + t;
    return static_cast<int32_t>(ReducePhase(v));
}

void ReestimateDiffAmp(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality, int32_t override) {
    const auto& Fobs = *d.Fobs;
    const auto& D = *d.dWeight;
    const auto& c = *d.centric;
    ++it;
    for (int i = 1; i <= d.n; ++i) {
        if (c(i) != 1) continue;
        const float x0 = a.DiffAmp(i);
        const double A = a.FomCycle(i) * Fobs(i), B = D(i) * a.FcalcScaled(i);
        double cd, sd;
        DegreeCosSin(a.DiffPhase(i) - a.PhaseCalc(i), cd, sd);
        const double bc = B * cd;
        const double q = A * A - B * B + bc * bc;
        float y = x0;
        if (q >= 0) {
            const double s = std::sqrt(q), r0 = s - bc, r1 = -bc - s;
            if (r1 < 0 && r0 >= 0) y = static_cast<float>(r0);
            else if (r0 > 0 && r1 > 0) y = static_cast<float>(r1);
        } else {
            a.DiffPhase(i) = PhaseAtTriangleLimit(static_cast<float>(A), static_cast<float>(B), a.PhaseCalc(i),
                                                   a.DiffPhase(i), quality);
        }
        if (override == 0 && Fobs(i) > 10.0f * a.FcalcScaled(i) && Fobs(i) > 1.5f) y = Fobs(i);
        a.DiffAmp(i) = 0.8f * x0 + 0.2f * y;
    }
    SelezionaPesi(a, d, quality, it, 1);
}

void DiffMapMixPasses(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t& it, int32_t passes,
                      int32_t quality, float sigPsigN) {
    auto& R = Riflessi;
    const int32_t n = d.n;
    float s2max = -std::numeric_limits<float>::max();
    for (int i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(i));
    ReflLimits.MaxS2 = s2max;
    const float dmin = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    const auto& g = MapGrids.MapGrid;
    const double points = static_cast<double>(g[0]) * g[1] * g[2];
    const float w = quality <= 1 ? 0.8f : quality == 2 ? 0.7f : 0.6f;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    Grid3& map = Mappa.MapCurrent;
    for (int j = 1; j <= passes; ++j) {
        const float e = quality == 0 ? 1.0f : 1.0f / static_cast<float>(j);
        ++it;
        for (int i = 1; i <= n; ++i) coef(i) = quality == 0 ? a.DiffAmp(i) : std::pow(a.DiffAmp(i), e);
        DifferenceSynthesis(coef, a.DiffPhase, n);
        int32_t mode = 0;
        if (EdmCycleState.edmCycle == 1 || dmin < 1.2f) {
            float f = dmin > 2.7f ? 0.15f : 0.035f;
            if (sigPsigN > 1) {
                f *= sigPsigN;
                const int64_t k = static_cast<int64_t>(points * f);
                MapHistogramThresholds(0, map.data(), Mappa.MapThird.data(), g[0], g[1], g[2], k, k);
                mode = 7;
            } else {
                MapHistogramThresholds(0, map.data(), Mappa.MapThird.data(), g[0], g[1], g[2],
                                       static_cast<int64_t>(points * f), 0);
            }
        }
        InvertMapWithEnvelope(map, Mappa.MapThird, mode, 0.0f, 1);
        for (int i = 1; i <= n; ++i) fcalcPass(i) = R.fCalc(i);
        MixDifferencePhases(a, d, R.phaseCurrent, w, quality);
        if (SelezionaPesi(a, d, quality, it, j) == 1) return;
    }
}

void ModifyDiffPhases(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality) {
    const auto& Fobs = *d.Fobs;
    const auto& D = *d.dWeight;
    const auto& c = *d.centric;
    ++it;
    std::vector<float> err;
    for (int i = 1; i <= d.n; ++i)
        if (a.ErrScaled(i) > 0) err.push_back(a.ErrScaled(i));
    float T = 0;
    if (!err.empty()) {
        std::sort(err.begin(), err.end(), std::greater<float>());
        const size_t p = std::max<size_t>(static_cast<size_t>(0.05 * static_cast<double>(err.size())), 1);
        T = err[p - 1];
    }
    ResetCycleDeviates(67543);
    const bool firstCycle = EdmCycleState.edmCycle == 1;
    for (int i = 1; i <= d.n; ++i) {
        if (c(i) != 1) {
            if (Fobs(i) < a.FcalcScaled(i)) a.DiffPhase(i) = (a.PhaseCalc(i) + 180) % 360;
            else a.DiffPhase(i) = static_cast<int32_t>(CycleCentricSnap(c(i), static_cast<float>(a.DiffPhase(i))));
            continue;
        }
        if (!(a.FomCycle(i) > 0)) continue;
        const int32_t psi = a.DiffCoef(i) >= 0 ? a.PhaseCalc(i) : (a.PhaseCalc(i) + 180) % 360;
        const int32_t delta = (a.DiffPhase(i) - psi) % 360;
        int32_t dist = std::abs(delta);
        int32_t side = (delta > 0) - (delta < 0);
        if (dist > 180) dist = 360 - dist, side = -side;
        if (a.ErrScaled(i) > T) a.DiffPhase(i) = psi;
        if (a.DiffCoef(i) < 0) {
            const float B = D(i) * a.FcalcScaled(i);
            const float ratio = B > 0 ? a.FomCycle(i) * Fobs(i) / B : 2.0f;
            // No change where the ratio is above 1 or undefined.
            if (ratio <= 1.0f) {
                const float t = static_cast<float>(std::asin(ratio) * kRadToDeg);
                if (dist > t) {
                    const float g = CycleNormalDeviate();
                    a.DiffPhase(i) = static_cast<int32_t>(ReducePhase(psi + side * t * std::fabs(0.6f * g)));
                }
            }
        }
        if (side != 0 && firstCycle && quality > 0 && BesselRatioPoly(a.DiffAmp(i) * a.FcalcScaled(i)) > 0.2f)
            a.DiffPhase(i) = static_cast<int32_t>(ReducePhase(psi + side * 1.2f * dist));
    }
    SelezionaPesi(a, d, quality, it, 0);
}

namespace {

void MapStatisticsLine(const char* label, const Grid3& map) {
    const auto& g = MapGrids.MapGrid;
    ArrayStatistics3D(g[0], g[1], g[2], const_cast<Grid3&>(map).data());
    if (DensityInputs.OutputLevel > 0) {
        const auto& L = MapLevels;
        WriteListing(FortranWrite("(A,4F10.1)", {label, L.MapMinimum, L.MapMaximum, L.MapMean, L.MapSigma}));
    }
}

} // namespace

void FourierSumMaps(EdmCycleArraysSet& a, const CyclePassData& d) {
    auto& R = Riflessi;
    const int32_t n = d.n;
    std::vector<int32_t> phaseMix(static_cast<size_t>(std::max(n, 0)) + 1, 0);
    for (int i = 1; i <= n; ++i) phaseMix[static_cast<size_t>(i)] = R.phaseCurrent(i);
    Grid3& map = Mappa.MapCurrent;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    for (int i = 1; i <= n; ++i) coef(i) = a.FomCycle(i) * a.FcalcScaled(i);
    DifferenceSynthesis(coef, a.PhaseCalc, n);
    std::vector<float> C(map.data(), map.data() + map.size());
    MapStatisticsLine("Fourier       ", map);
    const float sigmaC = MapLevels.MapSigma;
    const bool firstCycle = EdmCycleState.edmCycle == 1;
    for (int i = 1; i <= n; ++i) coef(i) = firstCycle ? a.ErrScaled(i) * a.DiffAmp(i) : a.DiffAmp(i);
    DifferenceSynthesis(coef, a.DiffPhase, n);
    MapStatisticsLine("Fourier diffe ", map);
    float* m = map.data();
    double positive = 0;
    for (size_t p = 0; p < map.size(); ++p)
        if (m[p] > 0) positive += m[p];
    const float P = map.size() ? static_cast<float>(positive / static_cast<double>(map.size())) : 0.0f;
    WriteListing(ListWrite({"FOM differenza ", P}));
    const bool modelShared = EdmCycleState.sigPsigN >= 0.8f;
    for (size_t p = 0; p < map.size(); ++p) {
        const float D = m[p];
        float k = 0;
        if (D >= 0) k = modelShared || C[p] <= 10.0f * sigmaC ? 1.2f : 0.8f;
        m[p] = C[p] + k * D;
    }
    MapStatisticsLine("Fourier somma ", map);
    InvertMapWithEnvelope(map, Mappa.MapThird, 0, 0.0f, 0);
    // Test mode: the model, difference and new phases against the reference,
    // and the agreement of the new amplitudes by bins of the weights m.
    const bool test = DensityInputs.ReferencePhases > 0 && n > 0;
    float e = 0, ew = 0;
    if (test) {
        PhaseErrorsAgainst(a.PhaseCalc, R.phase2, a.FomCycle, n, e, ew);
        PhaseErrorsAgainst(a.DiffPhase, a.TrueDiffPhase, a.FomCycle, n, e, ew);
        PhaseErrorsAgainst(R.phaseCurrent, R.phase2, a.FomCycle, n, e, ew);
        std::string title("R fact");
        title.resize(80, ' ');
        CorrelateByShell(title, a.FomCycle, a.FobsStart, R.fCalc, n, 1, a.FomCycle, 10, 1.0f);
    }
    for (int i = 1; i <= n; ++i) {
        double ca, sa, cb, sb;
        DegreeCosSin(phaseMix[static_cast<size_t>(i)], ca, sa);
        DegreeCosSin(R.phaseCurrent(i), cb, sb);
        const double x = 0.5 * ca + 0.5 * cb, y = 0.5 * sa + 0.5 * sb;
        if (x * x + y * y > 0) R.phaseCurrent(i) = RoundPhase(std::atan2(y, x) * kRadToDeg + 3600.0) % 360;
    }
    if (test) PhaseErrorsAgainst(R.phaseCurrent, R.phase2, a.FomCycle, n, e, ew);
}


void ObservedMapPasses(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality) {
    auto& R = Riflessi;
    const auto& Fobs = *d.Fobs;
    const auto& c = *d.centric;
    const auto& D = *d.dWeight;
    const int32_t n = d.n;
    for (int i = 1; i <= n; ++i) a.PhaseCurCopy(i) = R.phaseCurrent(i), R.phaseWeight(i) = a.FomCycle(i);
    float s2max = -std::numeric_limits<float>::max();
    for (int i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(i));
    const float dmin = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    float lo = 0.005f, hi = 0.01f;
    if (quality == 1) lo = 0.01f, hi = 0.1f;
    else if (quality == 2) lo = 0.02f, hi = 0.1f;
    else if (quality == 3) lo = 0.1f, hi = 0.25f;
    if (dmin < 1.2f) lo = 0.05f, hi = 0.1f;
    else if (dmin > 2.7f) lo = 0.2f, hi = 0.5f;
    const auto& g = MapGrids.MapGrid;
    const double points = static_cast<double>(g[0]) * g[1] * g[2];
    const int32_t cycle = EdmCycleState.edmCycle;
    Grid3& map = Mappa.MapCurrent;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    for (int k = 1; k <= 5; ++k) {
        ++it;
        for (int i = 1; i <= n; ++i) coef(i) = R.phaseWeight(i) * Fobs(i);
        if (cycle == 1) FillFftBox(coef, R.phaseCurrent, n, 0, map, MapFftPlans.Main);
        else DifferenceSynthesis(coef, R.phaseCurrent, n);
        float p = 0;
        LinearInterpClamped(static_cast<float>(k), 1, 5, p, lo, hi);
        const float cut = p * EdmControl.ProteinFraction;
        MapHistogramThresholds(0, map.data(), Mappa.MapThird.data(), g[0], g[1], g[2], static_cast<int64_t>(points * cut), 0);
        InvertMapWithEnvelope(map, Mappa.MapThird, 1, 0.0f, 1);
        std::vector<float> general;
        for (int i = 1; i <= n; ++i)
            if (c(i) == 1) general.push_back(R.fCalc(i));
        if (SmoothToMean(general)) {
            size_t j = 0;
            for (int i = 1; i <= n; ++i)
                if (c(i) == 1) R.fCalc(i) = general[j++];
        }
        for (int i = 1; i <= n; ++i) R.phaseWeight(i) = BesselRatioPoly(0.5f * Fobs(i) * R.fCalc(i));
        if (cycle <= 2 && n > 0) {
            std::vector<float> w(R.phaseWeight.data(), R.phaseWeight.data() + n), y = w;
            EqualCountBinFit(std::span<float>(w), std::span<const float>(y), n, 100, 25, 3);
            for (int i = 1; i <= n; ++i) R.phaseWeight(i) = std::max(w[static_cast<size_t>(i - 1)], 0.0f);
        }
        for (int i = 1; i <= n; ++i) {
            if (a.DiffCoef(i) < 0) {
                R.phaseCurrent(i) = a.PhaseCurCopy(i);
                continue;
            }
            const double k1 = std::max(InverseBesselRatioPoly(a.FomCycle(i)), 0.0f);
            const double k2 = std::max(InverseBesselRatioPoly(R.phaseWeight(i)), 0.0f);
            double ca, sa, cb, sb;
            DegreeCosSin(a.PhaseCurCopy(i), ca, sa);
            DegreeCosSin(R.phaseCurrent(i), cb, sb);
            const double y = 0.7 * k1 * sa + 0.3 * k2 * sb, x = 0.7 * k1 * ca + 0.3 * k2 * cb;
            if (x * x + y * y > 0) {
                R.phaseCurrent(i) = RoundPhase(std::atan2(y, x) * kRadToDeg + 3600.0) % 360;
                R.phaseWeight(i) = BesselRatioPoly(static_cast<float>(0.7 * k1 + 0.3 * k2));
            } else {
                R.phaseWeight(i) = 0;
            }
        }
        if (cycle <= 2 && n > 0) {
            float wmin = R.phaseWeight(1), wmax = wmin;
            for (int i = 1; i <= n; ++i) wmin = std::min(wmin, R.phaseWeight(i)), wmax = std::max(wmax, R.phaseWeight(i));
            // All weights equal: nothing to stretch.
            if (wmax > wmin)
                for (int i = 1; i <= n; ++i) R.phaseWeight(i) = (R.phaseWeight(i) - wmin) / (wmax - wmin);
        }
        for (int i = 1; i <= n; ++i) {
            const float A = a.FomCycle(i) * Fobs(i), B = D(i) * a.FcalcScaled(i);
            double cp, sp, cc, sc;
            DegreeCosSin(R.phaseCurrent(i), cp, sp);
            DegreeCosSin(a.PhaseCalc(i), cc, sc);
            const double re = A * cp - B * cc, im = A * sp - B * sc;
            if (re * re + im * im > 0) {
                const float phi = ReducePhase(static_cast<float>(std::atan2(im, re) * kRadToDeg));
                a.DiffPhase(i) = static_cast<int32_t>(c(i) == 1 ? phi : CycleCentricSnap(c(i), phi));
            } else {
                a.DiffPhase(i) = 0;
            }
        }
        SelezionaPesi(a, d, quality, it, k);
    }
}

std::vector<std::string> FlipDiagnosticsSuspect, FlipDiagnosticsPlain;

void WriteFlipDiagnostics() {
    {
        DiagnosticStream s88(88);
        for (const std::string& line : FlipDiagnosticsSuspect) WriteRecord(88, line);
    }
    DiagnosticStream s89(89);
    for (const std::string& line : FlipDiagnosticsPlain) WriteRecord(89, line);
}

namespace {

// Map of coef with the difference phases, signed power 0.8, cut to 40 %
// of the points each side, inverted (switch 7).
void FlipMap(const Array1<float>& coef, const Array1<int32_t>& phases, int32_t n) {
    DifferenceSynthesis(coef, phases, n);
    Grid3& map = Mappa.MapCurrent;
    float* m = map.data();
    for (size_t p = 0; p < map.size(); ++p) m[p] = m[p] < 0 ? -std::pow(-m[p], 0.8f) : std::pow(m[p], 0.8f);
    const auto& g = MapGrids.MapGrid;
    const int64_t cut = static_cast<int64_t>(0.4 * static_cast<double>(g[0]) * g[1] * g[2]);
    MapHistogramThresholds(0, m, Mappa.MapThird.data(), g[0], g[1], g[2], cut, cut);
    InvertMapWithEnvelope(map, Mappa.MapThird, 7, 0.0f, 1);
}

float ExpRamp(float x, float x0, float x1, float y0, float y1, float k) {
    const float t = std::fabs(x1 - x0) < 0.001f ? 0.0f : (x - x0) / (x1 - x0);
    const float r = y0 + (1.0f - std::exp(-k * t)) * (y1 - y0);
    return std::clamp(r, std::min(y0, y1), std::max(y0, y1));
}

bool Confirmed(int32_t phaseCalc, int32_t trueDiffPhase) { return std::abs((phaseCalc - trueDiffPhase) % 360) > 10; }

} // namespace

void FlipCentricSignsE(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t quality) {
    auto& R = Riflessi;
    const auto& c = *d.centric;
    const int32_t n = d.n;
    ++it;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    for (int j = 1; j <= n; ++j)
        coef(j) = a.DiffCoef(j) > 0 && R.eObs(j) * a.Ecalc(j) < 1.0f ? 0.0f : a.ErrScaled(j) * a.DiffAmp(j);
    FlipMap(coef, a.DiffPhase, n);
    Array1<float> eNew(static_cast<size_t>(std::max(n, 0)));
    NormaliseAmplitudes(R.fCalc, eNew);
    std::vector<float> dj(static_cast<size_t>(std::max(n, 0)) + 1, 0.0f);
    float X = -99999.0f;
    for (int j = 1; j <= n; ++j) {
        const float T = a.FomCycle(j) * R.eObs(j) - a.Ecalc(j) * (*d.dWeight)(j);
        // A reflection without an observed amplitude has no test value.
        dj[static_cast<size_t>(j)] = (*d.Fobs)(j) > 0 ? (std::fabs(T) - eNew(j)) / (*d.Fobs)(j) : -1.0e30f;
        if (c(j) != 1 && a.DiffCoef(j) > 0) X = std::max(X, dj[static_cast<size_t>(j)]);
    }
    const float t = 0.9f * X;
    int flips = 0, confirmed = 0;
    for (int j = 1; j <= n; ++j) {
        if (c(j) == 1 || !(a.DiffCoef(j) > 0)) continue;
        if (dj[static_cast<size_t>(j)] > t && R.eObs(j) * a.Ecalc(j) < 0.5f) {
            a.DiffAmp(j) = (*d.Fobs)(j) + a.FcalcScaled(j);
            a.DiffPhase(j) = (a.PhaseCalc(j) + 180) % 360;
            ++flips;
            if (Confirmed(a.PhaseCalc(j), a.TrueDiffPhase(j))) ++confirmed;
        }
    }
    WriteListing(ListWrite({"uffa", flips, 0, confirmed, 0, EdmControl.InvScale}));
    (void)quality; // the selection runs at quality 0
    SelezionaPesi(a, d, 0, it, 1);
}

void FlipCentricSignsF(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass, int32_t& it,
                       int32_t quality, int32_t passes) {
    auto& R = Riflessi;
    const auto& c = *d.centric;
    const auto& Fobs = *d.Fobs;
    const int32_t n = d.n;
    const Array1<float> ampEntry = a.DiffAmp;
    const Array1<int32_t> phaseEntry = a.DiffPhase;
    float v = 99999.0f;
    Array1<float> coef(static_cast<size_t>(std::max(n, 0)));
    for (int p = 1; p <= passes; ++p) {
        ++it;
        for (int j = 1; j <= n; ++j) coef(j) = a.FomCycle(j) * a.DiffAmp(j);
        FlipMap(coef, a.DiffPhase, n);
        for (int j = 1; j <= n; ++j) fcalcPass(j) = R.fCalc(j);
        double sd = 0, sc = 0;
        for (int j = 1; j <= n; ++j)
            if (a.FomCycle(j) > 0) sd += a.DiffAmp(j), sc += R.fCalc(j);
        // Without weighted reflections or inverted amplitudes the scale is 1.
        const float k = sc > 0 ? static_cast<float>(sd / sc) : 1.0f;
        EdmControl.InvScale = k;
        for (int j = 1; j <= n; ++j) R.fCalc(j) *= k;
        std::vector<float> dj(static_cast<size_t>(std::max(n, 0)) + 1, 0.0f);
        for (int j = 1; j <= n; ++j)
            dj[static_cast<size_t>(j)] = Fobs(j) > 0 ? (std::fabs(a.DiffCoef(j)) - R.fCalc(j)) / Fobs(j) : 1.0e30f;
        if (p == 1)
            for (int j = 1; j <= n; ++j)
                if (c(j) != 1 && a.DiffCoef(j) > 0) v = std::min(v, dj[static_cast<size_t>(j)]);
        const float r = ExpRamp(static_cast<float>(p), 1.0f, static_cast<float>(passes), 0.8f * v, 0.6f * v, 3.0f);
        int flips = 0, confirmed = 0;
        for (int j = 1; j <= n; ++j) {
            if (c(j) == 1) continue;
            if (a.DiffCoef(j) > 0 && dj[static_cast<size_t>(j)] < r && R.eObs(j) * a.Ecalc(j) < 0.5f) {
                a.DiffAmp(j) = Fobs(j) + a.FcalcScaled(j);
                a.DiffPhase(j) = (a.PhaseCalc(j) + 180) % 360;
                ++flips;
                if (Confirmed(a.PhaseCalc(j), a.TrueDiffPhase(j))) ++confirmed;
            } else {
                a.DiffAmp(j) = ampEntry(j), a.DiffPhase(j) = phaseEntry(j);
            }
        }
        if (p == passes) {
            FlipDiagnosticsSuspect.clear(), FlipDiagnosticsPlain.clear();
            for (int j = 1; j <= n; ++j) {
                if (c(j) == 1) continue;
                const std::string line = FortranWrite("(7F8.2)", {a.DiffCoef(j), Fobs(j), a.FcalcScaled(j), R.fCalc(j),
                                                                  a.TrueDiffAmp(j), R.eObs(j), a.Ecalc(j)});
                const bool suspect =
                    a.DiffCoef(j) > 0 ? Confirmed(a.PhaseCalc(j), a.TrueDiffPhase(j))
                                      : Fobs(j) > 0.001f && a.FcalcScaled(j) > 0.001f &&
                                            std::fabs(std::fabs(a.DiffCoef(j)) - a.TrueDiffAmp(j)) >
                                                std::sqrt(Fobs(j) * a.FcalcScaled(j));
                (suspect ? FlipDiagnosticsSuspect : FlipDiagnosticsPlain).push_back(line);
            }
            WriteFlipDiagnostics();
        }
        WriteListing(ListWrite({"uffa", flips, 0, confirmed, 0, k}));
        (void)quality;
        SelezionaPesi(a, d, 0, it, p);
    }
}

} // namespace vek
