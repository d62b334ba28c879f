// The numerical steps of a VLD cycle: the map inversion by mode, the
// sigmaA shell statistics, the EDM cycles with sigmaA weights, the DEDM
// step (partial structure from the highest 1 % of the E-map, difference
// structure from the two tails of a sigmaA-weighted difference map) and
// the recombination of both into new phases and weights.
#include "core/phasing/VldProcedure.h"
#include "core/phasing/VldSettings.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseError.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <span>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Allocation.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/maps/FftBox.h"
#include "core/maps/MapInversion.h"
#include "core/maps/MapLevels.h"
#include "core/maps/MapStatistics.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

VldControlBlock VldControl;
VldArraysBlock VldArrays;
VldTablesBlock VldTables;

namespace {

std::size_t U(int32_t i) { return static_cast<std::size_t>(i); }
constexpr float DegToRad = static_cast<float>(M_PI / 180.0);
constexpr float RadToDeg = static_cast<float>(180.0 / M_PI);

int32_t Nrefl() { return std::min<int32_t>(ReflectionCounts.nrefl, VldArrays.Size); }

int64_t GridPoints() {
    const auto& g = MapGrids.MapGrid;
    return static_cast<int64_t>(std::max(g[0], 0)) * std::max(g[1], 0) * std::max(g[2], 0);
}

// Phases of the inversion (0..359) stored as 1..360.
void PhasesOneTo360(int32_t n) {
    for (int32_t i = 1; i <= n; ++i)
        if (Riflessi.phaseCurrent(U(i)) <= 0) Riflessi.phaseCurrent(U(i)) += 360;
}

// The fit of the calculated amplitudes: onto the distribution of Eobs for
// working size classes of 3 and more, else onto the 2x exp(-x^2) density.
void FitCalculatedAmplitudes(std::vector<float>& w, int32_t n) {
    if (n <= 0) return;
    std::vector<float> y(Riflessi.eObs.data(), Riflessi.eObs.data() + n);
    if (VldControl.WorkingSizeClass >= 3)
        EqualCountBinFit(std::span<float>(w.data(), U(n)), std::span<const float>(y.data(), U(n)), n, 150, 25, 1);
    else
        EqualCountBinFit(std::span<float>(w.data(), U(n)), std::span<const float>(w.data(), U(n)), n, 150, 25, 4);
}

// The Fourier synthesis of amplitudes and phases (degrees) on the current
// map.
void SynthesisOnCurrentMap(const std::vector<float>& amplitudes, const std::vector<int32_t>& phases, int32_t n) {
    Array1<float> a(U(std::max(n, 0)));
    Array1<int32_t> p(U(std::max(n, 0)));
    for (int32_t i = 1; i <= n; ++i) {
        a(U(i)) = amplitudes[U(i - 1)];
        p(U(i)) = phases[U(i - 1)];
    }
    FillFftBox(a, p, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
}

// R% = 100 sum |Fobs - k work| / sum Fobs with k = sum Fobs / sum work;
// 100 when either sum is 0.
float ResidualPercent(const std::vector<float>& work, int32_t n) {
    double so = 0, sc = 0;
    for (int32_t i = 1; i <= n; ++i) {
        so += Riflessi.fObs(U(i));
        sc += work[U(i - 1)];
    }
    if (so <= 0.0 || sc <= 0.0) return 100.0f;
    const double k = so / sc;
    double d = 0;
    for (int32_t i = 1; i <= n; ++i) d += std::fabs(Riflessi.fObs(U(i)) - k * work[U(i - 1)]);
    return static_cast<float>(100.0 * d / so);
}

float Mean(const std::vector<float>& v, int32_t n) {
    if (n <= 0) return 0.0f;
    double s = 0;
    for (int32_t i = 0; i < n; ++i) s += v[U(i)];
    return static_cast<float>(s / n);
}

int32_t ShellOf(int32_t i) {
    const auto& S = SigmaAShells;
    if (S.ShellCount < 1 || S.ShellOf.size() < U(i)) return 1;
    return std::clamp(S.ShellOf(U(i)), 1, S.ShellCount);
}

// Shell terms from Eobs and the current Ecalc, capped at 1.99, linearised
// for the working size classes above 3 in VLD; sigmaA per reflection.
void ShellSigmaA(float s) {
    const int32_t n = Nrefl();
    auto& R = Riflessi;
    std::vector<float> C, T;
    std::vector<float> eps(U(n), 1.0f), sig(U(n), 0.0f);
    for (int32_t i = 1; i <= n; ++i) {
        if (R.epsilon.size() >= U(i)) eps[U(i - 1)] = std::max(R.epsilon(U(i)), 1.0f);
        if (R.sigmaF.size() >= U(i)) sig[U(i - 1)] = R.sigmaF(U(i));
    }
    const int32_t firstPass = VldControl.VarianceSwitch < 1 ? 1 : 0;
    SigmaAShellStatistics(R.fObs.data(), R.eObs.data(), R.fCalc.data(), R.phaseCode.data(), sig.data(), eps.data(), C,
                          T, firstPass, n);
    for (float& t : T) t = std::min(t, 1.99f);
    if (VldControl.MdmSwitch == 0 && VldControl.WorkingSizeClass > 3) {
        float a = 0, b = 0;
        Linearizza_SA(s, T, b, a);
    }
    auto& V = VldArrays;
    // The cap stays below 1: the difference structure divides by
    // sqrt(2 (1 - sigmaA)).
    const float cap = std::min(VldControl.SigmaACap, 0.99f);
    for (int32_t i = 1; i <= n; ++i) {
        const float t = T.empty() ? 0.0f : T[U(ShellOf(i) - 1)];
        V.SigmaA[U(i - 1)] = std::min(cap, std::sqrt(std::max(0.0f, t - V.VarianceTerm[U(i - 1)])));
    }
}

} // namespace

void ModelAmplitudesFromMap(float& rAll, float& rStr, int32_t nstr, float histogramFraction) {
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    const auto& g = MapGrids.MapGrid;
    MapHistogramThresholds(0, Mappa.MapCurrent.data(), Mappa.MapThird.data(), g[0], g[1], g[2],
                           static_cast<int64_t>(static_cast<double>(histogramFraction) * static_cast<double>(GridPoints())),
                           0);
    // The inversion writes none of its lines here.
    const int32_t known = ReflectionCounts.PhasesPresent;
    ReflectionCounts.PhasesPresent = 0;
    InverseFftRoutine(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f, 1, 1);
    ReflectionCounts.PhasesPresent = known;
    std::vector<float> w(R.fCalc.data(), R.fCalc.data() + n);
    FitCalculatedAmplitudes(w, n);
    for (int32_t i = 0; i < n; ++i) {
        R.fCalc(U(i + 1)) = w[U(i)];
        w[U(i)] *= V.NormFactor[U(i)];
    }
    V.ScaledCopy = w;
    rAll = ResidualPercent(w, n);
    rStr = ResidualPercent(w, std::clamp(nstr, 0, n));
}

void ShellSigmaAOfCurrentEcalc(float s) {
    ShellSigmaA(s);
    VldControl.MeanSigmaA = Mean(VldArrays.SigmaA, Nrefl());
}

int32_t SnapRestrictedPhase(int32_t code, int32_t phi) {
    int32_t p = ((phi % 360) + 360) % 360;
    const int32_t c = std::abs(code);
    if (c != 1 && c != 0) {
        const int32_t r = ((c - 1) % 12) * 15;
        auto dist = [](int32_t a, int32_t b) {
            int32_t d = std::abs(a - b) % 360;
            return std::min(d, 360 - d);
        };
        p = dist(r, p) < dist(r + 180, p) ? r : (r + 180) % 360;
    }
    return p == 0 ? 360 : p;
}

bool AllocVldArrays() {
    auto& V = VldArrays;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    if (V.Held && V.Size >= n) {
        V.Size = n;
        return true;
    }
    try {
        const std::size_t m = U(n);
        for (auto* v : {&V.NormFactor, &V.VarianceTerm, &V.Rp, &V.EqpIst, &V.DiffCoefficient, &V.FittedCopy,
                        &V.FittedDiffCopy, &V.SavedWeights, &V.Concentration, &V.BesselWeight,
                        &V.ClippedConcentration, &V.SigmaA, &V.Fom, &V.FourierCoefficient, &V.WorkColumn,
                        &V.ScaledCopy, &V.SavedTrialWeights})
            v->assign(m, 0.0f);
        for (auto* v : {&V.PhiP, &V.PhiQ, &V.PhiQPrime, &V.PhiQWork, &V.Marker, &V.SavedPhases}) v->assign(m, 0);
        V.CaseLabel.assign(m, {' ', ' '});
    } catch (const std::bad_alloc&) {
        V.Reset();
        ReportAllocationFailure("VldArrays Allocation Error", MessageUnit::StandardOutput);
    }
    V.Size = n;
    V.Held = true;
    return true;
}

void FreeVldArrays() {
    if (VldArrays.Held) VldArrays.Reset();
}

void NormalisationFactors() {
    auto& V = VldArrays;
    const auto& X = CrystalData;
    const int32_t n = Nrefl();
    const float B = ReflectionCounts.WilsonB;
    const float centring = std::max(SymmetryData.latticeMultiplicity, 1.0f);
    for (int32_t i = 1; i <= n; ++i) {
        const float s = Riflessi.sinTheta2(U(i));
        const float m = Riflessi.epsilon.size() >= U(i) && Riflessi.epsilon(U(i)) > 0 ? Riflessi.epsilon(U(i)) : 1.0f;
        double sum = 0;
        for (int32_t t = 1; t <= X.nSpecies; ++t) {
            const double f = SpeciesScatteringFactor(t, s);
            sum += X.speciesInCell(U(t)) * f * f;
        }
        const float factor = m * static_cast<float>(std::sqrt(std::exp(-2.0 * B * s) * sum)) * std::sqrt(centring);
        V.NormFactor[U(i - 1)] = factor;
        float q;
        if (VldControl.VarianceSwitch > 0 && factor > 0.0f) {
            const float F = Riflessi.fObs(U(i));
            q = std::max(1.05f, 1.0f + F * F / (factor * factor));
        } else {
            q = VldControl.MdmSwitch != 0 ? 1.0f : 1.05f;
        }
        V.VarianceTerm[U(i - 1)] = q;
    }
}

void InverseFftRoutine(Grid3& map, const Grid3& mask, int32_t mode, float cap, int32_t maskSwitch,
                       int32_t inversion) {
    auto& L = MapLevels;
    if (inversion == 0) {
        L.PointsAboveLevel = L.PointsZeroed = L.PointsTruncated = 0;
        L.EnvelopeCountIn = L.EnvelopeCountHalf = L.EnvelopeCountOther = 0;
        const float c = cap > 0.0f ? cap * L.MapSigma + L.MapMean : 0.0f;
        MarkEnvelopePoints(map, mask, c, mode, maskSwitch);
        return;
    }
    const bool print = ReflectionCounts.PhasesPresent != 0 && VldControl.PrintSwitch == 1;
    const std::string star = "  ***************************************";
    InvertMapWithEnvelope(map, mask, mode, cap, maskSwitch);
    PhasesOneTo360(ReflectionCounts.nrefl);
    if (print) {
        const double points = static_cast<double>(std::max<int64_t>(GridPoints(), 1));
        const float rho = CrystalData.volume > 0 ? CrystalData.volume : 1.0f;
        WriteListing(star);
        WriteListing("  *          Inverse FFT Routine        *");
        WriteListing(star);
        WriteListing(" jflagM = " + FormatI(mode, 4));
        WriteListing("   Minimum Density level (pos)........ " + FormatF(L.DensityLevelPos / rho, 8, 3));
        WriteListing("   Grid point .gt. Level ............. " + FormatI(L.PointsAboveLevel, 8) +
                     FormatF(100.0 * L.PointsAboveLevel / points, 6, 1) + "%" +
                     FormatF(100.0 * L.FractionAboveLevel, 6, 1) + "%");
        WriteListing("   Grid point .lt. Level ............. " + FormatI(L.PointsZeroed, 8) +
                     FormatF(100.0 * L.PointsZeroed / points, 6, 1) + "%");
        WriteListing(star);
        WriteListing("  *      END Inverse FFT Routine        *");
        WriteListing(star);
    }
}

void SigmaAShellStatistics(const float* fObs, const float* eObs, const float* eCalc, const int32_t* codes,
                           const float* sigF, const float* eps, std::vector<float>& C, std::vector<float>& T,
                           int32_t firstPass, int32_t n) {
    const int32_t shells = std::max(SigmaAShells.ShellCount, 1);
    const float ncent = std::max(SymmetryData.latticeMultiplicity, 1.0f);
    std::vector<double> count(U(shells), 0), M(U(shells), 0), eo2(U(shells), 0), ec2(U(shells), 0),
        comp(U(shells), 0), trunc(U(shells), 0), zsum(U(shells), 0);
    std::vector<int32_t> N(U(shells), 0);
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t k = U(ShellOf(i) - 1);
        const double w = codes[i - 1] < 2 ? 2.0 : 1.0;
        count[k] += w;
        M[k] += w * fObs[i - 1] * fObs[i - 1] / (eps[i - 1] * ncent);
        ++N[k];
    }
    for (int32_t k = 0; k < shells; ++k)
        if (count[U(k)] > 0) M[U(k)] /= count[U(k)];
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t k = U(ShellOf(i) - 1);
        double y = sigF[i - 1];
        if (ReflectionCounts.DerivativeKind == 0 && M[k] > 0) y = sigF[i - 1] / std::sqrt(eps[i - 1] * ncent * M[k]);
        zsum[k] += firstPass == 1 ? 1.0 : 1.0 + y;
        const double a = static_cast<double>(eObs[i - 1]) * eObs[i - 1];
        const double b = static_cast<double>(eCalc[i - 1]) * eCalc[i - 1];
        const double p = a * b;
        eo2[k] += a;
        ec2[k] += b;
        comp[k] += codes[i - 1] == 1 ? p : 0.5 * p;
        trunc[k] += std::min(40.0, p);
    }
    T.assign(U(shells), 0.0f);
    C.assign(U(shells), 0.0f);
    std::vector<float> z(U(shells), 1.0f);
    for (int32_t k = 0; k < shells; ++k) {
        const double nk = N[U(k)];
        if (nk <= 0) continue;  // an empty shell takes its neighbours' value below
        const double o = eo2[U(k)] / nk, c = ec2[U(k)] / nk;
        z[U(k)] = static_cast<float>(zsum[U(k)] / nk);
        T[U(k)] = o * c > 0 ? static_cast<float>(trunc[U(k)] / nk / (o * c)) : 0.0f;
        C[U(k)] = static_cast<float>(comp[U(k)] / nk - (SymmetryData.centro == 0 ? 1.0 : 0.5) * o * c);
    }
    if (shells < 2) return;
    for (int32_t pass = 0; pass < shells; ++pass)
        for (int32_t k = 0; k < shells; ++k)
            if (T[U(k)] - z[U(k)] < 0.01f) {
                if (k == shells - 1) T[U(k)] = T[U(k - 1)];
                else if (k == 0) T[U(k)] = T[1];
                else T[U(k)] = 0.5f * (T[U(k - 1)] + T[U(k + 1)]);
            }
}

