// Statistics of the normalised intensities of 13 reflection classes under
// the index conditions through which screw axes, glide planes and lattice
// centrings show themselves, for every weighted Laue-class candidate.
#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {


namespace {

SgDetNormaliserFn gNormaliser;

// The reflection being classified.
struct Current {
    float v = 0, s = 0, u = 1;
    bool isSelf = false;
    int row = 0;
    float dSpacing = 0;
    int mult = 1;
} cur;

// Electron data: E^2 of the violating reflections with d > 1.1 A, per (class, condition).
std::vector<float> gClassValuesEle; // [((k-1)*8 + (j-1)) * n + (row-1)]
int gEleRows = 0;

bool Div(int n, int x) { return x % n == 0; }

// Obeys condition j of class k.
bool Obeys(int k, int j, int h, int kk, int l) {
    switch (k) {
    case 1: return Div(j == 1 ? 2 : j == 2 ? 4 : j == 3 ? 3 : 6, l);
    case 2: return Div(j == 1 ? 2 : j == 2 ? 4 : j == 3 ? 3 : 6, kk);
    case 3: return Div(j == 1 ? 2 : j == 2 ? 4 : j == 3 ? 3 : 6, h);
    case 4:
    case 5:
    case 6: {
        // zone 0kl (p = k, q = l), h0l (p = h, q = l), hk0 (p = h, q = k)
        const int p = k == 4 ? kk : h, q = k == 6 ? kk : l;
        switch (j) {
        case 1: return Div(2, p);
        case 2: return Div(2, q);
        case 3: return Div(2, p) && Div(2, q);
        case 4: return Div(2, p + q);
        default: return Div(2, p) && Div(2, q) && Div(4, p + q);
        }
    }
    case 7:
        switch (j) {
        case 1: return Div(2, h + kk);
        case 2: return Div(2, kk + l);
        case 3: return Div(2, h + l);
        case 4: return Div(2, h + kk + l);
        case 5: return Div(2, h + kk) && Div(2, kk + l) && Div(2, h + l);
        case 6: return Div(3, -h + kk + l);
        case 7: return Div(3, h - kk + l);
        default: return Div(3, h - kk);
        }
    case 8:
    case 11: return Div(2, h);
    case 9:
        switch (j) {
        case 1: return Div(2, l);
        case 2: return Div(3, h + l);
        case 3: return Div(2, l) && Div(3, h + l);
        case 4: return Div(3, -h + l);
        default: return Div(2, l) && Div(3, -h + l);
        }
    case 10:
    case 12:
    case 13: {
        // hhl: (a = h, b = l); hkh: (a = h, b = k); hkk: (a = k, b = h)
        const int a = k == 13 ? kk : h, b = k == 10 ? l : k == 12 ? kk : h;
        switch (j) {
        case 1: return Div(2, b);
        case 2: return Div(2, b) && Div(4, 2 * a + b);
        case 3: return Div(3, b);
        case 4: return k == 13 ? Div(2, h + kk) : Div(2, a + b);
        default: return k == 13 ? (Div(2, h) && Div(2, kk)) : (Div(2, a) && Div(2, b));
        }
    }
    default: return true;
    }
}

int ConditionsOfClass(int k) {
    static const int kN[13] = {4, 2, 2, 5, 5, 5, 8, 1, 5, 5, 1, 5, 5};
    return kN[k - 1];
}

void AccumulateViolating(int k, int j) {
    auto& c = ClassStats;
    if (++c.seenViol(k)(j) > 1) return;
    const bool ele = SgDet.RadiationKind == 2;
    const float w = ele ? static_cast<float>(cur.mult) : 1.0f;
    if (!ele) {
        if (cur.s > 0) c.ViolObserved(k)(j) += 1;
        if (cur.s > 0 && cur.v > 0.6f) {
            c.StrongCount(k)(j) += 1;
            c.StrongCountAlt(k)(j) += 1;
            c.StrongMeanE2(k)(j) += cur.v;
        }
    } else if (cur.dSpacing > 1.1f && gEleRows > 0) {
        gClassValuesEle[static_cast<size_t>(((k - 1) * 8 + (j - 1)) * gEleRows + (cur.row - 1))] = cur.v;
    }
    c.ViolMinE2(k)(j) = std::min(c.ViolMinE2(k)(j), cur.v);
    c.ViolMaxE2(k)(j) = std::max(c.ViolMaxE2(k)(j), cur.v);
    c.ViolNum(k)(j) += w;
    c.ViolE2(k)(j) += cur.v * w;
    c.ViolWE2(k)(j) += cur.v * w * cur.u;
    c.ViolW(k)(j) += w * cur.u;
    c.ViolDE2(k)(j) = 0;
}

void AccumulateObeying(int k, int j) {
    auto& c = ClassStats;
    if (++c.seenObey(k)(j) > 1) return;
    const float w = SgDet.RadiationKind == 2 ? static_cast<float>(cur.mult) : 1.0f;
    c.ObeyNumEle(k)(j) += 1;
    if (SgDet.RadiationKind != 2 && cur.s > 0) c.ObeyObserved(k)(j) += 1;
    c.ObeyNum(k)(j) += w;
    c.ObeyE2(k)(j) += cur.v * w;
    c.ObeyWE2(k)(j) += cur.v * w * cur.u;
    c.ObeyW(k)(j) += w * cur.u;
    c.ObeyDE2(k)(j) = 0;
}

void TestClassConditions(int k, int h, int kk, int l) {
    for (int j = 1; j <= ConditionsOfClass(k); ++j) {
        if (Obeys(k, j, h, kk, l)) AccumulateObeying(k, j);
        else AccumulateViolating(k, j);
    }
}

float gClassSumVU[14];

void EnterClass(int k, int h, int kk, int l) {
    if (cur.isSelf) {
        ClassStats.ClassRefl(k) += 1;
        gClassSumVU[k] += cur.v * cur.u;
        ClassStats.ClassWeightSum(k) += cur.u;
    }
    TestClassConditions(k, h, kk, l);
}

// CondCount by crystal system, classes 1..13 (-1: not set for this code).
const int kCondCount[6][13] = {
    {1, 1, 1, 4, 4, 4, 4, -1, -1, -1, -1, -1, -1}, // 0..3
    {2, 2, 2, 5, 5, 5, 5, -1, -1, -1, -1, -1, -1}, // 4
    {2, 2, 2, 5, 5, 5, 5, 1, 0, 2, 0, 0, 0},       // 5
    {4, 2, 2, 5, 5, 5, 7, 0, 5, 3, 0, 0, 0},       // 6
    {2, 2, 2, 5, 5, 5, 5, 0, 0, 5, 0, 5, 5},       // 7
    {2, 2, 2, 5, 5, 5, 5, 0, 0, 1, 1, 1, 1},       // 8
};

void SetCondCountAndOperators(int msys) {
    auto& c = ClassStats;
    const int row = msys <= 3 ? 0 : msys - 3;
    for (int k = 1; k <= 13; ++k) {
        const int n = kCondCount[std::clamp(row, 0, 5)][k - 1];
        // Classes a lower system does not examine are cleared, so that no
        // count of an earlier determination is carried over.
        c.CondCount(k) = n < 0 ? 0 : n;
    }
    for (int k = 1; k <= 13; ++k)
        for (int j = 1; j <= 8; ++j) c.OperatorIndex(k)(j) = 42;
    auto set = [&](int k, int j, int v) { c.OperatorIndex(k)(j) = static_cast<float>(v); };
    const int seven[8] = {36, 34, 35, 37, 38, 39, 40, 41};
    for (int j = 1; j <= (msys >= 5 ? 8 : 5); ++j) set(7, j, seven[j - 1]);
    auto ortho = [&] {
        set(4, 1, 14), set(4, 2, 15), set(4, 4, 16), set(4, 5, 17);
        set(5, 1, 18), set(5, 2, 20), set(5, 4, 21), set(5, 5, 22);
        set(6, 1, 23), set(6, 2, 24), set(6, 4, 26), set(6, 5, 27);
    };
    switch (msys) {
    case 1: set(3, 1, 1), set(4, 1, 14), set(4, 2, 15), set(4, 4, 16); break;
    case 2: set(2, 1, 4), set(5, 1, 18), set(5, 2, 20), set(5, 4, 21); break;
    case 3: set(1, 1, 7), set(6, 1, 23), set(6, 2, 24), set(6, 4, 26); break;
    case 4: set(1, 1, 7), set(2, 1, 4), set(3, 1, 1); ortho(); break;
    case 5:
        set(1, 1, 8), set(1, 2, 9), set(2, 1, 4), set(3, 1, 1);
        ortho();
        set(8, 1, 43), set(9, 1, 32), set(10, 1, 32), set(10, 2, 29);
        break;
    case 6: set(1, 1, 10), set(1, 3, 12), set(1, 4, 11), set(9, 1, 46), set(9, 3, 47), set(9, 5, 48); break;
    case 7:
        set(1, 1, 8), set(1, 2, 9), set(2, 1, 5), set(2, 2, 6), set(3, 1, 2), set(3, 2, 3);
        ortho();
        set(8, 1, 43), set(9, 1, 32), set(10, 1, 32), set(10, 2, 29);
        set(12, 1, 31), set(12, 2, 29), set(13, 1, 30), set(13, 2, 29);
        break;
    case 8:
        set(1, 1, 10), set(1, 3, 12), set(1, 4, 11), set(9, 1, 46), set(9, 3, 47), set(9, 5, 48);
        set(10, 1, 32), set(12, 1, 31), set(13, 1, 30);
        break;
    default: break;
    }
}

} // namespace

