#include "core/reflections/Normalisation.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>

#include "core/crystal/SymmetryData.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/PseudoTranslation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

NormalisationSwitchesBlock NormalisationSwitches;
EStatisticsBlock EStatistics;

namespace {

void AddToStatistics(EStatisticsBlock& S, float e, float s2, float maxS2, double w, bool countShell) {
    const double z = static_cast<double>(e) * e;
    if (countShell) {
        int k = maxS2 > 0 ? static_cast<int>(10.0f * std::sqrt(s2 / maxS2) + 1.0f) : 1;
        k = std::clamp(k, 1, 10);
        S.shellSum[static_cast<std::size_t>(k - 1)] += z * w;
        S.shellCount[static_cast<std::size_t>(k - 1)] += w;
    }
    const double ae = std::fabs(e);
    S.moments[0] += ae * w;
    S.moments[1] += z * w;
    S.moments[2] += ae * z * w;
    S.moments[3] += z * z * w;
    S.moments[4] += ae * z * z * w;
    S.moments[5] += z * z * z * w;
    S.moments[6] += std::fabs(z - 1) * w;
    S.moments[7] += (z - 1) * (z - 1) * w;
    S.moments[8] += (z - 1) * (z - 1) * (z - 1) * w;
    S.moments[9] += std::fabs((z - 1) * (z - 1) * (z - 1)) * w;
    if (z < 1.0) S.nz[static_cast<std::size_t>(static_cast<int>(10 * z))] += w;
    else if (z < 4.0) S.nz[static_cast<std::size_t>((static_cast<int>(10 * z) - 8) / 2 + 10 - 1)] += w;
    const int b = static_cast<int>(10 * ae);
    if (b >= 1 && b <= 24) ++S.eHist[static_cast<std::size_t>(b - 1)];
    else if (ae >= 2.5) ++S.eHist[24];
    S.totalWeight += w;
}

std::string Markers(double v, double a, double c, double h) {
    const double da = std::fabs(v - a), dc = std::fabs(v - c), dh = std::fabs(v - h);
    int best = 0;
    if (dc < da) best = 1;
    if (dh < std::min(da, dc)) best = 2;
    std::string m;
    for (int j = 0; j < 3; ++j) m += std::string(j == best ? "*" : " ") + "  ";
    return m;
}

double CentricNz(double z) {
    const double x = std::sqrt(z / 2);
    const double t = 1 / (1 + 0.47047 * x);
    return 1 - t * (0.34802 + t * (-0.09588 + 0.74786 * t)) * std::exp(-z / 2);
}

} // namespace

void RenormalizeByShells(int mode, int n, const std::vector<float>& s2, std::vector<float>& e, int sizeClass) {
    auto& SW = NormalisationSwitches;
    if (ReflectionCounts.PhasesPresent == 1 && mode >= 1 && mode <= 4) {
        static const char* banners[4] = {"+++ Renormalize Eobs using Resolution shells +++",
                                         "+++ Renormalize Epub using Resolution shells (nrefl) +++",
                                         "+++ Renormalize Epub using Resolution shells (numGen) +++",
                                         "+++ Renormalize Ecal using Resolution shells +++"};
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing(std::string(" ") + banners[mode - 1]);
        WriteListing(" " + std::string(78, '+'));
    }
    int t;
    if (sizeClass == 3) {
        t = std::max(std::min(n / 20, 250), 50);
        SW.NShell = std::max(n / t, 15);
    } else {
        t = std::max(std::min(n / 40, 500), 100);
        SW.NShell = std::max(n / t, 20);
    }
    SW.Nstat = n / SW.NShell;
    if (n <= 0) return;
    std::vector<int> order(static_cast<std::size_t>(n));
    std::iota(order.begin(), order.end(), 1);
    auto d = [&](int i) {
        const float v = s2[static_cast<std::size_t>(i)];
        return v > 0 ? 0.5f / std::sqrt(v) : 1.0e6f;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return d(a) < d(b); });
    std::vector<int> shell(static_cast<std::size_t>(n) + 1, SW.NShell);
    for (int p = 0; p < n; ++p) {
        int k = SW.Nstat > 0 ? p / SW.Nstat + 1 : SW.NShell;
        k = std::min(k, SW.NShell);
        shell[static_cast<std::size_t>(order[static_cast<std::size_t>(p)])] = k;
    }
    std::vector<double> sum(static_cast<std::size_t>(SW.NShell) + 1, 0.0), cnt(static_cast<std::size_t>(SW.NShell) + 1, 0.0);
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(shell[static_cast<std::size_t>(i)]);
        const double v = e[static_cast<std::size_t>(i)];
        sum[k] += v * v;
        cnt[k] += 1;
    }
    for (int i = 1; i <= n; ++i) {
        const auto k = static_cast<std::size_t>(shell[static_cast<std::size_t>(i)]);
        const double m = cnt[k] > 0 ? sum[k] / cnt[k] : 0.0;
        if (m > 0) e[static_cast<std::size_t>(i)] = static_cast<float>(e[static_cast<std::size_t>(i)] / std::sqrt(m));
    }
}