namespace {

// The mean sin(theta)/lambda of each of the m sigmaA shells: the middle of
// the smallest and largest value of its reflections (0 for an empty shell).
std::vector<double> ShellMeanResolution(int32_t m) {
    std::vector<float> smin(U(m), 9999.0f), smax(U(m), -9999.0f);
    const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(Riflessi.sinTheta2.size()));
    for (int32_t i = 1; i <= n; ++i) {
        const std::size_t k = U(ShellOf(i) - 1);
        if (k >= U(m)) continue;
        const float x = std::sqrt(std::max(Riflessi.sinTheta2(U(i)), 0.0f));
        smin[k] = std::min(smin[k], x);
        smax[k] = std::max(smax[k], x);
    }
    std::vector<double> x(U(m));
    for (int32_t k = 0; k < m; ++k) x[U(k)] = smin[U(k)] <= smax[U(k)] ? 0.5 * (smin[U(k)] + smax[U(k)]) : 0.0;
    return x;
}

// The least-squares line T = b x + a over the shells first..m-1 (0-based);
// false when fewer than two distinct abscissae leave no line.
bool ShellTermsLine(const std::vector<double>& x, const std::vector<float>& T, int32_t first, float& b, float& a) {
    const auto m = static_cast<int32_t>(T.size());
    const double k = m - first;
    double Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
    for (int32_t i = first; i < m; ++i) {
        Sx += x[U(i)];
        Sxx += x[U(i)] * x[U(i)];
        Sy += T[U(i)];
        Sxy += x[U(i)] * T[U(i)];
    }
    const double D = k * Sxx - Sx * Sx;
    if (k < 2 || std::fabs(D) < 1e-12) return false;
    b = static_cast<float>((k * Sxy - Sy * Sx) / D);
    a = static_cast<float>((Sy * Sxx - Sx * Sxy) / D);
    return true;
}

} // namespace