void SetSgDetNormaliser(SgDetNormaliserFn fn) { gNormaliser = std::move(fn); }

bool NormaliseByShells() {
    auto& r = SgDetInput.refl;
    const int n = static_cast<int>(r.size());
    if (n == 0) return false;
    std::vector<float> s2(n), z(n), eps(n);
    std::vector<int> order(n);
    for (int i = 0; i < n; ++i) {
        s2[i] = ReflectionS2Of(r[i].h, r[i].k, r[i].l);
        int hkl[3] = {r[i].h, r[i].k, r[i].l};
        float e = 1;
        int m = 1;
        ReflectionEpsilon(hkl, e, m);
        eps[i] = e > 0 ? e : 1;
        r[i].multiplicity = m;
        z[i] = r[i].F * r[i].F / eps[i];
        order[i] = i;
    }
    std::sort(order.begin(), order.end(), [&](int a, int b) { return s2[a] < s2[b]; });
    const int shells = std::clamp(n / 100, 1, 40);
    std::vector<double> centre(shells), mean(shells);
    for (int s = 0; s < shells; ++s) {
        const int a = s * n / shells, b = (s + 1) * n / shells;
        double cs = 0, ms = 0;
        for (int i = a; i < b; ++i) cs += s2[order[i]], ms += z[order[i]];
        centre[s] = cs / std::max(1, b - a);
        mean[s] = ms / std::max(1, b - a);
    }
    bool any = false;
    for (int i = 0; i < n; ++i) {
        double m;
        if (shells == 1 || s2[i] <= centre[0]) m = mean[0];
        else if (s2[i] >= centre[shells - 1]) m = mean[shells - 1];
        else {
            int s = 0;
            while (s + 1 < shells && centre[s + 1] < s2[i]) ++s;
            const double t = (s2[i] - centre[s]) / std::max(1e-12, centre[s + 1] - centre[s]);
            m = mean[s] + t * (mean[s + 1] - mean[s]);
        }
        r[i].E = m > 0 ? static_cast<float>(std::sqrt(z[i] / m)) : 0.0f;
        any = any || m > 0;
    }
    return any;
}

