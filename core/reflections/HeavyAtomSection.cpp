// The heavy-atom data section: Wilson plots of native and derivative
// data, heavy-atom content and |FH| estimates, heavy-atom |E| values.
#include <algorithm>
#include <cmath>
#include <limits>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/DataSettings.h"
#include "core/reflections/HeavyAtomData.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

namespace vek {

HeavyAtomDataBlock HeavyAtomData;

namespace {

PanelSink gPanel;

void Panel(std::string_view text, int colour = -1) {
    HeavyAtomData.PanelLines.emplace_back(text);
    if (gPanel) gPanel(text, colour);
}

// Element symbol as written in messages: lower case, first letter upper case.
std::string ElementText(std::string_view code, size_t width) {
    std::string s = Padded(code, width);
    LowerCase(s);
    if (!s.empty()) s[0] = UpperCaseCharOf(s[0]);
    return s;
}

bool SameElement(std::string_view a, std::string_view b) {
    return SameTextNoCaseNoBlanks(Trimmed(a), Trimmed(b)) && !Trimmed(a).empty();
}

float ScatteringFactor(int t, float s2) {
    const auto& c = CrystalData;
    float f = c.speciesC(t);
    for (int j = 0; j < 4; ++j) {
        const float e = c.speciesB(t)[static_cast<size_t>(j)] * s2;
        if (e <= 60) f += c.speciesA(t)[static_cast<size_t>(j)] * std::exp(-e);
    }
    return f;
}

float CentringCount() { return std::max(1.0f, SymmetryData.latticeMultiplicity); }
int SymmetryOperatorCount() { return std::max(1, SymmetryData.opCount) * (SymmetryData.centro == 1 ? 2 : 1); }

int WilsonPointsFor(int n) {
    const int p = static_cast<int>(std::floor(8 * std::log10(0.05 * std::max(n, 100) + 0.5)));
    return std::min(29, p);
}

} // namespace

float InterpolateCurve(const std::array<float, 560>& curve, float s2) {
    const float x = 100 * std::sqrt(std::max(0.0f, s2));
    int j = static_cast<int>(std::floor(x + 1.5f));
    j = std::clamp(j, 2, 559);
    const float y0 = curve[static_cast<size_t>(j - 2)], y1 = curve[static_cast<size_t>(j - 1)],
                y2 = curve[static_cast<size_t>(j)];
    const float u = x - static_cast<float>(j - 1);
    const float q = (y2 - y0) / 2;
    return y1 + q * u + ((y0 + y2) / 2 - y1) * u * u;
}
namespace {

// Binned Wilson fit shared by the native, derivative and heavy-atom plots.
// ratio: ln(<E2a>/<E2b>) (relative fit) instead of ln<E2a>.
struct FitInput {
    std::vector<float> s2, e2a, e2b, weight; // weight 0 leaves a reflection out
    float smin = 0, smax = 0;
    bool ratio = false;
};

bool WilsonFit(const FitInput& in, int npts, float& K, float& B) {
    auto& d = HeavyAtomData;
    const int n = std::max(1, npts);
    std::array<double, 31> N{}, sa{}, sb{}, ss{};
    const float range = in.smax - in.smin;
    for (size_t i = 0; i < in.s2.size(); ++i) {
        if (in.weight[i] <= 0) continue;
        int b = range > 0 ? static_cast<int>(std::floor((in.s2[i] - in.smin) * n / range + 1)) : 1;
        b = std::clamp(b, 1, n);
        N[b] += in.weight[i];
        sa[b] += in.weight[i] * in.e2a[i];
        sb[b] += in.weight[i] * (in.ratio ? in.e2b[i] : 0.0f);
        ss[b] += in.weight[i] * in.s2[i];
    }
    int L = 0;
    while (L < n && N[L + 1] > 0) ++L;
    if (L < n) {
        WriteListing("");
        WriteListing("     *********************************************");
        WriteListing("     ** Some problems in Wilson-plot procedure. **");
        WriteListing("     **   If program fails, check reflections.  **");
        WriteListing("     *********************************************");
        WriteListing("");
        ShowTimedWarning("Some problems in Wilson-plot procedure.\nIf program fails, check reflections");
    }
    auto bad = [&](int b) { return N[b] <= 0 || sa[b] < 1e-6 || (in.ratio && sb[b] <= 0); };
    while (L > 0 && bad(L)) --L;
    auto fail = [&] {
        ShowMessage("ERROR", "Wilson-plot procedure in error. Check reflections", 8);
        return false;
    };
    if (L == 0) {
        d.WilsonFlag = 0;
        d.WilsonPointCount = 0;
        return fail();
    }
    d.WilsonPointCount = L;
    d.WilsonFlag = 1;
    if (L <= 1) return fail();
    double S = 0, Sx = 0, Sxx = 0, Sy = 0, Sxy = 0;
    int accepted = 0;
    for (int b = 1; b <= L; ++b) {
        const bool badBin = bad(b);
        N[b] += N[b + 1], sa[b] += sa[b + 1], sb[b] += sb[b + 1], ss[b] += ss[b + 1];
        if (badBin) {
            if (accepted == 0) continue;
            return fail();
        }
        const double ninv = 1.0 / std::max(1.0, N[b]);
        const double x = ss[b] * ninv;
        const double y = in.ratio ? std::log(sa[b] / sb[b]) : std::log(sa[b] * ninv);
        d.PointS2[static_cast<size_t>(accepted)] = static_cast<float>(x);
        d.PointLog[static_cast<size_t>(accepted)] = static_cast<float>(y);
        d.PointLog2[static_cast<size_t>(accepted)] = static_cast<float>(y);
        ++accepted;
        S += N[b], Sx += N[b] * x, Sxx += N[b] * x * x, Sy += N[b] * y, Sxy += N[b] * x * y;
    }
    const double det = S * Sxx - Sx * Sx;
    if (accepted < 2 || std::fabs(det) < 1e-30) return fail();
    double intercept = (Sxx * Sy - Sx * Sxy) / det;
    double slope = (S * Sxy - Sx * Sy) / det;
    if (in.ratio && -slope / 2 > 0) {
        // the derivative would have the lower temperature factor: flat line
        WriteListing(" Btd < Btp");
        WriteListing(FortranWrite("(A,F10.3)", {"Btd =", d.BNative - static_cast<float>(-slope / 2)}));
        WriteListing(FortranWrite("(A,F10.3)", {"Scd =", d.KNative / static_cast<float>(std::exp(-intercept))}));
        slope = 0;
        intercept = (Sxy / Sx + Sy / S) / 2;
    }
    d.Slope = static_cast<float>(slope);
    d.Intercept = static_cast<float>(intercept);
    K = static_cast<float>(std::exp(-intercept));
    B = static_cast<float>(-slope / 2);
    if (d.PrintLevel >= 1)
        WriteListing(FortranWrite("(A,F8.4,A,F8.4,A,F8.4,A,F8.4)",
                                  {" slope =", d.Slope, " intercept =", d.Intercept, " temperature factor (b) =", B, " scale =", K}));
    return true;
}

void RhoLimits() {
    auto& d = HeavyAtomData;
    d.RhoMax = -std::numeric_limits<float>::max();
    d.RhoMin = std::numeric_limits<float>::max();
    for (int i = 1; i <= d.nrefl; ++i) d.RhoMax = std::max(d.RhoMax, d.Rho(i)), d.RhoMin = std::min(d.RhoMin, d.Rho(i));
}

int NativeSpeciesCount() { return std::max(0, CrystalData.nSpecies - HeavyAtomData.NDeriv); }

} // namespace

void SetHeavyAtomPanelSink(PanelSink sink) { gPanel = std::move(sink); }

void HeavyAtomDataBlock::Allocate(int n, int nd) {
    nrefl = n;
    const size_t un = static_cast<size_t>(std::max(n, 0)), ud = static_cast<size_t>(std::max(nd, 1));
    for (auto* a : {&H, &K, &L, &Multiplicity, &PhaseCode, &SortTags, &PhiCalc}) a->assign(un, 0);
    for (auto* a : {&Rho, &FNative, &SigFNative, &Epsilon, &E2Native, &E2NativeCopy, &E2Deriv, &E2DerivCopy, &Fom,
                    &Weight, &DWeight, &SigmaARefl, &Ecalc})
        a->assign(un, 0.0f);
    PhaseCode.fill(1);
    Epsilon.fill(1);
    Multiplicity.fill(1);
    FDeriv.assign(un, ud, -1.0f);
    SigFDeriv.assign(un, ud, 0.0f);
    FhEst.assign(un, ud, -1.0f);
    SigFhEst.assign(un, ud, 0.0f);
    EhDeriv.assign(un, ud, -1.0f);
}

void HeavyAtomDataBlock::Reset() {
    const PanelSink keep = gPanel;
    *this = HeavyAtomDataBlock{};
    gPanel = keep;
}

void DeclareDerivative(std::string_view element, std::string_view fileName, int lineNumber, int& status) {
    auto& d = HeavyAtomData;
    status = 0;
    if (d.NDeriv >= kMaxDerivatives) {
        ShowMessage("Warning", std::string("At most 4 derivatives can be given: the derivative of line ") +
                                   std::to_string(lineNumber) + " of " + std::string(Trimmed(fileName)) + " is refused",
                    8);
        status = -1;
        return;
    }
    d.NDeriv += 1;
    d.DerivAtom(d.NDeriv) = Padded(Trimmed(element), 2);
}

// ------------------------------------------------------------ Wilson plots

void NormalizeNativeDerivative(float& scale, float& bfactor, float& derivScale, float& derivB, int derivative, int& status) {
    auto& d = HeavyAtomData;
    WriteListing("**********************************************");
    WriteListing("*  Normalization Procedure Native/Derivative  ");
    WriteListing("**********************************************");
    const int ntyp = CrystalData.nSpecies, nder = d.NDeriv;
    std::array<float, 560> Md{};
    int heavy = 0;
    if (derivative >= 1)
        for (int t = ntyp - nder + 1; t <= ntyp; ++t)
            if (t >= 1 && SameElement(CrystalData.speciesSymbol(t), d.DerivAtom(derivative))) heavy = t;
    for (int k = 0; k < 560; ++k) {
        const float s2 = 0.0001f * static_cast<float>(k * k);
        float m = 0;
        for (int t = 1; t <= ntyp - nder; ++t) {
            const float f = ScatteringFactor(t, s2);
            m += static_cast<float>(CrystalData.speciesInCell(t)) * f * f;
        }
        d.MeanIntensityCurve[static_cast<size_t>(k)] = m;
        Md[static_cast<size_t>(k)] = m;
        if (heavy > 0) {
            const float f = ScatteringFactor(heavy, s2);
            Md[static_cast<size_t>(k)] += static_cast<float>(CrystalData.speciesInCell(heavy)) * f * f * d.OccHeavy * d.OccHeavy;
        }
    }
    const float nc = CentringCount();
    for (int i = 1; i <= d.nrefl; ++i) {
        int hkl[3] = {d.H(i), d.K(i), d.L(i)};
        float eps = 1;
        int m = 1;
        ReflectionEpsilon(hkl, eps, m);
        d.Epsilon(i) = eps;
        d.Multiplicity(i) = m;
        const float mi = InterpolateCurve(d.MeanIntensityCurve, d.Rho(i));
        d.E2Native(i) = mi > 0 ? d.FNative(i) * d.FNative(i) / nc / (eps * mi) : 0.0f;
        d.E2NativeCopy(i) = d.E2Native(i);
        if (derivative >= 1) {
            const float md = InterpolateCurve(Md, d.Rho(i));
            const float fd = d.FDeriv(i, derivative);
            d.E2Deriv(i) = (md > 0 && fd >= 0) ? fd * fd / nc / (eps * md) : 0.0f;
            d.E2DerivCopy(i) = d.E2Deriv(i);
        }
    }
    const int npts = WilsonPointsFor(d.nrefl);
    d.WilsonPointCount = npts;
    if (d.nrefl < 1) {
        WriteListing(" ");
        WriteListing(" *** error *** no reflections supplied");
        status = -1;
        return;
    }
    if (d.PrintLevel >= 1) WriteListing(FortranWrite("(A,I3)", {" number of points on wilson plot =", npts}));
    ShowStatus(" Computing Wilson plot");
    FitInput in;
    for (int i = 1; i <= d.nrefl; ++i) {
        const bool use = derivative == 0 || d.FDeriv(i, derivative) >= 0;
        in.s2.push_back(d.Rho(i));
        in.e2a.push_back(d.E2Native(i));
        in.e2b.push_back(derivative >= 1 ? d.E2Deriv(i) : 0.0f);
        in.weight.push_back(use ? static_cast<float>(d.Multiplicity(i)) : 0.0f);
    }
    if (derivative == 0) {
        in.smin = d.RhoMin, in.smax = d.RhoMax;
        float K = d.OverallScale, B = d.OverallB;
        if (WilsonFit(in, npts, K, B)) d.OverallScale = K, d.OverallB = B;
        else status = -1;
        scale = d.OverallScale;
        bfactor = d.OverallB;
    } else {
        in.smin = d.RhoMinDeriv, in.smax = d.RhoMaxDeriv;
        in.ratio = true;
        float K = d.OverallScale, B = d.OverallB;
        if (WilsonFit(in, npts, K, B)) d.OverallScale = K, d.OverallB = B;
        else status = -1;
        derivScale = d.OverallScale > 0 ? scale / d.OverallScale : 1.0f;
        derivB = bfactor - d.OverallB;
    }
}

// ------------------------------------------------------------ heavy-atom estimates

void ExpDistribution(float x, const std::vector<float>& a, float& y, std::vector<float>& dyda) {
    const float A = a.back();
    const float e = std::exp(-A * x);
    y = A * e;
    dyda.assign(a.size(), 0.0f);
    dyda.back() = (1 - A * x) * e;
}

bool gaussj(Array2<float>& a, int n, Array2<float>& b, int m) {
    std::vector<int> indxc(static_cast<size_t>(n) + 1), indxr(static_cast<size_t>(n) + 1), ipiv(static_cast<size_t>(n) + 1, 0);
    for (int i = 1; i <= n; ++i) {
        float big = 0;
        int irow = 0, icol = 0;
        for (int j = 1; j <= n; ++j) {
            if (ipiv[static_cast<size_t>(j)] == 1) continue;
            for (int k = 1; k <= n; ++k) {
                if (ipiv[static_cast<size_t>(k)] == 0) {
                    if (std::fabs(a(j, k)) >= big) big = std::fabs(a(j, k)), irow = j, icol = k;
                } else if (ipiv[static_cast<size_t>(k)] > 1) {
                    WriteListing(" singular matrix in gaussj");
                    return false;
                }
            }
        }
        if (icol == 0) {
            WriteListing(" singular matrix in gaussj");
            return false;
        }
        ++ipiv[static_cast<size_t>(icol)];
        if (irow != icol) {
            for (int l = 1; l <= n; ++l) std::swap(a(irow, l), a(icol, l));
            for (int l = 1; l <= m; ++l) std::swap(b(irow, l), b(icol, l));
        }
        indxr[static_cast<size_t>(i)] = irow;
        indxc[static_cast<size_t>(i)] = icol;
        if (a(icol, icol) == 0) {
            WriteListing(" singular matrix in gaussj");
            return false;
        }
        const float pivinv = 1 / a(icol, icol);
        a(icol, icol) = 1;
        for (int l = 1; l <= n; ++l) a(icol, l) *= pivinv;
        for (int l = 1; l <= m; ++l) b(icol, l) *= pivinv;
        for (int ll = 1; ll <= n; ++ll) {
            if (ll == icol) continue;
            const float dum = a(ll, icol);
            a(ll, icol) = 0;
            for (int l = 1; l <= n; ++l) a(ll, l) -= a(icol, l) * dum;
            for (int l = 1; l <= m; ++l) b(ll, l) -= b(icol, l) * dum;
        }
    }
    for (int l = n; l >= 1; --l)
        if (indxr[static_cast<size_t>(l)] != indxc[static_cast<size_t>(l)])
            for (int k = 1; k <= n; ++k) std::swap(a(k, indxr[static_cast<size_t>(l)]), a(k, indxc[static_cast<size_t>(l)]));
    return true;
}

namespace {

// Curvature, gradient and chi^2 of the one-parameter fit.
void LmCurvature(const std::vector<float>& x, const std::vector<float>& y, const std::vector<float>& sig, float A,
                 float& alpha, float& beta, float& chi2) {
    alpha = beta = chi2 = 0;
    std::vector<float> a{A}, dyda;
    for (size_t i = 0; i < x.size(); ++i) {
        float ym = 0;
        ExpDistribution(x[i], a, ym, dyda);
        const float w = sig[i] > 0 ? 1 / (sig[i] * sig[i]) : 0.0f;
        const float dy = y[i] - ym;
        alpha += dyda[0] * dyda[0] * w;
        beta += dy * dyda[0] * w;
        chi2 += dy * dy * w;
    }
}

// Safe values after an estimate that the data do not allow.
void EstimateNotPossible(int H, const std::string& why) {
    auto& d = HeavyAtomData;
    const int nsym = SymmetryOperatorCount();
    const float nc = CentringCount();
    WriteListing(" heavy-atom estimate not possible (" + why + ")");
    Panel("Derivative " + ElementText(d.DerivAtom(d.IDeriv), 2) + ": heavy-atom estimate not possible");
    d.EstimatePossible(d.IDeriv) = 0;
    d.NHeavyAU = 1;
    d.OccHeavy = 1;
    if (H >= 1 && H <= CrystalData.nSpecies) {
        CrystalData.speciesInCell(H) = static_cast<int>(static_cast<float>(nsym) * nc);
        const float z = static_cast<float>(std::max(1, CrystalData.speciesZ(H)));
        const float sigH = static_cast<float>(CrystalData.speciesInCell(H)) * z * z;
        d.s3s2 = z * std::sqrt(nc / sigH);
    } else {
        d.s3s2 = 1;
    }
    if (d.IDeriv >= 1 && d.IDeriv <= 5) d.S3S2Deriv(d.IDeriv) = d.s3s2;
}

void EstimateMode1() {
    auto& d = HeavyAtomData;
    const int id = d.IDeriv;
    const int H = d.DerivSpecies(id);
    WriteListing(ListWrite({"******************************************"}));
    WriteListing(ListWrite({"*      <sigH>  Estimate                   *"}));
    WriteListing(ListWrite({"******************************************"}));
    d.EstimatePossible(id) = 1;
    // native shell means of FN^2
    std::array<double, 13> sum{}, cnt{};
    const float range = d.RhoMax - d.RhoMin;
    auto shell12 = [&](float rho) {
        const int j = range > 0 ? static_cast<int>((rho - d.RhoMin) * 12 / range) + 1 : 1;
        return std::clamp(j, 1, 12);
    };
    for (int i = 1; i <= d.nrefl; ++i) {
        const int j = shell12(d.Rho(i));
        sum[static_cast<size_t>(j)] += d.FNative(i) * d.FNative(i);
        cnt[static_cast<size_t>(j)] += 1;
    }
    double sn = 0, sd = 0;
    for (int i = 1; i <= d.nrefl; ++i)
        if (d.FDeriv(i, id) > 0) sn += d.FNative(i), sd += d.FDeriv(i, id);
    if (sd <= 0) return EstimateNotPossible(H, "no measured derivative amplitudes");
    const double ratio = sn / sd;
    d.RhoMaxDeriv = 0;
    d.RhoMinDeriv = 999;
    std::vector<float> xs;
    float xmax = 0, xmin = 99999;
    for (int i = 1; i <= d.nrefl; ++i) {
        if (d.FDeriv(i, id) < 0) continue;
        d.RhoMaxDeriv = std::max(d.RhoMaxDeriv, d.Rho(i));
        d.RhoMinDeriv = std::min(d.RhoMinDeriv, d.Rho(i));
        const int j = shell12(d.Rho(i));
        const double mean = cnt[static_cast<size_t>(j)] > 0 ? sum[static_cast<size_t>(j)] / cnt[static_cast<size_t>(j)] : 0;
        if (mean <= 0) continue;
        const double fd = ratio * d.FDeriv(i, id);
        const float x = static_cast<float>(std::fabs(fd * fd - d.FNative(i) * d.FNative(i)) / mean);
        if (x > 1.5f) continue;
        xs.push_back(x);
        xmax = std::max(xmax, x);
        xmin = std::min(xmin, x);
    }
    const int n = static_cast<int>(xs.size());
    // values equal to within rounding carry no heavy-atom signal
    if (n == 0 || !(xmax - xmin > 1e-4f)) return EstimateNotPossible(H, "no spread of isomorphous differences");
    const float w = (xmax - xmin) / 150;
    std::array<int, 151> hist{};
    for (float x : xs) hist[static_cast<size_t>(std::clamp(static_cast<int>((x - xmin) * 150 / (xmax - xmin)) + 1, 1, 150))]++;
    int npts = 150;
    for (int k = 2; k <= 150; ++k)
        if (hist[static_cast<size_t>(k)] == 0) {
            npts = k - 1;
            break;
        }
    std::vector<float> X, P, S;
    for (int k = 1; k <= npts; ++k) {
        X.push_back(static_cast<float>(k - 1) * w);
        P.push_back(static_cast<float>(hist[static_cast<size_t>(k)]) / (static_cast<float>(n) * w));
        S.push_back(0.001f * P.back());
    }
    float A = P[0];
    WriteListing(FortranWrite("(4X,A,F8.4,I6)", {"A initial=", A, npts}));
    // one Levenberg-Marquardt step on the single parameter A
    float alpha = 0, beta = 0, chi0 = 0, chi1 = 0, lambda = 0.001f;
    LmCurvature(X, P, S, A, alpha, beta, chi0);
    Array2<float> am(1, 1, alpha * (1 + lambda)), bm(1, 1, beta);
    if (!gaussj(am, 1, bm, 1)) return EstimateNotPossible(H, "singular matrix in the distribution fit");
    const float delta = bm(1, 1);
    float a1 = 0, b1 = 0;
    LmCurvature(X, P, S, A + delta, a1, b1, chi1);
    float chi2;
    if (chi1 < chi0) A += delta, chi2 = chi1, lambda = 0.0001f;
    else chi2 = chi0, lambda = 0.01f;
    WriteListing("");
    WriteListing(FortranWrite("(4X,A,I2,T18,A,F12.1,T43,A,1PE9.2)", {"Iteration #", 1, " Chi-squared: ", chi2, " ALAMDA: ", lambda}));
    WriteListing(FortranWrite("(4X,A,F8.4)", {"A estimate=", A}));
    if (!(A * A > 1)) return EstimateNotPossible(H, "distribution parameter not above 1");
    if (!(d.RhoMinDeriv > 0) || !(d.RhoMaxDeriv > 0)) return EstimateNotPossible(H, "no resolution range");
    const float dmax = 0.5f / std::sqrt(d.RhoMinDeriv), dmin = 0.5f / std::sqrt(d.RhoMaxDeriv);
    const float r = std::pow((dmin - dmax) / (dmin + dmax), 2.0f);
    const float sigHsigP = std::min(r, 1.0f) / (A * A - 1);
    double sumP = 0;
    for (int t = 1; t <= NativeSpeciesCount(); ++t)
        sumP += static_cast<double>(CrystalData.speciesInCell(t)) * CrystalData.speciesZ(t) * CrystalData.speciesZ(t);
    const float sigH = static_cast<float>(sumP) * sigHsigP;
    if (H < 1 || H > CrystalData.nSpecies) return EstimateNotPossible(H, "heavy-atom species not in the cell content");
    const float zH = static_cast<float>(CrystalData.speciesZ(H));
    const int nsym = SymmetryOperatorCount();
    const float nc = CentringCount();
    if (!(sigH > 0) || !(zH > 0) || !std::isfinite(sigH)) return EstimateNotPossible(H, "no heavy-atom scattering");
    int nau = static_cast<int>(std::lround(sigH / (0.5f * zH * zH * static_cast<float>(nsym) * nc)));
    if (nau <= 1) nau = 1;
    d.NHeavyAU = nau;
    CrystalData.speciesInCell(H) = static_cast<int>(static_cast<float>(nsym * nau) * nc);
    d.OccHeavy = std::min(1.0f, std::sqrt(sigH / (static_cast<float>(nsym * nau) * nc * zH * zH)));
    d.s3s2 = zH * std::sqrt(nc / sigH);
    if (id <= 5) d.S3S2Deriv(id) = d.s3s2;
    const std::string sym = ElementText(CrystalData.speciesSymbol(H), 4);
    WriteListing("");
    WriteListing(std::string(18, ' ') + "Derivative:  " + sym);
    WriteListing(std::string(18, ' ') + "*********************");
    WriteListing(std::string(18, ' ') + FortranWrite("(A,F7.3)", {"sigH/sigP =", sigHsigP}));
    WriteListing(std::string(18, ' ') + FortranWrite("(A,F10.3)", {"sigH =", sigH}));
    WriteListing(std::string(18, ' ') + FortranWrite("(A,F7.3)", {"s3s2 =", d.s3s2}));
    WriteListing(std::string(18, ' ') + FortranWrite("(A,I5)", {"n. atom in u.a  =", nau}));
    WriteListing(std::string(18, ' ') + FortranWrite("(A,F5.2)", {"<occ>  =", d.OccHeavy}));
    Panel("Nr. of " + sym + "Atoms (estimated):" + FormatI(nau, 4) + "  (" + FormatF(d.OccHeavy, 5, 2) + ")");
}

void EstimateMode2() {
    auto& d = HeavyAtomData;
    const int id = d.IDeriv;
    const int H = d.DerivSpecies(id);
    WriteListing(ListWrite({"******************************************"}));
    WriteListing(ListWrite({"*                 |Fh| Estimate           *"}));
    WriteListing(ListWrite({"******************************************"}));
    d.NMeasDeriv = 0;
    for (int i = 1; i <= d.nrefl; ++i)
        if (d.FDeriv(i, id) > 0) ++d.NMeasDeriv;
    int nshell = std::clamp(static_cast<int>(8 * std::log10(0.05 * std::max(d.NMeasDeriv, 100) + 0.5)), 1, 100);
    const float range = d.RhoMaxDeriv - d.RhoMinDeriv;
    if (!(range > 0)) nshell = 1; // a degenerate range: one shell
    auto shellOf = [&](float rho) {
        const int j = range > 0 ? static_cast<int>((rho - d.RhoMinDeriv) * static_cast<float>(nshell) / range) + 1 : 1;
        return std::clamp(j, 1, nshell);
    };
    const int nsym = SymmetryOperatorCount();
    const float nc = CentringCount();
    std::vector<double> sT(static_cast<size_t>(nshell) + 1), sQ(sT.size()), sH(sT.size()), sP(sT.size()), cnt(sT.size());
    std::vector<float> sumHe(static_cast<size_t>(d.nrefl) + 1, 0.0f);
    for (int i = 1; i <= d.nrefl; ++i) {
        if (d.FDeriv(i, id) < 0) continue;
        const float s = d.Rho(i);
        double sumP = 0;
        for (int k = 1; k <= CrystalData.nSpecies; ++k) {
            if (k == H) continue;
            const float f = ScatteringFactor(k, s);
            sumP += static_cast<double>(CrystalData.speciesInCell(k)) * nsym * nc * f * f * std::exp(-2 * d.BNative * s);
        }
        const double sumPe = d.Epsilon(i) * nc * sumP;
        double sumH = 0;
        if (H >= 1 && H <= CrystalData.nSpecies) {
            const float f = ScatteringFactor(H, s);
            sumH = f * f * nsym * d.NHeavyAU * d.OccHeavy * d.OccHeavy * std::exp(-2 * d.BDeriv * s);
        }
        const double sumHe_ = d.Epsilon(i) * nc * sumH;
        sumHe[static_cast<size_t>(i)] = static_cast<float>(sumHe_);
        const double sf = d.SigFNative(i), sd = d.SigFDeriv(i, id);
        const double qs = sumHe_ > 0 ? (sf * sf + sd * sd) / sumHe_ : 0;
        const size_t j = static_cast<size_t>(shellOf(s));
        sT[j] += sumPe + sumHe_, sQ[j] += qs, sH[j] += sumHe_, sP[j] += sumPe, cnt[j] += 1;
    }
    for (size_t j = 1; j < sT.size(); ++j)
        if (cnt[j] > 0) sT[j] /= cnt[j], sQ[j] /= cnt[j], sH[j] /= cnt[j], sP[j] /= cnt[j];
    const double quarter = 1 - 3.14159265358979 / 4;
    for (int i = 1; i <= d.nrefl; ++i) {
        if (d.FDeriv(i, id) < 0) {
            d.FhEst(i, id) = -1;
            d.SigFhEst(i, id) = 0;
            continue;
        }
        const size_t j = static_cast<size_t>(shellOf(d.Rho(i)));
        const double D = sT[j] - sP[j];
        d.DWeight(i) = 1;
        const float m = std::max(0.9f, d.Fom(i));
        d.Fom(i) = m;
        const double delta = d.FNative(i) - d.FDeriv(i, id);
        double e = 0;
        if (D > 0) {
            const double q = 1 + (sH[j] / D) * (delta * delta / D - 1);
            if (q >= 0) d.Weight(i) = 1, e = std::sqrt(std::sqrt(q));
        }
        double rad = (sT[j] > 0 && m < 1) ? quarter * (1 - sH[j] / sT[j] - m * m) / (1 - m * m) : 0;
        const double se = rad > 0 ? std::sqrt(rad) : 0;
        const double root = std::sqrt(std::max(0.0f, sumHe[static_cast<size_t>(i)]));
        d.FhEst(i, id) = static_cast<float>(e * root);
        d.SigFhEst(i, id) = static_cast<float>(se * root);
    }
}

} // namespace

void EstimateHeavyAtoms(int mode) {
    if (mode != 1 && mode != 2) return;
    RhoLimits();
    if (mode == 1) EstimateMode1();
    else EstimateMode2();
}

// ------------------------------------------------------------ sigmaA

void sigmaAheavy(int derivative, int /*printing*/) {
    auto& d = HeavyAtomData;
    const int nr = d.nrefl;
    std::vector<std::pair<float, int>> sorted;
    for (int i = 1; i <= nr; ++i) sorted.push_back({d.FDeriv(i, derivative), i});
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (int i = 1; i <= nr; ++i) {
        d.E2Native(i) = sorted[static_cast<size_t>(i - 1)].first;
        d.SortTags(i) = sorted[static_cast<size_t>(i - 1)].second;
    }
    int n = 0;
    while (n < nr && sorted[static_cast<size_t>(n)].first > 0) ++n;
    d.NMeasDeriv = n;
    d.SigmaARefl.fill(0);
    d.ShellSigmaA.clear();
    d.ShellD.clear();
    if (n == 0) return;
    Array1<float> s(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) s(k) = std::sqrt(std::max(0.0f, d.Rho(d.SortTags(k))));
    int shells = SigmaAShellCountFor(n);
    Array2<float> windows;
    Array1<float> limits;
    Array1<int> shellIndex;
    SigmaAByShell(windows, limits, shellIndex, s, n, shells, 1);
    std::vector<int> shellOf(shellIndex.vec());
    const float C = std::max(1.0f, SymmetryData.latticeMultiplicity);
    const size_t S = static_cast<size_t>(shells) + 1;
    std::vector<double> wc(S), Nn(S), Dd(S), eo2(S), ec2(S), eoc(S), Q(S), cntPlain(S);
    for (int k = 0; k < n; ++k) {
        const int t = d.SortTags(k + 1);
        const size_t i = static_cast<size_t>(shellOf[static_cast<size_t>(k)]);
        const double w = d.PhaseCode(t) > 1 ? 1 : 2;
        wc[i] += w;
        Nn[i] += w * d.FNative(t) * d.FNative(t) / (d.Epsilon(t) * C);
        Dd[i] += w * d.FDeriv(t, derivative) * d.FDeriv(t, derivative) / (d.Epsilon(t) * C);
    }
    for (size_t i = 1; i < S; ++i)
        if (wc[i] > 0) Nn[i] /= wc[i], Dd[i] /= wc[i];
    for (int k = 0; k < n; ++k) {
        const int t = d.SortTags(k + 1);
        const size_t i = static_cast<size_t>(shellOf[static_cast<size_t>(k)]);
        const double g = std::sqrt(std::max(1e-30, Nn[i] * d.Epsilon(t) * C));
        const double gd = std::sqrt(std::max(1e-30, Dd[i] * d.Epsilon(t) * C));
        const double Eo = d.FNative(t) / g, sEo = d.SigFNative(t) / g;
        const double Ec = d.FDeriv(t, derivative) / gd, sEc = d.SigFDeriv(t, derivative) / g;
        eo2[i] += Eo * Eo, ec2[i] += Ec * Ec, eoc[i] += Eo * Eo * Ec * Ec, Q[i] += (1 + sEo * sEo) * (1 + sEc * sEc);
        cntPlain[i] += 1;
    }
    std::vector<double> P(S);
    double meanP = 0;
    for (size_t i = 1; i < S; ++i) {
        if (cntPlain[i] > 0) eo2[i] /= cntPlain[i], ec2[i] /= cntPlain[i], eoc[i] /= cntPlain[i], Q[i] /= cntPlain[i];
        else if (i > 1) // a shell left empty between two equal limits takes its neighbour's means
            eo2[i] = eo2[i - 1], ec2[i] = ec2[i - 1], eoc[i] = eoc[i - 1], Q[i] = Q[i - 1], Nn[i] = Nn[i - 1], Dd[i] = Dd[i - 1];
        P[i] = (eo2[i] > 0 && ec2[i] > 0) ? eoc[i] / (eo2[i] * ec2[i]) : 1;
        meanP += P[i];
    }
    meanP /= static_cast<double>(shells);
    if (meanP < 1.1)
        for (size_t i = 1; i < S; ++i) Q[i] = 1;
    for (int pass = 0; pass < shells && shells > 1; ++pass)
        for (int i = 1; i <= shells; ++i)
            if (P[static_cast<size_t>(i)] - Q[static_cast<size_t>(i)] < 0.01) {
                if (i == shells) P[static_cast<size_t>(i)] = P[static_cast<size_t>(i) - 1];
                else if (i == 1) P[1] = P[2];
                else P[static_cast<size_t>(i)] = (P[static_cast<size_t>(i) - 1] + P[static_cast<size_t>(i) + 1]) / 2;
            }
    double total = 0;
    for (size_t i = 1; i < S; ++i) {
        double sa = P[i] > Q[i] ? std::sqrt(P[i] - Q[i]) : (P[i] > 1 ? std::sqrt(P[i] - 1) : 0);
        sa = std::max(sa, 0.05);
        const double df = std::min(1.0, std::max(0.0, std::min(1.0, sa) * std::max(1.0, Dd[i] > 0 ? std::sqrt(Nn[i] / Dd[i]) : 1.0)));
        d.ShellSigmaA.push_back(static_cast<float>(sa));
        d.ShellD.push_back(static_cast<float>(df));
        total += std::fabs(sa);
    }
    if (total < 0.0001) {
        WriteListing(" !!!!! errore sum(sigmaA)=0 ");
        FatalStop(" ");
        return;
    }
    for (int k = 0; k < n; ++k) {
        const int t = d.SortTags(k + 1);
        const size_t i = static_cast<size_t>(shellOf[static_cast<size_t>(k)]);
        d.SigmaARefl(t) = d.ShellSigmaA[i - 1];
        d.DWeight(t) = d.ShellD[i - 1];
    }
}

// ------------------------------------------------------------ the section

namespace {

// Wilson plot of the |FH| estimates of derivative d in a cell of its heavy
// atoms alone; EhDeriv receives the normalised values.
bool HeavyAtomWilsonPlot(int deriv, int phasingAtEntry, int weakAtEntry, int& status) {
    auto& d = HeavyAtomData;
    const float nc = CentringCount();
    std::array<float, 560> curve{};
    const int t = 1; // the one-species cell
    for (int k = 0; k < 560; ++k) {
        const float s2 = 0.0001f * static_cast<float>(k * k);
        const float f = ScatteringFactor(t, s2);
        curve[static_cast<size_t>(k)] = static_cast<float>(CrystalData.speciesInCell(t)) * f * f;
    }
    FitInput in;
    std::vector<float> z(static_cast<size_t>(d.nrefl) + 1, 0.0f);
    float smin = std::numeric_limits<float>::max(), smax = -smin;
    int measured = 0;
    for (int i = 1; i <= d.nrefl; ++i) {
        const float f = d.FhEst(i, deriv);
        const float m = InterpolateCurve(curve, d.Rho(i));
        const bool use = f >= 0 && m > 0;
        z[static_cast<size_t>(i)] = use ? f * f / nc / (d.Epsilon(i) * m) : 0.0f;
        in.s2.push_back(d.Rho(i));
        in.e2a.push_back(z[static_cast<size_t>(i)]);
        in.e2b.push_back(0);
        in.weight.push_back(use ? static_cast<float>(d.Multiplicity(i)) : 0.0f);
        if (use) smin = std::min(smin, d.Rho(i)), smax = std::max(smax, d.Rho(i)), ++measured;
    }
    in.smin = smin, in.smax = smax;
    float K = 1, B = 0;
    if (!WilsonFit(in, WilsonPointsFor(measured), K, B)) {
        status = -1;
        return false;
    }
    d.OverallScale = K, d.OverallB = B;
    for (int i = 1; i <= d.nrefl; ++i) {
        if (d.FhEst(i, deriv) < 0) continue;
        const float e2 = K * z[static_cast<size_t>(i)] * std::exp(2 * B * d.Rho(i));
        d.EhDeriv(i, deriv) = std::sqrt(std::max(0.0f, e2));
    }
    // What the E step of a Wilson plot sets in the reflection counts: the
    // strongest reflections to phase, the weakest ones, the selection
    // amplitude (row 7 of the table of tenths of the amplitudes), B and K.
    int nStrong = 0, nWeak = 0;
    std::vector<float> amplitudes;
    for (int i = 1; i <= d.nrefl; ++i) {
        if (d.FhEst(i, deriv) < 0) continue;
        amplitudes.push_back(d.FhEst(i, deriv));
        if (d.EhDeriv(i, deriv) > DataSettings.ESelect) ++nStrong;
        else if (d.EhDeriv(i, deriv) <= DataSettings.EWeak) ++nWeak;
    }
    std::sort(amplitudes.begin(), amplitudes.end(), std::greater<float>());
    const int len = static_cast<int>(amplitudes.size());
    const int rank = std::min(7 * std::max(1, len / 10), len);
    auto& C = ReflectionCounts;
    C.NPhasing = std::min({phasingAtEntry, nStrong, 4000});
    C.NWeak = std::min({weakAtEntry, nWeak, 1000});
    C.FSelect = rank > 0 ? amplitudes[static_cast<size_t>(rank - 1)] : 0.0f;
    C.WilsonB = B;
    C.WilsonK = K;
    if (deriv >= 1 && deriv <= 5) {
        auto& st = d.DerivStats(deriv);
        st.fill(0);
        st[0] = static_cast<float>(C.NPhasing);
        st[1] = static_cast<float>(C.NWeak);
        st[2] = C.FSelect;
        st[3] = B;
        st[4] = K;
    }
    return true;
}

} // namespace

std::string DerivativeDataUsedText() {
    const auto& d = HeavyAtomData;
    std::string text = "Derivative data used:";
    for (int k = 1; k <= d.NDeriv; ++k) {
        std::string sym = ElementText(d.DerivAtom(k), 2);
        if (sym.size() == 2 && sym[1] == ' ') sym.resize(1);
        text += " " + sym + ",";
    }
    if (text.back() == ',') text.back() = ' ';
    else text += ' ';
    return text;
}

void HeavyAtomDataSection(int& status) {
    auto& d = HeavyAtomData;
    if (RiflessiHoldsDerivatives(ReflectionCounts.nrefl, d.NDeriv)) LoadHeavyAtomDataFromRiflessi();
    const int phasingAtEntry = ReflectionCounts.NPhasing, weakAtEntry = ReflectionCounts.NWeak;
    RhoLimits();
    // the working cell content, restored for every derivative
    const CrystalDataBlock savedCrystal = CrystalData;
    d.KNative = 1, d.BNative = 0;
    float s1 = 0, s2 = 0;
    NormalizeNativeDerivative(d.KNative, d.BNative, s1, s2, 0, status);
    WriteListing(ListWrite({"Native:", d.nrefl, d.KNative, d.BNative}));
    const float rootK = std::sqrt(std::max(0.0f, d.KNative));
    for (int i = 1; i <= d.nrefl; ++i) d.FNative(i) *= rootK, d.SigFNative(i) *= rootK;
    Panel("<big><b>Data Section:</b></big>", 5);
    Panel(DerivativeDataUsedText());
    d.S3S2Deriv.fill(0);
    for (int k = 1; k <= d.NDeriv; ++k) {
        CrystalData = savedCrystal;
        d.IDeriv = k;
        EstimateHeavyAtoms(1);
        d.KDeriv = 1, d.BDeriv = 0;
        const int H = d.DerivSpecies(k);
        if (H >= 1 && H <= kMaxSpecies) d.HeavyCount(H) = CrystalData.speciesInCell(H);
        for (int i = 1; i <= d.nrefl; ++i) d.FNative(i) /= rootK, d.SigFNative(i) /= rootK;
        NormalizeNativeDerivative(d.KNative, d.BNative, d.KDeriv, d.BDeriv, k, status);
        WriteListing(ListWrite({"Derivative:", d.KDeriv, d.BDeriv}));
        const float rootKd = std::sqrt(std::max(0.0f, d.KDeriv));
        for (int i = 1; i <= d.nrefl; ++i) {
            if (d.FDeriv(i, k) >= 0) d.FDeriv(i, k) *= rootKd;
            d.SigFDeriv(i, k) *= rootKd;
            d.FNative(i) *= rootK, d.SigFNative(i) *= rootK;
        }
        d.OverallB = d.BDeriv;
        sigmaAheavy(k, 0);
        EstimateHeavyAtoms(2);
        // a cell of the derivative's heavy atoms alone
        int found = 0;
        for (int s = 1; s <= CrystalData.nSpecies && found == 0; ++s)
            if (SameElement(CrystalData.speciesSymbol(s), d.DerivAtom(k))) found = s;
        if (found > 0) {
            CrystalData.speciesZ(1) = CrystalData.speciesZ(found);
            CrystalData.speciesInCell(1) = CrystalData.speciesInCell(found);
            CrystalData.speciesC(1) = CrystalData.speciesC(found);
            CrystalData.speciesA(1) = CrystalData.speciesA(found);
            CrystalData.speciesB(1) = CrystalData.speciesB(found);
        }
        CrystalData.nSpecies = 1;
        for (int i = 1; i <= d.nrefl; ++i) d.EhDeriv(i, k) = -1;
        if (!HeavyAtomWilsonPlot(k, phasingAtEntry, weakAtEntry, status)) {
            CrystalData = savedCrystal;
            return;
        }
    }
    Panel("The structure factor moduli of the heavy atoms (HASF) are estimated.");
    const bool inStore = d.nrefl == ReflectionCounts.nrefl && RiflessiHoldsDerivatives(d.nrefl, d.NDeriv);
    if (inStore) StoreHeavyAtomDataInRiflessi();
    CrystalData = savedCrystal;
    for (int k = 1; k <= d.NDeriv; ++k) {
        const int H = d.DerivSpecies(k);
        if (H >= 1 && H <= CrystalData.nSpecies) CrystalData.speciesInCell(H) = d.HeavyCount(H);
    }
    int refreshed = 0;
    RefreshCellContent(refreshed);
    WriteListing("");
    WriteListing(std::string(12, ' ') + "Atom" + std::string(6, ' ') + "Symbol   Number in cell   Atomic number   Z-eff.");
    for (int s = 1; s <= CrystalData.nSpecies; ++s)
        WriteListing(std::string(10, ' ') + Padded(CrystalData.speciesName(s), 12) + "  " + Padded(CrystalData.speciesSymbol(s), 4) +
                     FormatI(CrystalData.speciesInCell(s), 13) + FormatI(CrystalData.speciesZ(s), 16) +
                     FormatF(static_cast<float>(CrystalData.speciesZ(s)), 14, 3));
    if (inStore) StoreReflectionsInOrder();
}

} // namespace vek
