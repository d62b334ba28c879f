#include "core/fourier/ReferenceComparison.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapStatistics.h"
#include "core/maps/ReferenceMap.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

ReferenceComparisonInputsBlock ReferenceComparisonInputs;

namespace {

constexpr float kSkipped = -99.9f;

bool ComparisonSkipped() {
    return P1State.P1Working != 0 || ReflectionCounts.PhasesPresent == 0 || PhaseComparisonSwitches.Timing == 1;
}

// The number of reflections the store can give: n, at most its size.
int32_t StoreCount(int32_t n) {
    const auto& R = Riflessi;
    if (!R.hkl.allocated() || !R.phaseCurrent.allocated() || !R.phase2.allocated() || !R.phaseCode.allocated() ||
        !R.phaseWeight.allocated())
        return 0;
    const auto size = static_cast<int64_t>(R.phaseCurrent.size());
    return static_cast<int32_t>(std::max<int64_t>(0, std::min<int64_t>(n, size)));
}

void CompareWithReference(int label, int32_t n) {
    auto& R = Riflessi;
    if (n < 1) return;
    PhaseErrorVsReference(label, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0,
                          &R.phaseWeight(1), ReferenceComparisonInputs.TraceLevel >= 1 ? 1 : 0);
}

// The phases of 1..n moved by the shift and hand of the latest comparison.
void ApplyShiftAndHand(int32_t n) {
    auto& R = Riflessi;
    const auto& P = PhaseErrorResult;
    const float pi = 3.14159265f, toRad = pi / 180.0f, toDeg = 180.0f / pi;
    const float twoPi = pi + pi;
    const float s = P.HandSign, x0 = P.OriginShift[0], y0 = P.OriginShift[1], z0 = P.OriginShift[2];
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float h = static_cast<float>(R.hkl(1, ii)), k = static_cast<float>(R.hkl(2, ii)),
                    l = static_cast<float>(R.hkl(3, ii));
        const float t = (static_cast<float>(R.phaseCurrent(ii)) * toRad * s - twoPi * ((h * x0 + k * y0) + l * z0)) * toDeg;
        const long m = std::lround(t);
        R.phaseCurrent(ii) = static_cast<int32_t>(((m + 360000L) % 360L + 360L) % 360L);
    }
}

// Steps shared by the origin shift and the correlations: the comparison,
// the shift line, the shift itself and, when traced, the comparison after.
void ShiftStep(int32_t n) {
    auto& W = PhaseComparisonSwitches;
    const int32_t savedSwitch = W.ReferenceComparison;
    W.ReferenceComparison = 1;
    const int32_t count = StoreCount(n);
    CompareWithReference(333, count);
    const auto& P = PhaseErrorResult;
    if (ReferenceComparisonInputs.TraceLevel >= 1)
        WriteListing("Trasla Origine - Shift" + FormatF(P.OriginShift[0], 10, 4) + FormatF(P.OriginShift[1], 10, 4) +
                     FormatF(P.OriginShift[2], 10, 4));
    ApplyShiftAndHand(count);
    if (ReferenceComparisonInputs.TraceLevel >= 1) CompareWithReference(444, count);
    W.ReferenceComparison = savedSwitch;
}

// The current map from reflections 1..n: amplitude x weight with the
// current phases.
void CurrentMap(int32_t n, Grid3& map) {
    const auto& R = Riflessi;
    Array1<float> coefficients(static_cast<std::size_t>(std::max(n, 1)), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        coefficients(ii) = R.fObs(ii) * R.phaseWeight(ii);
    }
    FillFftBox(coefficients, R.phaseCurrent, n, 0, map, MapFftPlans.Main);
}

void ListCorrelation(const std::string& label, float cc) {
    WriteListing("    " + label + FormatF(cc, 7, 3));
}

} // namespace

void ShiftPhasesToReferenceOrigin(int32_t n) {
    if (ComparisonSkipped()) return;
    auto& P = PhaseErrorResult;
    const float bestError = P.BestErrorSoFar, bestTrial = P.BestTrialSoFar;
    ShiftStep(n);
    P.BestErrorSoFar = bestError;
    P.BestTrialSoFar = bestTrial;
}