void FinalEStatistics(int /*mode*/) {
    auto& C = ReflectionCounts;
    auto& R = Riflessi;
    auto& S = EStatistics;
    const int n = C.nrefl;
    if (n < 1) return;
    S.shellSum.fill(0);
    S.shellCount.fill(0);
    S.moments.fill(0);
    S.nz.fill(0);
    S.eHist.fill(0);
    S.totalWeight = 0;
    float minS2 = 1e30f;
    for (int i = 1; i <= n; ++i) minS2 = std::min(minS2, R.sinTheta2(static_cast<std::size_t>(i)));
    const float smin = std::sqrt(minS2), smax = std::sqrt(ReflLimits.MaxS2);
    const float delta = (smax - smin) / 10.0f;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int hkl[3] = {R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii)};
        float eps;
        int w;
        ReflectionEpsilon(hkl, eps, w, C.DerivativeKind);
        R.multiplicity(ii) = w;
        const float e = R.eObs(ii);
        int k = delta > 0 ? static_cast<int>((std::sqrt(R.sinTheta2(ii)) - smin) / delta + 1.0f) : 1;
        k = std::clamp(k, 1, 10);
        S.shellSum[static_cast<std::size_t>(k - 1)] += static_cast<double>(w) * e * e;
        S.shellCount[static_cast<std::size_t>(k - 1)] += w;
        AddToStatistics(S, e, 0, 0, w, false);
    }
    for (int k = 0; k < 10; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        S.shellMeanE2[kk] = S.shellCount[kk] > 0 ? static_cast<float>(S.shellSum[kk] / S.shellCount[kk]) : 0.0f;
    }
    std::array<double, 10> avg{};
    for (int j = 0; j < 10; ++j) avg[static_cast<std::size_t>(j)] = S.moments[static_cast<std::size_t>(j)] / S.totalWeight;
    WriteListing("");
    WriteListing(std::string(22, ' ') + "***   Final statistics section   ***");
    WriteListing("");
    WriteListing(std::string(11, ' ') + "Distribution of <E**2> with sin(th)/lambda and Resol. (Ang.)");
    for (int g = 0; g < 2; ++g) {
        std::string a = " sinth/lambda   ", b = "     Resol.     ", c = "     <E**2>     ", d = "     number     ";
        for (int k = 5 * g; k < 5 * g + 5; ++k) {
            const float s = smin + static_cast<float>(k + 1) * delta;
            a += FormatF(s, 10, 4);
            b += FormatF(s > 0 ? 0.5f / s : 0.0f, 10, 2);
            c += FormatF(S.shellMeanE2[static_cast<std::size_t>(k)], 10, 4);
            d += FormatI(static_cast<long long>(S.shellCount[static_cast<std::size_t>(k)]), 10);
        }
        WriteListing(a);
        WriteListing(b);
        WriteListing(c);
        WriteListing(d);
        WriteListing("");
    }
    WriteListing(std::string(38, ' ') + "Average values");
    WriteListing("");
    WriteListing("     Average" + std::string(29, ' ') + "Numeric" + std::string(19, ' ') + "Graphic");
    WriteListing("");
    WriteListing(std::string(21, ' ') + "all data  acentric   centric  hypercentric  a. c. h.");
    static const char* labels[10] = {"      mod(E)       ", "       E**2        ", "       E**3        ", "       E**4        ",
                                     "       E**5        ", "       E**6        ", "   mod(E**2-1)     ", "   (E**2-1)**2     ",
                                     "   (E**2-1)**3     ", " (mod(E**2-1))**3  "};
    static const double ref[10][3] = {{0.886, 0.798, 0.718}, {1.0, 1.0, 1.0},     {1.329, 1.596, 1.916},
                                      {2.0, 3.0, 4.5},       {3.323, 6.383, 12.26}, {6.0, 15.0, 37.5},
                                      {0.736, 0.968, 1.145}, {1.0, 2.0, 3.5},     {2.0, 8.0, 26.0},
                                      {2.415, 8.691, 26.903}};
    for (int j = 0; j < 10; ++j) {
        std::string line = labels[j];
        line += FormatF(avg[static_cast<std::size_t>(j)], 10, 3);
        for (int c = 0; c < 3; ++c) line += FormatF(ref[j][c], 10, 3);
        line += "      " + (j == 1 ? std::string(9, ' ') : Markers(avg[static_cast<std::size_t>(j)], ref[j][0], ref[j][1], ref[j][2]));
        WriteListing(line);
    }
    // MPF.
    std::vector<float> e(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) e[static_cast<std::size_t>(i - 1)] = R.eObs(static_cast<std::size_t>(i));
    std::sort(e.begin(), e.end(), std::greater<float>());
    const int m = n / 2;
    if (m > 0) {
        double hi = 0, lo = 0;
        for (int i = 0; i < m; ++i) {
            hi += static_cast<double>(e[static_cast<std::size_t>(i)]) * e[static_cast<std::size_t>(i)];
            lo += static_cast<double>(e[static_cast<std::size_t>(n - 1 - i)]) * e[static_cast<std::size_t>(n - 1 - i)];
        }
        S.mpf = lo > 0 ? static_cast<float>(hi / lo) : 0.0f;
        const bool acentric = std::fabs(S.mpf - 5.5178) < std::fabs(S.mpf - 13.0202);
        WriteListing("       MPF         " + FormatF(S.mpf, 10, 3) + FormatF(5.518, 10, 3) + FormatF(13.020, 10, 3) +
                     std::string(16, ' ') + (acentric ? "*     " : "   *  "));
    }
    NormalisationSwitches.Hypercentric = avg[0] < 0.718 ? 1 : 0;
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(21, ' ') + "n(z) cumulative probability distribution");
    WriteListing("");
    WriteListing("      z" + std::string(14, ' ') + "all data  acentric   centric  hypercentric  a. c. h.");
    static const double hyper[25] = {0.368, 0.463, 0.526, 0.574, 0.612, 0.643, 0.670, 0.694, 0.715, 0.733, 0.765, 0.791, 0.813,
                                     0.832, 0.848, 0.863, 0.875, 0.886, 0.896, 0.905, 0.913, 0.920, 0.926, 0.932, 0.938};
    double cum = 0;
    for (int b = 0; b < 25; ++b) {
        cum += S.nz[static_cast<std::size_t>(b)];
        const double z = b < 10 ? 0.1 * (b + 1) : 1.0 + 0.2 * (b - 9);
        const double v = cum / S.totalWeight;
        const double a = 1 - std::exp(-z), c = CentricNz(z), h = hyper[b];
        WriteListing(" " + FormatF(z, 7, 1) + std::string(11, ' ') + FormatF(v, 10, 3) + FormatF(a, 10, 3) + FormatF(c, 10, 3) +
                     FormatF(h, 10, 3) + "      " + Markers(v, a, c, h));
    }
    WriteListing("");
    WriteListing("");
    WriteListing(std::string(18, ' ') + "Distribution of E - number of E's .gt. limit");
    WriteListing("");
    for (int g = 0; g < 2; ++g) {
        std::string a = "      E   ", b = "   number ";
        for (int j = 6 + 10 * g; j <= 15 + 10 * g; ++j) {
            int c = 0;
            for (int q = j; q <= 25; ++q) c += S.eHist[static_cast<std::size_t>(q - 1)];
            a += FormatF(0.1 * j, 6, 1);
            b += FormatI(c, 6);
        }
        WriteListing(a);
        WriteListing(b);
        WriteListing("");
    }
}

