#include "core/reflections/Wilson.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/reflections/CellContent.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/WilsonPage.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {

WilsonResultsBlock WilsonResults;

int WilsonRangeCount(int nObs) {
    const double x = 0.05 * static_cast<double>(std::max(nObs, 100)) + 0.5;
    return std::min(29, static_cast<int>(8.0 * std::log10(x)));
}

float InterpolateSumF2(float s) {
    const auto& T = WilsonResults.SumF2Table;
    int k = static_cast<int>(100.0f * s + 1.5f);
    k = std::clamp(k, 2, kSumF2TableSize - 1);
    const float t = std::min(100.0f * s - static_cast<float>(k - 1), 1.0f);
    const float a = T[static_cast<std::size_t>(k - 2)], b = T[static_cast<std::size_t>(k - 1)], c = T[static_cast<std::size_t>(k)];
    return b + t * (c - a) / 2.0f + t * t * ((a + c) / 2.0f - b);
}

namespace {

} // namespace

void ComputeMeanIntensityCurve() {
    auto& W = WilsonResults;
    const int nsp = CrystalData.nSpecies;
    for (int j = 1; j <= kSumF2TableSize; ++j) {
        const float s = 0.01f * static_cast<float>(j - 1);
        float sum = 0;
        for (int sp = 1; sp <= nsp; ++sp) {
            const float f = SpeciesScatteringFactor(sp, s * s);
            sum += static_cast<float>(CrystalData.speciesInCell(sp)) * f * f;
        }
        W.SumF2Table[static_cast<std::size_t>(j - 1)] = sum;
    }
}

void WilsonPlot(int quiet, int& status) {
    if (ReflectionCounts.DerivativeKind == 0) {
        LoadReflectionArrays(status, 1);
        if (status < 0) {
            AllocRiflessi(2);
            return;
        }
    }
    WilsonPlotOfWorkingSet(quiet, status);
}

