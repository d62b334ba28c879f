#include "core/density/SigmaACycles.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/data/EdmControl.h"
#include "core/density/DensityInputs.h"
#include "core/density/LineFit.h"
#include "core/density/SigmaAShared.h"
#include "core/maps/MapGrid.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

SigmaAControlBlock SigmaAControl;
SigmaALineBlock SigmaALine;
SigmaAInputsBlock SigmaAInputs;

namespace {

using namespace sigmaa;

void PowerRule(float k2) {
    const auto& in = SigmaAInputs;
    float& ex = SigmaAControl.Power;
    const int zh = in.HeaviestZ, nq = in.EquivalentAtoms, sz = in.SizeClass, k = in.Cycle;
    if (in.PowerFromScale == 1) {
        ex = std::min(std::sqrt(std::max(0.0f, k2)), zh > 10 ? 3.0f : 1.5f);
    } else {
        float e0 = ex;
        const bool heavy = zh >= 20;
        float t;
        if (nq > 5000 || sz > 5) t = heavy ? 0.25f : 0.15f;
        else if (nq >= 2501) t = heavy ? 0.3f : 0.2f;
        else if (nq >= 1501) t = heavy ? 0.35f : 0.25f;
        else if (nq >= 1001) t = heavy ? 0.35f : 0.3f;
        else {
            t = heavy ? 0.35f : 0.3f;
            if (in.ProteinFraction < 0.55f) t = 0.5f;
        }
        const float kf = static_cast<float>(k);
        if (zh <= 10) t = std::min(0.25f + 0.05f * kf, 0.4f);
        if (k > 8 && in.Coverage < 0.9f && in.LowResolution == 0 && sz < 7) t = std::min(0.2f + 0.02f * kf, 0.65f);
        else if (sz == 7 && k > 3 && zh <= 20) t = std::min(0.2f + 0.05f * (kf - 1), 0.65f);
        if (in.LowResolution == 1) {
            if (zh < 20) {
                t = nq > 5000 ? 0.25f : 0.3f;
            } else {
                t = std::min(0.25f + 0.05f * kf, 0.65f);
                if (in.PhasingThreshold > DensityInputs.EffectiveResolution) {
                    if (in.V1 > 1.0f && nq > 2000 && sz < 7) e0 = 1.0f;
                } else if (in.Coverage < 0.8f) {
                    t = std::min(0.2f + 0.05f * kf, 0.65f);
                } else {
                    const int l = DensityInputs.EffectiveResolution > 1.99f ? 8 : 3;
                    t = k <= l ? 0.33f : 0.5f;
                    if (in.V2 > 1.0f) t = 0.6f;
                }
            }
        }
        ex = in.PreviousWeight > t ? e0 - 0.1f : e0 + 0.1f;
        if (in.ProteinFraction >= 0.6f) {
            if (in.PreviousWeight < 0.1f && k > 3) ex += 0.1f;
        } else if (in.PreviousWeight < 0.15f && k > 2) {
            ex += 0.1f;
        }
    }
    if (in.P1 == 1) ex = in.P2 == 1 ? 2.5f : 2.0f;
    if (in.CycleCount > 0 && (in.P1 > 0 || in.P3 > 0) && in.P2 == 0) ex = 1.0f;
    if (in.StructureKind == 1 && in.PhantomCode == 0) ex = 2.0f;
}

float SigmaAFloor() {
    const auto& in = SigmaAInputs;
    float f = 0.01f;
    if (in.Coverage < 0.9f && in.LowResolution == 0) f = (in.SizeClass > 4 && in.TrialSwitch == 0) ? 0.1f : 0.01f;
    else if (in.LowResolution == 1) f = in.EquivalentAtoms < 2500 ? 0.1f : 0.01f;
    if (in.StructureFactorMode != 0) f = 0.01f;
    return f;
}

struct PhaseGroup {
    int count = 0;
    float error = 0, fom = 0;
    void Add(float cosine, float m) {
        ++count;
        error += std::acos(std::clamp(cosine, -1.0f, 1.0f)) * kDeg;
        fom += m;
    }
};

void PrintGroup(const char* label, const PhaseGroup& g) {
    WriteListing(FortranWrite("(2X,A,2X,'Nref=',I5,2X,'<dphi>=',F6.2,2X,'<m>=',F6.3)",
                              {label, g.count, g.error / static_cast<float>(g.count), g.fom / static_cast<float>(g.count)}));
}

} // namespace

