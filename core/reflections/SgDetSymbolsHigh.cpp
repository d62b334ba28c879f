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
    auto F = SgDetF;
    const float rawI = CentringBase(4), rawF = CentringBase(5);
    const float I = PBV(7, 4, rawI), Fc = PBV(7, 5, rawF);
    const int a = c.ClassRefl(1) > 0 ? 1 : (c.ClassRefl(2) > 0 ? 2 : 3);
    float s21 = Screw(a, 1), s41 = Screw(a, 2);
    float b = PBV(4, 1, CubicZoneBase(4, 1), rawF);
    float e = PBV(4, 3, CubicZoneBase(4, 3));
    float n = PBV(4, 4, CubicZoneBase(4, 4), std::max(rawI, rawF));
    float d = PBV(4, 5, ProbTowardHalf(4, 5, CubicZoneBase(4, 5)));
    float ch = PBV(10, 1, CubicZoneBase(10, 1), rawI);
    float dh = PBV(10, 2, CubicZoneBase(10, 2));
    float nh = PBV(10, 4, CubicZoneBase(10, 4), rawF);
    float eh = PBV(10, 5, CubicZoneBase(10, 5));
    if (E) {
        s21 = EleEmpty(a, 1, s21), s41 = EleEmpty(a, 2, s41);
        b = EleEmpty(4, 1, b), e = EleEmpty(4, 3, e), n = EleEmpty(4, 4, n), d = EleEmpty(4, 5, d);
        ch = EleEmpty(10, 1, ch), dh = EleEmpty(10, 2, dh), nh = EleEmpty(10, 4, nh), eh = EleEmpty(10, 5, eh);
    }
    const float P = std::max(0.1f, 1 - std::max(I, Fc));
    const float nS = SgDetNone({s21, s41}), nG = SgDetNone({n, b}), nC = SgDetNone({ch});
    struct Row {
        int lattice, part, scored; // scored: 1 m -3, 2 m -3 m, 3 both
        float f;
    };
    const Row rows[18] = {
        {1, 29, 3, P * nS * nG * nC},            {1, 30, 1, P * F(s21) * nG * nC},
        {1, 114, 2, P * F(s21) * nG * nC},       {1, 113, 2, P * F(s41) * nG * nC},
        {1, 45, 2, P * F(s21) * nG * F(ch)},     {1, 154, 1, P * F(s21) * F(b) * nC},
        {5, 154, 1, F(I) * F(s21) * F(e) * F(ch)}, {1, 43, 3, P * F(s21) * F(n) * nC},
        {5, 29, 3, F(I) * F(s21) * F(n) * F(ch)}, {1, 63, 2, P * F(s21) * F(n) * F(ch)},
        {5, 113, 2, F(I) * F(s41) * F(n) * F(ch)}, {5, 119, 2, F(I) * F(s41) * F(n) * F(dh)},
        {5, 153, 2, F(I) * F(s41) * F(e) * F(dh)}, {6, 113, 2, F(Fc) * F(s41) * F(e) * F(nh)},
        {6, 152, 2, F(Fc) * F(s21) * F(e) * F(eh)}, {6, 151, 2, F(Fc) * F(s41) * F(d) * F(eh)},
        {6, 29, 3, F(Fc) * F(s21) * F(e) * F(nh)}, {6, 150, 3, F(Fc) * F(s41) * F(d) * F(nh)}};
    AppendExtinctionEntries([&](int) {
        std::vector<SymbolScore> v;
        for (const auto& r : rows) v.push_back({r.lattice, r.part, laueIndex + 7, (r.scored & laueIndex) ? r.f : 0.0f});
        return v;
    });
}