void WilsonPlotOfWorkingSet(int quiet, int& status) {
    auto& C = ReflectionCounts;
    auto& S = DataSettings;
    auto& W = WilsonResults;
    auto& R = Riflessi;
    const bool native = C.DerivativeKind == 0;
    C.NWeak = native ? 1000 : 0;
    ReflLimits.S2Limit = 1.0f;
    S.MinS2 = 0.0f;
    // Strong-E threshold.
    float t;
    if (C.RadiationKind == 2) t = 1.0f;
    else if (C.DerivativeKind == 2) t = 0.8f;
    else if (1.25f > C.ResolutionLimit) t = 1.2f;
    else t = SymmetryData.centro == 1 ? 0.8f : 1.0f;
    S.ESelect = S.EMin > -99.0f ? std::max(S.EMin, 0.8f) : t;
    S.EWeak = 0.3f;
    if (native) RestoreReflectionCounts();
    C.WilsonB = S.UserBFlag == 0 ? S.UserB : 0.0f;
    if (S.NRefUser > 0) C.NPhasing = S.NRefUser;
    // Expected intensities.
    ComputeMeanIntensityCurve();
    W.SumF2TableCopy = W.SumF2Table;
    const int nrefl = C.nrefl;
    const int nAll = nrefl + C.NAdded;
    for (int i = 1; i <= nrefl; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        R.sinTheta2(ii) = ReflectionS2Of(R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii));
    }
    const float L = static_cast<float>(std::max(1, SymmetryData.latticePointCount));
    int nObs = nrefl;
    if (C.DerivativeKind == 2) {
        nObs = 0;
        for (int i = 1; i <= nrefl; ++i)
            if (R.fObs(static_cast<std::size_t>(i)) > 0) ++nObs;
    }
    W.ZDebye.assign(static_cast<std::size_t>(nAll) + 1, 0.0f);
    W.ZWilson.assign(static_cast<std::size_t>(nAll) + 1, 0.0f);
    for (int i = 1; i <= nAll; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int hkl[3] = {R.hkl(1, ii), R.hkl(2, ii), R.hkl(3, ii)};
        float eps;
        int mult;
        ReflectionEpsilon(hkl, eps, mult, C.DerivativeKind);
        R.epsilon(ii) = eps;
        R.multiplicity(ii) = mult;
        const float sumf2 = std::max(InterpolateSumF2(std::sqrt(R.sinTheta2(ii))), 1.0e-20f);
        const float f = R.fObs(ii);
        const float z = (f * f / L) / (sumf2 * eps);
        W.ZDebye[ii] = z;
        W.ZWilson[ii] = z;
    }
    bool fitted = false;
    float K = C.WilsonK;
    float B = C.WilsonB;
    if (C.DerivativeKind == 1 && S.AnomalousFit == 0) {
        C.WilsonK = 1.0f;
    } else {
        int nr = WilsonRangeCount(nObs);
        W.NWilsonRanges = nr;
        if (nrefl < 1) {
            WriteListing("");
            WriteListing(" *** error *** no reflections supplied");
            status = -1;
            AllocRiflessi(2);
            return;
        }
        if (S.UserBFlag != 0) {
            if (S.PrintLevel > 0) WriteListing(" number of points on wilson plot =" + FormatI(nr, 3));
            float minS2 = 0.0f, maxS2 = ReflLimits.MaxS2;
            if (C.DerivativeKind == 2) {
                minS2 = 9999.0f;
                maxS2 = -9999.0f;
                for (int i = 1; i <= nrefl; ++i) {
                    const auto ii = static_cast<std::size_t>(i);
                    if (R.fObs(ii) < 0) continue;
                    minS2 = std::min(minS2, R.sinTheta2(ii));
                    maxS2 = std::max(maxS2, R.sinTheta2(ii));
                }
            }
            const int passes = (C.RadiationKind == 2 && quiet == 0) ? 2 : 1;
            W.preScale = 1.0f;
            W.WilsonLimit = maxS2;
            for (int pass = 1; pass <= passes; ++pass) {
                const bool last = pass == passes;
                float w = (maxS2 - minS2) / static_cast<float>(nr);
                std::array<double, 31> sZw{}, sZd{}, sRho{}, sI{};
                std::array<long long, 31> sM{};
                auto rangeOf = [&](float rho) { return std::clamp(static_cast<int>((rho - minS2) / w + 1.0f), 1, nr); };
                if (C.DerivativeKind != 2) {
                    bool any = false;
                    for (int i = 1; i <= nrefl && !any; ++i)
                        if (rangeOf(R.sinTheta2(static_cast<std::size_t>(i))) == 1) any = true;
                    if (!any) {
                        minS2 = 1.0e30f;
                        for (int i = 1; i <= nrefl; ++i) minS2 = std::min(minS2, R.sinTheta2(static_cast<std::size_t>(i)));
                        w = (maxS2 - minS2) / static_cast<float>(nr);
                    }
                }
                for (int i = 1; i <= nrefl; ++i) {
                    const auto ii = static_cast<std::size_t>(i);
                    const float rho = R.sinTheta2(ii);
                    const bool takes = C.DerivativeKind != 2 || (rho >= minS2 && rho <= maxS2 && R.fObs(ii) >= 0);
                    if (!takes) continue;
                    const auto r = static_cast<std::size_t>(rangeOf(rho));
                    const double m = R.multiplicity(ii);
                    sZw[r] += m * W.ZWilson[ii];
                    sZd[r] += m * std::max(0.0f, W.ZDebye[ii]);
                    sRho[r] += m * rho;
                    sI[r] += m * static_cast<double>(R.fObs(ii)) * R.fObs(ii) / (R.epsilon(ii) * L);
                    sM[r] += R.multiplicity(ii);
                }
                // Leading non-empty ranges; empty ones are dropped.
                int q = 0;
                while (q < nr && sM[static_cast<std::size_t>(q + 1)] > 0) ++q;
                if (q < nr && quiet == 0) {
                    const int k = q + 1;
                    if (last) {
                        const float d1 = 0.5f / std::sqrt(static_cast<float>(k) * w);
                        const float d2 = k > 1 ? 0.5f / std::sqrt(static_cast<float>(k - 1) * w) : 99.999f;
                        WriteListing("");
                        WriteListing("          " + std::string(46, '*'));
                        WriteListing("          ** Some problems in Wilson-plot procedure:  **");
                        WriteListing("          ** no reflections in range " + FormatF(d1, 6, 3) + "-" + FormatF(d2, 6, 3) + " Ang. **");
                        WriteListing("          ** If program fails, check reflections.     **");
                        WriteListing("          " + std::string(46, '*'));
                        ShowTimedWarning("Some problems in Wilson-plot procedure.\nIf program fails, check reflections.\nDetails in output file");
                    }
                    int p = 0;
                    for (int r = 1; r <= nr; ++r) {
                        const auto rr = static_cast<std::size_t>(r);
                        if (sM[rr] == 0) continue;
                        const auto pp = static_cast<std::size_t>(++p);
                        sZw[pp] = sZw[rr]; sZd[pp] = sZd[rr]; sRho[pp] = sRho[rr]; sI[pp] = sI[rr]; sM[pp] = sM[rr];
                    }
                    for (int r = p + 1; r <= 30; ++r) {
                        const auto rr = static_cast<std::size_t>(r);
                        sZw[rr] = sZd[rr] = sRho[rr] = sI[rr] = 0; sM[rr] = 0;
                    }
                    q = p;
                }
                int usable = 0;
                for (int r = q; r >= 1; --r) {
                    const auto rr = static_cast<std::size_t>(r);
                    if (sM[rr] != 0 && sZw[rr] >= 1e-9 && sZd[rr] >= 1e-9) {
                        usable = r;
                        break;
                    }
                }
                auto fail = [&]() {
                    ShowMessage("ERROR", "Wilson-plot procedure in error. Check reflections", 8);
                    status = -1;
                    AllocRiflessi(2);
                };
                if (usable == 0) {
                    W.NWilsonRanges = 0;
                    W.JobStatus = 0;
                    if (quiet == 0) return fail();
                    break;
                }
                nr = usable;
                W.NWilsonRanges = nr;
                W.JobStatus = 1;
                if (nr <= 1 && quiet == 0) return fail();
                double Sw = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
                const bool print = last && S.PrintLevel > 0;
                int used = 0;
                for (int n = 1; n <= nr; ++n) {
                    const auto nn = static_cast<std::size_t>(n);
                    if (sM[nn] == 0 || sZw[nn] < 1e-9 || sZd[nn] < 1e-9) {
                        if (used == 0) continue;
                        if (quiet == 0) return fail();
                    }
                    sM[nn] += sM[nn + 1];
                    sZw[nn] += sZw[nn + 1];
                    sZd[nn] += sZd[nn + 1];
                    sRho[nn] += sRho[nn + 1];
                    sI[nn] += sI[nn + 1];
                    const double N = static_cast<double>(sM[nn]);
                    const double c = 1.0 / std::max(1.0, N);
                    W.meanRho[nn - 1] = static_cast<float>(c * sRho[nn]);
                    W.meanI[nn - 1] = static_cast<float>(c * sI[nn]);
                    const double mzd = c * sZd[nn];
                    W.lnDebye[nn - 1] = N > 0 ? static_cast<float>(std::log(mzd)) : -20.0f;
                    W.lnWilson[nn - 1] = N > 0 ? static_cast<float>(std::log(c * sZw[nn])) : -20.0f;
                    ++used;
                    if (print) {
                        if (used == 1) {
                            WriteListing("");
                            WriteListing("");
                            WriteListing("");
                            WriteListing(std::string(20, ' ') + "least squares plot");
                            WriteListing("");
                            WriteListing(" range      rho=(sinth/lam)**2      number      mean rho       mean i       mean exp(-2*b*rho)*E**2   debye       wilson");
                        }
                        const float lo = static_cast<float>(used - 1) * w;
                        const float hi = std::min(static_cast<float>(used + 1) * w, maxS2);
                        WriteListing(" " + FormatI(n, 3) + FormatF(lo, 15, 4) + "  -" + FormatF(hi, 8, 4) + FormatI(static_cast<long long>(N), 11) +
                                     FormatF(W.meanRho[nn - 1], 14, 4) + FormatF(W.meanI[nn - 1], 14, 1) + FormatF(mzd, 23, 4) +
                                     FormatF(W.lnDebye[nn - 1], 15, 4) + FormatF(W.lnWilson[nn - 1], 13, 4));
                    }
                    const double x = W.meanRho[nn - 1], y = W.lnDebye[nn - 1];
                    Sw += N; Sx += N * x; Sxx += N * x * x; Sy += N * y; Sxy += N * x * y;
                }
                if (print) {
                    WriteListing("normal equations");
                    WriteListing(" " + FormatE(Sxx, 11, 3) + " * slope +" + FormatE(Sx, 11, 3) + " * intercept =" + FormatE(Sxy, 11, 3));
                    WriteListing(" " + FormatE(Sx, 11, 3) + " * slope +" + FormatE(Sw, 11, 3) + " * intercept =" + FormatE(Sy, 11, 3));
                }
                const double D = Sw * Sxx - Sx * Sx;
                if (std::fabs(D) < 1e-30) {
                    if (quiet == 0) return fail();
                    break;
                }
                const double intercept = (Sxx * Sy - Sx * Sxy) / D;
                const double slope = (Sw * Sxy - Sx * Sy) / D;
                K = static_cast<float>(std::exp(-intercept));
                B = static_cast<float>(-slope / 2.0);
                W.slope = static_cast<float>(slope);
                W.intercept = static_cast<float>(intercept);
                fitted = true;
                if (pass == 1) {
                    W.firstScale = K;
                    if (C.RadiationKind == 2 && passes == 2) {
                        const float r = std::sqrt(K);
                        W.preScale = r;
                        for (int i = 1; i <= nrefl; ++i) {
                            const auto ii = static_cast<std::size_t>(i);
                            R.fObs(ii) *= r;
                            R.sigmaF(ii) *= r;
                            W.ZDebye[ii] *= K;
                            W.ZWilson[ii] *= K;
                        }
                    }
                }
                if (print) {
                    WriteListing("");
                    WriteListing("slope =" + FormatF(slope, 8, 4) + "    intercept =" + FormatF(intercept, 8, 4) +
                                 "    temperature factor (b) =" + FormatF(B, 8, 4) + "    scale =" + FormatF(K, 8, 4));
                    WriteListing(std::string(51, ' ') + "f(absolute)**2 = scale*f(observed)**2");
                }
            }
            if (fitted) {
                C.WilsonK = K;
                C.WilsonB = B;
            }
            if (fitted && W.NWilsonRanges > 2 && quiet == 0 && C.DerivativeKind != 2) WilsonPlotPage();
        }
    }
    // Negative B.
    const bool kFromC = S.UserBFlag == 0 || (C.DerivativeKind == 1 && S.AnomalousFit == 0);
    bool kOne = S.UserBFlag == 0;
    if (C.WilsonB < 0 && S.UserBFlag != 0) {
        if (quiet == 0) {
            WriteListing("");
            WriteListing(" *** Warning *** Negative overall Thermal Factor  set to 0.001 ***");
            std::string b = FormatF(C.WilsonB, 10, 3);
            b.erase(std::remove(b.begin(), b.end(), ' '), b.end());
            ShowTimedWarning("Negative overall Thermal Factor = " + b + " set to 0.001");
        }
        W.NegativeB = C.WilsonB;
        C.WilsonB = 0.001f;
        if (S.Renormalisation != 1) S.Renormalisation = -1;
        kOne = true;
    }
    if (S.UserBFlag == 0 && !(C.DerivativeKind == 1 && S.AnomalousFit == 0)) {
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing(" *** Overall Thermal Factor set to" + FormatF(C.WilsonB, 6, 2) + " by the user ***");
    }
    const float Kuse = kOne ? 1.0f : C.WilsonK;
    double sE = 0, sM = 0;
    for (int i = 1; i <= nAll; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (C.DerivativeKind == 2 && R.fObs(ii) < 0) continue;
        const float e2 = W.ZDebye[ii] * Kuse * std::exp(2.0f * C.WilsonB * R.sinTheta2(ii));
        R.eObs(ii) = e2;
        if (i <= nrefl) {
            sE += R.multiplicity(ii) * static_cast<double>(e2);
            sM += R.multiplicity(ii);
        }
    }
    const float c = sE > 0 ? static_cast<float>(sM / sE) : 1.0f;
    if (kFromC) C.WilsonK = c;
    for (int i = 1; i <= nAll; ++i) R.eObs(static_cast<std::size_t>(i)) *= c;
    // A quiet plot (under a candidate symmetry of the space-group
    // determination) leaves no result line: the run's B and K are those of
    // the data section's own plot.
    if (quiet == 0) {
        WriteListing("");
        WriteListing(" " + std::string(78, '+'));
        WriteListing("");
        WriteListing(" Overall temperature factor B =" + FormatF(C.WilsonB, 8, 3) + "   absolute scale K =" + FormatF(C.WilsonK, 12, 5));
    }
    NormalisationSwitches.StoreBack = native ? 1 : 0;
    ComputeEValues(quiet);
}

} // namespace vek