void ListExtremeEValues() {
    auto& C = ReflectionCounts;
    auto& R = Riflessi;
    const auto& D = DataSettings;
    int L = D.ListLength < 0 ? C.NPhasing : D.ListLength;
    L = std::min(L, C.NPhasing);
    const int np = std::min(C.NPhasing, C.nrefl);
    if (np < 1) return;
    auto entry = [&](int i) {
        const auto ii = static_cast<std::size_t>(i);
        std::string q(7, ' ');
        if (C.SigmaState >= 1) {
            const float s = R.sigmaF(ii);
            const float v = s <= 0 ? s : R.fObs(ii) / s;
            if (v < 0) q = "  gen. ";
            else if (v > 6) q = "     >6";
            else q = FormatF(v, 7, 2);
        }
        return FormatI(i, 7) + FormatI(R.hkl(1, ii), 5) + FormatI(R.hkl(2, ii), 5) + FormatI(R.hkl(3, ii), 5) +
               FormatF(R.eObs(ii), 7, 3) + q + "   ";
    };
    auto block = [&](int from, int to) {
        WriteListing("   code    h    k    l   E     fo/sig.    code    h    k    l   E     fo/sig. ");
        std::string line;
        int inLine = 0;
        for (int i = from; i <= to; ++i) {
            line += entry(i);
            if (++inLine == 2) {
                WriteListing(line);
                line.clear();
                inLine = 0;
            }
        }
        if (!line.empty()) WriteListing(line);
    };
    WriteListing("");
    WriteListing("");
    WriteListing("");
    std::string head = " " + FormatI(C.NPhasing, 6) + "  largest E-values > " + FormatF(R.eObs(static_cast<std::size_t>(np)), 6, 3);
    WriteListing(L == C.NPhasing ? head + " to phase" : head + " to phase. ( " + FormatI(L, 4) + " printed )");
    WriteListing("");
    block(1, std::min(L, C.nrefl));
    if (L < C.NPhasing) WriteListing("   .  .  .  .  .  .  .  .  .");
    const int L2 = std::min(L, C.NWeak);
    WriteListing("");
    WriteListing(L2 == C.NWeak ? FormatI(C.NWeak, 6) + "  smallest E-values for psi0 and negative quartets"
                               : FormatI(C.NWeak, 6) + "  smallest E-values for psi0 and negative quartets (" + FormatI(L2, 4) + " printed )");
    WriteListing("");
    block(std::max(1, C.nrefl - L2 + 1), C.nrefl);
}