void Linearizza_SA(float s, std::vector<float>& T, float& b, float& a) {
    const int32_t m = static_cast<int32_t>(T.size());
    b = a = 0.0f;
    if (m < 1) return;
    const std::vector<double> x = ShellMeanResolution(m);
    // Fewer than two distinct abscissae: no line, the terms stay.
    if (!ShellTermsLine(x, T, 0, b, a)) return;
    double before = 0;
    for (float t : T) before += t;
    before /= m;
    double after = 0;
    for (int32_t k = 0; k < m; ++k) {
        if (b <= 0.0f || s <= 0.3f) T[U(k)] = a + b * static_cast<float>(x[U(k)]);
        else T[U(k)] = a;
        after += T[U(k)];
    }
    after /= m;
    const float shift = static_cast<float>(std::fabs(before - after));
    for (float& t : T) t += shift;
}

void FitShellTermsLine(float fom, std::vector<float>& T, float& b, float& a) {
    const int32_t m = static_cast<int32_t>(T.size());
    b = a = 0.0f;
    if (m < 1) return;
    const std::vector<double> x = ShellMeanResolution(m);
    // The first two shells stay out of the fit; with fewer than two shells
    // left (or no spread) there is no line and the terms stay.
    if (!ShellTermsLine(x, T, 2, b, a)) return;
    for (int32_t k = 0; k < m; ++k) T[U(k)] = b <= 0.0f || fom <= 0.3f ? a + b * static_cast<float>(x[U(k)]) : a;
}

