// Symmetry application, shortest distances and site-symmetry symbols, and
// the set-up routines of the real symmetry tables.
#include "core/crystal/SymmetryApplication.h"

#include <cmath>
#include <cstdio>

#include "core/crystal/CrystalData.h"
#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

std::string SiteSymbol(6, ' ');
int SiteClassIndex = 1;
int freeOriginCount = 0;
std::array<int, 7> OriginSearchState{};

namespace {

// Site-symbol tables: class keys (position 1 unused), symbol numbers by
// class position, ambiguous classes, the symbols, and the coordinate and
// displacement patterns of the constraint codes. Position 195 adds the
// tetragonal site 2mm. on an axis along x (x,0,0 in P 4/m m m), which the
// classes 2..194 do not cover.
const int kClassKeys[195] = {0, 11417, 16666, 16906, 17170, 17434, 17674, 17938, 20826, 21074, 21458, 21722, 21850, 22098, 22490, 22738, 34570, 34578, 34586, 16667, 16907, 17171, 17435, 17675, 17939, 33059, 33315, 33571, 34571, 34579, 34587, 34595, 67363, -16668, -16908, 17172, 17436, 17676, 17940, 18492, 18740, 18996, 19260, 33316, 33572, 33580, 33604, 34580, 34596, 34604, 34612, 34620, 34628, 34860, 35116, 66372, 67364, 67372, -67396, 67404, 132932, 16765, 17061, 17173, 17581, 17773, 17941, 18493, 18741, 18997, 19261, 19821, 20141, 20349, 20645, 25477, 33141, 33461, 33581, 33653, 33717, 34581, 34605, 34613, 34621, 34669, 34677, 34685, 34725, 34733, 34741, 34861, 35117, 36213, 36533, -50053, -51077, 67445, 99205, -100229, 198533, 16670, 16910, 18494, 18742, 20830, 21078, 21462, 21726, 31126, 31438, 31678, 31942, 33102, 33518, 34590, 34598, 34606, 34638, 34790, -34798, 34862, 35118, 37198, 37454, 37870, 38126, -51094, -51134, -51142, -51150, 55702, 56014, 56254, 56518, 65894, 66278, 66374, -67398, 67406, -67430, -67558, 67566, -100238, 100246, 100286, 100294, 100302, 132934, 132966, 133094, -198542, 395150, 16767, 17063, 18495, 25479, -51079, 18329, 17678, 17438, 17942, 33062, 33318, 33574, 33126, 33510, 33606, 18998, 19262, 22102, 22494, 22742, 17174, 67509, 67373, 67366, 34574, 34582, 67374, 34588, 34572, 33582, 34662, 34630, 19263, 20351, 34623, 34687, 34727, 50055, 100231, 20647, 21854, 33060};
const int kClassSymbol[195] = {1, 2, 4, 5, 6, 15, 16, 17, 7, 10, 8, 9, 11, 14, 13, 12, 19, 20, 18, 4, 5, 6, 15, 16, 17, 24, 25, 26, 19, 20, 18, 21, 27, 5, 5, 4, 16, 16, 15, 6, 6, 17, 17, 72, 71, 28, 33, 18, 22, 29, 20, 20, 34, 30, 30, 77, 70, 32, 38, 32, 44, 5, 5, 4, 17, 17, 15, 5, 6, 17, 16, 6, 6, 16, 16, 46, 25, 25, 24, 24, 24, 18, 21, 20, 19, 20, 21, 19, 19, 20, 21, 25, 26, 26, 26, 49, 50, 27, 62, 55, 66, 4, 4, 6, 6, 6, 6, 6, 6, 48, 48, 48, 48, 28, 28, 18, 23, 29, 29, 34, 29, 31, 31, 31, 31, 31, 31, 51, 51, 73, 51, 53, 53, 53, 53, 40, 40, 40, 43, 32, 41, 41, 32, 54, 54, 54, 54, 54, 45, 45, 45, 68, 59, 76, 76, 76, 75, 74, 3, 15, 15, 15, 81, 81, 81, 33, 33, 33, 17, 17, 17, 17, 17, 4, 27, 27, 82, 18, 18, 32, 19, 19, 28, 34, 34, 83, 83, 84, 84, 84, 80, 79, 83, 17, 71};
const int kAmbiguous[25][2] = {{64208, 42}, {56006, 60}, {56106, 61}, {44208, 39}, {-53312, 79}, {53306, 80}, {53006, 74}, {63012, 67}, {-53006, 47}, {44008, 35}, {42002, 5}, {62004, 29}, {-63324, 58}, {-44108, 43}, {64024, 69}, {-63006, 73}, {-64108, 43}, {63006, 51}, {64008, 36}, {56412, 63}, {56012, 65}, {-56112, 64}, {64624, 68}, {-73006, 85}, {73006, 74}};
const char* const kSiteSymbols[86] = {"", "??????", "1", "-1", "2..", ".2.", "..2", "..2", "..2", "..2", "..2", "m 011", "m 101", "m -101", "m 01-1", "m..", ".m.", "..m", "2/m..", ".2/m.", "..2/m", "222", "222.", "222..", "2mm", "m2m", "mm2", "mmm", "2.mm", "2.22", "m.2m", "m.m2", "m.mm", "4..", "-4..", "422", "42.2", "4m2", "-42m", "-4m2", "4m.m", "-42.m", "-4m.2", "4/m..", "4/mmm", "4/mm.m", "3..", "-3..", ".3.", "32.", "3.2", ".32", "3m.", ".3m", ".-3m", "-3m.", "-3.m", ".-3m", "m-3.", "m-3m", "6..", "-6..", "6mm", "-6m2", "6/m..", "622", "6/mmm", "23.", "-43m", "432", "mmm.", "2mm.", "m2m.", ".-3.", "32", "3.", ".2", "4mm", "3.m", "-3m", "3m", "mm2..", "mmm..", ".m", ".2/m", "-3."};
const int kCoordPatterns[28][3] = {{1, 0, 0}, {0, 2, 0}, {0, 0, 3}, {0, 2, 3}, {1, 0, 3}, {1, 2, 0}, {0, 0, 0}, {1, 1, 0}, {1, -1, 0}, {1, 1, 3}, {1, -1, 3}, {1, 2, 3}, {1, 21, 0}, {21, 1, 0}, {1, 21, 3}, {21, 1, 3}, {0, 2, 2}, {0, 2, -2}, {1, 0, 1}, {1, 0, -1}, {1, 2, -2}, {1, 2, 2}, {1, 2, 1}, {1, 2, -1}, {1, 1, 1}, {1, 1, -1}, {1, -1, 1}, {1, -1, -1}};
const int kDispPatterns[30][6] = {{4, 5, 6, 0, 8, 0}, {4, 5, 6, 0, 0, 9}, {4, 5, 6, 7, 0, 0}, {4, 5, 6, 0, 0, 0}, {4, 4, 6, 0, 0, 9}, {4, 4, 6, 7, 7, 9}, {4, 4, 6, 7, -7, 9}, {4, 4, 6, 0, 0, 0}, {4, 5, 5, 7, 0, 0}, {4, 5, 5, 7, 8, 8}, {4, 5, 5, 7, 8, -8}, {4, 5, 5, 0, 0, 0}, {4, 5, 6, 0, 8, 15}, {4, 5, 6, 0, 0, 15}, {4, 5, 6, 27, 7, 15}, {4, 4, 6, 0, 0, 14}, {4, 4, 4, 0, 0, 0}, {4, 4, 4, 7, 7, 7}, {4, 5, 6, 7, 8, 9}, {4, 5, 6, 7, 27, 14}, {4, 5, 6, 7, 0, 14}, {4, 5, 6, 0, 0, 14}, {4, 4, 4, 7, -7, 7}, {4, 4, 4, 7, -7, -7}, {4, 4, 4, 7, 7, -7}, {4, 5, 4, 7, 8, -7}, {4, 5, 4, 7, 8, 7}, {4, 5, 4, 0, 0, 0}, {4, 5, 4, 0, 8, 0}, {0, 0, 0, 0, 0, 0}};

const Vec3f kCentringTable[7] = {{0, 0, 0},       {0, 0.5f, 0.5f}, {0.5f, 0, 0.5f}, {0.5f, 0.5f, 0},
                                 {0.5f, 0.5f, 0.5f}, {0.333333f, 0.666667f, 0.666667f},
                                 {0.666667f, 0.333333f, 0.333333f}};

} // namespace