void StoreBackReflections(const std::vector<int32_t>& sortIndex) {
    auto& C = ReflectionCounts;
    auto& N = RiflessiNew;
    auto& R = Riflessi;
    SaveReflectionCounts();
    RestoreReflectionCounts();
    for (int i = 1; i <= C.NStored; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const auto j = static_cast<std::size_t>(sortIndex[ii]);
        for (int c = 1; c <= 3; ++c) N.RnIndices(static_cast<std::size_t>(c), ii) = R.hkl(static_cast<std::size_t>(c), j);
        N.RnEObs(ii) = i > C.nrefl + C.NAdded ? 0.0f : R.eObs(ii);
        N.RnFObs(ii) = R.fObs(j);
        N.RnPhase2(ii) = R.phase2(j);
        N.RnPhaseCode(ii) = R.phaseCode(j);
        N.RnSigmaF(ii) = R.sigmaF(j);
        N.RnS2(ii) = R.sinTheta2(j);
        N.RnWeight(ii) = R.phaseWeight(j);
        N.RnValue2(ii) = R.aux29(j);
        N.RnSigma2(ii) = R.aux30(j).f();
        N.RnColumn7(ii) = Word4{};
        N.RnColumn13(ii) = Word4{};
        N.RnReflTag(ii) = 0;
        N.RnFCalc(ii) = R.fCalc(j);
        N.RnPhase(ii) = R.phaseCurrent(j);
    }
    int status = 0;
    LoadReflectionArrays(status, 1);
}

