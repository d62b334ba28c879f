// Site symmetry and the parameter constraints of special positions.
#include "core/crystal/SiteSymmetry.h"

#include "core/crystal/OperatorText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/crystal/SymmetryData.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"

namespace vek {

float SpecialPositionTolerance = 0.6f;
std::string AtomListingLine(124, ' ');

namespace {


struct RotationEntry {
    const char* triplet;
    int order;
};
const RotationEntry kProper[32] = {
    {"x,y,z", 1},   {"x,-y,-z", 2},  {"x-y,-y,-z", 2}, {"x,z,-y", 4},   {"x,-z,y", 4},   {"-x,y,-z", 2},
    {"-x,-x+y,-z", 2}, {"-z,y,x", 4}, {"z,y,-x", 4},    {"-x,-y,z", 2},  {"-y,x-y,z", 3}, {"-x+y,-x,z", 3},
    {"-y,x,z", 4},  {"y,-x,z", 4},   {"x-y,x,z", 6},   {"y,-x+y,z", 6}, {"y,x,-z", 2},   {"-y,-x,-z", 2},
    {"-x,z,y", 2},  {"z,-y,x", 2},   {"-z,-y,-x", 2},  {"-x,-z,-y", 2}, {"z,x,y", 3},    {"y,z,x", 3},
    {"-y,z,-x", 3}, {"-z,-x,y", 3},  {"-y,-z,x", 3},   {"z,-x,-y", 3},  {"y,-z,-x", 3},  {"-z,x,-y", 3},
    {"x,x-y,-z", 2}, {"-x+y,y,-z", 2}};

Mat3i Negated(const Mat3i& m) {
    Mat3i r;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) r(i, j) = -m(i, j);
    return r;
}

std::string& LastText() {
    static std::string t(42, ' ');
    return t;
}

} // namespace

int LatticeCentringCount(int lt) {
    static const int kCount[8] = {1, 1, 2, 2, 2, 2, 4, 3};
    return lt >= 1 && lt <= 7 ? kCount[lt] : 1;
}

Vec3f LatticeCentringVector(int lt, int m) {
    const float h = 0.5f;
    if (m <= 1) return {0, 0, 0};
    switch (lt) {
    case 2: return {0, h, h};
    case 3: return {h, 0, h};
    case 4: return {h, h, 0};
    case 5: return {h, h, h};
    case 6: return m == 2 ? Vec3f(0, h, h) : m == 3 ? Vec3f(h, 0, h) : Vec3f(h, h, 0);
    case 7: return m == 2 ? Vec3f(0.6666f, 0.3333f, 0.3333f) : Vec3f(0.3333f, 0.6666f, 0.6666f);
    default: return {0, 0, 0};
    }
}

int RotationCode(const Mat3i& m) {
    int code = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j) {
            const int k = 3 * (i - 1) + (j - 1);
            if (m(i, j) != 0) code |= 1 << k;
            if (m(i, j) < 0) code |= 1 << (k + 9);
        }
    return code;
}

Mat3i SiteRotation(int entry) {
    if (entry >= 1 && entry <= 32) return TripletMatrix(kProper[entry - 1].triplet);
    if (entry >= 33 && entry <= 64) return Negated(TripletMatrix(kProper[entry - 33].triplet));
    return Mat3i();
}

int SiteRotationEntry(const Mat3i& m, int& order) {
    const int code = RotationCode(m);
    for (int e = 1; e <= 64; ++e)
        if (RotationCode(SiteRotation(e)) == code) {
            order = e <= 32 ? kProper[e - 1].order : -kProper[e - 33].order;
            return e;
        }
    order = 0;
    return 0;
}

std::string RestrictionText(const std::array<int, 10>& codes) {
    static const int kOffsets[9] = {0, 4, 8, 12, 16, 21, 26, 31, 36};
    static const char* const kLabels[9] = {" x", " y", " z", "11", "22", "33", "23", "13", "12"};
    std::string& t = LastText();
    auto put = [&](int p, const std::string& field) {
        std::string f = field;
        f.resize(6, ' ');
        const std::size_t off = static_cast<std::size_t>(kOffsets[p - 1]);
        for (std::size_t i = 0; i < 6 && off + i < t.size(); ++i) t[off + i] = f[i];
    };
    for (int p = 1; p <= 9; ++p) {
        const int v = codes[static_cast<std::size_t>(p - 1)];
        if (v == 0) {
            put(p, "  0  ");
        } else if (v < 0) {
            const int ref = std::min(9, -v);
            if (p <= 3) put(p, std::string(" -") + kLabels[ref - 1][1] + "  ");
            else put(p, std::string("-") + kLabels[ref - 1] + "  ");
        } else if (v <= 9) {
            if (v <= p) put(p, std::string(" ") + kLabels[v - 1] + "   ");
        } else if (v <= 20) {
            put(p, std::string(kLabels[(v - 10) - 1]) + "/2 ");
        } else {
            put(p, std::string(kLabels[std::min(9, v - 20) - 1]) + "*2 ");
        }
    }
    return t;
}