Vec3f ApplySymmetry(const Vec3f& x, int n, float hand, int m) {
    const auto& S = SymmetryData;
    Vec3f t = S.trans(n);
    if (hand == -1.f)
        for (int i = 1; i <= 3; ++i)
            if (std::fabs(t(i)) > 0.01f) t(i) = 1.f - t(i);
    return ApplyToPosition(S.rot(n), t + LatticeCentringVector(latticeType, m), x * hand);
}

namespace {

// The fractional offsets x2 - x1 reduced into (-1, 1) (d) and their other
// cell image (e), elements 1..3.
void CellOffsets(const Vec3f& x1, const Vec3f& x2, float (&d)[4], float (&e)[4]) {
    for (int a = 1; a <= 3; ++a) {
        const float v = x2(a) - x1(a);
        d[a] = v - std::trunc(v);
        e[a] = d[a] <= 0 ? d[a] + 1.f : d[a] - 1.f;
    }
}

float MetricSquare(const Vec3f& u) {
    const auto& g = SymmetryData.metric;
    return g(1) * u(1) * u(1) + g(2) * u(2) * u(2) + g(3) * u(3) * u(3) + g(4) * u(1) * u(2) + g(5) * u(1) * u(3) +
           g(6) * u(2) * u(3);
}

Vec3f Combination(int comb, const float (&d)[4], const float (&e)[4]) {
    return Vec3f((comb & 4) ? e[1] : d[1], (comb & 2) ? e[2] : d[2], (comb & 1) ? e[3] : d[3]);
}

} // namespace