// ------------------------------------------------------------ trigonal / hexagonal
void ExtinctionProbHexagonal(int laueIndex) {
    const bool E = SgDetElectron();
    auto F = SgDetF;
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
    if (E) {
        s3 = EleEmpty(1, 3, s3), s6 = EleEmpty(1, 4, s6), s2 = EleEmpty(1, 1, s2);
        c9 = EleEmpty(9, 1, c9), c10 = EleEmpty(10, 1, c10), ob = EleEmpty(9, 2, ob), obc = EleEmpty(9, 3, obc);
        rv = EleEmpty(9, 4, rv), rvc = EleEmpty(9, 5, rvc), tt3 = EleEmpty(10, 3, tt3);
    }
    const float P = SgDetNone({Robv, Rrev}), nS = SgDetNone({s3, s6, s2}), n9 = SgDetNone({c9}), n10 = SgDetNone({c10});
    struct Row {
        int lattice, part;
        const char* classes; // scored Laue classes as digits
        float f;
    };
    const Row rows[12] = {{1, 29, "12345", P * nS * n9 * n10},
                          {1, 127, "123", P * F(s3) * n9 * n10},
                          {1, 130, "45", P * F(s2) * n9 * n10},
                          {1, 129, "45", P * F(s3) * n9 * n10},
                          {1, 128, "45", P * F(s6) * n9 * n10},
                          {1, 145, "35", P * F(s2) * n9 * F(c10)},
                          {1, 42, "25", P * F(s2) * F(c9) * n10},
                          {1, 141, "5", P * F(s2) * F(c9) * F(c10)},
                          {7, 131, "12", F(Robv) * F(s3) * F(ob) * F(tt3)},
                          {7, 133, "2", F(Robv) * F(s6) * F(obc) * F(tt3)},
                          {7, 132, "12", F(Rrev) * F(s3) * F(rv) * F(tt3)},
                          {7, 134, "2", F(Rrev) * F(s6) * F(rvc) * F(tt3)}};
    const char li = static_cast<char>('0' + laueIndex);
    AppendExtinctionEntries([&](int) {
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
    if (E) {
        s2 = EleEmpty(1, 1, s2), s4 = EleEmpty(1, 2, s4), sk = EleEmpty(b, 1, sk), hh = EleEmpty(8, 1, hh);
        ez = EleEmpty(6, 3, ez), nz = EleEmpty(6, 4, nz), bx = EleEmpty(4, 1, bx), cx = EleEmpty(4, 2, cx);
        ex = EleEmpty(4, 3, ex), nx = EleEmpty(4, 4, nx), c10 = EleEmpty(10, 1, c10), d10 = EleEmpty(10, 2, d10);
    }
    const float P = SgDetNone({I});
    const float n00l = SgDetNone({s2, s4}), n0k0 = SgDetNone({sk}), nhh = SgDetNone({hh});
    const float nhk0 = SgDetNone({nz}), n0kl = SgDetNone({bx, cx, nx}), nhhl = SgDetNone({c10});
    WriteListing(FortranWrite("(A,3F6.3)", {"pp,p0i,pi ", P, rawI, I}));
    WriteListing("");
    WriteListing(FortranWrite("(A,3F6.3)", {"p4211,p4111,p4z ", s2, s4, n00l}));
    WriteListing(FortranWrite("(A,2F6.3)", {"p121,p2x        ", sk, n0k0}));
    WriteListing(FortranWrite("(A,2F6.3)", {"p112,p2d        ", hh, nhh}));
    WriteListing("");
    WriteListing(FortranWrite("(A,4F6.3)", {"pa11,pn11ori,pn11,pm11            ", ez, rawNz, nz, nhk0}));
    WriteListing(FortranWrite("(A,6F6.3)", {"p1b1,p1c1,p1bc1,p1n1ori,p1n1,p1m1 ", bx, cx, ex, rawNx, nx, n0kl}));
    WriteListing(FortranWrite("(A,3F6.3)", {"p11c,p11d,p11m                    ", c10, d10, nhhl}));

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
        [&](int) {
            std::vector<SymbolScore> v;
            for (const auto& r : rows) {
                float f = r.lattice == 1 ? P : F(I);
                f *= r.ax == 0 ? n00l : r.ax == 2 ? F(s2) : F(s4);
                f *= r.k21 ? F(sk) : n0k0;
                f *= r.hk0 == '-' ? nhk0 : r.hk0 == 'n' ? F(nz) : F(ez);
                f *= r.kl0 == '-' ? n0kl : r.kl0 == 'b' ? F(bx) : r.kl0 == 'c' ? F(cx) : r.kl0 == 'n' ? F(nx) : F(ex);
                f *= r.hh0 ? F(hh) : nhh;
                f *= r.hhl == '-' ? nhhl : r.hhl == 'c' ? F(c10) : F(d10);
                v.push_back({r.lattice, r.part, laueIndex, (r.scored & laueIndex) ? f : 0.0f});
            }
            return v;
        },
        true);
}

} // namespace vek