void SgDetUpdateLimits() {
    auto& in = SgDetInput;
    in.s2Max = 0;
    in.hklMax[0] = in.hklMax[1] = in.hklMax[2] = 0;
    for (const auto& r : in.refl) {
        in.s2Max = std::max(in.s2Max, ReflectionS2Of(r.h, r.k, r.l));
        in.hklMax[0] = std::max(in.hklMax[0], std::abs(r.h));
        in.hklMax[1] = std::max(in.hklMax[1], std::abs(r.k));
        in.hklMax[2] = std::max(in.hklMax[2], std::abs(r.l));
    }
}

// Makes candidate g the working space group; false when it cannot be interpreted.
bool SgDetUseLaueCandidate(int g) {
    std::string sym = SgDet.LaueSymbol(g);
    int n = 0;
    LeftJustify(sym, n);
    LowerCase(sym);
    // A rhombohedral cell is indexed on rhombohedral axes: its Laue groups
    // are those of R -3 and R -3 m in these axes, not the hexagonal ones.
    const bool rhombohedral = SgDet.msys == 8;
    if (rhombohedral) sym = g == 1 ? "r -3" : "r -3 m";
    SymmetryData.SetSymbol(Padded(sym, 16));
    SymmetryData.rhombohedralAxes = rhombohedral ? 1 : 0;
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    return status >= 0;
}