int32_t Calcola_CC_Mappa(int32_t n, float& cc, int32_t print, int32_t kind) {
    cc = kSkipped;
    if (ComparisonSkipped()) return 0;
    const int32_t count = StoreCount(n);
    Grid3& map = Mappa.MapCurrent;
    const auto& g = MapGrids.MapGrid;
    if (count < 1 || !map.allocated() || !Riflessi.fObs.allocated()) return 0;
    auto& R = Riflessi;
    const PhaseErrorResultBlock savedResult = PhaseErrorResult;
    const std::vector<int32_t> phases(&R.phaseCurrent(1), &R.phaseCurrent(1) + count);
    const std::vector<float> weights(&R.phaseWeight(1), &R.phaseWeight(1) + count);
    ShiftStep(count);
    CurrentMap(count, map);

    int32_t status = 0;
    std::ifstream in(ReferenceMapFile(kind), std::ios::binary);
    // Sums in double over the whole map: single-precision sums of a
    // million points lose the correlation's leading digits.
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    if (in) {
        std::vector<float> row(static_cast<std::size_t>(g[0]));
        for (int64_t z = 0; z < g[2] && in; ++z)
            for (int64_t y = 0; y < g[1] && in; ++y) {
                in.read(reinterpret_cast<char*>(row.data()), static_cast<std::streamsize>(sizeof(float)) * g[0]);
                if (!in) break;
                const float* b = &map(0, y, z);
                for (int64_t x = 0; x < g[0]; ++x) {
                    const double a = row[static_cast<std::size_t>(x)], v = b[x];
                    sa += a;
                    sb += v;
                    sab += a * v;
                    saa += a * a;
                    sbb += v * v;
                }
            }
    }
    if (!in) {
        WriteListing("Errore in Calcola_CC_Mappa");
        status = -1;
    } else {
        const double m = static_cast<double>(g[0]) * g[1] * g[2];
        const double ma = sa / m, mb = sb / m;
        const double va = saa / m - ma * ma, vb = sbb / m - mb * mb;
        if (va > 0 && vb > 0) {
            cc = static_cast<float>((sab / m - ma * mb) / (std::sqrt(va) * std::sqrt(vb)));
            if (print == 1) ListCorrelation(kind == 2 ? "CORRELAZIONE = " : "COrRELAZIONE = ", cc);
        } else if (print == 1) {
            WriteListing("    Map correlation skipped: a map of no variance");
        }
    }
    std::copy(phases.begin(), phases.end(), &R.phaseCurrent(1));
    std::copy(weights.begin(), weights.end(), &R.phaseWeight(1));
    PhaseErrorResult = savedResult;
    return status;
}

void ComputeTestMap() {
    AllocMaptest(2);
    AllocMaptest(1);
    auto& R = Riflessi;
    const int32_t n = StoreCount(ReflectionCounts.nrefl);
    if (n < 1 || !Maptest.MaptestRef.allocated() || !R.fObs.allocated()) return;
    const std::vector<int32_t> phases(&R.phaseCurrent(1), &R.phaseCurrent(1) + n);
    const std::vector<float> weights(&R.phaseWeight(1), &R.phaseWeight(1) + n);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        R.phaseCurrent(ii) = R.phase2(ii);
        R.phaseWeight(ii) = 1.0f;
    }
    DestroyFftPlans();
    CurrentMap(n, Maptest.MaptestRef);
    std::copy(phases.begin(), phases.end(), &R.phaseCurrent(1));
    std::copy(weights.begin(), weights.end(), &R.phaseWeight(1));
    DestroyFftPlans();
}

void CorrelateWithTestMap(float& cc, int32_t print) {
    cc = kSkipped;
    if (ComparisonSkipped()) return;
    auto& R = Riflessi;
    const int32_t n = StoreCount(ReflectionCounts.nrefl);
    if (n < 1 || !Maptest.MaptestRef.allocated() || !Mappa.MapCurrent.allocated() || !R.fObs.allocated()) return;
    const PhaseErrorResultBlock savedResult = PhaseErrorResult;
    const std::vector<int32_t> phases(&R.phaseCurrent(1), &R.phaseCurrent(1) + n);
    ShiftStep(n);
    CurrentMap(n, Mappa.MapCurrent);
    MapCorrelation(Mappa.MapCurrent.data(), Maptest.MaptestRef.data(), cc);
    if (print == 1) ListCorrelation("CORRELAZIONE = ", cc);
    std::copy(phases.begin(), phases.end(), &R.phaseCurrent(1));
    PhaseErrorResult = savedResult;
}

} // namespace vek
