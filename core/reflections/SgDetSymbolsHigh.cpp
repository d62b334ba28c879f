// Extinction symbols of tetragonal, trigonal/hexagonal and cubic crystals.
#include <algorithm>
#include <cmath>

#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

namespace {

float PBV(int k, int j, float p, float ref = 0) { return ProbByViolations(k, j, p, ref); }
float Screw(int k, int j) { return PBV(k, j, ProbTowardHalf(k, j, ScrewBase(k, j))); }
// Zonal base of the cubic system: F(max(0, 1 - [E])).
float CubicZoneBase(int k, int j) { return SgDetF(std::max(0.0f, 1 - ClassStats.AbsenceRatio(k)(j))); }

} // namespace

void ScrewSubsetCorrection(float& p, float q, int classA, int condA, int classB, int condB) {
    const auto& c = ClassStats;
    if (q > p && std::fabs(p - q) >= 0.05f) return;
    int n = static_cast<int>(c.ViolNum(classB)(condB) - c.ViolNum(classA)(condA));
    if (n <= 0) n = 1000;
    const float m = (c.ViolNum(classB)(condB) * c.ViolE2(classB)(condB) - c.ViolNum(classA)(condA) * c.ViolE2(classA)(condA)) /
                    static_cast<float>(n);
    if (m < 0.01f && m < c.ObeyE2(classB)(condB)) p = p - q * q;
    if (!SgDetElectron()) p = std::max(p, 0.1f);
}

// ------------------------------------------------------------ cubic
void ExtinctionProbCubic(int laueIndex) {
    const auto& c = ClassStats;
    const bool E = SgDetElectron();
    const float rawI = CentringBase(4), rawF = CentringBase(5);
    const float I = PBV(7, 4, rawI), Fc = PBV(7, 5, rawF);
    const int a = c.ClassRefl(1) > 0 ? 1 : (c.ClassRefl(2) > 0 ? 2 : 3);
    float s21 = Screw(a, 1), s41 = Screw(a, 2);
    // A 41 axis also extinguishes l = 4n + 2: then the 2n condition alone
    // must not score as well as the 4n one (otherwise P 42 / P 41,
    // I _ _ _ / I 41 and F _ _ _ / F 41 tie and the first always wins).
    ScrewSubsetCorrection(s21, s41, a, 1, a, 2);
    float b = PBV(4, 1, CubicZoneBase(4, 1), rawF);
    float e = PBV(4, 3, CubicZoneBase(4, 3));
    float n = PBV(4, 4, CubicZoneBase(4, 4), std::max(rawI, rawF));
    float d = PBV(4, 5, ProbTowardHalf(4, 5, CubicZoneBase(4, 5)));
    float ch = PBV(10, 1, CubicZoneBase(10, 1), rawI);
    float dh = PBV(10, 2, CubicZoneBase(10, 2));
    float nh = PBV(10, 4, CubicZoneBase(10, 4), rawF);
    float eh = PBV(10, 5, CubicZoneBase(10, 5));
    const int ca = a;
    AppendExtinctionEntries([=](int pass) {
        float vI = I, vF = Fc, v21 = s21, v41 = s41, vb = b, ve = e, vn = n, vd = d, vch = ch, vdh = dh, vnh = nh, veh = eh;
        if (pass == 1) {
            const auto& pf = ClassStats.PseudoFactor;
            vI *= pf(7)(4), vF *= pf(7)(5), v21 *= pf(1)(1), v41 *= pf(1)(2), vb *= pf(4)(1), vn *= pf(4)(4);
            vd *= pf(4)(5), vch *= pf(10)(1), vdh *= pf(10)(2), vnh *= pf(10)(4), veh *= pf(10)(5);
        }
        if (E) {
            v21 = EleEmpty(ca, 1, v21), v41 = EleEmpty(ca, 2, v41);
            vb = EleEmpty(4, 1, vb), ve = EleEmpty(4, 3, ve), vn = EleEmpty(4, 4, vn), vd = EleEmpty(4, 5, vd);
            vch = EleEmpty(10, 1, vch), vdh = EleEmpty(10, 2, vdh), vnh = EleEmpty(10, 4, vnh), veh = EleEmpty(10, 5, veh);
        }
        auto F = SgDetF;
        const float P = std::max(0.1f, 1 - std::max(vI, vF));
        const float nS = SgDetNone({v21, v41}), nG = SgDetNone({vn, vb}), nC = SgDetNone({vch});
        struct Row {
            int lattice, part, scored; // scored: 1 m -3, 2 m -3 m, 3 both
            float f;
        };
        const Row rows[18] = {
            {1, 29, 3, P * nS * nG * nC},              {1, 30, 1, P * F(v21) * nG * nC},
            {1, 114, 2, P * F(v21) * nG * nC},         {1, 113, 2, P * F(v41) * nG * nC},
            {1, 45, 2, P * F(v21) * nG * F(vch)},      {1, 154, 1, P * F(v21) * F(vb) * nC},
            {5, 154, 1, F(vI) * F(v21) * F(ve) * F(vch)}, {1, 43, 3, P * F(v21) * F(vn) * nC},
            {5, 29, 3, F(vI) * F(v21) * F(vn) * F(vch)},  {1, 63, 2, P * F(v21) * F(vn) * F(vch)},
            {5, 113, 2, F(vI) * F(v41) * F(vn) * F(vch)}, {5, 119, 2, F(vI) * F(v41) * F(vn) * F(vdh)},
            {5, 153, 2, F(vI) * F(v41) * F(ve) * F(vdh)}, {6, 113, 2, F(vF) * F(v41) * F(ve) * F(vnh)},
            {6, 152, 2, F(vF) * F(v21) * F(ve) * F(veh)}, {6, 151, 2, F(vF) * F(v41) * F(vd) * F(veh)},
            {6, 29, 3, F(vF) * F(v21) * F(ve) * F(vnh)},  {6, 150, 3, F(vF) * F(v41) * F(vd) * F(vnh)}};
        std::vector<SymbolScore> v;
        for (const auto& r : rows) v.push_back({r.lattice, r.part, laueIndex + 7, (r.scored & laueIndex) ? r.f : 0.0f});
        return v;
    });
}