float ShortestDistance(const Vec3f& x1, const Vec3f& x2, Vec3f& diff) {
    float d[4], e[4];
    CellOffsets(x1, x2, d, e);
    float best = 99999.9f;
    diff = Vec3f(0, 0, 0);
    for (int comb = 0; comb < 8; ++comb) {
        const Vec3f u = Combination(comb, d, e);
        const float dist = std::sqrt(std::max(0.f, MetricSquare(u)));
        if (comb == 0) {
            if (dist < 99999.9f) {
                best = dist;
                diff = u;
            }
        } else if (dist < best) {
            best = dist;
            diff = u;
        }
    }
    return best;
}

float ShortestDistance(const Vec3f& x1, const Vec3f& x2) {
    float d[4], e[4];
    CellOffsets(x1, x2, d, e);
    // The root of the least square: the least of the roots, one root taken.
    float least = std::max(0.f, MetricSquare(Combination(0, d, e)));
    for (int comb = 1; comb < 8; ++comb) least = std::min(least, std::max(0.f, MetricSquare(Combination(comb, d, e))));
    return std::min(99999.9f, std::sqrt(least));
}

void SetCentringVector(int n, int k) {
    SymmetryMatrices.cenVectors(n) = kCentringTable[k - 1];
    SymmetryMatrices.cenCount = n;
}

