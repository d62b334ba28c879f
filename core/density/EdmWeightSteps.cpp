#include "core/density/EdmWeightSteps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>
#include <vector>

#include "core/crystal/CrystalData.h"
#include "core/data/EdmControl.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/CycleTestMode.h"
#include "core/density/DensityInputs.h"
#include "core/density/EdmCyclePasses.h"
#include "core/density/EdmStopRules.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/FinalEdmRecycling.h"
#include "core/density/FoFcScaling.h"
#include "core/density/LineFit.h"
#include "core/density/OriginShift.h"
#include "core/density/PhaseSetComparison.h"
#include "core/density/SigmaAEstimation.h"
#include "core/density/SolventEnvelope.h"
#include "core/density/SolventMask.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

namespace {

constexpr double kRad = 3.14159265358979323846 / 180.0;

int32_t n0() { return std::max(ReflectionCounts.nrefl, 0); }

// Test mode (reference phases known): the current phases against the
// reference phases in ten shells of the values bins, weighted by weights,
// under the title.
void WeightTable(const char* title, const Array1<float>& bins, const Array1<float>& weights) {
    if (DensityInputs.ReferencePhases <= 0) return;
    auto& R = Riflessi;
    const int32_t n = std::min<int32_t>(n0(), static_cast<int32_t>(std::min({bins.size(), weights.size(), R.phase2.size(),
                                                                              R.phaseCurrent.size()})));
    if (n < 1) return;
    Array1<float> key(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) key(i) = bins(i);
    const auto& P = PhaseErrorResult;
    const OriginShiftRecord origin{P.OriginShift[0], P.OriginShift[1], P.OriginShift[2], P.HandSign};
    std::string t(title);
    t.resize(80, ' ');
    ComparePhaseSets(t, 2, key, R.hkl, n, 1, R.phase2, R.phaseCurrent, origin, weights, nullptr, 10, 1.0f);
}

// Rebuilds the envelope mask (Mappa.MapThird) from the current phases and
// weights for protein fraction p; returns d_min.
float RenewEnvelope(float p, bool quietMatching) {
    auto& R = Riflessi;
    auto& ec = EdmControl;
    const int32_t n = n0();
    float s2max = -std::numeric_limits<float>::max();
    for (int i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(i));
    ReflLimits.MaxS2 = s2max;
    const float dmin = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    if (n == 0) return dmin; // nothing to build an envelope from
    const int32_t unique = GenerateUniqueReflections(dmin);
    double w2 = 0;
    for (int i = 1; i <= n; ++i) w2 += static_cast<double>(R.phaseWeight(i)) * R.phaseWeight(i);
    const float r = w2 > 0 ? static_cast<float>(std::pow((unique + 100) / w2, 0.33)) : 1.0e6f;
    ec.EnvelopeSphereRadius = std::min(2.0f * r * dmin, 10.0f);
    const float f000 = ec.FZero;
    const int32_t matching = ec.HistogramMatchingSwitch;
    ec.FZero = EdmFZeroEstimate(p, static_cast<float>(CrystalData.volume));
    if (quietMatching) ec.HistogramMatchingSwitch = 0;
    FftPlanPair plans;
    FillMapCoefficients(0, p, Mappa.MapThird, plans);
    EnvelopeMaskFromMap(0, 4.0f * s2max, p, Mappa.MapThird, plans);
    ec.FZero = f000, ec.HistogramMatchingSwitch = matching;
    DestroyFftPlanPair(plans);
    return dmin;
}

void SynthesisNoF000(const Array1<float>& amp, const Array1<int32_t>& phases, int32_t n) {
    const float f000 = EdmControl.FZero;
    EdmControl.FZero = 0;
    FillFftBox(amp, phases, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    EdmControl.FZero = f000;
}

// Map of m Fobs, flattened for large structures, modified, cut to the
// fraction f and inverted into Fcalc/phaseCur.
template <class Modify>
void WeightMapPass(float f, Modify modify) {
    auto& R = Riflessi;
    const int32_t n = n0();
    Array1<float> coef(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) coef(i) = R.fObs(i) * R.phaseWeight(i);
    SynthesisNoF000(coef, R.phaseCurrent, n);
    Grid3& map = Mappa.MapCurrent;
    if (ReflectionCounts.SizeClass > 3) ApplySolventMaskWeighted(map, Mappa.MapThird, 1, 0.0f);
    float* m = map.data();
    for (size_t p = 0; p < map.size(); ++p) m[p] = modify(m[p]);
    const auto& g = MapGrids.MapGrid;
    const int64_t cut = static_cast<int64_t>(f * static_cast<double>(g[0]) * g[1] * g[2]);
    MapHistogramThresholds(0, m, Mappa.MapThird.data(), g[0], g[1], g[2], cut, 0);
    InvertMapWithEnvelope(map, Mappa.MapThird, 1, 0.0f, 1);
}

void Recombine(const Array1<float>& fomStart, const std::vector<int32_t>& phaseStep, int32_t i, float t) {
    auto& R = Riflessi;
    t = std::min(t, 1.0f);
    const double A = t * std::max(0.0f, InverseBesselRatio(fomStart(i)));
    const double B = (1 - t) * std::max(0.0f, InverseBesselRatio(R.phaseWeight(i)));
    const double po = phaseStep[static_cast<size_t>(i)] * kRad, pn = R.phaseCurrent(i) * kRad;
    const double S = A * std::sin(po) + B * std::sin(pn), C = A * std::cos(po) + B * std::cos(pn);
    if (!(S * S + C * C > 0)) {
        R.phaseWeight(i) = 0;
        return;
    }
    R.phaseCurrent(i) = static_cast<int32_t>(std::lround(std::atan2(S, C) / kRad + 3600.0) % 360);
    R.phaseWeight(i) = BesselRatioPoly(static_cast<float>(A + B));
}

void SmoothWeights() {
    auto& R = Riflessi;
    const int32_t n = n0();
    if (n == 0) return;
    std::vector<float> w(R.phaseWeight.data(), R.phaseWeight.data() + n), y = w;
    EqualCountBinFit(std::span<float>(w), std::span<const float>(y), n, 100, 25, 3);
    for (int i = 1; i <= n; ++i) R.phaseWeight(i) = std::max(w[static_cast<size_t>(i - 1)], 0.0f);
}

void NormaliseWeights() {
    auto& R = Riflessi;
    const int32_t n = n0();
    if (n == 0) return;
    float lo = R.phaseWeight(1), hi = lo;
    for (int i = 1; i <= n; ++i) lo = std::min(lo, R.phaseWeight(i)), hi = std::max(hi, R.phaseWeight(i));
    // All weights equal: nothing to stretch.
    if (!(hi > lo)) return;
    for (int i = 1; i <= n; ++i) R.phaseWeight(i) = (R.phaseWeight(i) - lo) / (hi - lo);
}

std::vector<int32_t> PhaseCopy() {
    const auto& R = Riflessi;
    std::vector<int32_t> v(static_cast<size_t>(n0()) + 1, 0);
    for (int i = 1; i <= n0(); ++i) v[static_cast<size_t>(i)] = R.phaseCurrent(i);
    return v;
}

} // namespace

void EdmCycleReport(int32_t label, int32_t sublabel, const Array1<float>& amplitudes, int32_t& converged,
                    const Array1<int32_t>& startPhases) {
    const auto& R = Riflessi;
    const int32_t n = n0();
    float r = 0;
    CorrelationCoefficient(std::span<const float>(R.fObs.data(), R.fObs.size()),
                           std::span<const float>(R.fCalc.data(), R.fCalc.size()), n, r);
    double s = 0;
    for (int i = 1; i <= n; ++i) {
        const double v = amplitudes(i) * std::sin((R.phaseCurrent(i) - startPhases(i)) * kRad);
        s += v * v;
    }
    // An empty set has not moved.
    const float rms = n > 0 ? static_cast<float>(std::sqrt(s / n)) : 0.0f;
    auto& S = EdmStopState;
    converged = label > 0 && S.rmsPrev > 0 && std::fabs(rms - S.rmsPrev) / S.rmsPrev < 0.01f ? 1 : 0;
    S.rmsPrev = rms;
    if (DensityInputs.ReferencePhases <= 0) {
        WriteListing(FortranWrite("(A,2I5,2F8.3)", {"cycle  EDM", label, sublabel, r, rms}));
        return;
    }
    Array1<float> coef(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) coef(i) = amplitudes(i) * R.phaseWeight(i);
    float c1 = 0, c2 = 0, e1 = 0, e2 = 0;
    CorrelateWithTestMaps(coef, n, c1, c2);
    CurrentPhaseErrors(R.phaseWeight, n, e1, e2);
    WriteListing(FortranWrite("(A,2I5,3F8.3)", {"cycle  EDM", label, sublabel, c1, r, e1}));
    if (EdmCycleState.weightScheme == 0) WriteFomsLine(-label, EdmCycleState.edmCycle, c1, c2, e1, e2);
}

void EdmWeightsAfter(EdmCycleArraysSet& a, int32_t quality, float sigPsigN) {
    auto& R = Riflessi;
    auto& C = EdmCycleColumns;
    const int32_t n = n0();
    if (C.dWeight.size() < static_cast<size_t>(n)) AllocEdmCycleColumns(n);
    WeightTable("w prima", R.phaseWeight, a.FomCycle);
    for (int i = 1; i <= n; ++i) R.fObs(i) = a.FobsStart(i);
    const float p = EdmControl.ProteinFraction;
    const float dmin = RenewEnvelope(p, false);
    for (int i = 1; i <= n; ++i) a.FomCycle(i) = R.phaseWeight(i);
    const std::vector<int32_t> phaseStep = PhaseCopy();
    const float neg5 = SignedFractionThreshold(a.DiffCoef, n, -1, 0.05f);
    const float neg40 = SignedFractionThreshold(a.DiffCoef, n, -1, 0.4f);
    const float pos60 = SignedFractionThreshold(a.DiffCoef, n, 1, 0.6f);
    const int32_t cycle = EdmCycleState.edmCycle;
    const bool single = dmin >= 1.2f && cycle == 2;
    const int K = single ? 1 : 5;
    for (int pass = 1; pass <= K; ++pass) {
        float y1 = 0.02f, y2 = 0.1f;
        if (quality == 1) y1 = 0.1f, y2 = 0.2f;
        else if (quality == 2) y1 = 0.15f, y2 = 0.3f;
        else if (quality == 3) y1 = cycle == 2 ? 0.3f : 0.2f, y2 = cycle == 2 ? 0.45f : 0.35f;
        if (cycle == 1 && sigPsigN > 1.2f) y1 *= sigPsigN, y2 *= sigPsigN;
        float y = y1;
        LinearInterpClamped(static_cast<float>(pass), 1, static_cast<float>(K), y, y1, y2);
        const float f = single ? y2 * p : y * p;
        WeightMapPass(f, [](float rho) { return rho < 0 ? -std::pow(-rho, 1.2f) : std::pow(rho, 1.2f); });
        float meanSigmaA = 0;
        const int32_t test = DensityInputs.ReferencePhases > 0 ? 1 : 0;
        SigmaAEstimation(meanSigmaA, 1, R.fObs, R.sigmaF, R.fObs, R.phaseCode, R.sinTheta2, R.epsilon, R.fCalc, R.phase2,
                         R.phaseCurrent, C.FobsKeep, C.phasePrev, C.fomPrev, C.FobsKeep, R.phaseWeight, C.FobsKeep,
                         C.FobsKeep, C.FobsKeep, n, n, n, 0, 1.0f, 1.0f, test);
        SmoothWeights();
        for (int i = 1; i <= n; ++i) {
            float t = a.ErrScaled(i) > 0.8f && quality > 0 ? 0.8f : 0.7f;
            if (neg40 < a.DiffCoef(i) && a.DiffCoef(i) < pos60) t = quality == 3 ? 0.6f : 0.5f;
            if (dmin < 1.2f && cycle == 1) t -= 0.1f;
            if (a.DiffCoef(i) < neg5) t = 1.0f;
            Recombine(a.FomCycle, phaseStep, i, t);
        }
        NormaliseWeights();
        int32_t converged = 0;
        EdmCycleReport(-2, 0, a.FobsStart, converged, a.PhaseCalc);
        if (converged == 1) break;
    }
    if (dmin < 1.2f) {
        double so = 0, sc = 0;
        for (int i = 1; i <= n; ++i) so += R.fObs(i), sc += R.fCalc(i);
        if (sc > 0)
            for (int i = 1; i <= n; ++i) R.fCalc(i) = static_cast<float>(R.fCalc(i) * 1.2 * so / sc);
    }
    WeightTable("w dopo", R.phaseWeight, R.phaseWeight);
}

void EdmWeightsDuring(EdmCycleArraysSet& a, int32_t quality, float sigPsigN) {
    auto& R = Riflessi;
    const int32_t n = n0();
    const int32_t cycle = EdmCycleState.edmCycle;
    WeightTable("w prima", a.FomCycle, a.FomCycle);
    if (cycle == 2 || n == 0) {
        for (int i = 1; i <= n; ++i) R.phaseWeight(i) = a.FomCycle(i);
    } else {
        std::vector<float> w(a.FomCycle.data(), a.FomCycle.data() + n), y = w;
        EqualCountBinFit(std::span<float>(w), std::span<const float>(y), n, 100, 25, 3);
        for (int i = 1; i <= n; ++i) a.FomCycle(i) = R.phaseWeight(i) = w[static_cast<size_t>(i - 1)];
    }
    std::vector<float> fobsSaved(R.fObs.data(), R.fObs.data() + R.fObs.size());
    for (int i = 1; i <= n; ++i) R.fObs(i) = a.FobsStart(i);
    const float p0 = EdmControl.ProteinFraction;
    const float p = sigPsigN < 0.7f && quality < 3 ? p0 * sigPsigN : p0;
    const float dmin = RenewEnvelope(p, false);
    std::copy(fobsSaved.begin(), fobsSaved.end(), R.fObs.data());
    const std::vector<int32_t> phaseStep = PhaseCopy();
    const float neg5 = SignedFractionThreshold(a.DiffCoef, n, -1, 0.05f);
    const float neg40 = SignedFractionThreshold(a.DiffCoef, n, -1, 0.4f);
    const float pos60 = SignedFractionThreshold(a.DiffCoef, n, 1, 0.6f);
    float y1 = 0.05f, y2 = 0.2f;
    if (quality == 1) y1 = 0.1f, y2 = 0.2f;
    else if (quality == 2) y1 = 0.15f, y2 = 0.3f;
    else if (quality == 3) y1 = 0.2f, y2 = 0.35f;
    for (int pass = 1; pass <= 5; ++pass) {
        float e = 1;
        LinearInterpClamped(static_cast<float>(pass), 1, 5, e, 1.2f, 1.0f);
        if (cycle == 2) e = 1;
        float y = 0;
        LinearInterpClamped(static_cast<float>(pass), 1, 5, y, y1 / 2, y2 / 2);
        WeightMapPass(y * p0, [e](float rho) { return rho > 0 ? std::pow(rho, e) : rho; });
        std::vector<float> general;
        for (int i = 1; i <= n; ++i)
            if (R.phaseCode(i) == 1) general.push_back(R.fCalc(i));
        if (SmoothToMean(general)) {
            size_t j = 0;
            for (int i = 1; i <= n; ++i)
                if (R.phaseCode(i) == 1) R.fCalc(i) = general[j++];
        }
        for (int i = 1; i <= n; ++i) R.phaseWeight(i) = BesselRatioPoly(0.5f * R.eObs(i) * R.fCalc(i));
        if (cycle != 2) SmoothWeights();
        WeightTable("w durante", R.phaseWeight, a.FomCycle);
        for (int i = 1; i <= n; ++i) {
            float t = dmin < 1.01f ? 0.6f : 0.7f;
            if (neg40 < a.DiffCoef(i) && a.DiffCoef(i) < pos60) t = quality == 3 ? 0.6f : 0.5f;
            if (a.DiffCoef(i) < neg5) t = 1.0f;
            if (dmin < 1.2f && cycle == 1) t -= 0.1f;
            t = std::min({t, 1.0f, EdmCycleState.sigPsigN});
            Recombine(a.FomCycle, phaseStep, i, t);
        }
        if (cycle != 2) NormaliseWeights();
        int32_t converged = 0;
        EdmCycleReport(-2, 0, a.FobsStart, converged, a.PhaseCalc);
        if (converged == 1) break;
    }
    WeightTable("w dopo", R.phaseWeight, a.FomCycle);
}

void EdmWeightsBefore(EdmCycleArraysSet& a, int32_t setupQuality, float /*sigPsigN*/, int32_t fqTestMode) {
    auto& R = Riflessi;
    auto& ec = EdmControl;
    auto& C = EdmCycleColumns;
    const int32_t n = n0();
    if (C.dWeight.size() < static_cast<size_t>(n)) AllocEdmCycleColumns(n);
    WeightTable("w prima", a.FomCycle, a.FomCycle);
    // The recycling runs one cycle (the cycles of its first macrocycle) with
    // the stop strategy 0.
    const int32_t setting = ec.MacrocycleCycles[1], stage = ec.RecyclingStage;
    const auto& S = EdmCycleState;
    if (ec.ProteinFraction > 0.5f && S.edmCycle < S.edmCycleCount) ec.MacrocycleCycles[1] = 1, ec.RecyclingStage = 0;
    for (int i = 1; i <= n; ++i) {
        R.fObs(i) = a.FobsStart(i), R.phaseWeight(i) = a.FomCycle(i);
        C.fomPrev(i) = R.phaseWeight(i), C.phasePrev(i) = R.phaseCurrent(i);
    }
    ec.EdmMapMode = 2;
    const bool test = DensityInputs.ReferencePhases > 0 && n > 0;
    if (test) {
        // The entry state against the reference map and phases.
        ec.TestMapCC = 0;
        if (fqTestMode < 10) {
            Array1<float> coef(static_cast<size_t>(n));
            for (int i = 1; i <= n; ++i) coef(i) = R.fObs(i) * R.phaseWeight(i);
            FillFftBox(coef, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
            if (Maptest.MaptestRef.allocated() && Maptest.MaptestRef.size() == Mappa.MapCurrent.size())
                MapCorrelation(Mappa.MapCurrent.data(), Maptest.MaptestRef.data(), ec.TestMapCC);
        }
        ec.RFree = 0, ec.FreeSolventResidual = 0, ec.FreeProteinResidual = 0, ec.MacrocycleStatistics[0] = 0;
        CurrentPhaseErrors(R.phaseWeight, n, ec.PhaseErrMean, ec.PhaseErrWeighted);
    }
    // Every return restores the recycling settings.
    const auto restore = [&] { ec.MacrocycleCycles[1] = setting, ec.RecyclingStage = stage; };
    if (fqTestMode < 0) {
        restore();
        return;
    }
    const int32_t reference = DensityInputs.ReferencePhases;
    if (fqTestMode > 10) DensityInputs.ReferencePhases = 0;
    int32_t counter = 0;
    FinalEdmRecycling(counter, 0);
    DensityInputs.ReferencePhases = reference;
    restore();
    if (S.edmCycle < S.edmCycleCount) {
        if (test) {
            float mean = 0, weighted = 0; // only the count is kept
            CurrentPhaseErrors(a.FomCycle, n, mean, weighted);
        }
        const std::vector<int32_t> phaseMix = PhaseCopy();
        if (setupQuality == 0)
            for (int i = 1; i <= n; ++i) R.phaseWeight(i) = a.FomCycle(i);
        Array1<float> coef(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) coef(i) = R.phaseWeight(i) * R.fObs(i);
        SynthesisNoF000(coef, R.phaseCurrent, n);
        const float p = ec.ProteinFraction;
        RenewEnvelope(p, true);
        std::vector<float> fwork(R.phaseWeight.data(), R.phaseWeight.data() + R.phaseWeight.size());
        Grid3& map = Mappa.MapCurrent;
        ApplySolventMaskWeighted(map, Mappa.MapThird, 0, 0.0f);
        const auto& g = MapGrids.MapGrid;
        const int64_t cut = static_cast<int64_t>(p * static_cast<double>(g[0]) * g[1] * g[2]);
        MapHistogramThresholds(0, map.data(), Mappa.MapThird.data(), g[0], g[1], g[2], cut, 0);
        InvertMapWithEnvelope(map, Mappa.MapThird, 1, 0.0f, 1);
        for (int i = 1; i <= n; ++i) {
            const double pm = phaseMix[static_cast<size_t>(i)] * kRad, pc = R.phaseCurrent(i) * kRad;
            const double s = 0.5 * std::sin(pm) + 0.5 * std::sin(pc), c = 0.5 * std::cos(pm) + 0.5 * std::cos(pc);
            if (s * s + c * c > 0) R.phaseCurrent(i) = static_cast<int32_t>(std::lround(std::atan2(s, c) / kRad + 3600.0) % 360);
            R.phaseWeight(i) = fwork[static_cast<size_t>(i - 1)];
        }
    }
    int32_t converged = 0;
    EdmCycleReport(-2, 0, a.FobsStart, converged, a.PhaseCalc);
    WeightTable("w dopo", R.phaseWeight, R.phaseWeight);
}

} // namespace vek
