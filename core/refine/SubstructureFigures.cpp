#include "core/refine/SubstructureFigures.h"

#include <algorithm>
#include <cmath>

#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapModification.h"
#include "core/util/Array.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

MadTrialFomsBlock MadTrialFoms;

namespace {

using Z = std::size_t;

// Pearson correlation of a^2 and b^2 over positions [0, count), with the
// guards of the figures: a variance of 1e-5 or less makes the denominator
// 0, a denominator of 1e-5 or less the correlation 0.
float SquaredCorrelation(const std::vector<float>& a, const std::vector<float>& b, Z count) {
    if (count == 0)
        return 0;
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    for (Z i = 0; i < count; ++i) {
        const double x = static_cast<double>(a[i]) * a[i], y = static_cast<double>(b[i]) * b[i];
        sa += x;
        sb += y;
        sab += x * y;
        saa += x * x;
        sbb += y * y;
    }
    const double m = static_cast<double>(count);
    const double va = saa / m - (sa / m) * (sa / m), vb = sbb / m - (sb / m) * (sb / m);
    const double den = va > 1e-5 && vb > 1e-5 ? std::sqrt(va) * std::sqrt(vb) : 0.0;
    if (den <= 1e-5)
        return 0;
    return static_cast<float>((sab / m - (sa / m) * (sb / m)) / den);
}

} // namespace

void MeanSquareBeyond(int32_t first, const std::vector<float>& values, float& result) {
    const Z n = values.size();
    const Z from = static_cast<Z>(std::max(first, 0));
    result = 0;
    if (from >= n)
        return;
    double s = 0;
    for (Z k = from; k < n; ++k)
        s += static_cast<double>(values[k]) * values[k];
    result = static_cast<float>(s / static_cast<double>(n - from));
}

void SquaredAmplitudeCorrelations(int32_t mode, const std::vector<float>& a, const std::vector<float>& b,
                                  int32_t phased, float& all, float& third) {
    const Z size = std::min(a.size(), b.size());
    const Z count = mode == 1 ? std::min(size, static_cast<Z>(std::max(phased, 0))) : size;
    all = SquaredCorrelation(a, b, count);
    third = SquaredCorrelation(a, b, std::min(count, size / 3));
}

int32_t ComputeMadTrialFoms(int32_t count, int32_t phased, std::vector<float>* weights, std::vector<float>* scaledE) {
    auto& R = Riflessi;
    MadTrialFoms.Reset();
    const Z stored = std::min({R.eObs.size(), R.aux24.size(), R.phaseWeight.size(), R.phaseCurrent.size(),
                               R.hkl.size() / 3});
    const Z n = std::min(stored, static_cast<Z>(std::max(count, 0)));
    const Z np = std::min(n, static_cast<Z>(std::max(phased, 0)));
    if (n == 0 || np == 0 || !Mappa.MapCurrent.allocated())
        return -1;
    MapModification.MapModificationType = 1;
    MapModification.PercMap = 0.035f;
    for (Z i = 1; i <= np; ++i)
        R.aux24(i) *= R.phaseWeight(i);
    FillFftBox(R.aux24, R.phaseCurrent, static_cast<int32_t>(np), 0, Mappa.MapCurrent, MapFftPlans.Main);
    Array1<int32_t> phases(n);
    Array1<float> fc(n);
    if (ModifyMapAndInvert(phases, fc, static_cast<int32_t>(n)) < 0)
        return -1;
    double f2 = 0;
    for (Z i = 1; i <= n; ++i)
        f2 += static_cast<double>(fc(i)) * fc(i);
    if (f2 <= 0)
        return -1;
    const double s = std::sqrt(static_cast<double>(n) / f2);
    std::vector<float> ec(n), e(n), m(n), r(n);
    double sumEc = 0, sumE = 0;
    for (Z i = 0; i < n; ++i) {
        ec[i] = static_cast<float>(std::min(4.5, s * fc(i + 1)));
        e[i] = R.eObs(i + 1);
        sumEc += ec[i];
        sumE += e[i];
    }
    if (sumE <= 0 || sumEc <= 0)
        return -1;
    const double k = sumEc / sumE;
    for (Z i = 0; i < n; ++i) {
        r[i] = static_cast<float>(ec[i] / k);
        m[i] = BesselRatio(0.5f * e[i] * r[i]);
    }
    auto& F = MadTrialFoms.Foms;
    SquaredAmplitudeCorrelations(0, e, m, static_cast<int32_t>(np), F[0], F[1]);
    SquaredAmplitudeCorrelations(1, e, m, static_cast<int32_t>(np), F[2], F[3]);
    MeanSquareBeyond(static_cast<int32_t>(np), r, F[4]);
    // With every reflection phased there is nothing to measure the
    // extrapolation against: fFOM stays 0.
    F[5] = F[4] > 0 ? F[2] / F[4] : 0.0f;
    if (weights != nullptr)
        *weights = m;
    if (scaledE != nullptr)
        *scaledE = r;
    return 0;
}

int32_t SubstructureFigures() {
    auto& L = LsqCycleState;
    const int32_t status = ComputeMadTrialFoms(ReflectionCounts.nrefl, L.TrialReflections);
    const auto& F = MadTrialFoms.Foms;
    L.RHistory[0] = F[5];
    L.FigureHistory[0] = F[5];
    if (L.TraceLevel > 0)
        WriteListing(FortranWrite("(' Trial ',I6,'  FOMs MAD',6F10.3)",
                                  {L.TrialNumber, F[0], F[1], F[2], F[3], F[4], F[5]}));
    return status;
}

} // namespace vek