// ------------------------------------------------------------ trigonal / hexagonal
void ExtinctionProbHexagonal(int laueIndex) {
    const bool E = SgDetElectron();
    const float Robv = PBV(7, 6, CentringBase(6)), Rrev = PBV(7, 7, CentringBase(7));
    const float t3 = ProbTowardHalf(1, 3, ScrewBase(1, 3));
    const float t6 = ProbTowardHalf(1, 4, ScrewBase(1, 4));
    const float t2 = ProbTowardHalf(1, 1, ScrewBase(1, 1));
    float s3 = PBV(1, 3, t3), s6 = PBV(1, 4, t6), s2 = PBV(1, 1, t2);
    ScrewSubsetCorrection(s2, s6, 1, 1, 1, 4);
    ScrewSubsetCorrection(s3, s6, 1, 3, 1, 4);
    auto zone = [](int k, int j) { return PBV(k, j, ZoneBase(k, j)); };
    float c9 = zone(9, 1), c10 = zone(10, 1), ob = zone(9, 2), obc = zone(9, 3), rv = zone(9, 4), rvc = zone(9, 5),
          tt3 = zone(10, 3);
    const char li = static_cast<char>('0' + laueIndex);
    AppendExtinctionEntries([=](int pass) {
        float vRo = Robv, vRr = Rrev, v3 = s3, v6 = s6, v2 = s2, v9 = c9, v10 = c10, vob = ob, vobc = obc, vrv = rv,
              vrvc = rvc, vt3 = tt3;
        if (pass == 1) {
            const auto& pf = ClassStats.PseudoFactor;
            vRo *= pf(7)(6), vRr *= pf(7)(7), v3 *= pf(1)(3), v6 *= pf(1)(4), v2 *= pf(1)(1), v9 *= pf(9)(1);
            v10 *= pf(10)(1), vob *= pf(9)(2), vobc *= pf(9)(3), vrv *= pf(9)(4), vrvc *= pf(9)(5), vt3 *= pf(10)(3);
        }
        if (E) {
            v3 = EleEmpty(1, 3, v3), v6 = EleEmpty(1, 4, v6), v2 = EleEmpty(1, 1, v2);
            v9 = EleEmpty(9, 1, v9), v10 = EleEmpty(10, 1, v10), vob = EleEmpty(9, 2, vob), vobc = EleEmpty(9, 3, vobc);
            vrv = EleEmpty(9, 4, vrv), vrvc = EleEmpty(9, 5, vrvc), vt3 = EleEmpty(10, 3, vt3);
        }
        auto F = SgDetF;
        const float P = SgDetNone({vRo, vRr}), nS = SgDetNone({v3, v6, v2}), n9 = SgDetNone({v9}), n10 = SgDetNone({v10});
        struct Row {
            int lattice, part;
            const char* classes; // scored Laue classes as digits
            float f;
        };
        const Row rows[12] = {{1, 29, "12345", P * nS * n9 * n10},
                              {1, 127, "123", P * F(v3) * n9 * n10},
                              {1, 130, "45", P * F(v2) * n9 * n10},
                              {1, 129, "45", P * F(v3) * n9 * n10},
                              {1, 128, "45", P * F(v6) * n9 * n10},
                              {1, 145, "35", P * F(v2) * n9 * F(v10)},
                              {1, 42, "25", P * F(v2) * F(v9) * n10},
                              {1, 141, "5", P * F(v2) * F(v9) * F(v10)},
                              {7, 131, "12", F(vRo) * F(v3) * F(vob) * F(vt3)},
                              {7, 133, "2", F(vRo) * F(v6) * F(vobc) * F(vt3)},
                              {7, 132, "12", F(vRr) * F(v3) * F(vrv) * F(vt3)},
                              {7, 134, "2", F(vRr) * F(v6) * F(vrvc) * F(vt3)}};
        std::vector<SymbolScore> v;
        for (const auto& r : rows) {
            const bool scored = std::string_view(r.classes).find(li) != std::string_view::npos;
            v.push_back({r.lattice, r.part, laueIndex + 2, scored ? r.f : 0.0f});
        }
        return v;
    });
}