void SigmaAFromShells(float s) {
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    std::vector<int32_t> saved(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
    for (int32_t i = 1; i <= n; ++i) R.phaseWeight(U(i)) = 1.0f;
    ShellSigmaA(s);
    std::copy(saved.begin(), saved.end(), R.phaseCurrent.data());
    VldControl.MeanSigmaA = Mean(VldArrays.SigmaA, n);
}

void EdmCyclesSigmaA(float fraction, int32_t mode, int32_t gainTest) {
    (void)mode;
    (void)gainTest;
    auto& C = VldControl;
    C.EdmStatisticsStarted = 1;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    const auto& g = MapGrids.MapGrid;
    const int32_t maximum = 26;
    C.CycleResid.assign(34, 0.0f);
    C.CycleMeanSigmaA.assign(34, 0.0f);
    float s = 0.1f;
    std::vector<float> w(U(n));
    for (int32_t k = 1; k <= maximum; ++k) {
        C.EdmCycleCount += 1.0f;
        const int64_t npts = static_cast<int64_t>(static_cast<double>(GridPoints()) * fraction);
        MapHistogramThresholds(0, Mappa.MapCurrent.data(), Mappa.MapThird.data(), g[0], g[1], g[2], npts, 0);
        InverseFftRoutine(Mappa.MapCurrent, Mappa.MapThird, 1, 0.0f, 1, 1);
        std::copy(R.fCalc.data(), R.fCalc.data() + n, w.begin());
        FitCalculatedAmplitudes(w, n);
        std::copy(w.begin(), w.end(), R.fCalc.data());
        for (int32_t i = 0; i < n; ++i) w[U(i)] *= V.NormFactor[U(i)];
        V.ScaledCopy = w;
        C.ResidEdm = ResidualPercent(w, n);
        const std::size_t kk = U(std::min(k, 33));
        C.CycleResid[kk] = C.ResidEdm;
        if (C.ResidEdm < C.BestRunResid) C.BestRunResid = C.ResidEdm;
        if (k == 1 && C.Cycle % C.RestartPeriod == 2 % C.RestartPeriod) C.ResidReference = C.ResidEdm;
        if (k == 1 && C.ResidReference <= 0.0f) C.ResidReference = C.ResidEdm;
        const float d = C.ResidReference - 30.0f;
        s = std::max(0.1f, std::fabs(d) > 1e-6f ? (C.ResidReference - C.ResidEdm) / d : 0.1f);
        std::vector<float> m(U(n));
        if (ReflectionCounts.RadiationKind != 0) {
            for (int32_t i = 1; i <= n; ++i) m[U(i - 1)] = BesselRatio(2.0f * R.eObs(U(i)) * R.fCalc(U(i)));
        } else {
            SigmaAFromShells(s);
            const float orig = C.MeanSigmaA;
            const float s0 = C.MeanSigmaACycle1;
            C.SA = std::max(0.1f, s0 < 1.0f ? (orig - s0) / (1.0f - s0) : 0.1f);
            const float theory = std::pow(s, 0.3f) * C.SA;
            if (k == C.PlannedEdmCycles) C.Rattuale = C.ResidEdm;
            const float f = orig > 0.0f ? std::min(1.0f, theory / orig) : 1.0f;
            for (int32_t i = 0; i < n; ++i) V.SigmaA[U(i)] = std::max(0.2f, std::min(0.97f, f * V.SigmaA[U(i)]));
            C.MeanSigmaA = Mean(V.SigmaA, n);
            C.CycleMeanSigmaA[kk] = C.MeanSigmaA;
            for (int32_t i = 1; i <= n; ++i) {
                const float sa = V.SigmaA[U(i - 1)];
                m[U(i - 1)] = BesselRatio(2.0f * sa * R.eObs(U(i)) * R.fCalc(U(i)) / (V.VarianceTerm[U(i - 1)] - sa * sa));
            }
        }
        ClearWeightsBeyondKeptPercentage(m.data(), n, k, C);
        for (int32_t i = 1; i <= n; ++i) {
            float wi = m[U(i - 1)];
            if (C.WorkingSizeClass < 4 && wi < 0.2f) wi = 0.0f;
            R.phaseWeight(U(i)) = wi;
        }
        std::vector<float> d2(U(n));
        std::vector<int32_t> ph(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
        for (int32_t i = 1; i <= n; ++i) d2[U(i - 1)] = R.eObs(U(i)) * R.phaseWeight(U(i));
        SynthesisOnCurrentMap(d2, ph, n);
        if (k == maximum) break;
        if (k < C.PlannedEdmCycles) continue;
        const float dS = C.CycleMeanSigmaA[kk] - C.CycleMeanSigmaA[kk - 1];
        const float dR = C.CycleResid[kk] - C.CycleResid[kk - 1];
        if (k > 1 && dS > 0.0f && dR < 0.0f && std::fabs(dS) + std::fabs(dR) > 0.1f) {
            C.PlannedEdmCycles += 4;
            continue;
        }
        break;
    }
    C.SaFOM = s;
}

namespace {

// The ranges of m and sigmaA with R% (test mode, print switch).
void WriteDedmSummary(float rPercent) {
    const auto& C = VldControl;
    const auto& V = VldArrays;
    const int32_t n = Nrefl();
    const auto [mMin, mMax] = std::minmax_element(V.Fom.begin(), V.Fom.begin() + n);
    const auto [sMin, sMax] = std::minmax_element(V.SigmaA.begin(), V.SigmaA.begin() + n);
    WriteListing("");
    WriteListing(" DEDM: min, max, med(m) = " + std::string(11, ' ') + FormatE(*mMin, 25, 15) + FormatE(*mMax, 25, 15) +
                 FormatE(C.MeanFom, 25, 15));
    WriteListing("");
    WriteListing(" DEDM: min, max,med(sigmaa),Resid = " + FormatE(*sMin, 25, 15) + FormatE(*sMax, 25, 15) +
                 FormatE(C.MeanSigmaA, 25, 15) + FormatE(rPercent, 25, 15));
    WriteListing("");
}

// The difference coefficients of the DEDM family: m = I1/I0 of 2 sigmaA
// Eobs Rp / (variance term - sigmaA^2) into the figures of merit and the
// weights, the coefficient tau m Eobs - omega Rp, its modulus and phase
// (PHIp, or PHIp + 180 for a negative one); the means of m and sigmaA.
// Returns the count of negative coefficients.
int32_t DifferenceCoefficients(float tau, float omega) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    int32_t inverted = 0;
    double sumM = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float sa = V.SigmaA[U(i)];
        const float eo = R.eObs(U(i + 1));
        const float x = 2.0f * sa * eo * V.Rp[U(i)] / (V.VarianceTerm[U(i)] - sa * sa);
        const float m = BesselRatio(x);
        V.Fom[U(i)] = m;
        R.phaseWeight(U(i + 1)) = m;
        sumM += m;
        const float a = tau * m * eo - omega * V.Rp[U(i)];
        V.DiffCoefficient[U(i)] = a;
        if (a < 0.0f) {
            ++inverted;
            int32_t p = (V.PhiP[U(i)] + 180) % 360;
            V.PhiQ[U(i)] = p == 0 ? 360 : p;
            V.FourierCoefficient[U(i)] = -a;
        } else {
            V.PhiQ[U(i)] = V.PhiP[U(i)];
            V.FourierCoefficient[U(i)] = a;
        }
    }
    C.MeanFom = n > 0 ? static_cast<float>(sumM / n) : 0.0f;
    C.MeanSigmaA = Mean(V.SigmaA, n);
    return inverted;
}

} // namespace