int SpecialPositionConstraints(SiteSymmetryList& list, const std::array<float, 11>& in, std::array<float, 11>& out,
                               std::array<int, 10>& codes, const std::string& /*typeLabel*/, int /*serial*/,
                               int /*flag*/, int mode) {
    const auto& S = SymmetryData;
    for (int k = 0; k < 9; ++k) codes[static_cast<std::size_t>(k)] = k + 1;
    out = in;
    const Vec3f x(in[0], in[1], in[2]);
    Vec3d sum(x(1), x(2), x(3));
    list.rows = 0;
    std::array<int, 48> signedOps{};
    int m = 0;
    if (S.latticePointCount >= 1) {
        for (int c = 1; c <= S.latticePointCount; ++c) {
            const Vec3f cv = LatticeCentringVector(latticeType, c);
            for (int s = 1; s >= (S.centro == 1 ? -1 : 1); s -= 2) {
                for (int k = 1; k <= S.opCount; ++k) {
                    if (c == 1 && s == 1 && k == 1) continue;
                    Vec3f t = S.trans(k);
                    if (s == -1)
                        for (int a = 1; a <= 3; ++a)
                            if (std::fabs(t(a)) > 0.01f) t(a) = 1.f - t(a);
                    const Vec3f sx = x * static_cast<float>(s);
                    const Vec3f img = ApplyToPosition(S.rot(k), t + cv, sx);
                    Vec3f bestU;
                    const float best = ShortestDistance(x, img, bestU);
                    if (best <= SpecialPositionTolerance && m < 47) {
                        for (int a = 1; a <= 3; ++a) sum(a) += x(a) + bestU(a);
                        signedOps[static_cast<std::size_t>(m)] = s * k;
                        ++m;
                    }
                }
            }
        }
    }
    const int n = m + 1;
    for (int a = 1; a <= 3; ++a) out[static_cast<std::size_t>(a - 1)] = static_cast<float>(sum(a) / n);
    out[10] = 1.f / static_cast<float>(n);
    codes[9] = n;
    std::vector<Mat3i> siteOps; // signed matrices of the counted operations
    if (m == 0) {
        list.rows = 1;
        list.at(1, 1) = list.at(1, 2) = list.at(1, 3) = 1;
    } else {
        list.rows = m;
        for (int r = 1; r <= m; ++r) {
            const int so = signedOps[static_cast<std::size_t>(r - 1)];
            const Mat3i mat = so > 0 ? S.rot(so) : Negated(S.rot(-so));
            int order = 0;
            const int entry = SiteRotationEntry(mat, order);
            if (entry == 0) {
                // An operator outside the table of site rotations: the tables
                // of the current group are inconsistent.
                WriteListing("stop speclib - xdepac ");
                char buf[64];
                for (int j = 1; j <= 3; ++j) {
                    std::snprintf(buf, sizeof buf, "%4d%4d%4d", mat(1, j), mat(2, j), mat(3, j));
                    WriteListing(buf);
                }
                std::snprintf(buf, sizeof buf, "%10d", RotationCode(mat));
                WriteListing(buf);
                throw ProcedureError("speclib - xdepac: site operation not in the rotation table");
            }
            list.at(r, 1) = order;
            list.at(r, 2) = entry;
            list.at(r, 3) = so;
            siteOps.push_back(mat);
        }
    }
    if (n == 1) return 1;
    if (mode < 2) return -1;

    // Coordinates: the test vector averaged over the site operations.
    const int B[3] = {3, 11, 13};
    int V[3] = {3, 11, 13};
    for (const Mat3i& R : siteOps)
        for (int i = 1; i <= 3; ++i)
            if (V[i - 1] != 0) V[i - 1] += 3 * R(i, 1) + 11 * R(i, 2) + 13 * R(i, 3);
    bool divisible = true;
    for (int v : V)
        if (v != 0 && v % n != 0) divisible = false;
    if (divisible)
        for (int& v : V) v /= n;
    const int lead = V[0] != 0 ? V[0] : V[1] != 0 ? V[1] : V[2];
    if (lead < 0)
        for (int& v : V) v = -v;
    int F[3] = {0, 0, 0};
    for (int i = 0; i < 2; ++i) {
        if (V[i] == 0 || F[i] != 0) continue;
        bool tie = false;
        for (int k = i + 1; k < 3; ++k) {
            if (V[k] == -V[i]) { F[i] = 1; F[k] = -1; tie = true; }
            else if (V[k] == V[i]) { F[i] = 1; F[k] = 1; tie = true; }
            else if (V[k] == 2 * V[i]) { F[i] = 1; F[k] = 2; tie = true; }
            else if (2 * V[k] == V[i]) { F[i] = 2; F[k] = 1; tie = true; }
        }
        if (tie) {
            int j = 0;
            while (j < 3 && F[j] == 0) ++j;
            for (int q = 0; q < 3; ++q)
                if (F[q] != 0) V[q] = F[q] * B[j];
        }
    }
    for (int i = 0; i < 3; ++i) {
        if (V[i] == 0) continue;
        bool known = false;
        for (int b : B) known = known || V[i] == b || V[i] == -b || V[i] == 2 * b;
        if (!known) V[i] = B[i];
    }
    int C[3];
    for (int i = 0; i < 3; ++i) {
        switch (V[i]) {
        case 3: C[i] = 1; break;
        case 6: C[i] = 21; break;
        case -3: C[i] = -1; break;
        case 11: C[i] = 2; break;
        case 22: C[i] = 22; break;
        case -11: C[i] = -2; break;
        case 13: C[i] = 3; break;
        case 26: C[i] = 23; break;
        case -13: C[i] = -3; break;
        default: C[i] = 0; break;
        }
    }
    int C0[3] = {C[0], C[1], C[2]};
    for (int i = 0; i < 3; ++i)
        if (C0[i] < 0 && C0[0] != -C0[i] && C0[1] != -C0[i] && C0[2] != -C0[i]) C[i] = -C[i];
    if (C[2] == 23 || C[2] == -3) C[2] = 3;
    for (int i = 0; i < 3; ++i) codes[static_cast<std::size_t>(i)] = C[i];

    // Displacement parameters: the site average of each Uij.
    std::vector<Mat3i> all = {Mat3i::Identity()};
    all.insert(all.end(), siteOps.begin(), siteOps.end());
    static const int kTarget[6][2] = {{1, 1}, {2, 2}, {3, 3}, {2, 3}, {1, 3}, {1, 2}};
    static const int kSource[6][2] = {{1, 1}, {2, 2}, {3, 3}, {1, 2}, {1, 3}, {2, 3}};
    int A[6][6] = {};
    for (int c = 0; c < 6; ++c)
        for (int d = 0; d < 6; ++d) {
            const int i = kTarget[c][0], k = kTarget[c][1], a = kSource[d][0], b = kSource[d][1];
            int v = 0;
            for (const Mat3i& R : all) {
                v += R(i, a) * R(k, b);
                if (a != b) v += R(i, b) * R(k, a);
            }
            A[c][d] = v;
        }
    if (S.crystalSystem == 5)
        for (int c = 3; c < 6; ++c)
            for (int d = 0; d < 6; ++d) A[c][d] *= 2;
    int mark[6];
    for (int c = 0; c < 6; ++c) {
        bool zero = true;
        for (int d = 0; d < 6; ++d) zero = zero && A[c][d] == 0;
        mark[c] = zero ? 0 : 99;
    }
    int g = 1;
    static const int kPairs[4][2] = {{1, 1}, {1, 2}, {1, 1}, {2, 1}};
    for (int c = 0; c < 5; ++c) {
        if (mark[c] != 99) continue;
        bool first = true;
        for (int d = c + 1; d < 6; ++d)
            for (int s = -1; s <= 1; s += 2)
                for (const auto& pq : kPairs) {
                    const int p = pq[0], q = pq[1];
                    bool eq = true;
                    for (int col = 0; col < 6 && eq; ++col) eq = p * A[c][col] == s * q * A[d][col];
                    if (!eq) continue;
                    if (first) {
                        ++g;
                        first = false;
                    }
                    mark[c] = q * g;
                    mark[d] = s * p * g;
                }
        if (first) mark[c] = 1;
    }
    if (mark[5] == 99) mark[5] = 1;
    int L2 = 0, L3 = 0;
    int val[6];
    for (int c = 0; c < 6; ++c) {
        const int cc = c + 1;
        switch (mark[c]) {
        case 0: val[c] = 0; break;
        case 1: val[c] = cc; break;
        case 2: if (L2) val[c] = L2; else { val[c] = cc; L2 = cc; } break;
        case 3: if (L3) val[c] = L3; else { val[c] = cc; L3 = cc; } break;
        case 6: if (L3) val[c] = L3 + 20; else { val[c] = cc + 20; L3 = cc; } break;
        case -3: if (L3) val[c] = -L3; else { val[c] = -cc; L3 = cc; } break;
        default: val[c] = 6 - mark[c]; break;
        }
    }
    for (int c = 0; c < 6; ++c) {
        const int v = val[c];
        int code = 0;
        if (v == 0) code = 0;
        else if (v <= 9) code = v > 0 ? v + 3 : v - 3;
        else code = (v % 20) + 23;
        if (c == 5 && code >= 4 && code <= 6) code += 10;
        codes[static_cast<std::size_t>(3 + c)] = code;
    }
    if (mode >= 3) {
        const std::string t = RestrictionText(codes);
        for (std::size_t i = 0; i < 42; ++i) AtomListingLine[19 + i] = t[i];
    }
    return -1;
}

} // namespace vek