void SiteSymmetrySymbol(const std::array<int, 10>& c, bool listing, int& siteCode, const SiteSymmetryList& list) {
    auto key = [](int p, int q, int r) { return 101010 + 10000 * p + 100 * q + r; };
    const int k1 = key(c[0], c[1], c[2]), k2 = key(c[3], c[4], c[5]), k3 = key(c[6], c[7], c[8]);
    int o = 0, v = 0;
    for (int i = 0; i < 28 && o == 0; ++i)
        if (key(kCoordPatterns[i][0], kCoordPatterns[i][1], kCoordPatterns[i][2]) == k1) o = i + 1;
    for (int i = 0; i < 30 && v == 0; ++i)
        if (key(kDispPatterns[i][0], kDispPatterns[i][1], kDispPatterns[i][2]) == k2 &&
            key(kDispPatterns[i][3], kDispPatterns[i][4], kDispPatterns[i][5]) == k3)
            v = i + 1;
    std::string error;
    if (o == 0 || v == 0) {
        char buf[160];
        int len = std::snprintf(buf, sizeof buf, " errore ");
        for (int i = 0; i < 10; ++i) len += std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "%3d", c[static_cast<std::size_t>(i)]);
        std::snprintf(buf + len, sizeof buf - static_cast<std::size_t>(len), "%8d%8d%8d     %4d%4d", k1, k2, k3, o, v);
        error = std::string(buf).substr(0, 80);
    }
    const int n = c[9];
    siteCode = v + 10000 * n + 100 * o;
    int L = latticeType == 7 ? 7 : SymmetryData.crystalSystem;
    if (siteCode == 11219 || siteCode == 20719) L = 1;
    const int search = L + 8192 * n + 256 * o + 8 * v;
    SiteClassIndex = 1;
    for (int p = 2; p <= 195; ++p)
        if (std::abs(kClassKeys[p - 1]) == search) {
            SiteClassIndex = p;
            break;
        }
    int symbol = kClassSymbol[SiteClassIndex - 1];
    if (kClassKeys[SiteClassIndex - 1] < 0) {
        int mirrors = 0, s = 1, d = 0;
        for (int r = 1; r <= std::min(list.rows, n - 1); ++r) {
            const int ord = list.at(r, 1);
            if (ord == -2) ++mirrors;
            if (ord == -1) s = -1;
            d = std::max(d, std::abs(ord));
        }
        const int ak = s * (n + 10000 * L + 1000 * d + 100 * mirrors);
        symbol = 1;
        for (const auto& a : kAmbiguous)
            if (a[0] == ak) {
                symbol = a[1];
                break;
            }
    }
    SiteSymbol = Padded(kSiteSymbols[symbol], 6);
    if (listing) {
        for (std::size_t i = 0; i < 6; ++i) AtomListingLine[64 + i] = SiteSymbol[i];
        if (!error.empty()) {
            WriteListing(error);
            WriteListing(" ");
        }
    }
    if (symbol == 1) siteCode = -1;
}

void PrintFloatingOrigin() {
    const int pc = SymmetryData.polarCode;
    if (pc == 0) return;
    std::string axes = "   ";
    if (pc / 100 % 10) axes[0] = 'x';
    if (pc / 10 % 10) axes[1] = 'y';
    if (pc % 10) axes[2] = 'z';
    WriteListing("");
    WriteListing(" *** warning *** freely floating origin along " + axes);
    WriteListing("");
}

void SetFreeOriginCount(int mode) {
    OriginSearchState.fill(0);
    const int pc = SymmetryData.polarCode;
    if (mode == 1) freeOriginCount = pc / 100 % 10 + pc / 10 % 10 + pc % 10;
    else if (mode == 3) freeOriginCount = 3;
}

Vec3f ApplySymmetryOperator(int n, float x, float y, float z) {
    const auto& S = SymmetryData;
    const auto& M = SymmetryMatrices;
    int m = n % S.opCount;
    if (m == 0) m = S.opCount;
    const int d = (n - 1) / S.opCount;
    const int c = (d == 0 && M.cenCount == 0) ? 0 : d % std::max(1, M.cenCount);
    Vec3f p = M.rotMatrices(m) * Vec3f(x, y, z);
    if (d >= M.cenCount) p = p * -1.f;
    return p + S.transTriples(m) + M.cenVectors(c + 1);
}

