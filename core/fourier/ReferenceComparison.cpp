#include "core/fourier/ReferenceComparison.h"
#include "core/fourier/MapOriginShift.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/EdmControl.h"
#include "core/data/LsqCycleState.h"
#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/EnvelopeMask.h"
#include "core/density/ExtendedAmplitudes.h"
#include "core/density/SolventEnvelope.h"
#include "core/maps/Ccp4Maps.h"
#include "core/maps/FftBox.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/MapGrid.h"
#include "core/maps/MapStatistics.h"
#include "core/maps/ReferenceMap.h"
#include "core/phasing/P1Switch.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/peaks/SharedPeaks.h"
#include "core/reflections/DataSection.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

ReferenceComparisonInputsBlock ReferenceComparisonInputs;
PublishedMatchBlock PublishedMatch;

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

float ReferenceMapCorrelationWith(const Array1<int32_t>& phases, const std::vector<float>& weights, int32_t n) {
    float cc = kSkipped;
    const int64_t given = std::min<int64_t>(static_cast<int64_t>(phases.size()), static_cast<int64_t>(weights.size()));
    const int32_t count = static_cast<int32_t>(std::min<int64_t>(StoreCount(n), given));
    if (count < 1) return cc;
    auto& R = Riflessi;
    const std::vector<int32_t> storePhases(&R.phaseCurrent(1), &R.phaseCurrent(1) + count);
    const std::vector<float> storeWeights(&R.phaseWeight(1), &R.phaseWeight(1) + count);
    std::copy(&phases(1), &phases(1) + count, &R.phaseCurrent(1));
    std::copy(weights.begin(), weights.begin() + count, &R.phaseWeight(1));
    Calcola_CC_Mappa(count, cc, 1, 2);
    std::copy(storePhases.begin(), storePhases.end(), &R.phaseCurrent(1));
    std::copy(storeWeights.begin(), storeWeights.end(), &R.phaseWeight(1));
    return cc;
}

void InstallReferenceComparisonServices() {
    SigmaAServices.ShiftPhasesToReferenceOrigin = ShiftPhasesToReferenceOrigin;
    FomKernelServices.ReferenceMapCorrelation = ReferenceMapCorrelationWith;
    LsqCoreHooks.ReferenceMapCorrelation = [](int n, float& cc, int print, int kind) {
        Calcola_CC_Mappa(n, cc, print, kind);
    };
    InstallMapOriginShiftCorrelation();
}

void AlignModelWithReference() {
    if (ReflectionCounts.PhasesPresent == 0 || PhaseComparisonSwitches.ReferenceComparison == 0) return;
    auto& A = Atomi;
    const int32_t m = A.Exists() ? std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(A.Columns())) : 0;
    // The model to the origin and hand of the last comparison.
    const auto& P = PhaseErrorResult;
    for (int32_t i = 1; i <= m; ++i)
        for (int k = 1; k <= 3; ++k) {
            float& x = A.AtPosition(static_cast<std::size_t>(k), static_cast<std::size_t>(i));
            x = x * P.HandSign - P.OriginShift[static_cast<std::size_t>(k - 1)];
        }
    if (P1State.P1Working == 0 && PhaseComparisonSwitches.Timing != 1) ShiftStep(StoreCount(ReflectionCounts.nrefl));
    CompareWithReferenceStructure(1, StoreCount(ReflectionCounts.nrefl));
    const auto& MM = ModelMatch;
    const int32_t moved = std::min<int32_t>(m, static_cast<int32_t>(MM.Shifted.size()));
    for (int32_t i = 1; i <= moved; ++i)
        for (int k = 1; k <= 3; ++k)
            A.AtPosition(static_cast<std::size_t>(k), static_cast<std::size_t>(i)) = MM.Shifted[static_cast<std::size_t>(i - 1)](k);
    // Each matched atom on its image nearest the published atom.
    const auto& R = ReferenceAtoms;
    const Mat3f& orth = CrystalData.orthMatrixAX;
    const int nOps = std::max(1, SymmetryData.generalPositionCount);
    for (int32_t i = 1; i <= moved; ++i) {
        const int32_t j = MM.Matched[static_cast<std::size_t>(i - 1)];
        if (j < 1 || j > static_cast<int32_t>(R.Position.size())) continue;
        const Vec3f x(A.AtPosition(1, static_cast<std::size_t>(i)), A.AtPosition(2, static_cast<std::size_t>(i)),
                      A.AtPosition(3, static_cast<std::size_t>(i)));
        const Vec3f& r = R.Position[static_cast<std::size_t>(j - 1)];
        float best = 9999.0f;
        Vec3f image = x;
        for (int s = 1; s <= nOps; ++s) {
            const Vec3f y = SymmetryData.generalPositionCount > 0 ? ApplySymmetryOperator(s, x(1), x(2), x(3)) : x;
            for (int t1 = -1; t1 <= 1; ++t1)
                for (int t2 = -1; t2 <= 1; ++t2)
                    for (int t3 = -1; t3 <= 1; ++t3) {
                        const Vec3f q(y(1) + static_cast<float>(t1), y(2) + static_cast<float>(t2), y(3) + static_cast<float>(t3));
                        const Vec3f d = orth * Vec3f(q(1) - r(1), q(2) - r(2), q(3) - r(3));
                        const float dist = std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
                        if (dist < best) {
                            best = dist;
                            image = q;
                        }
                    }
        }
        std::string line = FormatI(i, 5);
        for (const Vec3f* v : std::initializer_list<const Vec3f*>{&x, &r, &image}) line += FormatF((*v)(1), 10, 4) + FormatF((*v)(2), 10, 4) + FormatF((*v)(3), 10, 4) + "     ";
        WriteListing(line + FormatF(best, 10, 4));
        for (int k = 1; k <= 3; ++k) A.AtPosition(static_cast<std::size_t>(k), static_cast<std::size_t>(i)) = image(k);
    }
    PeakFixedFlag.assign(static_cast<std::size_t>(m), 1);
    MainclOnCurrentModel(5, 0);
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

