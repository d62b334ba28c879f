#include "core/density/SigmaAEstimation.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/density/EdmCycleState.h"
#include "core/density/LineFit.h"
#include "core/density/SigmaACycles.h"
#include "core/density/SigmaAShared.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

using namespace sigmaa;

namespace {

void Line(std::initializer_list<FortranValue> items) { WriteListing(ListWrite(items)); }

// Output phase of a combination direction: reduced to 0..360, centric
// phases snapped to their allowed values, whole degrees.
int32_t PhaseOfDirection(float a, float b, int32_t code) {
    float phi = std::fmod(std::atan2(b, a) * kDeg + 3600.0f, 360.0f);
    if (code > 1) SnapCentricPhase(code, phi);
    return static_cast<int32_t>(std::lround(phi));
}

struct Totals {
    int count = 0;
    float angle = 0, fom = 0;
    void Add(float a, float m) { ++count, angle += a, fom += m; }
    float MeanAngle() const { return Quotient(angle, static_cast<float>(count)); }
    float MeanFom() const { return Quotient(fom, static_cast<float>(count)); }
};

} // namespace

int32_t SigmaAEstimation(float& meanSigmaA, int32_t mode, Array1<float>& Fo, const Array1<float>& sigF,
                         const Array1<float>& Eo, const Array1<int32_t>& code, const Array1<float>& s2,
                         const Array1<float>& eps, Array1<float>& Fc, const Array1<int32_t>& phiRef,
                         Array1<int32_t>& phiCalc, Array1<float>& w, const Array1<int32_t>& phiInit,
                         const Array1<float>& mInit, Array1<float>& wvar, Array1<float>& fom, Array1<float>& dl,
                         Array1<float>& eoOut, Array1<float>& ecOut, int32_t n, int32_t no, int32_t nt, int32_t combine,
                         float wInit, float wModel, int32_t report) {
    auto& in = SigmaAInputs;
    auto& cyc = EdmCycleState;
    const bool eMode = mode <= 0;
    const int M = std::abs(mode);
    // Never past the end of an array the caller sized shorter.
    n = std::clamp(n, 0, static_cast<int32_t>(std::min({wvar.size(), fom.size(), dl.size()})));
    nt = std::min<int32_t>(nt, static_cast<int32_t>(std::min({Fo.size(), Fc.size(), w.size(), phiCalc.size(), eoOut.size(),
                                                               ecOut.size(), s2.size(), code.size(), mInit.size()})));
    nt = std::min(nt, n);
    no = std::clamp(no, 0, std::max(nt, 0));
    nt = std::max(nt, no);
    in.StructureFactorMode = 0;
    const float c = std::max(1.0f, SymmetryData.latticeMultiplicity);
    const int K = in.EdmKind;

    // 1. Set-up.
    if (report == 1) {
        Line({"================================="});
        Line({"=  sigmaA  routine", mode, combine});
        Line({"================================="});
    }
    for (int i = 1; i <= n; ++i) fom(i) = 0, dl(i) = 0, wvar(i) = 0;
    const size_t T = static_cast<size_t>(nt) + 1;
    std::vector<int> shellOf(T, 0);
    std::vector<float> eo(T, 0.0f), ec(T, 0.0f), sigE(T, 0.0f), v(T, 0.0f), m(T, 0.0f), eu(T, 0.0f);
    std::vector<int32_t> phiOut(T, 0);
    Array1<float> sAll(static_cast<size_t>(no));
    for (int i = 1; i <= no; ++i) sAll(i) = std::sqrt(std::max(0.0f, s2(i)));

    // 2. Shells.
    int N = SigmaAShellCountFor(no);
    Array2<float> windows;
    Array1<float> L;
    Array1<int> idx;
    SigmaAByShell(windows, L, idx, sAll, no, N, 1);
    for (int i = 1; i <= no; ++i) shellOf[static_cast<size_t>(i)] = std::clamp(idx(i), 1, N);
    const size_t S = static_cast<size_t>(N) + 1;
    std::vector<int> count(S, 0);
    for (int i = 1; i <= no; ++i) ++count[static_cast<size_t>(shellOf[static_cast<size_t>(i)])];
    auto Ls = [&](int s) { return L(static_cast<size_t>(s)); };
    const float nsf = static_cast<float>(N);

    // 3. Counts.
    if (report == 1) {
        int withFc = 0, withEo = 0, withW = 0;
        for (int i = 1; i <= nt; ++i) withFc += Fc(i) > 0, withW += w(i) > 0;
        if (eMode)
            for (int i = 1; i <= nt; ++i) withEo += Eo(i) > 0;
        else
            for (int i = 1; i <= no; ++i) withEo += Fo(i) > 0;
        Line({"Nr riflessi obs:", no});
        Line({"Nr riflessi nobs:", nt - no});
        Line({"Nr riflessi con Fc >0:", withFc});
        Line({eMode ? "Nr riflessi con Eo >0:" : "Nr riflessi con Fo >0:", withEo});
        Line({"Nr riflessi con wt >0:", withW});
    }

    // 4. Overall scale.
    float k = 0;
    {
        float a = 0, b = 0;
        for (int i = 1; i <= no; ++i) a += eMode ? Eo(i) : Fo(i) * Fc(i);
        for (int i = 1; i <= nt; ++i) b += eMode ? Fc(i) : Fc(i) * Fc(i);
        k = Quotient(a, b);
        if (report == 1) Line({eMode ? "scale(Eo,Ec):" : "scale(Fo,Fc):", k});
    }

    // 5. Model factor.
    float f = 1.0f;
    if (M == 5) {
        float smax = -3.4028235e38f;
        for (int i = 1; i <= no; ++i) smax = std::max(smax, s2(i));
        ReflLimits.MaxS2 = smax;
        const float dmin = smax > 0 ? 0.5f / std::sqrt(smax) : 0.0f;
        if (dmin > 1.2f) {
            const float vbar = cyc.startMeanSigmaA;
            if (cyc.edmCycle == 1) f = vbar < 0.45f ? 1.2f : (vbar < 0.5f ? 1.1f : 1.0f);
            else if (cyc.edmCycle >= 2) f = vbar < 0.45f ? 1.3f : (vbar < 0.5f ? 1.1f : 1.0f);
            if (std::abs(K) == 2 && cyc.sigPsigN > 2.0f) f = 1.3f;
            if (report == 1) Line({"dumpPartial A", f, mode, cyc.edmCycle});
        }
    }
    if (std::abs(K) >= 1) {
        const float r = cyc.sigPsigN;
        if (r < 0.4f) f = 1.3f;
        else if (r < 0.6f) f = 1.2f;
        else if (r < 0.7f) f = 1.1f;
        if (cyc.edmCycle != 0 && cyc.edmCycle == cyc.edmCycleCount && cyc.lastCycle == 0) f += 0.2f;
        if (report == 1) Line({"dumpPartial B", f, mode, cyc.edmCycle});
    }
    if (in.UnitScale == 1) f = 1.0f;

    // 6. Shell normalisers.
    Shell W(S), sumN(S), sumP(S);
    auto weightOf = [&](int i) { return code(i) <= 1 ? 2.0f : 1.0f; };
    auto ceOf = [&](int i) { return std::max(1e-6f, c * eps(i)); };
    for (int i = 1; i <= no; ++i) {
        const size_t j = static_cast<size_t>(shellOf[static_cast<size_t>(i)]);
        const float a = weightOf(i), ce = ceOf(i);
        W[j] += a;
        sumN[j] += a * Fo(i) * Fo(i) / ce;
        if (!eMode) sumP[j] += a * f * Fc(i) * Fc(i) / ce;
    }
    std::vector<int> wCount(S, 0);
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        wCount[u] = W[u] > 0;
        if (W[u] > 0) sumN[u] /= W[u], sumP[u] /= W[u];
    }
    FillEmptyShells(sumN, wCount, N);
    FillEmptyShells(sumP, wCount, N);

    // 7. Normalised amplitudes.
    float sumEo = 0, sumEc = 0;
    for (int i = 1; i <= no; ++i) {
        const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
        if (eMode) {
            eo[u] = Eo(i), ec[u] = Fc(i);
        } else {
            eo[u] = Quotient(Fo(i), std::sqrt(ceOf(i) * sumN[j]));
            ec[u] = Quotient(Fc(i), std::sqrt(ceOf(i) * sumP[j]));
        }
        sumEo += eo[u], sumEc += ec[u];
    }
    const float k2 = Quotient(sumEo, sumEc);
    if (report == 1) Line({"scale(Eo,Ec):", k2});

    // 8. R estimator.
    Shell dSum(S), eSum(S), R(S), sigR(S), mR(S);
    float dTot = 0;
    for (int i = 1; i <= no; ++i) {
        const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
        const float d = std::fabs(eo[u] - k2 * ec[u]);
        dSum[j] += d, eSum[j] += eo[u], dTot += d;
    }
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (!(eSum[u] > 0)) continue;
        R[u] = dSum[u] / eSum[u];
        const float d = Ls(s) > 0 ? 0.5f / Ls(s) : 1e30f;
        const float g = d > 7.0f ? 0.7f : (d < 4.5f ? 1.0f : 1.54f - 0.12f * d);
        sigR[u] = std::min(0.75f, g * R[u]);
        mR[u] = std::max(0.01f, 1.0f - sigR[u] * sigR[u]);
    }
    if (report == 1) {
        Line({" <sigN>", ShellMean(sumN, N)});
        Line({" <sigP>", ShellMean(sumP, N)});
        Line({" <sigP>/<sigN>", Quotient(ShellMean(sumP, N), ShellMean(sumN, N))});
    }

    // 9. Error term and moments.
    Shell V(S), eo2(S), ec2(S), eo4(S), ec4(S), e22(S), dd2(S), cosCalc(S);
    float sumSigE = 0;
    for (int i = 1; i <= no; ++i) {
        const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
        sigE[u] = Quotient(sigF(i), std::sqrt(ceOf(i) * sumN[j]));
        v[u] = std::min(1.15f, 1.0f + (M == 4 ? sigE[u] * sigE[u] : sigE[u]));
        const float a2 = eo[u] * eo[u], b2 = ec[u] * ec[u];
        V[j] += v[u], eo2[j] += a2, ec2[j] += b2, eo4[j] += a2 * a2, ec4[j] += b2 * b2, e22[j] += a2 * b2;
        dd2[j] += (eo[u] - ec[u]) * (eo[u] - ec[u]);
        if (w(i) > 0) cosCalc[j] += CosDegrees(phiCalc(i), phiRef(i));
        sumSigE += sigE[u];
    }
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] <= 0) continue;
        const float cnt = static_cast<float>(count[u]);
        for (Shell* a : {&V, &eo2, &ec2, &eo4, &ec4, &e22, &dd2, &cosCalc}) (*a)[u] /= cnt;
    }
    for (Shell* a : {&V, &eo2, &ec2, &eo4, &ec4, &e22, &dd2, &cosCalc}) FillEmptyShells(*a, count, N);
    Shell eo2Kept = eo2, ec2Kept = ec2;
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (!(eo2Kept[u] > 0)) eo2Kept[u] = 1.0f;
        if (!(ec2Kept[u] > 0)) ec2Kept[u] = 1.0f;
    }
    if (report == 1) {
        const float nof = static_cast<float>(std::max(no, 1));
        Line({"<Eo>", sumEo / nof});
        Line({"<Ec>", sumEc / nof});
        Line({"<sigE>", sumSigE / nof});
        Line({"<e>o", ShellMean(V, N)});
        Line({"<Eo2>o", ShellMean(eo2, N)});
        Line({"<Ec2>o", ShellMean(ec2, N)});
        Line({"<(Eo-Ec)2>", ShellMean(dd2, N)});
        Line({"<Eo2Ec2>o", ShellMean(e22, N)});
        Line({"<dphi>", std::acos(std::clamp(ShellMean(cosCalc, N), -1.0f, 1.0f)) * kDeg});
        Line({"R(Eo,Ec)", Quotient(dTot, sumEo)});
    }

    // 10. Normalised moments.
    const float y = M == 4 && V[1] > 0 ? V[1] : 1.0f;
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        V[u] /= y;
        e22[u] = Quotient(e22[u], eo2Kept[u] * ec2Kept[u]);
        eo4[u] = Quotient(eo4[u], eo2Kept[u] * eo2Kept[u]);
        ec4[u] = Quotient(ec4[u], ec2Kept[u] * ec2Kept[u]);
        eo2[u] = ec2[u] = 1.0f;
    }

    // 11. The <Eo-Ec> estimator.
    Shell twoEE(S), diffEst(S);
    for (int i = 1; i <= no; ++i) {
        const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
        twoEE[j] += 2.0f * (eo[u] / std::sqrt(eo2Kept[j])) * (ec[u] / std::sqrt(ec2Kept[j]));
        const float t = std::sqrt(v[u]);
        const float yy = 12.0f * t * (4.0f - kPi * t - 2.0f * dd2[j]) / (kPi * kPi);
        if (yy > 0) diffEst[j] += std::sqrt(yy);
        else diffEst[j] = 0;
    }
    float tauDiff = 0;
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] > 0) twoEE[u] /= static_cast<float>(count[u]), diffEst[u] /= static_cast<float>(count[u]);
    }
    FillEmptyShells(twoEE, count, N);
    FillEmptyShells(diffEst, count, N);
    for (int s = 1; s <= N; ++s) tauDiff += std::fabs(diffEst[static_cast<size_t>(s)]);
    if (tauDiff > 0)
        for (int pass = 0; pass < N; ++pass)
            for (int s = 1; s <= N; ++s)
                if (diffEst[static_cast<size_t>(s)] < 0.0001f) ReplaceByNeighbours(diffEst, s, N);

    // 12. R-based likelihood estimator.
    Shell sig2(S);
    float tau2 = 0;
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        const float xr = InverseBesselRatio(mR[u]);
        if (xr > 0) {
            const float q = twoEE[u] / xr;
            if (q * q + 4.0f * V[u] > 0) sig2[u] = 0.5f * (std::sqrt(q * q + 4.0f * V[u]) - q);
        }
        tau2 += std::fabs(sig2[u]);
    }

    // 13. The <Eo2Ec2> estimator, the default working sigma.
    if (M != 4 && ShellMean(e22, N) < 1.4f)
        for (int s = 1; s <= N; ++s) V[static_cast<size_t>(s)] = 1.0f;
    for (int pass = 0; pass < N; ++pass)
        for (int s = 1; s <= N; ++s)
            if (e22[static_cast<size_t>(s)] - V[static_cast<size_t>(s)] < 0.01f) ReplaceByNeighbours(e22, s, N);
    Shell sigma(S);
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        float val = 0;
        if (V[u] < e22[u]) val = std::sqrt(e22[u] - V[u]);
        else if (e22[u] > 1.0f) val = std::sqrt(e22[u] - 1.0f);
        sigma[u] = std::max(val, 0.05f);
    }

    // 14. The correlation estimator.
    Shell sigCC(S);
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        const float cov = e22[u] - eo2[u] * ec2[u];
        const float var = (eo4[u] - eo2[u] * eo2[u]) * (ec4[u] - ec2[u] * ec2[u]);
        if (count[u] > 0 && cov > 0 && var > 0) {
            sigCC[u] = std::sqrt(cov / std::sqrt(var));
        } else {
            sigCC[u] = 0.05f;
            if (report >= 1) WriteListing(" CC(Eo2,Ec2) < 0.0 ==> sigmaA = 0.05");
        }
    }

    // 15. Choice of estimator.
    int Mu = M;
    if (M == 1) {
        if (K == 0 && ShellMean(e22, N) < 1.2f) {
            sigma = sigCC;
            if (report >= 1) WriteListing(" Cambiato con sigmaCC");
        }
    } else if (M == 2) {
        if (tau2 > 0) sigma = sig2;
        else Mu = 1;
    } else if (M == 3) {
        if (tauDiff > 0) sigma = diffEst;
        else Mu = 1;
    } else if (M < 4 || M > 6) {
        Mu = 0;
    }
    if (Mu != M) Line({"Cambiato da", M, " a ", Mu});
    int32_t status = 0;
    float total = 0;
    for (int s = 1; s <= N; ++s) total += std::fabs(sigma[static_cast<size_t>(s)]);
    float sigBar = total / nsf;
    if (report == 1) Line({"averSig", sigBar});
    if (total < 0.0001f) {
        WriteListing(" !!!!! errore sum(sigmaA)=0 ");
        for (int s = 1; s <= N; ++s) sigma[static_cast<size_t>(s)] = 0.05f;
        sigBar = 0.05f;
        status = -1;
    }
    const Shell saved = sigma;

    // 16. Likelihood cycles.
    bool runCycles = Mu == 1;
    if (Mu == 5) {
        float tn = 0, tp = 0;
        for (int s = 1; s <= N; ++s) tn += sumN[static_cast<size_t>(s)], tp += sumP[static_cast<size_t>(s)];
        if (sigBar > 0.9f || Quotient(tp, tn) > 1.2f / f || cyc.likelihoodSwitch == 1) runCycles = true;
        else Mu = 1;
    }
    if (runCycles) {
        bool converged = false;
        int iteration = 0;
        for (int b = 1; b <= 3 && !converged; ++b) {
            const float t = static_cast<float>(b) * (Mu == 1 ? 0.001f : 0.1f);
            if (report == 1) Line({"threshold", b, t});
            for (iteration = 1; iteration <= 10; ++iteration) {
                if (report >= 1) Line({" Cycle:", iteration});
                std::vector<double> g1(S, 0.0), g2(S, 0.0);
                Shell centricM(S);
                for (int i = 1; i <= no; ++i) {
                    const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
                    const float a = eo[u], bb = ec[u];
                    if (!(a > 0 && bb > 0)) continue;
                    const float sg = sigma[j], den = V[j] - sg * sg;
                    if (std::fabs(den) < 1e-12f) continue;
                    const float x = 2.0f * sg * a * bb / den, xp = 2.0f * a * bb * (V[j] + sg * sg) / (den * den);
                    if (code(i) == 1) {
                        const float mm = BesselRatioPoly(x), r = x > 0.001f ? mm / x : 0.5f;
                        g1[j] += 2.0 * (sg - mm * a * bb);
                        g2[j] += 2.0 * (1.0 - a * bb * (1.0f - r - mm * mm) * xp);
                    } else {
                        const float mm = std::tanh(x / 2.0f);
                        g1[j] += sg - mm * a * bb;
                        g2[j] += 1.0 - 0.5f * a * bb * (1.0f - mm * mm) * xp;
                        centricM[j] += mm;
                    }
                }
                float delta = 0;
                for (int s = 1; s <= N; ++s) {
                    const size_t u = static_cast<size_t>(s);
                    if (count[u] <= 0) continue;
                    const float start = sigma[u];
                    const float d = g2[u] != 0 ? static_cast<float>(g1[u] / g2[u]) : 0.0f;
                    sigma[u] = std::min(sigma[u] - d, 0.999f);
                    delta = std::max(delta, std::fabs(d));
                    if (report >= 1)
                        WriteListing(FortranWrite("(2X,I2,1X,F6.2,1X,F6.3,2X,I5,4(2X,F9.4))",
                                                  {s, Quotient(0.5f, Ls(s)), Ls(s), count[u], start, d, sigma[u],
                                                   centricM[u] / static_cast<float>(count[u])}));
                }
                if (delta < t) {
                    converged = true;
                    break;
                }
            }
        }
        if (report == 1) Line({"sigmaA Cycles:", std::min(iteration, 10), converged ? 1 : 0});
        if (!converged) sigma = saved;
        FillEmptyShells(sigma, count, N);
    }

    // 17. Clamp and damping.
    for (int s = 1; s <= N; ++s) {
        float& sg = sigma[static_cast<size_t>(s)];
        sg = std::min(std::max(sg, 0.05f), 0.999f);
        sg = 0.9f * sg / (1.0f + std::pow(Ls(s), 0.75f));
    }

    // 18. Straight-line fit over the shells beyond 0.9 (sin theta/lambda).
    int f0 = 1;
    for (int s = 1; s <= N; ++s)
        if (Ls(s) > 0.9f) {
            f0 = s;
            break;
        }
    float A = 0, B = 0, sA = 0, sB = 0, chi2 = 0, Q = 1;
    bool fitted = false;
    {
        std::vector<float> fx, fy;
        for (int s = f0; s <= N - 1; ++s) fx.push_back(Ls(s)), fy.push_back(sigma[static_cast<size_t>(s)]);
        if (fx.empty()) A = ShellMean(sigma, N);
        else fitted = FitStraightLine(fx.data(), fy.data(), static_cast<int>(fx.size()), nullptr, 0, A, B, sA, sB, chi2, Q);
    }
    if (report == 1) {
        Line({"sigmaA linear fitting:"});
        if (fitted) {
            WriteListing(FortranWrite("(1X,T5,A,F9.6,T24,A,F9.6)", {"A = ", A, "Uncertainty: ", sA}));
            WriteListing(FortranWrite("(1X,T5,A,F9.6,T24,A,F9.6)", {"B = ", B, "Uncertainty: ", sB}));
        } else {
            WriteListing(FortranWrite("(1X,T5,A,F9.6,T24,A,A)", {"A = ", A, "Uncertainty: ", "n.a."}));
            WriteListing(FortranWrite("(1X,T5,A,F9.6,T24,A,A)", {"B = ", B, "Uncertainty: ", "n.a."}));
        }
        WriteListing(FortranWrite("(1X,T5,A,4X,F10.6)", {"Chi-squared: ", chi2}));
        WriteListing(FortranWrite("(1X,T5,A,F10.6)", {"Goodness-of-fit: ", Q}));
    }

    // 19. Shell factors.
    Shell G(S), D(S), Dl(S);
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        G[u] = Quotient(sigma[u], V[u] - sigma[u] * sigma[u]);
        if (!eMode) D[u] = std::min(1.0f, std::max(0.0f, sigma[u] * std::max(1.0f, std::sqrt(Quotient(sumN[u], sumP[u])))));
        Dl[u] = A > 0 ? std::min(1.0f, std::max(0.0f, sigma[u] / std::sqrt(A))) : 0.0f;
    }
    // 20. First-shell guard.
    if (in.FirstShellSwitch > 0 && N >= 2 && 0.7f * sigma[2] > sigma[1]) sigma[1] = sigma[2];
    // 21. Starting mean of the EDM cycles.
    if (cyc.edmCycle == 0) cyc.startMeanSigmaA = ShellMean(sigma, N);
    if (report == 1) {
        Line({"<e>n", ShellMean(V, N)});
        Line({"<Eo2>n", ShellMean(eo2, N)});
        Line({"<Ec2>n", ShellMean(ec2, N)});
        Line({"<Eo2Ec2>n", ShellMean(e22, N)});
    }

    // 22. Phase weights.
    float wm = wModel, wi = wInit;
    if (combine == 1 && K != 0) wm = 1.0f, wi = std::min(0.5f, cyc.sigPsigN);

    // 23. Observed reflections.
    Shell sumM0(S), sumM(S), sumFom(S), cntM(S), cosM(S), cntM0(S), cosM0(S), cntBoth(S), cosBoth(S), cntOut(S), cosOut(S);
    Totals before, after, single, combined, initCalc;
    for (int i = 1; i <= no; ++i) {
        const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
        const bool acentric = code(i) == 1;
        const float m0 = mInit(i);
        const float X = std::max(0.0f, weightOf(i) * eo[u] * ec[u] * G[j]);
        m[u] = std::min(1.0f, acentric ? BesselRatioPoly(X) : std::tanh(X / 2.0f));
        const float X0 = m0 > 0 ? (acentric ? InverseBesselRatioPoly(m0) : ClampedAtanh(m0)) : 0.0f;
        const float pc = static_cast<float>(phiCalc(i)) * kRad, p0 = static_cast<float>(phiInit(i)) * kRad;
        const float a = wm * X * std::cos(pc) + wi * X0 * std::cos(p0), b = wm * X * std::sin(pc) + wi * X0 * std::sin(p0);
        const float r2 = a * a + b * b;
        if (r2 > 0) {
            const int32_t phi = PhaseOfDirection(a, b, code(i));
            const float xc = std::sqrt(r2);
            if (combine == 1) phiOut[u] = phi, fom(i) = acentric ? BesselRatioPoly(xc) : std::tanh(xc);
            else phiOut[u] = phiCalc(i), fom(i) = m[u];
        } else {
            phiOut[u] = 0, fom(i) = 0;
        }
        const float vr = eo[u] * eo[u] * (1.0f - m[u] * m[u]) + sigE[u] * sigE[u];
        if (in.FirstShellSwitch == 0) wvar(i) = vr > 0 ? std::pow(vr, 0.3f) : 0.0f, dl(i) = Dl[j];
        else if (in.FirstShellSwitch > 0) wvar(i) = sigma[j], dl(i) = V[j] - 1.0f;
        else dl(i) = Dl[j];
        if (m[u] > 0) {
            cntM[j] += 1, cosM[j] += CosDegrees(phiCalc(i), phiRef(i));
            (m0 > 0 ? after : single).Add(AngleDegrees(phiCalc(i), phiRef(i)), m[u]);
        }
        sumM[j] += m[u], sumM0[j] += m0, sumFom[j] += fom(i);
        if (m0 > 0) {
            cntM0[j] += 1, cosM0[j] += CosDegrees(phiInit(i), phiRef(i));
            before.Add(AngleDegrees(phiInit(i), phiRef(i)), m0);
            if (fom(i) > 0) cntBoth[j] += 1, cosBoth[j] += CosDegrees(phiInit(i), phiCalc(i)), initCalc.Add(AngleDegrees(phiInit(i), phiCalc(i)), 0);
        }
        if (fom(i) > 0) {
            cntOut[j] += 1, cosOut[j] += CosDegrees(phiOut[u], phiRef(i));
            if (m0 > 0) combined.Add(AngleDegrees(phiOut[u], phiRef(i)), fom(i));
        }
    }

    // 24. Shell statistics and the reports.
    Shell mo(S), mm(S), mc(S), cosErrO(S), cosErr(S), cosErrC(S), cosIC(S);
    for (int s = 1; s <= N; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] >= 1) {
            const float cnt = static_cast<float>(count[u]);
            mo[u] = sumM0[u] / cnt, mm[u] = sumM[u] / cnt, mc[u] = sumFom[u] / cnt;
        }
        cosErrO[u] = Quotient(cosM0[u], cntM0[u]);
        cosErr[u] = Quotient(cosM[u], cntM[u]);
        cosErrC[u] = Quotient(cosOut[u], cntOut[u]);
        cosIC[u] = Quotient(cosBoth[u], cntBoth[u]);
    }
    if (report == 1) {
        Line({"<wvar>", MeanOfPositive(wvar, n)});
        WriteListing(FortranWrite("(1X,A,1X,A,2X,A,3X,A,2X,A,1X,A,1X,A,1X,A,1X,3X,A,2X,A,3X,A,2X,A,1X,A,2X,A,3X,A,3X,A)",
                                  {"Shell", "res", "sint/l", "NREF", "<Eo2Ec2>", "R(Eo,Ec)", " <Eo-Ec>", "sigmaA", "m_o",
                                   "cosERRo", "m  ", "cosERR ", "m_c", "cosERRc", "D  ", "D_l    "}));
        for (int s = 1; s <= N; ++s) {
            const size_t u = static_cast<size_t>(s);
            WriteListing(FortranWrite("(2X,I2,1X,F6.2,1X,F6.3,2X,I5,4(2X,F7.4),8(' ',F6.3),2X,F6.2)",
                                      {s, Quotient(0.5f, Ls(s)), Ls(s), count[u], e22[u], sigR[u], dd2[u], sigma[u], mo[u],
                                       cosErrO[u], mm[u], cosErr[u], mc[u], cosErrC[u], D[u], Dl[u], V[u]}));
        }
        WriteListing("  " + std::string(116, '_'));
        WriteListing(FortranWrite("(19X,I6,4(2X,F7.4),8F7.3,2(2X,F6.2))",
                                  {no, ShellMean(e22, N), ShellMean(sigR, N), ShellMean(dd2, N), ShellMean(sigma, N),
                                   ShellMean(mo, N), ShellMean(cosErrO, N), ShellMean(mm, N), ShellMean(cosErr, N),
                                   ShellMean(mc, N), ShellMean(cosErrC, N), ShellMean(D, N), ShellMean(Dl, N),
                                   std::acos(std::clamp(ShellMean(cosIC, N), -1.0f, 1.0f)) * kDeg,
                                   Quotient(initCalc.angle, static_cast<float>(before.count))}));
        const char* fmt = "(2X,A,2X,'Nref=',I6,2X,'<dphi>=',F6.2,2X,'<m>=',F6.3,F6.3)";
        if (before.count > 0) {
            Line({"  Combination with Initial Phases"});
            WriteListing(FortranWrite(fmt, {"Before: ", before.count, before.MeanAngle(), before.MeanFom(), wi}));
        }
        if (after.count > 0) WriteListing(FortranWrite(fmt, {"After:  ", after.count, after.MeanAngle(), after.MeanFom(), wm}));
        if (combined.count > 0) {
            WriteListing(FortranWrite("(2X,A,2X,'Nref=',I6,2X,'<dphi>=',F6.2,2X,'<m>=',F6.3)",
                                      {"Combine:", combined.count, combined.MeanAngle(), combined.MeanFom()}));
            SigmaAControl.CombinedMeanFom = combined.MeanFom();
        }
        if (single.count > 0) {
            Line({"  Non Combine reflections"});
            WriteListing(FortranWrite("(10X,'Nref=',I6,2X,'<dphi>=',F6.2,2X,'<m>=',F6.3)",
                                      {single.count, single.MeanAngle(), single.MeanFom()}));
        }
        const std::string dashes(29, '-');
        Line({dashes});
        Line({"sigmaA calc from:"});
        Line({eMode ? "|E|" : "|F|"});
        if (Mu == 1) Line({"<Eo2Ec2>"});
        else if (Mu == 2) Line({"R(EoEc)"});
        else if (Mu == 3) Line({"<Eo-Ec>"});
        Line({"nrefl", no});
        meanSigmaA = ShellMean(sigma, N);
        Line({"<sigmaA>", meanSigmaA});
        int positive = 0;
        float fomSum = 0;
        for (int i = 1; i <= no; ++i) fomSum += fom(i), positive += fom(i) > 0;
        Line({"<m>", Quotient(fomSum, static_cast<float>(positive)), positive});
        const float cp = ShellMean(cosErrC, N);
        Line({"<cosPHI>", cp});
        Line({"<dPHI>", std::acos(std::clamp(cp, -1.0f, 1.0f)) * kDeg});
        Line({"<D>", ShellMean(D, N)});
        Line({"<D>", ShellMean(Dl, N)});
        Line({dashes});
    }

    // 25. Unobserved reflections.
    if (nt > no) {
        if (Mu != 4) {
            int positive = 0;
            float mbar = 0;
            for (int i = 1; i <= no; ++i)
                if (fom(i) > 0) mbar += fom(i), ++positive;
            mbar = Quotient(mbar, static_cast<float>(positive));
            const float pbar = ShellMean(sumP, N);
            Totals initRef, calcRef, outRef;
            for (int i = no + 1; i <= nt; ++i) {
                const size_t u = static_cast<size_t>(i);
                const bool acentric = code(i) == 1;
                // In E mode the calculated amplitudes are normalised already.
                const float ecu = pbar > 0 ? k * Fc(i) / std::sqrt(std::max(1e-6f, eps(i)) * pbar) : k * Fc(i);
                const float sl = std::min(A + B * std::sqrt(std::max(0.0f, s2(i))), 0.8f);
                const float yy = 1.0f + sl * sl * (ecu * ecu - 1.0f);
                float mu = 0;
                if (yy > 0) {
                    eu[u] = std::sqrt(yy);
                    const float X = weightOf(i) * eu[u];
                    mu = std::clamp(acentric ? 0.5f * BesselRatioPoly(X) : 0.5f * std::tanh(X / 2.0f), 0.0f, 1.0f);
                }
                m[u] = mu;
                const float m0 = mInit(i);
                const float xm = mu > 0 ? InverseBesselRatio(mu) : 0.0f, x0 = m0 > 0 ? InverseBesselRatio(m0) : 0.0f;
                const float pc = static_cast<float>(phiCalc(i)) * kRad, p0 = static_cast<float>(phiInit(i)) * kRad;
                const float a = 0.5f * xm * std::cos(pc) + 1.5f * x0 * std::cos(p0);
                const float b = 0.5f * xm * std::sin(pc) + 1.5f * x0 * std::sin(p0);
                const float r2 = a * a + b * b;
                if (r2 > 0) {
                    Fo(i) = 0.5f * (Fo(i) + Fc(i));
                    phiOut[u] = PhaseOfDirection(a, b, code(i));
                    fom(i) = acentric ? BesselRatioPoly(std::sqrt(r2)) : std::tanh(std::sqrt(r2));
                } else {
                    phiOut[u] = phiCalc(i), fom(i) = mu;
                }
                if (m0 > 0) initRef.Add(AngleDegrees(phiInit(i), phiRef(i)), 0);
                if (mu > 0) calcRef.Add(AngleDegrees(phiCalc(i), phiRef(i)), 0);
                outRef.Add(AngleDegrees(phiOut[u], phiRef(i)), 0);
            }
            float euSum = 0, fomSum = 0;
            int euPos = 0, fomPos = 0;
            for (int i = no + 1; i <= nt; ++i) {
                euSum += eu[static_cast<size_t>(i)], euPos += eu[static_cast<size_t>(i)] > 0;
                fomSum += fom(i), fomPos += fom(i) > 0;
            }
            const float fomMean = Quotient(fomSum, static_cast<float>(fomPos));
            Line({"unobs refl."});
            Line({"nrefl:", nt - no});
            Line({"<Ec>", Quotient(euSum, static_cast<float>(euPos))});
            Line({"<wt>unobs", fomMean, Quotient(fomMean, mbar)});
            Line({"<wt>unobs", fomMean});
            int outPos = 0;
            for (int i = no + 1; i <= nt; ++i) outPos += fom(i) > 0;
            Line({"<dphi>", initRef.MeanAngle(), calcRef.MeanAngle(), Quotient(outRef.angle, static_cast<float>(outPos))});
        } else {
            // Estimator 4: unobserved reflections from the line fitted to the damped shell sigmaA.
            std::vector<float> fx, fy;
            for (int s = 1; s <= N; ++s) fx.push_back(Ls(s)), fy.push_back(std::min(sigma[static_cast<size_t>(s)], 0.8f));
            float a4 = 0, b4 = 0, d1, d2, d3, d4;
            FitStraightLine(fx.data(), fy.data(), N, nullptr, 0, a4, b4, d1, d2, d3, d4);
            const float Qv = mode >= 1 ? c * eps(std::max(no, 1)) * ShellMean(sumP, N) : 1.0f;
            const float q = std::sqrt(std::max(Qv, 1e-12f));
            for (int i = no + 1; i <= nt; ++i) {
                const float sl = std::min(a4 + b4 * std::sqrt(std::max(0.0f, s2(i))), 0.8f);
                fom(i) = std::sqrt(0.75f * kPi * (1.0f - sl * sl));
                const float e = std::sqrt(std::max(0.0f, 1.0f + sl * sl * (Fc(i) * Fc(i) - Qv)));
                if (mode >= 0) eoOut(i) = Fc(i) / q, ecOut(i) = e;
                else Fc(i) = e;
            }
        }
    }

    // 26. Results.
    if (Mu != 4) {
        for (int i = 1; i <= nt; ++i) {
            const size_t u = static_cast<size_t>(i);
            w(i) = fom(i);
            phiCalc(i) = phiOut[u];
            eoOut(i) = i <= no ? eo[u] : 0.0f;
            ecOut(i) = i <= no ? ec[u] : eu[u];
        }
        for (int i = 1; i <= no; ++i) fom(i) = sigma[static_cast<size_t>(shellOf[static_cast<size_t>(i)])];
        if (M >= 5 && no >= 1) {
            if (Mu == 6)
                for (int i = 1; i <= no; ++i) w(i) = dl(i);
            for (int i = 1; i <= no; ++i) {
                const size_t u = static_cast<size_t>(i), j = static_cast<size_t>(shellOf[u]);
                eoOut(i) = eo[u] / std::sqrt(eo2Kept[j]);
                ecOut(i) = ec[u] / std::sqrt(ec2Kept[j]);
                dl(i) = 0.8f * sigma[j];
            }
        }
    }
    // 27. End.
    if (report == 1) {
        Line({"================================="});
        Line({"=       end sigmaA              ="});
        Line({"================================="});
    }
    return status;
}

} // namespace vek