void SetUpSymmetryTables() {
    auto& S = SymmetryData;
    auto& M = SymmetryMatrices;
    M.cenVectors.fill(Vec3f(0, 0, 0));
    SetCentringVector(1, 1);
    switch (latticeType) {
    case 2: case 3: case 4: case 5: SetCentringVector(2, latticeType); break;
    case 6: SetCentringVector(2, 2); SetCentringVector(3, 3); SetCentringVector(4, 4); break;
    case 7: SetCentringVector(2, 6); SetCentringVector(3, 7); break;
    default: break;
    }
    RotationMatricesFromCompact();
    S.generalPositionCount = (S.centro + 1) * M.cenCount * S.opCount;
}

void SetPattersonSymmetry(int mode) {
    auto& S = SymmetryData;
    if (mode == 1) {
        S.centro = 1;
        for (int k = 1; k <= kMaxGeneralPositions; ++k) S.trans(k) = Vec3f(0, 0, 0);
        CompactSymmetryRotations();
        S.generalPositionCount = static_cast<int>(static_cast<float>((S.centro + 1) * S.opCount) * S.latticeMultiplicity);
    } else {
        int status = 0;
        InterpretSpaceGroupSymbol(status);
    }
}

void SetOrthogonalisationMatrices() {
    auto& D = CrystalData;
    const float r = MathConstants.DegToRad;
    const float a = D.cell(1), b = D.cell(2), c = D.cell(3);
    const float ca = std::cos(D.cell(4) * r), cb = std::cos(D.cell(5) * r), cg = std::cos(D.cell(6) * r);
    const float sb = std::sin(D.cell(5) * r), sg = std::sin(D.cell(6) * r);
    const float cas = (cb * cg - ca) / (sb * sg);
    const float sas = std::sqrt(1.f - cas * cas);
    D.orthMatrix4.fill(0);
    D.fracMatrix4.fill(0);
    auto O = [&](int i, int j) -> float& { return D.orthMatrix4[static_cast<std::size_t>((j - 1) * 4 + (i - 1))]; };
    auto F = [&](int i, int j) -> float& { return D.fracMatrix4[static_cast<std::size_t>((j - 1) * 4 + (i - 1))]; };
    O(4, 4) = F(4, 4) = 1.f;
    O(1, 1) = a; O(1, 2) = b * cg; O(1, 3) = c * cb;
    O(2, 2) = b * sg; O(2, 3) = -c * sb * cas;
    O(3, 3) = c * sb * sas;
    const float V = a * b * sg * c * sb * sas;
    F(1, 1) = 1.f / a;
    F(1, 2) = -(b * cg * c * sb * sas) / V;
    F(1, 3) = (-(c * sb * cas) * b * cg - c * cb * b * sg) / V;
    F(2, 2) = 1.f / (b * sg);
    F(2, 3) = (a * c * sb * cas) / V;
    F(3, 3) = 1.f / (c * sb * sas);
    auto col = [&](int j) { return Vec3f(O(1, j), O(2, j), O(3, j)); };
    auto row = [&](int i) { return Vec3f(F(i, 1), F(i, 2), F(i, 3)); };
    const Vec3f u1 = col(1), u2 = col(2), u3 = col(3);
    D.directQuadCoef(1) = u1.dot(u1);
    D.directQuadCoef(2) = 2 * u1.dot(u2);
    D.directQuadCoef(3) = 2 * u1.dot(u3);
    D.directQuadCoef(4) = u2.dot(u2);
    D.directQuadCoef(5) = 2 * u2.dot(u3);
    D.directQuadCoef(6) = u3.dot(u3);
    const Vec3f w1 = row(1), w2 = row(2), w3 = row(3);
    D.recipQuadCoef(1) = w1.dot(w1);
    D.recipQuadCoef(2) = 2 * w1.dot(w2);
    D.recipQuadCoef(3) = 2 * w1.dot(w3);
    D.recipQuadCoef(4) = w2.dot(w2);
    D.recipQuadCoef(5) = 2 * w2.dot(w3);
    D.recipQuadCoef(6) = w3.dot(w3);
}

} // namespace vek