void MatchPeaksWithFragmentFile(int32_t axis) {
    auto& M = PublishedMatch;
    M.Reset();
    if (ReflectionCounts.PhasesPresent == 0 || SymmetryData.crystalSystem == 1) return;
    auto& R = ReferenceAtoms;
    if (R.Loaded == 0) {
        std::string name;
        ReferenceFragmentFileName(name);
        if (!ReadReferenceFragment(name)) {
            WriteListing("");
            WriteListing(" OPEN ERROR - file: " + name);
            WriteListing("Match between model and fragment is not possible !!!");
            WriteListing("");
            return;
        }
    }
    const auto& in = ReferenceComparisonInputs;
    const bool single = in.SinglePositionMode == 2;
    int32_t m = Atomi.Exists() ? std::min<int32_t>(AtomCounts.AtomCount, static_cast<int32_t>(Atomi.Columns())) : 0;
    if (single) m = 1;
    const float tolerance = single ? 1.99f : 0.99f;
    // Light published atoms are left out beside a heavy one.
    const std::size_t published = R.Position.size();
    std::vector<char> skip(published, 0);
    if (!single && published > 0) {
        int32_t heaviest = 0;
        for (std::size_t j = 0; j < published && j < R.Element.size(); ++j) heaviest = std::max(heaviest, R.Element[j]);
        if (heaviest >= 16)
            for (std::size_t j = 0; j < published && j < R.Element.size(); ++j) skip[j] = R.Element[j] < 16;
    }
    // The permitted origin shifts (the origin alone when none are set).
    std::vector<Vec3f> shifts;
    for (int t = 0; t < std::min(OriginShiftTable.Count, 32); ++t) {
        const auto tt = static_cast<std::size_t>(t);
        shifts.emplace_back(OriginShiftTable.Shift[0][tt], OriginShiftTable.Shift[1][tt], OriginShiftTable.Shift[2][tt]);
    }
    if (shifts.empty()) shifts.emplace_back(0.0f, 0.0f, 0.0f);
    const bool axisGiven = axis >= 1 && axis <= 3;
    M.Matched.assign(static_cast<std::size_t>(std::max(m, 0)), 0);
    M.Distance.assign(static_cast<std::size_t>(std::max(m, 0)), 0.0f);
    auto position = [&](int32_t i) {
        if (single) return Vec3f(in.TrialPosition[0], in.TrialPosition[1], in.TrialPosition[2]);
        const auto ii = static_cast<std::size_t>(i);
        return Vec3f(FractionalPart(Atomi.AtPosition(1, ii)), FractionalPart(Atomi.AtPosition(2, ii)),
                     FractionalPart(Atomi.AtPosition(3, ii)));
    };
    bool any = false;
    for (int32_t i = 1; i <= m; ++i) {
        const Vec3f p = position(i);
        float best = 9999.0f;
        for (std::size_t j = 0; j < published; ++j) {
            if (skip[j]) continue;
            Vec3f r(FractionalPart(R.Position[j](1)), FractionalPart(R.Position[j](2)), FractionalPart(R.Position[j](3)));
            if (axisGiven) r(axis) = 0.0f;
            for (int n = 1; n <= std::max(1, SymmetryData.opCount); ++n) {
                const Vec3f sPeak = ApplySymmetryOperator(n, p(1), p(2), p(3));
                for (const Vec3f& t : shifts) {
                    Vec3f v(FractionalPart(sPeak(1) + t(1)), FractionalPart(sPeak(2) + t(2)), FractionalPart(sPeak(3) + t(3)));
                    if (axisGiven) v(axis) = 0.0f;
                    Vec3f diff;
                    const float d = ShortestDistance(r, v, diff);
                    if (d < best && d < tolerance) {
                        best = d;
                        M.Matched[static_cast<std::size_t>(i - 1)] = static_cast<int32_t>(j + 1);
                        M.Distance[static_cast<std::size_t>(i - 1)] = d;
                        any = true;
                    }
                }
            }
        }
    }
    if (!any) return;
    WriteListing(std::string("  ------ Vek peaks  ------------         ") +
                 (single ? "--------- publ. coord. ---------    distance"
                         : "--------- publ. coord. ---------    distance   intensity"));
    for (int32_t i = 1; i <= m; ++i) {
        const int32_t j = M.Matched[static_cast<std::size_t>(i - 1)];
        if (j == 0) continue;
        const Vec3f p = position(i);
        const Vec3f& r = R.Position[static_cast<std::size_t>(j - 1)];
        std::string line = FormatI(i, 6) + "  " + FormatF(p(1), 6, 3) + FormatF(p(2), 6, 3) + FormatF(p(3), 6, 3) +
                           std::string(7, ' ') + Padded(R.Labels[static_cast<std::size_t>(j - 1)], 16) + FormatI(j, 6) +
                           "  " + FormatF(FractionalPart(r(1)), 6, 3) + FormatF(FractionalPart(r(2)), 6, 3) +
                           FormatF(FractionalPart(r(3)), 6, 3) + FormatF(M.Distance[static_cast<std::size_t>(i - 1)], 10, 5);
        if (!single) line += FormatF(Atomi.AtPosition(4, static_cast<std::size_t>(i)), 10, 3);
        WriteListing(line);
    }
}