bool SgDetNormalise() {
    // s3s2 of the cell content (electron data: the species' electron
    // scattering values in place of Z when the first one is given)
    const auto& c = CrystalData;
    const bool ele = SgDet.RadiationKind == 2 && c.nSpecies >= 1 && c.speciesValue(1) > 0;
    double s2 = 0, s3 = 0;
    for (int t = 1; t <= c.nSpecies; ++t) {
        const double z = ele ? c.speciesValue(t) : c.speciesZ(t);
        s2 += c.speciesInCell(t) * z * z;
        s3 += c.speciesInCell(t) * z * z * z;
    }
    SgDet.s3s2 = s2 > 0 ? static_cast<float>(s3 / std::sqrt(s2 * s2 * s2)) : 0.0f;
    if (gNormaliser) return gNormaliser();
    return SgDetWilsonPlotPossible() ? NormaliseByWilsonPlot() : NormaliseByShells();
}

void ClassifyReflection(int h, int k, int l, float value, float sigma, float weight, int mode) {
    if (h == 0 && k == 0 && l == 0) return;
    auto& c = ClassStats;
    std::vector<Vec3i> images;
    if (mode == 1) {
        for (int a = 1; a <= 13; ++a)
            for (int j = 1; j <= 8; ++j) c.seenViol(a)(j) = 0, c.seenObey(a)(j) = 0;
        const int nops = std::max(1, SymmetryData.opCount);
        for (int o = 1; o <= nops; ++o) images.push_back(ImageOfIndex(Vec3i{h, k, l}, SymmetryData.rot(o)));
        images.front() = Vec3i{h, k, l};
    } else {
        images.push_back(Vec3i{h, k, l});
    }
    for (size_t e = 0; e < images.size(); ++e) {
        cur.v = value;
        cur.s = sigma;
        cur.u = weight;
        cur.isSelf = e == 0;
        if (cur.s > 999 || cur.v <= -50000) continue;
        if (cur.s > 0 && cur.v > -30 && cur.v <= 0) cur.v = std::fabs(0.1f * cur.s);
        const int a = images[e](1), b = images[e](2), d = images[e](3);
        EnterClass(7, a, b, d);
        if (a == 0) EnterClass(4, a, b, d);
        if (b == 0) EnterClass(5, a, b, d);
        if (d == 0) EnterClass(6, a, b, d);
        if (a == 0 && b == 0) EnterClass(1, a, b, d);
        if (a == 0 && d == 0) EnterClass(2, a, b, d);
        if (b == 0 && d == 0) EnterClass(3, a, b, d);
        if (a == b) EnterClass(10, a, b, d);
        if (a == b && d == 0) EnterClass(8, a, b, d);
        if (a == -b) EnterClass(9, a, b, d);
        if (a == -b && d == 0) EnterClass(8, a, b, d);
        if (a == d) EnterClass(12, a, b, d);
        if (b == d) EnterClass(13, a, b, d);
    }
}