float PairCorrelation(const float* x, const float* y, const float* w, int32_t n) {
    PairStatistics p;
    for (int32_t i = 0; i < n; ++i)
        if (w[i] > 0.0f) p.Add(x[i], y[i]);
    return p.Correlation(0.0f);
}

void DEDM_DualR(float& rPercent) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    const std::vector<int32_t> saved(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
    const bool known = ReflectionCounts.PhasesPresent != 0;
    if (known && C.DetailedOutput == 1) {
        WriteListing("");
        WriteListing("INIZIO PROCEDURA DEDM ");
    }
    // The histogram of the map: 1 % of the grid points in the first cycle,
    // 2.5 % later.
    float rStr = 0.0f;
    ModelAmplitudesFromMap(rPercent, rStr, std::clamp(C.Nstr, 0, n), C.Cycle <= 1 ? 0.01f : 0.025f);
    for (int32_t i = 0; i < n; ++i) V.FittedCopy[U(i)] = V.Rp[U(i)] = R.fCalc(U(i + 1));
    WriteListing(" R%(nrefl) =" + FormatF(rPercent, 12, 6) + " R%(nstr) =" + FormatF(rStr, 12, 6));
    C.Resid = rPercent;
    std::copy(saved.begin(), saved.end(), R.phaseCurrent.data());
    if (C.Cycle > 1) C.Riniz = C.ResidReference;
    DedmSigmaA();
    if (C.MdmSwitch == 1) {
        C.LastTrial = 1;
        WriteListing(" The phasing trial loop of the MDM route after a DEDM step: not available in this build");
        return;
    }
    const bool weighted = C.WeightedCoefficients != 0;
    const int32_t inverted = DifferenceCoefficients(weighted ? C.Tau : 1.0f, weighted ? C.Omega : 1.0f);
    if (ReflectionCounts.PhasesPresent > 0 && C.IfExamin == 1 && C.ReferenceComparison == 0 && n > 0) {
        // The error of PHIq against the true difference phases waits for
        // those phases (not kept in this build).
        if (C.PrintSwitch > 0) {
            WriteListing("");
            WriteListing("perc di ArgGq > 0.0 =" + FormatF(100.0 * (n - inverted) / n, 6, 1) + "   numinv =" +
                         FormatI(inverted, 7));
            WriteListing("");
        }
    }
    if (known && C.PrintSwitch == 1 && n > 0) {
        WriteDedmSummary(rPercent);
    }
    DedmDifferenceMap();
}

void DedmProcedure(float& rPercent) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    float rStr = 0.0f;
    ModelAmplitudesFromMap(rPercent, rStr, n);
    for (int32_t i = 0; i < n; ++i) {
        V.FittedCopy[U(i)] = R.fCalc(U(i + 1));
        V.Rp[U(i)] = R.fCalc(U(i + 1)) / 0.97f;
    }
    if (C.Cycle >= 2) C.Riniz = C.ResidReference;
    DedmSigmaA();
    DifferenceCoefficients(1.0f, 1.0f);
    if (ReflectionCounts.PhasesPresent == 1 && C.PrintSwitch == 1 && C.ReferenceComparison == 0 && n > 0) {
        WriteDedmSummary(rPercent);
    }
    DedmDifferenceMap();
}

namespace {

// The sigmaA step of the DEDM family; `variant` is the MDM form, which
// differs under the MDM switch: the target mean from cycle 2 on (never
// forced to 0.6), the lower bound 0.2 from cycle 2 on, halved weights kept
// through the second pass, the MDM first mean and progress value.
void SigmaAStep(bool variant) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    const bool mdm = variant && C.MdmSwitch == 1;
    const bool restart = C.Cycle % C.RestartPeriod == 1 % C.RestartPeriod;
    const bool computeTarget = variant ? (C.Cycle > 1 && C.MdmSwitch == 1) || (!restart && C.MdmSwitch == 0) : !restart;
    const bool raiseLow = variant ? (C.MdmSwitch == 1 && C.Cycle > 1) || (C.MdmSwitch == 0 && !restart) : !restart;
    const float den = C.Riniz - 40.0f;
    C.SaFOM = std::fabs(den) > 1e-6f ? (C.Riniz - C.Rattuale) / den : 0.0f;
    // Pass 1, on the fitted model amplitudes.
    std::vector<int32_t> saved(R.phaseCurrent.data(), R.phaseCurrent.data() + n);
    for (int32_t i = 1; i <= n; ++i) R.phaseWeight(U(i)) = 1.0f;
    ShellSigmaA(C.SaFOM);
    std::copy(saved.begin(), saved.end(), R.phaseCurrent.data());
    float mean = Mean(V.SigmaA, n);
    C.MeanSigmaABefore = mean;
    if (C.Cycle == 1) C.MeanSigmaACycle1 = mean;
    float target = 0.1f;
    if (computeTarget) {
        C.MeanSigmaA = mean;
        C.SaFOM = std::max(0.1f, C.SaFOM);
        const float s0 = C.MeanSigmaACycle1;
        C.SA = std::max(0.1f, s0 < 0.97f ? (mean - s0) / (0.97f - s0) : 0.1f);
        target = std::max(0.2f, std::pow(C.SaFOM, 0.3f) * C.SA);
        if (C.Cycle > 2 && C.Cycle % 2 == 1 && !(variant && C.MdmSwitch != 0)) target = 0.6f;
    }
    const float r = mean > 0.0f ? std::min(1.0f, target / mean) : 1.0f;
    C.RescaleRatio = r;
    auto rescale = [&] {
        for (int32_t i = 0; i < n; ++i) {
            float sa = std::min(0.97f, r * V.SigmaA[U(i)]);
            if (raiseLow && sa < 0.2f) sa = 0.2f;
            V.SigmaA[U(i)] = sa;
        }
        C.MeanSigmaA = Mean(V.SigmaA, n);
    };
    rescale();
    if (variant) {
        if (ReflectionCounts.PhasesPresent != 0 && C.PrintSwitch == 1)
            WriteListing(" <sigmaATeorica>, <SigmaAorig>,<SigmaArisc>" + FormatE(target, 25, 15) + FormatE(mean, 25, 15) +
                         FormatE(C.MeanSigmaA, 25, 15));
        if (C.MdmSwitch == 1 && C.Cycle == 1) C.MdmFirstMeanSigmaA = mean;
        const float d = 0.8f - C.MdmFirstMeanSigmaA;
        C.MdmProgress = 0.1f + (std::fabs(d) > 1e-6f ? 0.1f * (mean - C.MdmFirstMeanSigmaA) / d : 0.0f);
    }
    std::vector<float> weights(U(n));
    for (int32_t i = 1; i <= n; ++i) {
        const float sa = V.SigmaA[U(i - 1)];
        const float m =
            BesselRatio(2.0f * sa * R.eObs(U(i)) * R.fCalc(U(i)) / (V.VarianceTerm[U(i - 1)] - sa * sa));
        weights[U(i - 1)] = R.phaseWeight(U(i)) = mdm ? 0.5f * m : m;
    }
    if (mdm && n > 0 && ReflectionCounts.PhasesPresent != 0 && C.PrintSwitch == 1) {
        const auto [lo, hi] = std::minmax_element(weights.begin(), weights.end());
        WriteListing(" min, max, med(m) = " + FormatE(*lo, 25, 15) + FormatE(*hi, 25, 15) +
                     FormatE(Mean(weights, n), 25, 15));
    }
    for (int32_t i = 1; i <= n; ++i) {
        R.fCalc(U(i)) = V.Rp[U(i - 1)];
        const int32_t p = SnapRestrictedPhase(R.phaseCode(U(i)), R.phaseCurrent(U(i)));
        R.phaseCurrent(U(i)) = p;
        V.PhiP[U(i - 1)] = p;
        saved[U(i - 1)] = p;
        R.phaseWeight(U(i)) = 1.0f;
    }
    // Pass 2, on Rp and the model phases.
    ShellSigmaA(C.SaFOM);
    std::copy(saved.begin(), saved.end(), R.phaseCurrent.data());
    C.MeanSigmaABefore = Mean(V.SigmaA, n);
    rescale();
    if (mdm) std::copy(weights.begin(), weights.end(), R.phaseWeight.data());
}

} // namespace

