#include "core/density/ExpandProcedure.h"

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/SigmaACycles.h"
#include "core/density/SolventMask.h"
#include "core/density/WilsonShells.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapModification.h"
#include "core/maps/MapStatistics.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

namespace {

int32_t Measured() { return std::max(ReflectionCounts.nrefl, 0); }
int32_t Total() { return Measured() + std::max(ReflectionCounts.numbgen, 0); }

} // namespace

namespace {

// The calculated amplitudes of the generated reflections matched onto the
// Wilson distribution of the last shell set-up.
void MatchGeneratedAmplitudes(Array1<float>& ec) {
    const int32_t nobs = Measured(), ngen = Total() - nobs;
    if (ngen < 1 || !HistoStuff.HistoE.allocated() || HistoStuff.HistoE.size() < static_cast<std::size_t>(ngen)) return;
    for (int32_t k = 1; k <= ngen; ++k) HistoStuff.HistoE(k) = ec(nobs + k);
    EqualCountShellLimits(ngen);
    for (int32_t k = 1; k <= ngen; ++k) ec(nobs + k) = HistoStuff.HistoE(k);
}

} // namespace

void WeightGeneratedReflections(float& sumW, float numerator, float chope, float& scale, const ExpandInputs& in,
                                ExpandColumns& c) {
    const auto& R = Riflessi;
    const int32_t nobs = Measured(), ntot = Total(), ngen = ntot - nobs;
    const int32_t added = std::max(ReflectionCounts.NAdded, 0);
    const bool matching = in.histoLevel >= 1.1f;
    if (matching) MatchGeneratedAmplitudes(c.ec);
    const float sigma = std::min(SigmaALine.MeanSigmaA, 0.8f);
    const float f = sigma / (1.0f - sigma * sigma);
    for (int32_t k = 1; k <= ngen; ++k) {
        const int32_t i = nobs + k;
        const float cc = R.phaseCode(i) <= 1 ? 2.0f : 1.0f;
        if (!matching) {
            const float x = c.ec(i);
            const float y = k <= added ? c.eo(i) : x;
            c.ec(i) = std::sqrt(std::max(0.0f, (x * x - 1.0f) * sigma * sigma + 1.0f));
            c.x(k) = cc * chope * f * c.ec(i) * y;
        } else {
            const float x = k <= added ? c.eo(i) : c.ec(i);
            c.ec(i) = x;
            c.x(k) = 0.6f * cc * chope * f * x * x;
        }
    }
    if (ReflectionCounts.PhasesPresent == 1)
        WriteListing(ListWrite({"DUMPING FACTOR, CHOPE =", matching ? 0.6f : 1.0f, chope, in.histoLevel}));
    sumW = 0;
    double swe = 0;
    for (int32_t k = 1; k <= ngen; ++k) {
        const int32_t i = nobs + k;
        if (c.x(k) >= 0.0f) {
            c.w(i) = BesselRatio(c.x(k));
            sumW += c.w(i);
            swe += c.w(i) * c.ec(i);
        } else {
            c.w(i) = 0.0f;
        }
    }
    // No weighted generated reflection: no scale.
    scale = swe > 0 ? static_cast<float>(numerator * sumW / swe) : 0.0f;
}

void WeightGeneratedReflectionsSimple(float chope, const ExpandInputs& in, ExpandColumns& c) {
    const auto& R = Riflessi;
    const int32_t nobs = Measured(), ngen = Total() - nobs;
    const bool matching = in.histoLevel >= 1.1f;
    if (matching) MatchGeneratedAmplitudes(c.ec);
    const float sigma = std::min(SigmaALine.MeanSigmaA, 0.4f);
    const float f = sigma / (1.0f - sigma * sigma);
    for (int32_t k = 1; k <= ngen; ++k) {
        const int32_t i = nobs + k;
        const float x = c.ec(i);
        const float cc = R.phaseCode(i) <= 1 ? 2.0f : 1.0f;
        float e = std::sqrt(std::max(0.0f, (x * x - 1.0f) * sigma * sigma + 1.0f));
        if (matching) e = in.dataResolution < 1.4f ? x / 10.0f : x;
        c.ec(i) = e;
        c.w(i) = BesselRatio(cc * chope * f * e * x);
    }
}

void ReshapeExpandMap(float* map, int64_t points, float minimum) {
    const float lift = std::fabs(minimum);
    double s1 = 0, s2 = 0;
    for (int64_t p = 0; p < points; ++p) {
        const float u = std::max(0.0f, map[p] + lift);
        s1 += u;
        map[p] = std::pow(u, 0.8f);
        s2 += map[p];
    }
    const auto ratio = s2 > 0 ? static_cast<float>(s1 / s2) : 1.0f;
    double s3 = 0;
    for (int64_t p = 0; p < points; ++p) {
        map[p] *= ratio;
        s3 += map[p];
    }
    const auto shift = static_cast<float>(std::fabs(s3 / static_cast<double>(std::max<int64_t>(points, 1))));
    for (int64_t p = 0; p < points; ++p) map[p] -= shift;
}