int32_t SigmaACycles(int32_t mode, const Array1<float>& fObs, const Array1<float>& sigObs, const Array1<float>& eObs,
                     const Array1<int32_t>& phaseCode, const Array1<float>& epsFactor, const Array1<float>& fCalc,
                     const Array1<int32_t>& phaseRef, Array1<int32_t>& phaseCur, Array1<float>& weightCur,
                     const Array1<int32_t>& phaseInit, const Array1<float>& fomInit, Array1<float>& sigmaWeight,
                     Array1<float>& fomComb, Array1<float>& shellD, Array1<float>& besselArg, int32_t storeCount,
                     int32_t n, int32_t combine, int32_t printLevel, int32_t applyFit) {
    auto& in = SigmaAInputs;
    const bool eMode = mode < 1;
    const int requested = std::abs(mode);
    const int ns = std::max(1, SigmaAShells.ShellCount);
    const auto& shellOf = SigmaAShells.ShellOf;
    const float mlat = std::max(1.0f, SymmetryData.latticeMultiplicity);
    const int sfMode = in.StructureFactorMode;
    auto store = [&](int i) { return in.IndexedList && in.StorePosition ? (*in.StorePosition)(i) : i; };
    auto shell = [&](int i) { return static_cast<size_t>(std::clamp(shellOf(i), 1, ns)); };
    in.Method = requested;

    if (printLevel == 1) {
        WriteListing(ListWrite({"================================="}));
        WriteListing(ListWrite({"=  sigmaA  routine"}));
        WriteListing(ListWrite({mode}));
        WriteListing(ListWrite({combine}));
        WriteListing(ListWrite({"================================="}));
    }
    for (int i = 1; i <= n; ++i) sigmaWeight(i) = 0, fomComb(i) = 0, shellD(i) = 0;

    const size_t S = static_cast<size_t>(ns) + 1;
    Shell nw(S), meanFo(S), meanFc(S), dSum(S), eSum(S), rShell(S), sigR(S), meanE(S), eo2(S), ec2(S), eoec(S),
        diff2(S), cosPhi(S), eo2Kept(S, 1.0f), ec2Kept(S, 1.0f), t1(S), t3(S), sig2(S), sig3(S), sigma(S),
        sigFit(S), cS(S), dS(S), dL(S), mMean(S), wMean(S), moMean(S), mcMean(S), cosO(S), cosC(S);
    std::vector<int> count(S, 0);
    for (size_t k = 1; k <= shellOf.size(); ++k) {
        const int s = shellOf(k);
        if (s >= 1 && s <= ns) ++count[static_cast<size_t>(s)];
    }
    std::vector<float> eo(static_cast<size_t>(n) + 1), ec(eo.size()), sigE(eo.size()), err(eo.size()), m(eo.size());
    std::vector<int32_t> newPhase(eo.size());

    if (printLevel == 1) {
        int withFc = 0, withFo = 0, withW = 0;
        for (int i = 1; i <= n; ++i) {
            withFc += fCalc(i) > 0;
            withFo += eMode ? eObs(i) > 0 : fObs(i) > 0;
            withW += weightCur(i) > 0;
        }
        WriteListing(ListWrite({"Nr riflessi obs:", n}));
        WriteListing(ListWrite({"Nr riflessi con Fc >0:", withFc}));
        WriteListing(ListWrite({eMode ? "Nr riflessi con Eo >0:" : "Nr riflessi con Fo >0:", withFo}));
        WriteListing(ListWrite({"Nr riflessi con wt >0:", withW}));
    }

    // First scale (reported only) and the shell normalisation.
    {
        float a = 0, b = 0;
        for (int i = 1; i <= n; ++i) {
            if (eMode) a += eObs(i), b += fCalc(i);
            else a += fObs(i) * fCalc(i), b += fCalc(i) * fCalc(i);
        }
        const float k1 = sfMode != 0 ? 1.0f : (b != 0 ? a / b : 0.0f);
        if (printLevel == 1) WriteListing(ListWrite({eMode ? "scale(Eo,Cc):" : "scale(Fo,fc):", k1}));
    }
    auto qOf = [&](int i) { return std::max(1e-6f, epsFactor(store(i)) * mlat); };
    for (int i = 1; i <= n; ++i) {
        const size_t s = shell(i);
        const float w = phaseCode(i) <= 1 ? 2.0f : 1.0f, q = qOf(i);
        nw[s] += w;
        meanFo[s] += w * fObs(i) * fObs(i) / q;
        if (!eMode) meanFc[s] += w * fCalc(i) * fCalc(i) / q;
    }
    std::vector<int> nwCount(S, 0);
    for (int s = 1; s <= ns; ++s) {
        nwCount[static_cast<size_t>(s)] = nw[static_cast<size_t>(s)] > 0 ? 1 : 0;
        if (nw[static_cast<size_t>(s)] > 0) meanFo[static_cast<size_t>(s)] /= nw[static_cast<size_t>(s)], meanFc[static_cast<size_t>(s)] /= nw[static_cast<size_t>(s)];
    }
    FillEmptyShells(meanFo, nwCount, ns);
    FillEmptyShells(meanFc, nwCount, ns);

    // Working E values and the second scale.
    float sumEo = 0, sumEc = 0;
    for (int i = 1; i <= n; ++i) {
        const size_t s = shell(i);
        const float q = qOf(i);
        if (eMode) {
            eo[static_cast<size_t>(i)] = eObs(i), ec[static_cast<size_t>(i)] = fCalc(i);
        } else {
            const float nf = std::sqrt(meanFo[s] * q), nc = std::sqrt(q * meanFc[s]);
            eo[static_cast<size_t>(i)] = nf > 0 ? fObs(i) / nf : 0.0f;
            ec[static_cast<size_t>(i)] = nc > 0 ? fCalc(i) / nc : 0.0f;
        }
        sumEo += eo[static_cast<size_t>(i)], sumEc += ec[static_cast<size_t>(i)];
    }
    const float k2 = sumEc != 0 ? sumEo / sumEc : 0.0f;
    if (printLevel == 1) WriteListing(ListWrite({"scale(Eo,Ec):", k2}));
    float dTot = 0;
    for (int i = 1; i <= n; ++i) {
        const size_t s = shell(i);
        const float d = std::fabs(eo[static_cast<size_t>(i)] - k2 * ec[static_cast<size_t>(i)]);
        dTot += d, dSum[s] += d, eSum[s] += eo[static_cast<size_t>(i)];
    }

    // Power and the R-based sigmaA.
    PowerRule(k2);
    const float floorSigma = SigmaAFloor();
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (!(eSum[u] > 0)) continue;
        const float r = dSum[u] / eSum[u];
        if (sfMode == 0) {
            const float rp = std::clamp(r, 0.01f, 0.99f);
            rShell[u] = rp;
            sigR[u] = 1.0f - std::pow(rp, SigmaAControl.Power);
        } else {
            const float rp = std::min(r, 0.7f);
            rShell[u] = rp;
            sigR[u] = -3.1334f * rp * rp + 0.9472f * rp + 0.79443f;
        }
        sigR[u] = std::max(sigR[u], floorSigma);
    }
    if (printLevel == 1) {
        float sn = 0, sp = 0;
        for (int s = 1; s <= ns; ++s) sn += meanFo[static_cast<size_t>(s)], sp += meanFc[static_cast<size_t>(s)];
        WriteListing(ListWrite({" <sigN>", sn / static_cast<float>(ns)}));
        WriteListing(ListWrite({" <sigP>", sp / static_cast<float>(ns)}));
        WriteListing(ListWrite({" <sigP>/<sigN>", sn != 0 ? sp / sn : 0.0f}));
    }

    // Error terms and the shell statistics of E.
    float sumSigE = 0;
    for (int i = 1; i <= n; ++i) {
        const size_t s = shell(i), u = static_cast<size_t>(i);
        if (printLevel > 0) cosPhi[s] += CosDegrees(phaseCur(store(i)), phaseRef(store(i)));
        const float q = qOf(i);
        const float scale = std::sqrt(q * meanFo[s]);
        sigE[u] = sfMode == 1 ? sigObs(i) : (scale > 0 ? sigObs(i) / scale : 0.0f);
        err[u] = SigmaAControl.UnitErrors == 1 ? 1.0f : sigE[u] + 1.0f;
        const float a = eo[u], b = ec[u];
        meanE[s] += err[u], eo2[s] += a * a, ec2[s] += b * b, eoec[s] += a * a * b * b, diff2[s] += (a - b) * (a - b);
        sumSigE += sigE[u];
    }
    const float nf = static_cast<float>(std::max(n, 1)), nsf = static_cast<float>(ns);
    auto shellMean = [&](const Shell& v) {
        float t = 0;
        for (int s = 1; s <= ns; ++s) t += v[static_cast<size_t>(s)];
        return t / nsf;
    };
    if (printLevel == 1) {
        WriteListing(ListWrite({"<Eo>", sumEo / nf}));
        WriteListing(ListWrite({"<Ec>", sumEc / nf}));
        WriteListing(ListWrite({"<sigE>", sumSigE / nf}));
    }
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] <= 0) continue;
        const float c = static_cast<float>(count[u]);
        eo2[u] /= c, eoec[u] /= c, ec2[u] /= c, meanE[u] /= c, diff2[u] /= c;
        if (printLevel > 0) cosPhi[u] /= c;
    }
    for (Shell* v : {&eo2, &eoec, &ec2, &meanE, &diff2, &cosPhi}) FillEmptyShells(*v, count, ns);
    if (printLevel == 1) {
        WriteListing(ListWrite({"<e>o", shellMean(meanE)}));
        WriteListing(ListWrite({"<Eo2>o", shellMean(eo2)}));
        WriteListing(ListWrite({"<Ec2>o", shellMean(ec2)}));
        WriteListing(ListWrite({"<(Eo-Ec)2>", shellMean(diff2)}));
        WriteListing(ListWrite({"<Eo2Ec2>o", shellMean(eoec)}));
        WriteListing(ListWrite({"R(Eo,Ec)", sumEo != 0 ? dTot / sumEo : 0.0f}));
    }
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        eo2Kept[u] = eo2[u] > 0 ? eo2[u] : 1.0f;
        ec2Kept[u] = ec2[u] > 0 ? ec2[u] : 1.0f;
        eoec[u] = eoec[u] / (eo2Kept[u] * ec2Kept[u]);
        eo2[u] = ec2[u] = 1.0f;
    }

    // Three estimates per shell and the method used.
    for (int i = 1; i <= n; ++i) {
        const size_t s = shell(i), u = static_cast<size_t>(i);
        const float eh = eo[u] / std::sqrt(eo2Kept[s]), ch = ec[u] / std::sqrt(ec2Kept[s]), c = std::sqrt(err[u]);
        t1[s] += 2.0f * eh * ch;
        const float g = (12.0f * c / (kPi * kPi)) * (4.0f - kPi * c - 2.0f * diff2[s]);
        if (g > 0) t3[s] += std::sqrt(g);
        else t3[s] = 0;
    }
    float tau3 = 0, tau2 = 0;
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] > 0) t3[u] /= static_cast<float>(count[u]);
    }
    FillEmptyShells(t3, count, ns);
    for (int s = 1; s <= ns; ++s) tau3 += std::fabs(t3[static_cast<size_t>(s)]);
    if (tau3 > 0)
        for (int pass = 0; pass < ns; ++pass)
            for (int s = 1; s <= ns; ++s)
                if (t3[static_cast<size_t>(s)] < 0.0001f) ReplaceByNeighbours(t3, s, ns);
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] > 0) t1[u] /= static_cast<float>(count[u]);
    }
    FillEmptyShells(t1, count, ns);
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        const float x = InverseBesselRatio(sigR[u]);
        if (x > 0) {
            const float y = t1[u] / x, z = y * y + 4.0f * meanE[u];
            if (z > 0) sig2[u] = 0.5f * (std::sqrt(z) - y);
        }
        tau2 += std::fabs(sig2[u]);
    }
    for (int pass = 0; pass < ns; ++pass)
        for (int s = 1; s <= ns; ++s)
            if (eoec[static_cast<size_t>(s)] - meanE[static_cast<size_t>(s)] < 0.01f) ReplaceByNeighbours(eoec, s, ns);
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        float v = 0;
        if (eoec[u] > meanE[u]) v = std::sqrt(eoec[u] - meanE[u]);
        else if (eoec[u] > 1.0f) v = std::sqrt(eoec[u] - 1.0f);
        sig3[u] = std::max(v, 0.05f);
    }
    int used = 0;
    if (requested == 1) sigma = sig3, used = 1;
    else if (requested == 2) {
        if (tau2 > 0) sigma = sig2, used = 2;
        else sigma = sig3, used = 1;
    } else if (requested == 3) {
        if (tau3 > 0) sigma = t3, used = 3;
        else sigma = sig3, used = 1;
    } else {
        sigma = sig3, used = 0;
    }
    if (printLevel == 1 && used != requested) WriteListing(ListWrite({"Cambiato da", requested, " a ", used}));
    in.Method = used;
    int32_t status = 0;
    {
        float total = 0;
        for (int s = 1; s <= ns; ++s) total += std::fabs(sigma[static_cast<size_t>(s)]);
        if (total < 0.0001f) {
            WriteListing(" !!!!! errore sum(sigmaA)=0 ");
            for (int s = 1; s <= ns; ++s) sigma[static_cast<size_t>(s)] = floorSigma;
            status = -1;
        }
    }

    // Newton cycles of the likelihood sigmaA (method 1).
    if (used == 1) {
        int cycle = 1;
        for (;; ++cycle) {
            std::vector<double> G(S, 0.0), H(S, 0.0);
            for (int i = 1; i <= n; ++i) {
                const size_t s = shell(i), u = static_cast<size_t>(i);
                const float a = eo[u], b = ec[u];
                if (!(a > 0 && b > 0)) continue;
                const float sg = sigma[s], t = 2.0f * a * b, d = meanE[s] - sg * sg;
                if (std::fabs(d) < 1e-12f) continue;
                const float x = sg * t / d, xp = t * (meanE[s] + sg * sg) / (d * d);
                if (phaseCode(i) == 1) {
                    const float mm = BesselRatioPoly(x), r = x > 0.001f ? mm / x : 0.5f;
                    G[s] += 2.0 * (sg - mm * a * b);
                    H[s] += 2.0 * (1.0 - a * b * ((1.0f - r) - mm * mm) * xp);
                } else {
                    const float h = std::tanh(x / 2.0f);
                    G[s] += sg - a * h * b;
                    H[s] += 1.0 - a * b * 0.5f * (1.0f - h * h) * xp;
                }
            }
            float largest = 0;
            for (int s = 1; s <= ns; ++s) {
                const size_t u = static_cast<size_t>(s);
                if (count[u] <= 0) continue;
                const float delta = H[u] >= 0.0001 ? static_cast<float>(G[u] / H[u]) : 0.0f;
                sigma[u] = std::min(sigma[u] - delta, 0.999f);
                largest = std::max(largest, std::fabs(delta));
                if (printLevel > 0)
                    WriteListing(FortranWrite("(2X,I8,7(2X,F9.4))", {s, SigmaAShells.ShellLimit(u), static_cast<float>(G[u]),
                                                                      static_cast<float>(H[u]), 0.0f, delta, sigma[u], 0.0f}));
            }
            if (largest < 0.0001f) break;
            if (cycle == 10) {
                cycle = 11;
                break;
            }
        }
        FillEmptyShells(sigma, count, ns);
        if (printLevel == 1) WriteListing(ListWrite({"sigmaA cycles:", cycle}));
    }

    // Straight-line fit, D and D_l.
    const Array1<float>& xs = SigmaAShells.ShellLimit;
    auto xAt = [&](int s) { return s >= 1 && static_cast<size_t>(s) <= xs.size() ? xs(static_cast<size_t>(s)) : 0.0f; };
    const float h = in.ResolutionLimit > 0 ? std::max(0.9f, 0.5f / in.ResolutionLimit) : 0.9f;
    int s0 = 1;
    for (int s = 1; s <= ns; ++s)
        if (xAt(s) > h) {
            s0 = s;
            break;
        }
    int nfit = ns - s0;
    if (applyFit == 1 && nfit > 0)
        for (int k = nfit; k >= 1; --k)
            if (sigma[static_cast<size_t>(k)] > 0.05f) {
                nfit = k;
                break;
            }
    float A = 0, B = 0, sA = 0, sB = 0, chi2 = 0, Q = 1;
    bool fitted = false;
    {
        std::vector<float> fx, fy;
        for (int s = s0; s < s0 + nfit && s <= ns; ++s) fx.push_back(xAt(s)), fy.push_back(sigma[static_cast<size_t>(s)]);
        if (fx.empty()) { // no point to fit: the mean sigmaA with slope 0
            for (int s = 1; s <= ns; ++s) A += sigma[static_cast<size_t>(s)];
            A /= nsf;
        } else {
            fitted = FitStraightLine(fx.data(), fy.data(), static_cast<int>(fx.size()), nullptr, 0, A, B, sA, sB, chi2, Q);
        }
    }
    if (printLevel == 1) {
        WriteListing(ListWrite({"sigmaA linear fitting:"}));
        if (fitted) {
            WriteListing(FortranWrite("(1X,T5,'A = ',F9.6,T24,'Uncertainty: ',F9.6)", {A, sA}));
            WriteListing(FortranWrite("(1X,T5,'B = ',F9.6,T24,'Uncertainty: ',F9.6)", {B, sB}));
        } else {
            WriteListing(FortranWrite("(1X,T5,'A = ',F9.6,T24,'Uncertainty: ',A)", {A, "n.a."}));
            WriteListing(FortranWrite("(1X,T5,'B = ',F9.6,T24,'Uncertainty: ',A)", {B, "n.a."}));
        }
        WriteListing(FortranWrite("(1X,T5,'Chi-squared: ',4X,F10.6)", {chi2}));
        WriteListing(FortranWrite("(1X,T5,'Goodness-of-fit: ',F10.6)", {Q}));
    }
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (applyFit == 1) sigma[u] = std::min(xAt(s) * B + A, 1.0f);
        sigFit[u] = sigma[u];
        const float den = meanE[u] - sigma[u] * sigma[u];
        cS[u] = den != 0 ? sigma[u] / den : 0.0f;
        const float before = dS[u];
        if (!eMode) {
            const float ratio = meanFc[u] > 0 ? std::sqrt(meanFo[u] / meanFc[u]) : 1.0f;
            dS[u] = std::clamp(sigma[u] * std::max(1.0f, ratio), 0.0f, 1.0f);
        }
        dL[u] = A > 0 ? std::max(0.0f, std::min(sigma[u] / std::sqrt(A), 1.0f)) : std::max(0.0f, before);
    }
    {
        double sx = 0, sy = 0, sxx = 0, sxy = 0;
        for (int s = 1; s <= ns; ++s) {
            const double x = xAt(s), y = sigFit[static_cast<size_t>(s)];
            sx += x, sy += y, sxx += x * x, sxy += x * y;
        }
        const double delta = ns * sxx - sx * sx;
        if (delta != 0) {
            SigmaALine.Intercept = static_cast<float>((sy * sxx - sx * sxy) / delta);
            SigmaALine.Slope = static_cast<float>((ns * sxy - sx * sy) / delta);
        } else {
            SigmaALine.Intercept = static_cast<float>(sy / ns), SigmaALine.Slope = 0;
        }
        SigmaALine.MeanSigmaA = shellMean(sigR);
    }
    if (DensityInputs.ReferencePhases == 1 && in.PhaseErrorSwitch == 0)
        WriteListing(FortranWrite("(' SIGMAA: EXP= ',F8.1,2X,'RAG.ENV= ',F4.1,2X,'PESO PRECED= ',F5.2,' <sigmaa>= ',F5.2)",
                                  {SigmaAControl.Power, EdmControl.EnvelopeSphereRadius, in.PreviousWeight, SigmaALine.MeanSigmaA}));
    if (printLevel == 1) {
        WriteListing(ListWrite({"<e>n", shellMean(meanE)}));
        WriteListing(ListWrite({"<Eo2>n", shellMean(eo2)}));
        WriteListing(ListWrite({"<Ec2>n", shellMean(ec2)}));
        WriteListing(ListWrite({"<Eo2Ec2>n", shellMean(eoec)}));
    }

    // Figures of merit and the phase combination.
    PhaseGroup before, after, combined, single;
    for (int i = 1; i <= n; ++i) {
        const size_t s = shell(i), u = static_cast<size_t>(i);
        const int j = store(i);
        const bool acentric = phaseCode(i) == 1;
        const float w = phaseCode(i) <= 1 ? 2.0f : 1.0f;
        const float x = std::max(0.0f, w * eo[u] * ec[u] * cS[s]);
        besselArg(i) = x;
        m[u] = std::min(acentric ? BesselRatioPoly(x) : std::tanh(x / 2.0f), 1.0f);
        if (printLevel > 0 && m[u] > 0) {
            const float g = CosDegrees(phaseCur(j), phaseRef(j));
            (fomInit(i) <= 0 ? single : after).Add(g, m[u]);
        }
        mMean[s] += m[u], wMean[s] += weightCur(i), moMean[s] += fomInit(i);
        const float mo = fomInit(i);
        const float xo = mo <= 0 ? 0.0f : (acentric ? InverseBesselRatioPoly(mo) : ClampedAtanh(mo));
        const float pc = static_cast<float>(phaseCur(j)) * kRad, po = static_cast<float>(phaseInit(i)) * kRad;
        const float a = x * std::cos(pc) + xo * std::cos(po), b = x * std::sin(pc) + xo * std::sin(po);
        const float z = a * a + b * b;
        float mc = 0;
        if (z > 0) {
            float phi = std::fmod(std::atan2(b, a) * kDeg + 3600.0f, 360.0f);
            if (phaseCode(i) > 1) SnapCentricPhase(phaseCode(i), phi);
            const float xc = std::sqrt(z);
            if (combine == 1) {
                newPhase[u] = static_cast<int32_t>(std::lround(phi));
                mc = acentric ? BesselRatioPoly(xc) : std::tanh(xc);
            } else {
                newPhase[u] = phaseCur(j);
                mc = m[u];
            }
            fomComb(i) = (sfMode != 0 && mc > 0) ? std::max(mc, 0.1f) : mc;
        } else {
            newPhase[u] = 0;
            fomComb(i) = 0;
        }
        mcMean[s] += fomComb(i);
        if (printLevel > 0) {
            if (fomInit(i) > 0) {
                const float co = CosDegrees(phaseInit(i), phaseRef(j));
                cosO[s] += co;
                before.Add(co, fomInit(i));
                if (fomComb(i) > 0) {
                    const float cn = CosDegrees(newPhase[u], phaseRef(j));
                    cosC[s] += cn;
                    combined.Add(cn, fomComb(i));
                }
            } else if (mc > 0) {
                cosC[s] += CosDegrees(newPhase[u], phaseRef(j));
            }
        }
        const float v = eo[u] * eo[u] * (1.0f - m[u] * m[u]);
        const float g = v > 0 ? std::min(std::exp(-std::sqrt(v) / 2.0f), 1.0f) : 0.0f;
        sigmaWeight(i) = sigma[s] > 0 ? g * std::sqrt(sigma[s]) : g;
        shellD(i) = in.IndexedList ? sigma[s] : dL[s];
    }
    for (int s = 1; s <= ns; ++s) {
        const size_t u = static_cast<size_t>(s);
        if (count[u] <= 0) continue;
        const float c = static_cast<float>(count[u]);
        mMean[u] /= c, wMean[u] /= c, moMean[u] /= c, mcMean[u] /= c;
        if (printLevel > 0) cosO[u] /= c, cosC[u] /= c;
    }
    for (int i = 1; i <= n; ++i) {
        weightCur(i) = fomComb(i);
        phaseCur(store(i)) = newPhase[static_cast<size_t>(i)];
    }

    if (printLevel > 0) {
        const int wn = std::min<int>(storeCount, static_cast<int>(sigmaWeight.size()));
        WriteListing(ListWrite({"<wvar>", MeanOfPositive(sigmaWeight, wn)}));
        WriteListing(FortranWrite("(1X,'Shell',1X,'res',2X,'sint/l',3X,'NREF',2X,'<Eo2Ec2>',1X,'R(Eo,Ec)',1X,' <Eo-Ec>',1X,"
                                  "'sigmaA',1X,3X,'m_o',2X,'cosERRo',3X,'m  ',2X,'cosERR ',1X,'m_c',2X,'cosERRc',3X,'D  ',3X,"
                                  "'D_l    ')",
                                  {}));
        for (int s = 1; s <= ns; ++s) {
            const size_t u = static_cast<size_t>(s);
            const float x = xAt(s);
            WriteListing(FortranWrite("(2X,I2,1X,F6.2,1X,F6.3,2X,I5,4(2X,F7.4),8(1X,F6.3))",
                                      {s, x > 0 ? 0.5f / x : 0.0f, x, count[u], eoec[u], rShell[u], diff2[u], sigma[u],
                                       moMean[u], cosO[u], mMean[u], cosPhi[u], mcMean[u], cosC[u], dS[u], dL[u]}));
        }
        WriteListing("  " + std::string(116, '_'));
        float fomMean = 0;
        if (before.count > 0) fomMean = MeanOfPositive(fomInit, n);
        Array1<float> mArr(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) mArr(i) = m[static_cast<size_t>(i)];
        WriteListing(FortranWrite("(20X,I5,4(2X,F7.4),8(1X,F6.3))",
                                  {n, shellMean(eoec), sumEo != 0 ? dTot / sumEo : 0.0f, shellMean(diff2), shellMean(sigma),
                                   fomMean, shellMean(cosO), MeanOfPositive(mArr, n), shellMean(cosPhi),
                                   MeanOfPositive(fomComb, n), shellMean(cosC), shellMean(dS), shellMean(dL)}));
        if (before.count > 0) {
            WriteListing(ListWrite({"  Combination with Initial Phases"}));
            PrintGroup("Before: ", before);
        }
        if (after.count > 0) PrintGroup("After:  ", after);
        if (combined.count > 0) PrintGroup("Combine:", combined);
        if (single.count > 0) {
            WriteListing(ListWrite({"  Non Combine reflections"}));
            WriteListing(FortranWrite("(12X,'Nref=',I5,2X,'<dphi>=',F6.2,2X,'<m>=',F6.3)",
                                      {single.count, single.error / static_cast<float>(single.count),
                                       single.fom / static_cast<float>(single.count)}));
        }
        const std::string dashes(29, '-'), equals(33, '=');
        WriteListing(ListWrite({dashes}));
        WriteListing(ListWrite({"sigmaA calc from:"}));
        WriteListing(ListWrite({eMode ? "|E|" : "|F|"}));
        if (used == 1) WriteListing(ListWrite({"<Eo2Ec2>"}));
        else if (used == 2) WriteListing(ListWrite({"R(EoEc)"}));
        else if (used == 3) WriteListing(ListWrite({"<Eo-Ec>"}));
        WriteListing(ListWrite({"nref", n}));
        WriteListing(ListWrite({"<sigmaA>", shellMean(sigma)}));
        WriteListing(ListWrite({"<m>", MeanOfPositive(fomComb, n)}));
        WriteListing(ListWrite({"<cosPHI>", shellMean(cosPhi)}));
        WriteListing(ListWrite({"<D>", shellMean(dS)}));
        WriteListing(ListWrite({dashes}));
        WriteListing(ListWrite({equals}));
        WriteListing(ListWrite({"=       end sigmaA              ="}));
        WriteListing(ListWrite({equals}));
    }
    return status;
}

} // namespace vek