void DedmSigmaA() { SigmaAStep(false); }

void DedmSigmaA_Mdm() { SigmaAStep(true); }

namespace {

// The centric case of reflection i (0-based) for the difference map: the
// amplitude `work` (in: the current one), PHIq', the label and the
// processed marker; returns v = sqrt(2 (1 - sigmaA)).
float CentricCase(int32_t i, float& work) {
    auto& V = VldArrays;
    auto& R = Riflessi;
    V.Marker[U(i)] = 1;
    V.CaseLabel[U(i)] = {' ', ' '};
    const float v = std::sqrt(2.0f * (1.0f - V.SigmaA[U(i)]));
    const int32_t code = std::abs(R.phaseCode(U(i + 1)));
    if (code == 1 || code == 0) return v;
    const float eo = R.eObs(U(i + 1)), rp = V.Rp[U(i)];
    const float c = 0.6f * rp / v;
    const bool agree = V.PhiQPrime[U(i)] == V.PhiP[U(i)];
    char label = '4';
    if (eo > rp && agree) {
        work = (eo - rp) / v;
        label = '1';
    } else if (eo > rp) {
        if (work > c) {
            work = (eo + rp) / v;
        } else {
            V.PhiQPrime[U(i)] = V.PhiQWork[U(i)];
            work = (eo - rp) / v;
        }
        label = '2';
    } else if (!agree) {
        work = work < c ? (rp - eo) / v : (eo + rp) / v;
        label = '3';
    } else {
        V.PhiQPrime[U(i)] = V.PhiQWork[U(i)];
        work = (rp - eo) / v;
    }
    V.CaseLabel[U(i)] = {' ', label};
    V.Marker[U(i)] = -1;
    return v;
}

int32_t Flipped(int32_t phi) {
    const int32_t p = (phi + 180) % 360;
    return p == 0 ? 360 : p;
}

// Test mode: the phase error of PHIq' against the true difference phases
// over the reflections of each case.
void CaseErrors(const std::vector<std::vector<float>>& weights, const std::vector<std::string>& lines, int32_t code0) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    if (ReflectionCounts.PhasesPresent == 0 || V.PhiQTrue.size() < U(n)) return;
    const int32_t mode = C.ReferenceComparison;
    C.ReferenceComparison = 0;
    for (std::size_t k = 0; k < weights.size(); ++k) {
        WriteListing("");
        WriteListing(lines[k]);
        PhaseErrorVsReference(code0 + static_cast<int32_t>(k), R.phaseCode.data(), R.hkl.data(), V.PhiQPrime.data(),
                              V.PhiQTrue.data(), n, 0, weights[k].data(), 1);
    }
    C.ReferenceComparison = mode;
}

float MeanSquareEqp() {
    const auto& V = VldArrays;
    const int32_t n = Nrefl();
    double s = 0;
    for (int32_t i = 0; i < n; ++i) s += static_cast<double>(V.EqpIst[U(i)]) * V.EqpIst[U(i)];
    return n > 0 ? static_cast<float>(s / n) : 0.0f;
}

void WriteCaseCounts(const std::vector<std::string>& texts, const int32_t* counts, float eqpMeanSquare, float mean) {
    WriteListing("");
    WriteListing("");
    for (std::size_t k = 0; k < texts.size(); ++k) WriteListing(texts[k] + FormatI(counts[k], 5));
    WriteListing("  ciclo" + FormatI(VldControl.Cycle, 5) + " <Eqp_ist**2> <Eqp**2> =" + FormatF(eqpMeanSquare, 10, 3) +
                 FormatF(mean, 10, 3));
}

void WriteMeanSquares(float eqpMeanSquare, float mean) {
    WriteListing("");
    WriteListing("");
    WriteListing(" <Eqp_ist**2> <Eqp**2> =" + FormatF(eqpMeanSquare, 10, 3) + FormatF(mean, 10, 3));
}

} // namespace