void Expand2006(float chope, float& scale, const ExpandInputs& in, ExpandColumns& c) {
    auto& R = Riflessi;
    auto& C = ReflectionCounts;
    const int32_t nobs = Measured(), ntot = Total();
    const int32_t added = std::max(C.NAdded, 0);
    float s2max = -std::numeric_limits<float>::max();
    for (int32_t i = 1; i <= ntot; ++i) s2max = std::max(s2max, R.sinTheta2(i));
    ReflLimits.MaxS2 = s2max;
    if (C.PhasesPresent == 1) WriteListing(ListWrite({"EXPAND - ifDEDM =", in.edmMode}));
    if (in.edmMode > 10)
        for (int32_t i = nobs + 1; i <= ntot; ++i) c.w(i) = c.w0(i), R.phaseCurrent(i) = static_cast<int32_t>(c.phi0(i));
    PhaseErrorVsReference(6000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, 0, &c.w(1), 0);
    // The E-map of every reflection.
    Array1<float> coef(static_cast<std::size_t>(std::max(ntot, 1)));
    for (int32_t i = 1; i <= ntot; ++i) coef(i) = c.eo(i) * c.w(i);
    FillFftBox(coef, R.phaseCurrent, ntot, 0, Mappa.MapCurrent, MapFftPlans.Main);
    MapModification.MapModificationType = 1;
    if (in.envelopeSwitch > 0.5f && Mappa.MapThird.allocated()) ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f);
    const float keptPerc = MapModification.PercMap;
    MapModification.PercMap = 0.02f;
    if (in.trace == 1 && C.PhasesPresent > 0) WriteListing("Expand2006");
    const auto& g = MapGrids.MapGrid;
    const int64_t points = static_cast<int64_t>(g[0]) * g[1] * g[2];
    float lo = 0, hi = 0, mean = 0, rms = 0;
    MapStatisticsByFlag(0, g[0], g[1], g[2], lo, hi, mean, rms, Mappa.MapCurrent.data());
    if (in.verbose > 0) WriteListing(ListWrite({"denmin RiduOld", lo, hi, mean, rms}));
    ReshapeExpandMap(Mappa.MapCurrent.data(), points, lo);
    ModifyMapAndInvert(R.phaseCurrent, c.ec, ntot);
    MapModification.PercMap = keptPerc;
    // SigmaA weights of the measured reflections.
    {
        const int32_t kept = C.nrefl;
        C.nrefl = nobs;
        for (int32_t i = 1; i <= nobs; ++i)
            if (c.ec(i) > 1.0e-5f) c.w(i) = 1.0f;
        ComputeSigmaAWeights(-2, 0);
        C.nrefl = kept;
    }
    double sw = 0, swe = 0;
    for (int32_t i = 1; i <= nobs; ++i)
        if (c.w(i) > 0.01f) sw += c.w(i), swe += c.w(i) * c.ec(i);
    const auto numerator = sw > 0 ? static_cast<float>(swe / sw) : 0.0f;
    float sumW = 0;
    WeightGeneratedReflections(sumW, numerator, chope, scale, in, c);
    // The generated reflections without amplitudes of their own carry the
    // new ones into the next cycle, damped inside the measured sphere of
    // incomplete data.
    const bool incomplete = in.dataResolution > 0 && (in.effectiveResolution - in.dataResolution) / in.dataResolution >= 0.065f;
    const float damping = std::max(0.0f, std::min(0.5f, 0.5f + 0.25f * static_cast<float>(in.dsrCycle - 4)));
    for (int32_t i = nobs + added + 1; i <= ntot; ++i) {
        if (!incomplete) {
            c.eo(i) = c.ec(i);
            continue;
        }
        const float d = R.sinTheta2(i) > 0 ? 0.5f / std::sqrt(R.sinTheta2(i)) : 0.0f;
        c.eo(i) = c.ec(i) * (d > in.dataResolution ? damping : 0.5f);
    }
    PhaseErrorVsReference(7000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), nobs, 0, &c.w(1), 0);
    if (added > 0) PhaseErrorVsReference(8000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), nobs + added, nobs, &c.w(1), 0);
    PhaseErrorVsReference(9000, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), ntot, nobs + added, &c.w(1), 0);
    ExpandState.expandDone = 1;
}

ExpandStateBlock ExpandState;

} // namespace vek