// ------------------------------------------------------------ tetragonal
void ExtinctionProbTetragonal(int laueIndex) {
    const auto& c = ClassStats;
    const bool E = SgDetElectron();
    auto F = SgDetF;
    const float rawI = CentringBase(4);
    const float I = PBV(7, 4, rawI);
    float s2 = Screw(1, 1), s4 = Screw(1, 2);
    ScrewSubsetCorrection(s2, s4, 1, 1, 1, 2);
    const int b = c.ClassRefl(2) > 0 ? 2 : 3;
    float sk = Screw(b, 1);
    float hh = ProbTowardHalf(8, 1, ScrewBase(8, 1));
    const float rawNz = ZoneBase(6, 4), rawNx = ZoneBase(4, 4);
    float ez = PBV(6, 3, ZoneBase(6, 3)), nz = PBV(6, 4, rawNz, rawI);
    float bx = PBV(4, 1, ZoneBase(4, 1)), cx = PBV(4, 2, ZoneBase(4, 2)), ex = PBV(4, 3, ZoneBase(4, 3));
    float nx = PBV(4, 4, rawNx, rawI);
    float c10 = PBV(10, 1, ZoneBase(10, 1), rawI), d10 = PBV(10, 2, ZoneBase(10, 2));
    struct TetraElements {
        float I, s2, s4, sk, hh, ez, nz, bx, cx, ex, nx, c10, d10;
    };
    auto finish = [&, b](TetraElements e) {
        if (E) {
            e.s2 = EleEmpty(1, 1, e.s2), e.s4 = EleEmpty(1, 2, e.s4), e.sk = EleEmpty(b, 1, e.sk), e.hh = EleEmpty(8, 1, e.hh);
            e.ez = EleEmpty(6, 3, e.ez), e.nz = EleEmpty(6, 4, e.nz), e.bx = EleEmpty(4, 1, e.bx), e.cx = EleEmpty(4, 2, e.cx);
            e.ex = EleEmpty(4, 3, e.ex), e.nx = EleEmpty(4, 4, e.nx), e.c10 = EleEmpty(10, 1, e.c10), e.d10 = EleEmpty(10, 2, e.d10);
        }
        return e;
    };
    const TetraElements e0 = finish({I, s2, s4, sk, hh, ez, nz, bx, cx, ex, nx, c10, d10});
    {
        const float P = SgDetNone({e0.I});
        WriteListing(FortranWrite("(A,3F6.3)", {"pp,p0i,pi ", P, rawI, e0.I}));
        WriteListing("");
        WriteListing(FortranWrite("(A,3F6.3)", {"p4211,p4111,p4z ", e0.s2, e0.s4, SgDetNone({e0.s2, e0.s4})}));
        WriteListing(FortranWrite("(A,2F6.3)", {"p121,p2x        ", e0.sk, SgDetNone({e0.sk})}));
        WriteListing(FortranWrite("(A,2F6.3)", {"p112,p2d        ", e0.hh, SgDetNone({e0.hh})}));
        WriteListing("");
        WriteListing(FortranWrite("(A,4F6.3)", {"pa11,pn11ori,pn11,pm11            ", e0.ez, rawNz, e0.nz, SgDetNone({e0.nz})}));
        WriteListing(FortranWrite("(A,6F6.3)", {"p1b1,p1c1,p1bc1,p1n1ori,p1n1,p1m1 ", e0.bx, e0.cx, e0.ex, rawNx, e0.nx,
                                                 SgDetNone({e0.bx, e0.cx, e0.nx})}));
        WriteListing(FortranWrite("(A,3F6.3)", {"p11c,p11d,p11m                    ", e0.c10, e0.d10, SgDetNone({e0.c10})}));
    }
    // lattice, part, 00l (0, 2 = 42, 4 = 41), 0k0 21, hk0 (-, n, e), 0kl (-, b, c, n, e), hh0, hhl (-, c, d), scored
    struct Row {
        int lattice, part, ax, k21;
        char hk0, kl0;
        int hh0;
        char hhl;
        int scored; // 1 4/m, 2 4/m m m, 3 both
    };
    const Row rows[31] = {
        {1, 29, 0, 0, '-', '-', 0, '-', 3},  {1, 31, 0, 1, '-', '-', 0, '-', 2},  {1, 114, 2, 0, '-', '-', 0, '-', 3},
        {1, 147, 2, 1, '-', '-', 0, '-', 2}, {1, 113, 4, 0, '-', '-', 0, '-', 3}, {1, 146, 4, 1, '-', '-', 0, '-', 2},
        {1, 145, 2, 0, '-', '-', 0, 'c', 2}, {1, 144, 2, 1, '-', '-', 0, 'c', 2}, {1, 143, 0, 1, '-', 'b', 0, '-', 2},
        {1, 142, 2, 1, '-', 'b', 0, 'c', 2}, {1, 42, 2, 0, '-', 'c', 0, '-', 2},  {1, 141, 2, 0, '-', 'c', 0, 'c', 2},
        {1, 44, 2, 1, '-', 'n', 0, '-', 2},  {1, 140, 2, 1, '-', 'n', 0, 'c', 2}, {1, 43, 0, 1, 'n', '-', 0, '-', 3},
        {1, 117, 2, 1, 'n', '-', 0, '-', 1}, {1, 139, 2, 1, 'n', '-', 0, 'c', 2}, {1, 138, 0, 1, 'n', 'b', 0, '-', 2},
        {1, 137, 2, 1, 'n', 'b', 0, 'c', 2}, {1, 53, 2, 1, 'n', 'c', 0, '-', 2},  {1, 136, 2, 1, 'n', 'c', 0, 'c', 2},
        {1, 54, 2, 1, 'n', 'n', 0, '-', 2},  {1, 135, 2, 1, 'n', 'n', 0, 'c', 2}, {5, 29, 2, 1, 'n', 'n', 0, 'c', 3},
        {5, 113, 4, 1, 'n', 'n', 0, 'c', 3}, {5, 119, 4, 1, 'n', 'n', 1, 'd', 2}, {5, 42, 2, 1, 'n', 'e', 0, 'c', 2},
        {5, 125, 4, 1, 'n', 'e', 1, 'd', 2}, {5, 118, 4, 1, 'e', 'n', 0, 'c', 1}, {5, 124, 4, 1, 'e', 'n', 1, 'd', 2},
        {5, 126, 4, 1, 'e', 'e', 1, 'd', 2}};
    AppendExtinctionEntries(
        [&](int pass) {
            TetraElements e = e0;
            if (pass == 1) {
                const auto& pf = ClassStats.PseudoFactor;
                e.I *= pf(7)(4), e.s2 *= pf(1)(1), e.s4 *= pf(1)(2), e.sk *= pf(2)(1), e.hh *= pf(8)(1);
                e.ez *= pf(6)(3), e.nz *= pf(6)(4), e.bx *= pf(4)(1), e.cx *= pf(4)(2), e.ex *= pf(4)(3);
                e.nx *= pf(4)(4), e.c10 *= pf(10)(1), e.d10 *= pf(10)(2);
                e = finish(e);
                WriteListing(" ******************************* ");
                WriteListing(" Correction by Pseudotranslation ");
                WriteListing(" ******************************* ");
                WriteListing(ListWrite({"dopo applicata la pseudot. "}));
                WriteListing(FortranWrite("(A,2F6.3)", {"pp,pi ", SgDetNone({e.I}), e.I}));
                WriteListing(FortranWrite("(A,3F6.3)", {"p4211,p4111,p4z ", e.s2, e.s4, SgDetNone({e.s2, e.s4})}));
                WriteListing(FortranWrite("(A,2F6.3)", {"p121,p2x ", e.sk, SgDetNone({e.sk})}));
                WriteListing(FortranWrite("(A,2F6.3)", {"p112,p2d ", e.hh, SgDetNone({e.hh})}));
                WriteListing(FortranWrite("(A,3F6.3)", {"pa11,pn11,pm11 ", e.ez, e.nz, SgDetNone({e.nz})}));
                WriteListing(FortranWrite("(A,5F6.3)", {"p1b1,p1c1,p1bc1,p1n1,p1m1 ", e.bx, e.cx, e.ex, e.nx,
                                                         SgDetNone({e.bx, e.cx, e.nx})}));
                WriteListing(FortranWrite("(A,3F6.3)", {"p11c,p11d,p11m ", e.c10, e.d10, SgDetNone({e.c10})}));
            }
            const float P = SgDetNone({e.I});
            const float n00l = SgDetNone({e.s2, e.s4}), n0k0 = SgDetNone({e.sk}), nhh = SgDetNone({e.hh});
            const float nhk0 = SgDetNone({e.nz}), n0kl = SgDetNone({e.bx, e.cx, e.nx}), nhhl = SgDetNone({e.c10});
            std::vector<SymbolScore> v;
            for (const auto& r : rows) {
                float f = r.lattice == 1 ? P : F(e.I);
                f *= r.ax == 0 ? n00l : r.ax == 2 ? F(e.s2) : F(e.s4);
                f *= r.k21 ? F(e.sk) : n0k0;
                f *= r.hk0 == '-' ? nhk0 : r.hk0 == 'n' ? F(e.nz) : F(e.ez);
                f *= r.kl0 == '-' ? n0kl : r.kl0 == 'b' ? F(e.bx) : r.kl0 == 'c' ? F(e.cx) : r.kl0 == 'n' ? F(e.nx) : F(e.ex);
                f *= r.hh0 ? F(e.hh) : nhh;
                f *= r.hhl == '-' ? nhhl : r.hhl == 'c' ? F(e.c10) : F(e.d10);
                v.push_back({r.lattice, r.part, laueIndex, (r.scored & laueIndex) ? f : 0.0f});
            }
            return v;
        },
        true);
}

} // namespace vek