void TriangleEqEstimate(float eqpMeanSquare) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    std::vector<std::vector<float>> weights(8, std::vector<float>(U(n), 0.0f));
    std::array<int32_t, 8> counts{};
    static const char* kLabels[8] = {"1a", "1b", "1c", "2a", "2b", "2c", "2d", "2e"};
    for (int32_t i = 0; i < n; ++i) {
        V.CaseLabel[U(i)] = {' ', ' '};
        if (R.phaseCode(U(i + 1)) != 1) continue;
        const float sa = V.SigmaA[U(i)];
        const float c = std::sqrt(std::max(C.Tau * C.Tau + C.Omega * C.Omega - 2.0f * C.Tau * C.Omega * sa, 0.0f));
        if (!(c > 0.0f)) continue;  // no triangle without its scale
        const float tr = C.Tau * R.eObs(U(i + 1)), orp = C.Omega * V.Rp[U(i)];
        const float delta = static_cast<float>(V.PhiQPrime[U(i)] - V.PhiP[U(i)]) * DegToRad;
        const float cosD = std::cos(delta), sinD = std::sin(delta);
        const float d = tr * tr - (orp * sinD) * (orp * sinD);
        const float root = std::sqrt(std::max(d, 0.0f));
        const float fitted = V.FittedDiffCopy[U(i)];
        int k = -1;
        float eq = 0.0f;
        if (tr > orp) {
            if (cosD > 0.0f) {
                eq = (root - orp * cosD) / c;
                k = 0;
            } else if (fitted > 0.8f * orp / c) {
                eq = (orp * cosD + root) / c;
                k = 1;
            } else {
                eq = R.fCalcWork(U(i + 1));
                k = 2;
            }
        } else if (orp > tr) {
            if ((orp * sinD) * (orp * sinD) > tr * tr) {
                if (cosD > 0.0f) {
                    eq = (orp - tr) / c;
                    V.PhiQPrime[U(i)] = Flipped(V.PhiQPrime[U(i)]);
                    k = 3;
                } else {
                    const float theta = std::asin(std::min(tr / orp, 1.0f)) * RadToDeg;
                    const auto w = static_cast<int32_t>(180.0f - theta);
                    const int32_t c1 = (V.PhiP[U(i)] + w + 3600) % 360, c2 = (V.PhiP[U(i)] - w + 3600) % 360;
                    V.PhiQPrime[U(i)] = std::abs(c2 - 180) > std::abs(c1 - 180) ? c1 : c2;
                    eq = -orp * cosD / c;
                    k = 4;
                }
            } else if (cosD > 0.0f) {
                eq = (orp - tr) / c;
                V.PhiQPrime[U(i)] = Flipped(V.PhiQPrime[U(i)]);
                k = 5;
            } else if (fitted > 0.8f * orp / c) {
                eq = (-orp * cosD + root) / c;
                k = 6;
            } else {
                eq = (-orp * cosD - root) / c;
                k = 7;
            }
        }
        if (k < 0) continue;  // equal amplitudes: nothing written
        V.EqpIst[U(i)] = eq;
        V.CaseLabel[U(i)] = {kLabels[k][0], kLabels[k][1]};
        ++counts[U(k)];
        weights[U(k)][U(i)] = 1.0f;
    }
    const float mean = MeanSquareEqp();
    WriteMeanSquares(eqpMeanSquare, mean);
    WriteCaseCounts({" caso Tau*R>Omega*Rp & cosDelta > 0 caso 1a", " caso Tau*R>Omega*Rp & cosDelta < 0 caso 1b",
                     " caso Tau*R>Omega*Rp & cosDelta < 0 caso 1c", " caso Tau*R<Omega*Rp & cosDelta > 0 caso 2a",
                     " caso Tau*R<Omega*Rp & cosDelta < 0 caso 2b", " caso Tau*R<Omega*Rp & cosDelta > 0 caso 2c",
                     " caso Tau*R<Omega*Rp & cosDelta < 0 caso 2d", " caso Tau*R<Omega*Rp & cosDelta < 0 caso 2e"},
                    counts.data(), eqpMeanSquare, mean);
    C.TriangleCases = counts;
    const std::string head = "M.P.E. PHIq' rispetto a PHIqvero: ";
    CaseErrors(weights,
               {head + "Tau*R>Omega*Rp + cosDelta > 0 1a", head + "Tau*R>Omega*Rp + cosDelta < 0 1b",
                head + "Tau*R>Omega*Rp + cosDelta < 0 1c", head + "Tau*R<Omega*Rp + cosDelta > 0 2a",
                head + "Tau*R<Omega*Rp + cosDelta < 0 2b", head + "Tau*R<Omega*Rp + cosDelta > 0 2c",
                head + "Tau*R<Omega*Rp + cosDelta < 0 2d", head + "Tau*R<Omega*Rp + cosDelta < 0 2e"},
               3310);
}

void TriangleEqEstimateCentric(float eqpMeanSquare) {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    std::vector<std::vector<float>> weights(6, std::vector<float>(U(n), 0.0f));
    std::array<int32_t, 6> counts{};
    static const char* kLabels[6] = {"11", "12", "13", " 2", " 3", " 4"};
    for (int32_t i = 0; i < n; ++i) {
        V.CaseLabel[U(i)] = {' ', ' '};
        if (R.phaseCode(U(i + 1)) == 1) continue;
        const float sa = V.SigmaA[U(i)];
        const float c = std::sqrt(std::max(C.Tau * C.Tau + C.Omega * C.Omega - 2.0f * C.Tau * C.Omega * sa, 0.0f));
        if (!(c > 0.0f)) continue;
        const float tr = C.Tau * R.eObs(U(i + 1)), orp = C.Omega * V.Rp[U(i)];
        const float cosD = std::cos(static_cast<float>(V.PhiQPrime[U(i)] - V.PhiP[U(i)]) * DegToRad);
        const bool same = std::fabs(cosD - 1.0f) < 1e-6f;
        const bool large = V.FittedDiffCopy[U(i)] > 0.3f * (orp + tr) / c;
        int k;
        float eq;
        if (tr > orp) {
            k = same ? 0 : large ? 1 : 2;
            eq = same ? (tr - orp) / c : large ? (orp + tr) / c : R.fCalcWork(U(i + 1));
        } else {
            k = same ? 3 : large ? 4 : 5;
            eq = large && !same ? (orp + tr) / c : (orp - tr) / c;
            if (same) V.PhiQPrime[U(i)] = Flipped(V.PhiQPrime[U(i)]);
        }
        V.EqpIst[U(i)] = eq;
        V.CaseLabel[U(i)] = {kLabels[k][0], kLabels[k][1]};
        ++counts[U(k)];
        weights[U(k)][U(i)] = 1.0f;
    }
    float mean = 0.0f;
    if (SymmetryData.centro == 1) {
        mean = MeanSquareEqp();
        WriteMeanSquares(eqpMeanSquare, mean);
    }
    WriteCaseCounts({" caso Tau*R>Omega*Rp + cosDelta = 1 caso 1", " caso Tau*R>Omega*Rp + cosDelta = -1 grande caso 1",
                     " caso Tau*R>Omega*Rp + cosDelta = -1 piccolo caso 1", " caso Tau*R<Omega*Rp + cosDelta = 1 caso 2",
                     " caso Tau*R<OmegaRp + cosDelta = -1 grande caso 2",
                     " caso Tau*R<OmegaRp + cosDelta = -1 piccolo caso 2 "},
                    counts.data(), eqpMeanSquare, mean);
    C.CentricCases = counts;
    const std::string gt = " M.P.E. PHIq' rispetto a PHIqvero caso Tau*R>Omega*Rp + cosD",
                      lt = " M.P.E. PHIq' rispetto a PHIqvero caso Tau*R<Omega*Rp + cosD";
    CaseErrors(weights,
               {gt + "elta = 1 ", gt + "elta = - 1 ", gt + "elta = - 1 ", lt + "elta = 1 ", lt + "elta = - 1 grande  ",
                lt + "elta = - 1 piccolo  "},
               2310);
}