void ComputeEValues(int callerFlag) {
    auto& C = ReflectionCounts;
    auto& D = DataSettings;
    auto& R = Riflessi;
    auto& S = EStatistics;
    S.Reset();
    const int nrefl = C.nrefl;
    const int nAll = nrefl + C.NAdded;
    // The E pass takes z from the E^2 column in every case: the column is
    // what the Wilson step filled.
    for (int i = 1; i <= nAll; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (C.DerivativeKind == 2 && R.fObs(ii) < 0) continue;
        const float z = std::max(0.0f, R.eObs(ii));
        const float e = std::sqrt(z);
        R.eObs(ii) = e;
        if (i <= nrefl) {
            if (e > D.ESelect) ++S.nStrong;
            else if (e <= D.EWeak) ++S.nWeak;
            ++S.counted;
            AddToStatistics(S, e, R.sinTheta2(ii), ReflLimits.MaxS2, R.multiplicity(ii), true);
        }
    }
    if (C.DerivativeKind == 0 && callerFlag == 0) {
        SetSizeDependentDefaults();
        if (D.Renormalisation == -1) {
            FinalEStatistics(1);
        } else {
            if ((D.LowAngleCorrection == 1 && D.SolventFraction > 0.1f) || D.LowAngleUser > 0) CorrectBassoTeta(D.PrintLevel);
            std::vector<float> s2(static_cast<std::size_t>(nrefl) + 1), e(static_cast<std::size_t>(nrefl) + 1);
            for (int i = 1; i <= nrefl; ++i) {
                s2[static_cast<std::size_t>(i)] = R.sinTheta2(static_cast<std::size_t>(i));
                e[static_cast<std::size_t>(i)] = R.eObs(static_cast<std::size_t>(i));
            }
            RenormalizeByShells(1, nrefl, s2, e, C.SizeClass);
            for (int i = 1; i <= nrefl; ++i) R.eObs(static_cast<std::size_t>(i)) = e[static_cast<std::size_t>(i)];
            FinalEStatistics(2);
        }
    }
    if (D.ECapOn == 1) {
        bool first = true;
        for (int i = 1; i <= nrefl; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            if (R.eObs(ii) <= D.ECap) continue;
            if (first) {
                WriteListing("  +++ WARNING - Eobs (too high) modified value +++ ");
                WriteListing("");
                first = false;
            }
            WriteListing(std::string(10, ' ') + FormatI(R.hkl(1, ii), 5) + FormatI(R.hkl(2, ii), 5) + FormatI(R.hkl(3, ii), 5) +
                         FormatF(R.eObs(ii), 10, 3) + FormatF(D.ECap, 10, 3));
            R.eObs(ii) = D.ECap;
        }
    }
    int t = C.DerivativeKind == 1 ? C.NPhasing : std::min(C.NPhasing, S.nStrong);
    t = std::min(t, 4000);
    if (callerFlag == 0) C.NWeak = std::min({C.NWeak, S.nWeak, 1000});
    if (NormalisationSwitches.PseudoTranslation > 0)
        C.NPhasing = std::min({S.nStrong, S.counted, std::min(S.counted - C.NWeak, 4000)});
    else
        C.NPhasing = t;
    const int nStored = C.NStored;
    std::vector<int32_t> sortIndex(static_cast<std::size_t>(std::max(nStored, nAll)) + 1);
    std::iota(sortIndex.begin(), sortIndex.end(), 0);
    if (C.DerivativeKind == 0) {
        if (SymmetryData.crystalSystem != 7) {
            for (int i = 1; i <= nrefl; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                R.eObs(ii) = R.eObs(ii) * R.eObs(ii);
            }
            float slope = 0, intercept = 0, nXi = 0, nOne = 0;
            int best = 0;
            PseudoTranslationInfo.lowResolution = 0;
            PseudoTranslationStatistics(slope, intercept, nXi, nOne, best);
            if (PseudoTranslationInfo.found == 1) {
                PseudoTranslationInfo.keptFraction = PseudoTranslationInfo.bestFraction;
                if (callerFlag == 0)
                    ShowTimedWarning("There are pseudotranslational effects (" +
                                     std::to_string(static_cast<int>(100.0f * PseudoTranslationInfo.bestFraction)) + "%)");
            }
            // Molecular replacement looks again at low resolution.
            if (PseudoTranslationInfo.found != 1 && ImportState.MrMode == 1) {
                PseudoTranslationInfo.lowResolution = 1;
                PseudoTranslationStatistics(slope, intercept, nXi, nOne, best);
                if (PseudoTranslationInfo.found == 1) PseudoTranslationInfo.keptFraction = PseudoTranslationInfo.bestFraction;
            }
            for (int i = 1; i <= nrefl; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                R.eObs(ii) = std::sqrt(std::max(0.0f, R.eObs(ii)));
            }
        }
        for (int i = nAll + 1; i <= nStored; ++i) R.eObs(static_cast<std::size_t>(i)) = -R.sinTheta2(static_cast<std::size_t>(i));
        if (callerFlag == 0) {
            auto sortRange = [&](int a, int b) {
                if (b <= a) return;
                std::vector<std::pair<float, int32_t>> v;
                for (int i = a; i <= b; ++i) v.emplace_back(R.eObs(static_cast<std::size_t>(i)), sortIndex[static_cast<std::size_t>(i)]);
                std::stable_sort(v.begin(), v.end(), [](const auto& x, const auto& y) { return x.first > y.first; });
                for (int i = a; i <= b; ++i) {
                    R.eObs(static_cast<std::size_t>(i)) = v[static_cast<std::size_t>(i - a)].first;
                    sortIndex[static_cast<std::size_t>(i)] = v[static_cast<std::size_t>(i - a)].second;
                }
            };
            sortRange(1, nrefl);
            sortRange(nAll + 1, nStored);
        }
    }
    // Amplitude table.
    const float rootK = C.WilsonK > 0 ? std::sqrt(C.WilsonK) : 1.0f;
    std::array<int, 10> above{};
    int total = 0;
    std::vector<float> amplitudes;
    for (int i = 1; i <= nrefl; ++i) {
        const auto j = static_cast<std::size_t>(sortIndex[static_cast<std::size_t>(i)]);
        ++total;
        const float f = R.fObs(j) * rootK, s = R.sigmaF(j) * rootK;
        if (C.SigmaState > 0 && s > 0)
            for (int p = 0; p < 10; ++p)
                if (f > 0.5f * static_cast<float>(p + 1) * s) ++above[static_cast<std::size_t>(p)];
        if (s >= 0) amplitudes.push_back(R.fObs(j));
    }
    if (callerFlag != 0) return;
    std::sort(amplitudes.begin(), amplitudes.end(), std::greater<float>());
    const int len = static_cast<int>(amplitudes.size());
    const int step = std::max(1, len / 10);
    std::array<int, 10> pct{};
    for (int p = 0; p < 10; ++p)
        pct[static_cast<std::size_t>(p)] = total > 0 ? static_cast<int>(std::lround(100.0 * above[static_cast<std::size_t>(p)] / total)) : 0;
    std::array<float, 10> limit{};
    for (int k = 1; k <= 10; ++k) {
        const int rank = std::min(k * step, len);
        limit[static_cast<std::size_t>(k - 1)] = rank > 0 ? amplitudes[static_cast<std::size_t>(rank - 1)] : 0.0f;
    }
    C.FSelect = limit[6];
    WriteListing("");
    WriteListing("");
    if (C.SigmaState < 1) {
        WriteListing(std::string(10, ' ') + "Number and percentage");
        WriteListing(std::string(13, ' ') + "of  F's > limit");
        WriteListing("");
        WriteListing("       number    percentage  param");
        for (int k = 1; k <= 10; ++k)
            WriteListing(FormatI(k * step, 13) + FormatI(total > 0 ? std::lround(100.0 * k * step / total) : 0, 11) + "%" +
                         FormatF(limit[static_cast<std::size_t>(k - 1)], 9, 2));
    } else {
        WriteListing(std::string(10, ' ') + "Number and percentage" + std::string(16, ' ') + "Number and percentage");
        WriteListing("       of  F's > param * sigma(F)" + std::string(18, ' ') + "of  F's > limit");
        WriteListing("");
        WriteListing("       number    percentage  param          number    percentage  limit");
        for (int k = 1; k <= 10; ++k) {
            const auto kk = static_cast<std::size_t>(k - 1);
            WriteListing(FormatI(above[kk], 13) + FormatI(pct[kk], 11) + "%" + FormatF(0.5 * k, 9, 2) + "   " + FormatI(k * step, 13) +
                         FormatI(total > 0 ? std::lround(100.0 * k * step / total) : 0, 11) + "%" + FormatF(limit[kk], 9, 2) + "   ");
        }
    }
    WriteListing("");
    if (C.SigmaState > 0) {
        int level = 50;
        for (int p = 0; p < 10; ++p)
            if (pct[static_cast<std::size_t>(p)] < 69) {
                level = 5 * (p + 1);
                break;
            }
        C.SigmaState = level;
    }
    if (NormalisationSwitches.StoreBack == 1) {
        NormalisationSwitches.PseudoTranslation = PseudoTranslationInfo.found;
        StoreBackReflections(sortIndex);
        if (C.DerivativeKind == 0) ListExtremeEValues();
    }
}

} // namespace vek

