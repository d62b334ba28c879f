// Extinction symbols of monoclinic (each unique axis) and orthorhombic
// crystals.
#include <algorithm>
#include <cmath>
#include <string>

#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/Text.h"

namespace vek {

namespace {

float Ratio(int k, int j) { return std::min(0.9f, ClassStats.AbsenceRatio(k)(j)); }

struct MonoAxis {
    int screwClass, zone, laue;
    int l1, l2;             // centred lattices (indices of the lattice letters)
    int refG1, refG2;       // h k l conditions that cap g1 and g2
    int parts[14];
};

void Monoclinic(const MonoAxis& ax, char axis) {
    const auto& c = ClassStats;
    const bool E = SgDetElectron();
    const float f0 = (E && SgDet.OrthoFLikely == 1) ? 0.5f : 1.0f;
    // 1. lattices
    const float pA = ProbByViolations(7, 2, 1 - Ratio(7, 2), 0) * f0;
    const float pB = ProbByViolations(7, 3, 1 - Ratio(7, 3), 0) * f0;
    const float pC = ProbByViolations(7, 1, 1 - Ratio(7, 1), 0) * f0;
    const float pI = ProbByViolations(7, 4, 1 - Ratio(7, 4), 0) * f0;
    // 2. screw axis along the unique axis
    const int S = ax.screwClass;
    float e;
    if (E) {
        e = Ratio(S, 1);
        if (axis == 'a' && c.ClassRefl(3) == 0) e = 0.5f;
    } else if (axis == 'a') {
        e = c.ClassRefl(3) == 0 ? 0.5f : std::clamp(c.ViolDE2(S)(1), 0.1f, 0.9f);
    } else if (axis == 'b') {
        e = c.ClassRefl(2) == 0 ? 0.5f : std::clamp(c.ViolDE2(S)(1), 0.0f, 0.9f);
    } else {
        e = std::clamp(c.AbsenceRatio(S)(1), 0.1f, 0.9f);
    }
    if (e >= 0.6f) {
        const float t = c.ObeyDE2(S)(1) > 3.5f * e ? 0.5f : e;
        e = c.ObeyDE2(S)(1) > 4 * t ? 0.4f : t;
    }
    float s = ProbByViolations(S, 1, ProbTowardHalf(S, 1, 1 - e), 0);
    if (E && (c.ClassRefl(S) == 0 || c.ObeyNum(S)(1) == 0)) s = 0.5f;
    // 3. glides of the zone normal to the unique axis
    const int Z = ax.zone;
    auto ez = [&](int j) { return (axis == 'a' && !E) ? std::max(0.1f, Ratio(Z, j)) : Ratio(Z, j); };
    float g1 = ProbByViolations(Z, 1, 1 - ez(1), 1 - Ratio(7, ax.refG1));
    float g2 = ProbByViolations(Z, 2, 1 - ez(2), 1 - Ratio(7, ax.refG2));
    float gd = ProbByViolations(Z, 3, 1 - ez(3), 0);
    float gn = ProbByViolations(Z, 4, 1 - ez(4), 1 - Ratio(7, 4));
    if (E) {
        g1 = EleEmpty(Z, 1, g1), g2 = EleEmpty(Z, 2, g2), gd = EleEmpty(Z, 3, gd), gn = EleEmpty(Z, 4, gn);
    }
    const int L1 = ax.l1, L2 = ax.l2;
    AppendExtinctionEntries([&, pA, pB, pC, pI, s, g1, g2, gd, gn](int pass) {
        float a = pA, b = pB, cc = pC, i = pI, sc = s, h1 = g1, h2 = g2, hd = gd, hn = gn;
        const auto& pf = ClassStats.PseudoFactor;
        if (pass == 1) {
            a *= pf(7)(2), b *= pf(7)(3), cc *= pf(7)(1), i *= pf(7)(4), sc *= pf(S)(1);
            h1 *= pf(Z)(1), h2 *= pf(Z)(2), hd *= pf(Z)(3), hn *= pf(Z)(4);
        }
        // 4. derived (electron data and the corrected pass without floors)
        const float lo = (E || pass == 1) ? 0.0f : 0.1f;
        const float ns = std::max(lo, 1 - sc);
        const float ng = std::max(lo, 1 - std::max({h1, h2, hn}));
        float pP;
        if (pass == 1) pP = 1 - (axis == 'c' ? std::max({a, b, i}) : std::max({a, cc, i}));
        else if (axis == 'c') pP = std::max(lo, 1 - std::max({Ratio(7, 2), Ratio(7, 1), Ratio(7, 4)}));
        else pP = std::max(lo, 1 - std::max({a, cc, i}));
        const float lat[6] = {0, pP, a, b, cc, i};
        const float pL1 = lat[L1], pL2 = lat[L2];
        const float prod[14] = {ng * ns * pP, ng * pP * sc, h1 * ns * pP, h1 * pP * sc, h2 * ns * pP, h2 * pP * sc,
                                hn * ns * pP, hn * pP * sc, h1 * pL1 * sc, pL1 * sc * hd, h2 * pL2 * sc, pL2 * sc * hd,
                                hn * sc * i,  sc * i * hd};
        const int lattice[14] = {1, 1, 1, 1, 1, 1, 1, 1, L1, L1, L2, L2, 5, 5};
        std::vector<SymbolScore> v;
        for (int k = 0; k < 14; ++k) v.push_back({lattice[k], ax.parts[k], ax.laue, prod[k]});
        return v;
    });
}

} // namespace

void MonoclinicUniqueA() {
    Monoclinic({3, 4, 13, 4, 3, 3, 1, {1, 17, 6, 20, 8, 21, 10, 22, 1, 10, 1, 6, 1, 8}}, 'a');
}
void MonoclinicUniqueB() {
    Monoclinic({2, 5, 10, 4, 2, 1, 2, {2, 18, 4, 23, 9, 24, 11, 25, 2, 9, 2, 11, 2, 4}}, 'b');
}
void MonoclinicUniqueC() {
    Monoclinic({1, 6, 14, 3, 2, 2, 3, {3, 19, 5, 26, 7, 27, 12, 28, 3, 12, 3, 5, 3, 7}}, 'c');
}

// ------------------------------------------------------------ orthorhombic

namespace {

struct OrthoEntry {
    int lattice, part;
};
const OrthoEntry kOrtho[111] = {
    {1, 29}, {1, 32}, {1, 31}, {1, 35}, {1, 30}, {1, 34}, {1, 33}, {1, 36}, {1, 38}, {1, 40}, {1, 45}, {1, 37},
    {1, 64}, {1, 65}, {1, 66}, {1, 42}, {1, 67}, {1, 68}, {1, 69}, {1, 44}, {1, 70}, {1, 71}, {1, 72}, {1, 39},
    {1, 55}, {1, 56}, {1, 57}, {1, 46}, {1, 73}, {1, 74}, {1, 75}, {1, 47}, {1, 76}, {1, 77}, {1, 78}, {1, 48},
    {1, 79}, {1, 80}, {1, 81}, {1, 41}, {1, 58}, {1, 59}, {1, 60}, {1, 49}, {1, 82}, {1, 83}, {1, 84}, {1, 50},
    {1, 85}, {1, 86}, {1, 87}, {1, 51}, {1, 88}, {1, 89}, {1, 90}, {1, 43}, {1, 61}, {1, 62}, {1, 63}, {1, 52},
    {1, 91}, {1, 92}, {1, 93}, {1, 53}, {1, 94}, {1, 95}, {1, 96}, {1, 54}, {1, 97}, {1, 98}, {1, 99}, {4, 29},
    {4, 32}, {4, 102}, {4, 42}, {4, 110}, {4, 41}, {4, 109}, {4, 50}, {4, 111}, {3, 29}, {3, 31}, {3, 40}, {3, 101},
    {3, 107}, {3, 39}, {3, 56}, {3, 106}, {3, 108}, {2, 29}, {2, 30}, {2, 38}, {2, 37}, {2, 64}, {2, 100}, {2, 104},
    {2, 103}, {2, 105}, {5, 29}, {5, 102}, {5, 101}, {5, 68}, {5, 100}, {5, 58}, {5, 46}, {5, 76}, {6, 29}, {6, 120},
    {6, 121}, {6, 122}, {6, 123}};

// The three position tokens of a symbol part ("_", "21", "a", "(ab)", ...).
std::array<std::string, 3> Tokens(int part) {
    std::array<std::string, 3> t;
    const std::string& text = ReflectionConditionTables.ExtinctionSymbolPart(part);
    size_t p = 0;
    for (int i = 0; i < 3; ++i) {
        while (p < text.size() && text[p] == ' ') ++p;
        size_t q = p;
        while (q < text.size() && text[q] != ' ') ++q;
        t[static_cast<size_t>(i)] = text.substr(p, q - p);
        p = q;
    }
    return t;
}

bool IsLetter(const std::string& t) { return !t.empty() && t != "_" && t != "21"; }

} // namespace

void ExtinctionProbOrthorhombic() {
    auto& s = SgDet;
    const bool E = SgDetElectron();
    auto F = SgDetF;
    // centrings
    float raw[6];
    float cen[6];
    const int cond[6] = {0, 2, 3, 1, 4, 5}; // A B C I F
    for (int i = 1; i <= 5; ++i) {
        raw[i] = 1 - Ratio(7, cond[i]);
        cen[i] = ProbByViolations(7, cond[i], raw[i], 0);
    }
    const float cA = cen[1], cB = cen[2], cC = cen[3], cI = cen[4], cF = cen[5];
    const float* refSrc = E ? cen : raw;
    const float rA = refSrc[1], rB = refSrc[2], rC = refSrc[3], rI = refSrc[4], rF = refSrc[5];
    // axes
    auto screw2 = [&](int k) { return ProbByViolations(k, 1, ProbTowardHalf(k, 1, ScrewBase(k, 1)), 0); };
    const float sz = screw2(1), sy = screw2(2), sx = screw2(3);
    const float tqz = ProbTowardHalf(1, 2, ScrewBase(1, 2, false));
    const float tqy = ProbTowardHalf(2, 2, ScrewBase(2, 2, false));
    const float tqx = ProbTowardHalf(3, 2, ScrewBase(3, 2, false));
    const float qz = ProbByViolations(1, 2, tqz, 0), qy = ProbByViolations(2, 2, tqy, 0),
                qx = ProbByViolations(3, 2, tqx, 0);
    auto zone = [&](int k, int j, float ref) { return ProbByViolations(k, j, 1 - Ratio(k, j), ref); };
    float bx = zone(4, 1, std::max(rF, rC)), cx = zone(4, 2, std::max(rF, rB)), nx = zone(4, 4, std::max({rF, rI, rA}));
    float dx = zone(4, 5, 0), ex = zone(4, 3, 0);
    float ay = zone(5, 1, std::max(rF, rC)), cy = zone(5, 2, std::max(rF, rA)), ny = zone(5, 4, std::max({rF, rI, rB}));
    float dy = zone(5, 5, 0), ey = zone(5, 3, 0);
    float az = zone(6, 1, std::max(rF, rB)), bz = zone(6, 2, std::max(rF, rA)), nz = zone(6, 4, std::max({rF, rI, rC}));
    float dz = zone(6, 5, 0), ezz = zone(6, 3, 0);
    float Sx = sx, Sy = sy, Sz = sz, Qx = qx, Qy = qy, Qz = qz;
    if (E) {
        Sz = EleEmpty(1, 1, Sz), Sy = EleEmpty(2, 1, Sy), Sx = EleEmpty(3, 1, Sx);
        Qz = EleEmpty(1, 2, Qz), Qy = EleEmpty(2, 2, Qy), Qx = EleEmpty(3, 2, Qx);
        bx = EleEmpty(4, 1, bx), cx = EleEmpty(4, 2, cx), nx = EleEmpty(4, 4, nx), dx = EleEmpty(4, 5, dx), ex = EleEmpty(4, 3, ex);
        ay = EleEmpty(5, 1, ay), cy = EleEmpty(5, 2, cy), ny = EleEmpty(5, 4, ny), dy = EleEmpty(5, 5, dy), ey = EleEmpty(5, 3, ey);
        az = EleEmpty(6, 1, az), bz = EleEmpty(6, 2, bz), nz = EleEmpty(6, 4, nz), dz = EleEmpty(6, 5, dz), ezz = EleEmpty(6, 3, ezz);
    }
    // lattice factors
    {
        const float A1 = cA * (1 - cB) * (1 - cC), B1 = (1 - cA) * cB * (1 - cC), C1 = (1 - cA) * (1 - cB) * cC;
        const float Ffac = (cA <= 0.35f || cB <= 0.35f || cC <= 0.35f) ? std::min({cA, cB, cC}) : A1 * B1 * C1 + cF;
        s.OrthoFLikely = (E && Ffac >= 0.8f) ? 1 : 0;
    }
    struct Elements {
        float bx, cx, nx, dx, ex, ay, cy, ny, dy, ey, az, bz, nz, dz, ez, Sx, Sy, Sz, Qx, Qy, Qz;
    };
    const Elements e0{bx, cx, nx, dx, ex, ay, cy, ny, dy, ey, az, bz, nz, dz, ezz, Sx, Sy, Sz, Qx, Qy, Qz};
    AppendExtinctionEntries([&](int pass) {
        Elements e = e0;
        const auto& pf = ClassStats.PseudoFactor;
        float fA = 1, fB = 1, fC = 1, fI = 1, fF = 1;
        if (pass == 1) {
            e.bx *= pf(4)(1), e.cx *= pf(4)(2), e.nx *= pf(4)(4), e.dx *= pf(4)(5), e.ex *= pf(4)(3);
            e.ay *= pf(5)(1), e.cy *= pf(5)(2), e.ny *= pf(5)(4), e.dy *= pf(5)(5), e.ey *= pf(5)(3);
            e.az *= pf(6)(1), e.bz *= pf(6)(2), e.nz *= pf(6)(4), e.dz *= pf(6)(5), e.ez *= pf(6)(3);
            e.Sz *= pf(1)(1), e.Sy *= pf(2)(1), e.Sx *= pf(3)(1), e.Qz *= pf(1)(2), e.Qy *= pf(2)(2), e.Qx *= pf(3)(2);
            fA = pf(7)(2), fB = pf(7)(3), fC = pf(7)(1), fI = pf(7)(4), fF = pf(7)(5);
        }
        const float A1 = cA * (1 - cB) * (1 - cC), B1 = (1 - cA) * cB * (1 - cC), C1 = (1 - cA) * (1 - cB) * cC;
        const float Ffac = (cA <= 0.35f || cB <= 0.35f || cC <= 0.35f) ? std::min({cA, cB, cC}) : A1 * B1 * C1 + cF;
        const float LA = F(fA * A1), LB = F(fB * B1), LC = F(fC * C1), LI = F(fI * cI), LF = F(fF * Ffac);
        const float LP = pass == 1 ? F(1 - std::max({LA, LB, LC, LI, LF})) : F(1 - std::max({A1, B1, C1, cI, Ffac}));
        const float latticeFactor[7] = {0, LP, LA, LB, LC, LI, LF};
        const float noGlide[3] = {SgDetNone({e.bx, e.cx, e.nx}), SgDetNone({e.ay, e.cy, e.ny}), SgDetNone({e.az, e.bz, e.nz})};
        const float axisP[3] = {e.Sx, e.Sy, e.Sz};
        const float axisN[3] = {SgDetF(1 - e.Sx), SgDetF(1 - e.Sy), SgDetF(1 - e.Sz)};
        const float eP[3] = {e.ex, e.ey, e.ez}, nP[3] = {e.nx, e.ny, e.nz}, dP[3] = {e.dx, e.dy, e.dz}, qP[3] = {e.Qx, e.Qy, e.Qz};
        auto glide = [&](int plane, char letter) -> float {
            switch (plane) {
            case 0: return letter == 'b' ? e.bx : letter == 'c' ? e.cx : e.nx;
            case 1: return letter == 'a' ? e.ay : letter == 'c' ? e.cy : e.ny;
            default: return letter == 'a' ? e.az : letter == 'b' ? e.bz : e.nz;
            }
        };
        std::vector<SymbolScore> v;
        for (const auto& en : kOrtho) {
            const auto t = Tokens(en.part);
            float prod = latticeFactor[en.lattice];
            switch (en.lattice) {
            case 1: { // P
                const char axisLetter[3] = {'a', 'b', 'c'};
                for (int p = 0; p < 3; ++p)
                    prod *= IsLetter(t[p]) ? F(glide(p, t[p][0])) : noGlide[p];
                for (int a = 0; a < 3; ++a) {
                    bool req = t[a] == "21";
                    for (int p = 0; p < 3; ++p)
                        if (p != a && (t[p] == std::string(1, axisLetter[a]) || t[p] == "n")) req = true;
                    prod *= req ? F(axisP[a]) : axisN[a];
                }
                break;
            }
            case 2:
            case 3:
            case 4: { // A, B, C
                const int freeAxis = en.lattice == 2 ? 0 : en.lattice == 3 ? 1 : 2;
                const char own = "abc"[freeAxis];
                // elements implied by the centring on each plane
                float implied[3];
                if (en.lattice == 4) implied[0] = e.bx, implied[1] = e.ay, implied[2] = e.nz;
                else if (en.lattice == 3) implied[0] = e.cx, implied[1] = e.ny, implied[2] = e.az;
                else implied[0] = e.nx, implied[1] = e.cy, implied[2] = e.bz;
                for (int p = 0; p < 3; ++p) prod *= F(IsLetter(t[p]) ? eP[p] : implied[p]);
                for (int a = 0; a < 3; ++a) {
                    if (a != freeAxis) {
                        prod *= F(axisP[a]);
                        continue;
                    }
                    bool req = t[a] == "21";
                    for (int p = 0; p < 3; ++p)
                        if (p != a && t[p] == std::string(1, own)) req = true;
                    prod *= req ? F(axisP[a]) : axisN[a];
                }
                break;
            }
            case 5: // I
                for (int p = 0; p < 3; ++p) prod *= F(IsLetter(t[p]) ? eP[p] : nP[p]);
                for (int a = 0; a < 3; ++a) prod *= F(axisP[a]);
                break;
            default: // F
                // A plane without a d glide also takes the probability that
                // none is there, so that F d d d data do not score every
                // F symbol alike.
                if (en.part == 29) {
                    for (int p = 0; p < 3; ++p) prod *= F(nP[p]) * F(axisP[p]) * SgDetNone({dP[p]});
                } else {
                    for (int p = 0; p < 3; ++p)
                        prod *= (t[p] == "d" ? F(dP[p]) : F(eP[p]) * SgDetNone({dP[p]})) * F(qP[p]);
                }
                break;
            }
            v.push_back({en.lattice, en.part, 11, prod});
        }
        return v;
    });
}

} // namespace vek