void ReflectionStatistics(int mode) {
    auto& s = SgDet;
    auto& c = ClassStats;
    const bool ele = s.RadiationKind == 2;
    s.iappl = ele ? 1 : 0;
    SetLaueCandidates(1, ele ? 1 : 0);
    WriteListing(" ");

    auto& refl = SgDetInput.refl;
    const int n = static_cast<int>(refl.size());
    if (ele) {
        gEleRows = n;
        gClassValuesEle.assign(static_cast<size_t>(13 * 8) * static_cast<size_t>(std::max(n, 1)), 0.0f);
    } else {
        gEleRows = 0;
        gClassValuesEle.clear();
    }

    bool anyWeight = false;
    for (int g = 1; g <= s.NumLaueClasses; ++g) anyWeight = anyWeight || s.ProbL(g) != 0;
    if (!anyWeight) {
        s.ProbL(1) = 1;
        s.NumLaueClasses = 1;
    }
    const int nLaue = s.NumLaueClasses;
    for (int g = 1; g <= nLaue; ++g) {
        if (!(s.ProbL(g) > 0)) continue;
        std::string name = s.LaueSymbol(g).substr(2);
        WriteListing("  Laue Class   : " + name);
        SgDetMarkup("<big><b><span foreground=\"red\">    Laue Class: " + std::string(Trimmed(name)) +
                    "</span></b></big>");
        SgDetMarkup("");
        s.iappl = ele ? 1 : 0;
        if (s.KnownPhases > 0) WriteListing(ListWrite({" iappl=", s.iappl}));
        if (mode == 1) SgDetUseLaueCandidate(g);
        SgDetNormalise();

        // observed flags and E^2 of this candidate
        std::vector<float> flag(n), e2(n);
        for (int i = 0; i < n; ++i) {
            const float F = refl[i].F, sg = refl[i].sigF;
            const float F2 = F * F;
            const float t = F2 < 0.001f ? 10.0f : 2 * F * sg;
            flag[i] = ele ? sg : (F2 - 3 * t >= 0 ? 1.0f : -1.0f);
            e2[i] = refl[i].E * refl[i].E;
        }

        for (int k = 1; k <= 13; ++k)
            for (int j = 1; j <= 8; ++j) {
                c.StrongCount(k)(j) = c.StrongCountAlt(k)(j) = 0;
                c.StrongMeanE2(k)(j) = 0;
                c.ViolNumEle(k)(j) = c.ObeyNumEle(k)(j) = 0;
            }
        SetCondCountAndOperators(s.msys);
        WriteListing(" ");
        s.CurrentLaueWeight = s.ProbL(g);

        for (int k = 1; k <= 13; ++k) {
            c.ClassRefl(k) = 0;
            gClassSumVU[k] = 0;
            c.ClassWeightSum(k) = 0;
            for (int j = 1; j <= 8; ++j) {
                c.ViolNum(k)(j) = c.ViolE2(k)(j) = c.ViolWE2(k)(j) = c.ViolW(k)(j) = c.ViolDE2(k)(j) = 0;
                c.ObeyNum(k)(j) = c.ObeyE2(k)(j) = c.ObeyWE2(k)(j) = c.ObeyW(k)(j) = c.ObeyDE2(k)(j) = 0;
                c.ViolMaxE2(k)(j) = -1000;
                c.ViolMinE2(k)(j) = 1000;
                c.ViolObserved(k)(j) = c.ObeyObserved(k)(j) = 0;
            }
        }

        for (int i = 0; i < n; ++i) {
            float v = e2[i];
            if (v < 0.0001f) v = 0;
            cur.row = i + 1;
            cur.mult = refl[i].multiplicity;
            const float st = std::sqrt(std::max(0.0f, ReflectionS2Of(refl[i].h, refl[i].k, refl[i].l)));
            cur.dSpacing = st > 0 ? 0.5f / st : 999.0f;
            ClassifyReflection(refl[i].h, refl[i].k, refl[i].l, v, flag[i], 1, 1);
        }

        for (int k = 1; k <= 13; ++k) {
            c.ClassMeanE2(k) = c.ClassWeightSum(k) > 0 ? gClassSumVU[k] / c.ClassWeightSum(k) : 0.0f;
            for (int j = 1; j <= c.CondCount(k); ++j) {
                if (!ele && c.StrongCount(k)(j) > 0) c.StrongMeanE2(k)(j) /= static_cast<float>(c.StrongCount(k)(j));
                c.AbsenceRatio(k)(j) = 0.5f;
                const long nv = std::lround(c.ViolNum(k)(j));
                if (nv > 0) {
                    c.ViolWE2(k)(j) /= static_cast<float>(nv);
                    c.ViolE2(k)(j) /= static_cast<float>(nv);
                    c.ViolW(k)(j) /= static_cast<float>(nv);
                    if (c.ViolW(k)(j) > 0)
                        c.ViolDE2(k)(j) = (ele ? c.ViolE2(k)(j) : c.ViolWE2(k)(j)) / c.ViolW(k)(j);
                }
                const long no = std::lround(c.ObeyNum(k)(j));
                if (no > 0) {
                    c.ObeyWE2(k)(j) /= static_cast<float>(no);
                    c.ObeyE2(k)(j) /= static_cast<float>(no);
                    c.ObeyW(k)(j) /= static_cast<float>(no);
                    if (c.ObeyW(k)(j) > 0) c.ObeyDE2(k)(j) = c.ObeyWE2(k)(j) / c.ObeyW(k)(j);
                }
                if (ele) {
                    c.StrongMeanE2(k)(j) = 0;
                    c.StrongCount(k)(j) = 0;
                    const float t = 0.6f * std::sqrt(std::max(0.0f, c.ObeyE2(k)(j)));
                    if (t < 0.00001f) continue;
                    for (int i = 0; i < n; ++i) {
                        const float x = gClassValuesEle[static_cast<size_t>(((k - 1) * 8 + (j - 1)) * n + i)];
                        if (x >= t) c.StrongCount(k)(j) += 1, c.StrongMeanE2(k)(j) += x;
                    }
                    if (c.StrongCount(k)(j) > 0) c.StrongMeanE2(k)(j) /= static_cast<float>(c.StrongCount(k)(j));
                }
                if (c.ObeyDE2(k)(j) > 0) c.AbsenceRatio(k)(j) = c.ViolDE2(k)(j) / c.ObeyDE2(k)(j);
            }
        }
        SystematicAbsences(g);
    }
    gClassValuesEle.clear();
    gEleRows = 0;
}

} // namespace vek