namespace vek {

LowAngleFitBlock LowAngleFit;

namespace {
float LowAngleS2Limit() {
    const float d = DataSettings.LowAngleLimit;
    return d > 0 ? (0.5f / d) * (0.5f / d) : 0.0f;
}
} // namespace

void LowAngleStatistics(int printLevel, int& status) {
    const auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl;
    const float lim = LowAngleS2Limit();
    int count = 0;
    for (int i = 1; i <= n; ++i) {
        const float s2 = R.sinTheta2(static_cast<std::size_t>(i));
        if (s2 >= 1e-7f && s2 <= lim) ++count;
    }
    if (count == 0) {
        status = -1;
        return;
    }
    status = 0;
    std::array<double, 11> se{}, ss{}, sw{};
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float s2 = R.sinTheta2(ii);
        if (s2 > lim) continue;
        const auto b = static_cast<std::size_t>(std::min(static_cast<int>(9.0f * s2 / lim + 1.0f), 9));
        const double w = R.multiplicity(ii), e = R.eObs(ii);
        se[b] += e * e * w;
        ss[b] += s2 * w;
        sw[b] += w;
    }
    if (printLevel <= 0) return;
    const float delta = lim / 9.0f;
    for (int k = 1; k <= 9; ++k) {
        const auto kk = static_cast<std::size_t>(k);
        const double nn = sw[kk] + sw[kk + 1];
        const double e2 = (se[kk] + se[kk + 1]) / std::max(1.0, nn);
        const double s2m = (ss[kk] + ss[kk + 1]) / std::max(1.0, nn);
        const float from = static_cast<float>(k - 1) * delta, to = std::min(static_cast<float>(k + 1) * delta, lim);
        const double dFrom = from <= 1e-4f ? 999.0 : 1.0 / (2.0 * std::sqrt(from));
        const double dTo = 1.0 / (2.0 * std::sqrt(to));
        const double dMean = s2m > 0 ? 1.0 / (2.0 * std::sqrt(s2m)) : 999.0;
        WriteListing(" " + FormatI(k, 3) + FormatF(dFrom, 15, 4) + "  -" + FormatF(dTo, 8, 4) + FormatI(static_cast<long long>(nn), 11) +
                     FormatF(dMean, 14, 4) + FormatF(e2, 14, 4));
    }
}