void Calcola_Fourier_Vera(int32_t mode) {
    auto& R = Riflessi;
    const char* heading = mode == 1    ? "      ---  MAPPA FOURIER con Fobs e ipub  ---"
                          : mode == -1 ? "      ---  MAPPA FOURIER con Eobs e ipub  ---"
                          : mode == 2  ? "      ---  MAPPA FOURIER con Fcal e ipub  ---"
                                       : nullptr;
    if (heading) {
        WriteListing("");
        WriteListing(heading);
        WriteListing("");
    }
    int32_t n = StoreCount(ReflectionCounts.nrefl);
    const AllocArray1<float>& source = mode == -1 ? R.eObs : mode == 2 ? R.fCalc : R.fObs;
    if (n < 1 || !source.allocated() || static_cast<int64_t>(source.size()) < n || !Mappa.MapCurrent.allocated()) return;
    double sumCalc = 0.0;
    if (R.fCalc.allocated())
        for (int32_t i = 1; i <= std::min<int32_t>(n, static_cast<int32_t>(R.fCalc.size())); ++i)
            sumCalc += R.fCalc(static_cast<std::size_t>(i));
    if (sumCalc < 0.001 && mode == 2 && ReflectionCounts.PhasesPresent != 0) {
        WriteListing(" Subroutine Calcola_Fourier_Vera:      *** Fcalc not available! ***");
        return;
    }
    Array1<float> amplitudes(static_cast<std::size_t>(n), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        amplitudes(ii) = source(ii);
        R.phaseWeight(ii) = 1.0f;
        R.phaseCurrent(ii) = R.phase2(ii);
    }
    FillFftBox(amplitudes, R.phaseCurrent, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    // The map file beside the project (none without one).
    if (!Trimmed(DataSectionContext.BinStem).empty()) WriteNumberedMap(Mappa.MapCurrent.data(), std::abs(mode) == 1 ? 11 : 22);
    const auto& g = MapGrids.MapGrid;
    ArrayStatistics3D(g[0], g[1], g[2], Mappa.MapCurrent.data());
    FourierSetup.ExpectedAtoms = static_cast<int32_t>(FourierSetup.AtomsPerAsymUnit);
    FourierSetup.PeakCountTable[0] = FourierSetup.AtomsPerAsymUnit;
    PeakSearchSettings.RecycleCycle = 0;
    int32_t status = 0;
    SearchMapPeaks(-1, 0, n, status);
    const int32_t peaks = AtomCounts.AtomCount;
    if (status != 0 || peaks < 1 || !Atomi.Exists()) return;
    const float sigma = MapLevels.MapSigma;
    int32_t strong = 0;
    for (int32_t i = 1; i <= std::min<int32_t>(peaks, static_cast<int32_t>(Atomi.Columns())); ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float height = Atomi.AtPosition(4, ii);
        const float ratio = sigma > 0.0f ? height / sigma : 0.0f;
        if (ratio > 2.0f) ++strong;
        WriteListing("PICCO " + FormatI(i, 6) + FormatF(Atomi.AtPosition(1, ii), 7, 3) + FormatF(Atomi.AtPosition(2, ii), 7, 3) +
                     FormatF(Atomi.AtPosition(3, ii), 7, 3) + FormatF(height, 15, 2) + FormatF(ratio, 10, 3));
    }
    PhaseComparisonSwitches.ReferenceComparison = 1;
    CompareWithReferenceStructure(2, n);
    WriteListing("");
    WriteListing("  Picchi con intensit\u00e0 > 2 * stden =" + FormatI(strong, 6) + " su" + FormatI(peaks, 6) +
                 FormatF(100.0 * strong / peaks, 7, 1) + "%");
}

void EnvelopeFromReferencePhases() {
    if (ComparisonSkipped()) return;
    auto& R = Riflessi;
    const int32_t n = StoreCount(ReflectionCounts.nrefl);
    if (n < 1) return;
    const std::vector<int32_t> phases(&R.phaseCurrent(1), &R.phaseCurrent(1) + n);
    const std::vector<float> weights(&R.phaseWeight(1), &R.phaseWeight(1) + n);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        R.phaseCurrent(ii) = R.phase2(ii);
        R.phaseWeight(ii) = 1.0f;
    }
    BuildSolventEnvelope(n, 0, EnvelopeRadius(0));
    if (!Maptest.MaptestRef.allocated()) AllocMaptest(1);
    if (Mappa.MapThird.allocated() && Maptest.MaptestRef.allocated() && Maptest.MaptestRef.size() == Mappa.MapThird.size())
        std::copy(Mappa.MapThird.data(), Mappa.MapThird.data() + Mappa.MapThird.size(), Maptest.MaptestRef.data());
    std::copy(phases.begin(), phases.end(), &R.phaseCurrent(1));
    std::copy(weights.begin(), weights.end(), &R.phaseWeight(1));
}