void DedmPhaseStatistics() {
    auto& C = VldControl;
    auto& V = VldArrays;
    auto& R = Riflessi;
    if (C.PrintSwitch == 0) return;
    const int32_t n = Nrefl();
    const std::vector<float> weights(R.phaseWeight.data(), R.phaseWeight.data() + n);
    auto compare = [&](const std::string& line, int32_t code, const int32_t* phases, const int32_t* reference,
                       const float* w) {
        WriteListing("");
        WriteListing(line);
        PhaseErrorVsReference(code, R.phaseCode.data(), R.hkl.data(), phases, reference, n, 0, w, 1);
    };
    WriteListing("");
    WriteListing(" NUOVE STATISTICHE : ");
    WriteListing("");
    compare(" M.P.E. PHIq rispetto a IPUB", 4410, V.PhiQ.data(), R.phase2.data(), weights.data());
    compare(" M.P.E. PHIq' rispetto a IPUB", 4410, V.PhiQPrime.data(), R.phase2.data(), weights.data());
    WriteListing("");
    WriteListing(" VECCHIE STATISTICHE : ");
    WriteListing("");
    if (V.PhiQTrue.size() >= U(n)) {
        compare(" M.P.E. PHIq rispetto a PHIqVero", 4455, V.PhiQ.data(), V.PhiQTrue.data(), weights.data());
        compare(" M.P.E. PHIq' rispetto a PHIqVero", 4455, V.PhiQPrime.data(), V.PhiQTrue.data(), weights.data());
    }
    compare(" M.P.E. PHI rispetto a iPUB", 5555, R.phaseCurrent.data(), R.phase2.data(), weights.data());
    // The adaptive distribution in its mode 1 makes no table and no figure.
    float figure = C.StatisticsSlot;
    int32_t request = 1;
    PherrDisAdaptive("Q" + std::string(10, ' '), V.WorkColumn.data(), R.hkl.data(), R.phaseCode.data(), n, 0,
                     R.phaseCurrent.data(), R.phase2.data(), weights.data(), 20, 0.0f, request, figure, 0);
    if (std::abs(C.Cycle - C.StatisticsCycle) < 3) C.StatisticsSlot = figure;
    C.StatisticsCycle = 13;
}

void CentricEqEstimate() {
    auto& R = Riflessi;
    const int32_t n = std::min<int32_t>(Nrefl(), static_cast<int32_t>(R.fCalcWork.size()));
    for (int32_t i = 0; i < n; ++i) CentricCase(i, R.fCalcWork(U(i + 1)));
}

void DedmDifferenceMap() {
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    const auto& g = MapGrids.MapGrid;
    V.PhiQWork = V.PhiQ;
    std::copy(R.phaseWeight.data(), R.phaseWeight.data() + n, V.SavedWeights.begin());
    const int64_t tail = static_cast<int64_t>(0.04 * static_cast<double>(GridPoints()));
    for (int32_t pass = 1; pass <= 2; ++pass) {
        SynthesisOnCurrentMap(V.FourierCoefficient, V.PhiQWork, n);
        MapHistogramThresholds(0, Mappa.MapCurrent.data(), Mappa.MapThird.data(), g[0], g[1], g[2], tail, tail);
        InverseFftRoutine(Mappa.MapCurrent, Mappa.MapThird, 7, 0.0f, 1, 1);
        for (int32_t i = 1; i <= n; ++i)
            V.PhiQPrime[U(i - 1)] = SnapRestrictedPhase(R.phaseCode(U(i)), R.phaseCurrent(U(i)));
        std::vector<float> w(R.fCalc.data(), R.fCalc.data() + n);
        FitCalculatedAmplitudes(w, n);
        V.FittedDiffCopy = w;
        for (int32_t i = 0; i < n; ++i) {
            const float v = CentricCase(i, w[U(i)]);
            w[U(i)] = std::min(w[U(i)], 3.3f);
            V.EqpIst[U(i)] = std::min(v * w[U(i)], 3.3f);
            R.fCalcWork(U(i + 1)) = w[U(i)];
        }
        std::copy(V.SavedWeights.begin(), V.SavedWeights.begin() + n, R.phaseWeight.data());
        if (pass == 1) V.PhiQWork = V.PhiQPrime;
    }
}

void CombinePhases_VLD() {
    auto& V = VldArrays;
    auto& R = Riflessi;
    const int32_t n = Nrefl();
    float k = 1.1111112f;
    do {
        k *= 0.9f;
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) {
            // A variance term of 1 (MDM) leaves no room for the difference
            // term: no concentration rather than a division by zero.
            const float den = V.VarianceTerm[U(i)] - 1.0f;
            const float x = den > 1e-6f ? std::fabs(2.0f * V.EqpIst[U(i)] * V.DiffCoefficient[U(i)] / den * k) : 0.0f;
            V.Concentration[U(i)] = x;
            const float w = BesselRatio(x);
            V.BesselWeight[U(i)] = w;
            if (w > 0.9f) ++count;
        }
        if (n <= 0 || static_cast<float>(count) / static_cast<float>(n) <= 0.25f) break;
    } while (true);
    for (int32_t i = 0; i < n; ++i) {
        const float pp = static_cast<float>(V.PhiP[U(i)]) * DegToRad;
        const float pq = static_cast<float>(V.PhiQPrime[U(i)]) * DegToRad;
        const float X = V.Rp[U(i)] * std::cos(pp) + V.EqpIst[U(i)] * std::cos(pq);
        const float Y = V.Rp[U(i)] * std::sin(pp) + V.EqpIst[U(i)] * std::sin(pq);
        const float kappa = 2.0f * R.eObs(U(i + 1)) * std::sqrt(X * X + Y * Y);
        int32_t phi = static_cast<int32_t>(std::round(std::atan2(Y, X) * RadToDeg + 3600.0f)) % 360;
        R.phaseCurrent(U(i + 1)) = SnapRestrictedPhase(R.phaseCode(U(i + 1)), phi);
        R.phaseWeight(U(i + 1)) = BesselRatio(kappa);
        if (VldControl.IfExamin == 1) V.ClippedConcentration[U(i)] = std::min(kappa, 25.0f);
    }
}

} // namespace vek