void CorrectBassoTeta(int printLevel) {
    auto& R = Riflessi;
    const int n = ReflectionCounts.nrefl;
    if (printLevel > 0) {
        WriteListing(" CorrectBassoTeta ");
        WriteListing("");
    }
    int status = 0;
    LowAngleStatistics(printLevel, status);
    if (status < 0) return;
    const float lim = LowAngleS2Limit();
    double best = 99999.9;
    float bestA = 0, bestB = 0;
    for (float a : {0.6f, 0.7f, 0.8f, 0.9f})
        for (float b : {150.0f, 250.0f, 350.0f, 450.0f}) {
            double se = 0, sw = 0;
            for (int i = 1; i <= n; ++i) {
                const auto ii = static_cast<std::size_t>(i);
                const float s2 = R.sinTheta2(ii);
                if (s2 > lim) continue;
                const double e = R.eObs(ii) / (1.0 - a * std::exp(-b * s2));
                se += e * e * R.multiplicity(ii);
                sw += R.multiplicity(ii);
            }
            if (sw <= 0) continue;
            const double dev = (se / sw - 1.0) * (se / sw - 1.0);
            if (std::isfinite(dev) && dev < best) {
                best = dev;
                bestA = a;
                bestB = b;
            }
        }
    LowAngleFit.a = bestA;
    LowAngleFit.b = bestB;
    for (int i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const float s2 = R.sinTheta2(ii);
        if (s2 > lim) continue;
        R.eObs(ii) = R.eObs(ii) / (1.0f - bestA * std::exp(-bestB * s2));
    }
    if (printLevel > 0) WriteListing("");
    LowAngleStatistics(printLevel, status);
    if (printLevel > 0) WriteListing(" Fine BassoTeta ");
}

} // namespace vek