int32_t PositiveFirstIndex(const std::array<int32_t, 3>& in, std::array<int32_t, 3>& out) {
    const bool negate = in[0] < 0 || (in[0] == 0 && in[1] < 0) || (in[0] == 0 && in[1] == 0 && in[2] < 0);
    out = negate ? std::array<int32_t, 3>{-in[0], -in[1], -in[2]} : in;
    return out[0];
}

} // namespace vek

namespace vek {

namespace {

// The amplitudes of reflection i for the final correlations: the observed
// ones (kind 0) or the second amplitude set.
float FinalAmplitude(int32_t kind, std::size_t i) {
    const auto& R = Riflessi;
    if (kind == 0 || !R.aux29.allocated() || i > R.aux29.size()) return R.fObs(i);
    return R.aux29(i);
}

// The map of reflections 1..n: amplitudes by kind, times the weights when
// weighted, with the given phases, into map.
void FinalMap(int32_t n, int32_t kind, bool weighted, const Array1<int32_t>& phases, Grid3& map) {
    const auto& R = Riflessi;
    Array1<float> coefficients(static_cast<std::size_t>(std::max(n, 1)), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        coefficients(ii) = FinalAmplitude(kind, ii) * (weighted ? R.phaseWeight(ii) : 1.0f);
    }
    FillFftBox(coefficients, phases, n, 0, map, MapFftPlans.Main);
}

std::vector<float> MapCopy(Grid3& map) { return std::vector<float>(map.data(), map.data() + map.size()); }

// Keeps a copy in a Mappa array of the same shape, when there is one.
void KeepIn(Grid3& array, const std::vector<float>& values) {
    if (array.allocated() && array.size() == values.size()) std::copy(values.begin(), values.end(), array.data());
}

// The heaviest peaks of the current map: entry 1 of the peak-count table
// from the heavy atoms of the cell content. False after a failed search.
bool HeavyPeakSearch(int32_t n) {
    PeakSearchSettings.RecycleCycle = 0;
    int32_t reflections = n, status = 0;
    SearchMapPeaks(-1, 0, reflections, status);
    return status == 0;
}

bool HeavyAtomsInCell() {
    HeavyAtomsBlock h;
    FourierSetup.PeakCountTable[0] = static_cast<float>(CountHeavyAtoms(h));
    return h.HeavyAtomsPresent != 0;
}

} // namespace

void Calcola_CC_Mappa_Finale(int32_t kind) {
    if (ComparisonSkipped()) return;
    WriteListing(" Calcola_CC_Mappa_Finale");
    const int32_t n = StoreCount(ReflectionCounts.nrefl);
    Grid3& map = Mappa.MapCurrent;
    if (n < 1 || !map.allocated() || !Riflessi.fObs.allocated()) return;
    auto& R = Riflessi;
    const bool heavy = HeavyAtomsInCell();
    // The reference map, and without the heavy atoms' density.
    FinalMap(n, kind, false, R.phase2, map);
    const std::vector<float> reference = MapCopy(map);
    KeepIn(Mappa.MapModify, reference);
    std::vector<float> referenceNoHeavy;
    if (heavy) {
        if (!HeavyPeakSearch(n)) return;
        ZeroMapAroundAtoms(2.5f, map.data());
        referenceNoHeavy = MapCopy(map);
        KeepIn(Mappa.MapSecond, referenceNoHeavy);
    }
    const PhaseErrorResultBlock savedResult = PhaseErrorResult;
    const std::vector<int32_t> phases(&R.phaseCurrent(1), &R.phaseCurrent(1) + n);
    auto restore = [&] {
        std::copy(phases.begin(), phases.end(), &R.phaseCurrent(1));
        PhaseErrorResult = savedResult;
    };
    ShiftStep(n);
    FinalMap(n, kind, true, R.phaseCurrent, map);
    int32_t reflections = n;
    if (!HeavyPeakSearch(n)) {
        restore();
        return;
    }
    CompareWithReferenceStructure(2, reflections);
    float cc = 0;
    MapCorrelation(map.data(), reference.data(), cc);
    WriteListing("");
    WriteListing("");
    WriteListing("    CORREL. FINALE = " + FormatF(cc, 7, 3));
    EdmControl.TestMapCC = cc;
    if (heavy) {
        ZeroMapAroundAtoms(2.5f, map.data());
        MapCorrelation(map.data(), referenceNoHeavy.data(), cc);
        WriteListing("    CORREL. FINALE No HA = " + FormatF(cc, 7, 3));
    }
    restore();
}

void FinalMapCorrelationObsExt(int32_t kind, float& cc, int32_t print) {
    cc = kSkipped;
    if (ComparisonSkipped()) return;
    auto& R = Riflessi;
    const int32_t n = StoreCount(ReflectionCounts.nrefl);
    Grid3& map = Mappa.MapCurrent;
    if (n < 1 || !map.allocated() || !R.fObs.allocated()) return;
    const int32_t store = StoreCount(ReflectionCounts.nrefl + std::max(ReflectionCounts.numbgen, 0));
    FinalMap(n, kind, false, R.phase2, map);
    const std::vector<float> reference = MapCopy(map);
    KeepIn(Mappa.MapModify, reference);
    const PhaseErrorResultBlock savedResult = PhaseErrorResult;
    const std::vector<int32_t> phases(&R.phaseCurrent(1), &R.phaseCurrent(1) + store);
    const std::vector<float> weights(&R.phaseWeight(1), &R.phaseWeight(1) + store);
    ShiftStep(n);
    double extraWeight = 0;
    for (int32_t i = n + 1; i <= store; ++i) extraWeight += R.phaseWeight(static_cast<std::size_t>(i));
    int32_t passes = 1;
    if (ReflectionSwitches.ExtensionSwitch > 0 && extraWeight > 1e-13 && R.eObs.allocated() && R.aux29.allocated()) {
        // The extrapolated amplitudes from their normalised values.
        for (int32_t i = n + 1; i <= store; ++i) R.eObs(static_cast<std::size_t>(i)) = R.aux29(static_cast<std::size_t>(i));
        DenormaliseWithCurve(R.eObs, R.fObs);
        passes = 2;
    }
    for (int32_t pass = 1; pass <= passes; ++pass) {
        const int32_t count = pass == 1 ? n : store;
        FinalMap(count, kind, true, R.phaseCurrent, map);
        MapCorrelation(map.data(), reference.data(), cc);
        if (print == 1) WriteListing((pass == 1 ? "    CORREL. FINALE OBS. = " : "    CORREL. FINALE EXT. = ") + FormatF(cc, 7, 3));
    }
    std::copy(phases.begin(), phases.end(), &R.phaseCurrent(1));
    std::copy(weights.begin(), weights.end(), &R.phaseWeight(1));
    PhaseErrorResult = savedResult;
}

void Modifica_MappaXEnvelope(float& radius) {
    WriteListing(" Modifica_MappaXEnvelope");
    if (!HeavyAtomsInCell() || !Mappa.MapCurrent.allocated()) return;
    if (!HeavyPeakSearch(StoreCount(ReflectionCounts.nrefl))) return;
    radius = 5.0f;
    ZeroMapAroundAtoms(radius, Mappa.MapCurrent.data());
}

void MarkEnvelopeAroundAtoms(float& radius) {
    radius = 5.0f;
    if (Mappa.MapThird.allocated()) SetMapAroundAtoms(radius, 100.0f, Mappa.MapThird.data());
}

void CompareEnvelopeWithReference() {
    auto& R = Riflessi;
    auto& ec = EdmControl;
    const int32_t n = StoreCount(ReflectionCounts.nrefl);
    // The envelope maps are built in the work column of the calculated amplitudes.
    if (n < 1 || !R.sinTheta2.allocated() || !R.fCalcWork.allocated() || R.fCalcWork.size() < static_cast<std::size_t>(n) ||
        !Mappa.MapThird.allocated())
        return;
    DestroyFftPlans();
    float s2max = 0;
    for (int32_t i = 1; i <= n; ++i) s2max = std::max(s2max, R.sinTheta2(static_cast<std::size_t>(i)));
    const float dmin = s2max > 0 ? 0.5f / std::sqrt(s2max) : 0.0f;
    const int32_t unique = GenerateUniqueReflections(dmin);
    double w2 = 0;
    for (int32_t i = 1; i <= n; ++i) w2 += static_cast<double>(R.phaseWeight(static_cast<std::size_t>(i))) * R.phaseWeight(static_cast<std::size_t>(i));
    // Without weights the radius takes its upper bound.
    const float r = w2 > 0 ? static_cast<float>(std::pow((unique + 100) / w2, 0.33)) : 1.0e6f;
    ec.EnvelopeSphereRadius = std::min(2.0f * r * dmin, 10.0f);
    const float f000 = ec.FZero;
    ec.FZero = EdmFZeroEstimate(ec.ProteinFraction, static_cast<float>(CrystalData.volume));
    FftPlanPair plans;
    // The envelope of the reference phases in the test maps' work array
    // (the test map itself is kept).
    Grid3& trueEnvelope = Maptest.MaptestMap1;
    if (ReflectionCounts.PhasesPresent != 0) {
        if (!trueEnvelope.allocated()) AllocMaptest(1);
        if (trueEnvelope.allocated()) {
            FillMapCoefficients(1, ec.ProteinFraction, trueEnvelope, plans);
            EnvelopeMaskFromMap(1, 4.0f * s2max, ec.ProteinFraction, trueEnvelope, plans);
            DestroyFftPlanPair(plans);
        }
    }
    FillMapCoefficients(0, ec.ProteinFraction, Mappa.MapThird, plans);
    EnvelopeMaskFromMap(0, 4.0f * s2max, ec.ProteinFraction, Mappa.MapThird, plans);
    DestroyFftPlanPair(plans);
    if (ReflectionCounts.PhasesPresent != 0 && trueEnvelope.allocated())
        MapCorrelation(Mappa.MapThird.data(), trueEnvelope.data(), ec.MaskTestCC);
    ec.FZero = f000;
    DestroyFftPlans();
}

} // namespace vek
