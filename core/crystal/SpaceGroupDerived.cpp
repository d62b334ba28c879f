// Derived properties of a space-group record.
#include "core/crystal/SpaceGroupDerived.h"

#include <cmath>

#include "core/crystal/OperatorText.h"

namespace vek {

namespace {

const float kCandidates[8] = {0.f, 1.f / 6, 0.5f, 1.f / 3, 2.f / 3, 0.25f, 0.75f, 5.f / 6};

float FracPart(float v) { return v - std::floor(v); }

void PolarFlags(const std::vector<Mat3f>& rots, std::array<bool, 3>& polar) {
    polar = {true, true, true};
    const Vec3f v(0.13f, 0.17f, 0.19f);
    for (std::size_t k = 1; k < rots.size(); ++k) {
        const Vec3f u = rots[k] * v;
        for (int i = 1; i <= 3; ++i)
            if (std::fabs(v(i) - u(i)) > 0.01f) polar[static_cast<std::size_t>(i - 1)] = false;
    }
}

} // namespace

void FindPolarAxesAndOrigins(SpaceGroupRecord& g) {
    std::vector<Mat3f> rots;
    for (int k = 1; k <= g.numPrimOps; ++k) rots.push_back(g.ops(k).r);
    PolarFlags(rots, g.polar);
    g.numOrigins = 1;
    g.origins(1) = Vec3f(0, 0, 0);
    for (int i = 0; i < 8; ++i)
        for (int j = 0; j < 8; ++j)
            for (int k = 0; k < 8; ++k) {
                if (i == 0 && j == 0 && k == 0) continue;
                if ((g.polar[0] && i != 0) || (g.polar[1] && j != 0) || (g.polar[2] && k != 0)) continue;
                const Vec3f s(kCandidates[i], kCandidates[j], kCandidates[k]);
                bool ok = true;
                for (int n = 2; n <= g.numPrimOps && ok; ++n) {
                    const Vec3f rs = g.ops(n).r * s - s;
                    bool any = false;
                    for (int m = 1; m <= std::max(1, g.numCen) && !any; ++m) {
                        const Vec3f d = rs - g.cenVec(m);
                        bool all = true;
                        for (int c = 1; c <= 3; ++c)
                            if (FracPart(std::fabs(d(c)) + 10.f) > 0.05f && FracPart(std::fabs(d(c)) + 10.f) < 0.95f) all = false;
                        any = all;
                    }
                    ok = any;
                }
                if (ok) {
                    g.origins(++g.numOrigins) = s;
                    if (g.numOrigins == 16) return;
                }
            }
}

void ReduceOriginsByCentring(SpaceGroupRecord& g) {
    if (g.numCen <= 1) {
        g.numNeOrigins = std::min(g.numOrigins, 8);
        for (int i = 1; i <= g.numNeOrigins; ++i) g.neOrigins(i) = g.origins(i);
        return;
    }
    std::vector<bool> valid(static_cast<std::size_t>(g.numOrigins) + 1, true);
    for (int i = 1; i <= g.numOrigins; ++i) {
        if (!valid[static_cast<std::size_t>(i)]) continue;
        for (int m = 2; m <= g.numCen; ++m) {
            Vec3f w = g.cenVec(m);
            g.ZeroPolarShifts(w);
            Vec3f p = g.origins(i) + w;
            for (int c = 1; c <= 3; ++c) p(c) = std::fmod(p(c) + 10.f, 1.f);
            bool dropI = false;
            for (int k = 2; k <= g.numOrigins; ++k) {
                if (k == i || !valid[static_cast<std::size_t>(k)]) continue;
                const Vec3f& o = g.origins(k);
                if (std::fabs(o(1) - p(1)) < 1e-5f && std::fabs(o(2) - p(2)) < 1e-5f && std::fabs(o(3) - p(3)) < 1e-5f) {
                    if (g.numCen >= 3 && o(1) == o(2) && o(2) == o(3)) dropI = true;
                    else valid[static_cast<std::size_t>(k)] = false;
                    break;
                }
            }
            if (dropI) {
                valid[static_cast<std::size_t>(i)] = false;
                break;
            }
        }
    }
    g.numNeOrigins = 0;
    for (int i = 1; i <= g.numOrigins && g.numNeOrigins < 8; ++i)
        if (valid[static_cast<std::size_t>(i)]) g.neOrigins(++g.numNeOrigins) = g.origins(i);
}

void SetOriginData(SpaceGroupRecord& g) {
    FindPolarAxesAndOrigins(g);
    ReduceOriginsByCentring(g);
}

void LatticeLetterFromCentring(const SpaceGroupRecord& g, char& letter) {
    if (g.numCen <= 1) {
        letter = 'P';
        return;
    }
    if (g.numCen > 4) {
        letter = 'Z';
        return;
    }
    static const int kCodes[6][3] = {{0, 6, 6}, {6, 0, 6}, {6, 6, 0}, {6, 6, 6}, {8, 4, 4}, {4, 8, 8}};
    bool flag[5] = {false, false, false, false, false}; // A B C I R
    for (int m = 2; m <= g.numCen; ++m) {
        int v[3];
        for (int c = 0; c < 3; ++c) v[c] = static_cast<int>(std::lround(g.cenVec(m)(c + 1) * 12.f));
        for (int k = 0; k < 6; ++k)
            if (v[0] == kCodes[k][0] && v[1] == kCodes[k][1] && v[2] == kCodes[k][2]) flag[k < 4 ? k : 4] = true;
    }
    if ((flag[0] && flag[1]) || (flag[0] && flag[2]) || (flag[1] && flag[2])) {
        letter = 'F';
        return;
    }
    letter = 'P';
    static const char kLetters[5] = {'A', 'B', 'C', 'I', 'R'};
    for (int k = 0; k < 5; ++k)
        if (flag[k]) letter = kLetters[k];
}

std::string BravaisSymbol(const SpaceGroupRecord& g) {
    std::string s = "  ";
    if (g.crystalSystem >= 1 && g.crystalSystem <= 7)
        s[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(CrystalSystemNames[g.crystalSystem][0])));
    s[1] = g.lattice;
    return s;
}

bool SameOperator(const SymOp& a, const SymOp& b) {
    for (int i = 1; i <= 3; ++i)
        if (std::fabs(a.t(i) - b.t(i)) > 0.0002f) return false;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            if (std::fabs(a.r(i, j) - b.r(i, j)) > 0.0002f) return false;
    return true;
}

bool SameOperatorSet(const std::vector<SymOp>& a, const std::vector<SymOp>& b) {
    if (a.size() != b.size() || a.empty()) return false;
    for (const SymOp& x : a) {
        bool found = false;
        for (const SymOp& y : b)
            if (SameOperator(x, y)) {
                found = true;
                break;
            }
        if (!found) return false;
    }
    return true;
}

void ExpandCentring(std::vector<SymOp>& list, int centricCode, char lattice) {
    if (centricCode == 1) {
        const std::size_t n = list.size();
        for (std::size_t i = 0; i < n; ++i) {
            SymOp o = list[i];
            for (int a = 1; a <= 3; ++a)
                for (int b = 1; b <= 3; ++b) o.r(a, b) = -o.r(a, b);
            list.push_back(o);
        }
    }
    std::vector<Vec3f> vecs;
    const float h = 0.5f;
    switch (std::toupper(static_cast<unsigned char>(lattice))) {
    case 'P': return;
    case 'A': vecs = {{0, h, h}}; break;
    case 'B': vecs = {{h, 0, h}}; break;
    case 'C': vecs = {{h, h, 0}}; break;
    case 'I': vecs = {{h, h, h}}; break;
    case 'R': vecs = {{2.f / 3, 1.f / 3, 1.f / 3}, {1.f / 3, 2.f / 3, 2.f / 3}}; break;
    case 'F': vecs = {{0, h, h}, {h, 0, h}, {h, h, 0}}; break;
    default: return;
    }
    const std::size_t n = list.size();
    for (const Vec3f& v : vecs)
        for (std::size_t j = 0; j < n; ++j) {
            SymOp o = list[j];
            o.t = o.t + v;
            NormaliseTranslation(o);
            list.push_back(o);
        }
}

bool CellFitsSetting(const SpaceGroupRecord& g, const float c[6]) {
    if (g.hm.find(":R") != std::string::npos)
        return std::fabs(c[0] - c[2]) + std::fabs(c[1] - c[2]) + std::fabs(c[3] - c[5]) + std::fabs(c[4] - c[5]) < 0.01f;
    if (g.hm.find(":H") != std::string::npos || (g.number >= 168 && g.number <= 194))
        return std::fabs(c[3] - 90) + std::fabs(c[4] - 90) + std::fabs(c[0] - c[1]) + std::fabs(c[5] - 120) < 0.01f;
    return true;
}

void OriginsOfOperatorList(const std::vector<SymOp>& list, std::vector<Vec3f>& origins, std::array<bool, 3>& polar) {
    std::vector<Mat3f> rots;
    for (const SymOp& o : list) rots.push_back(o.r);
    PolarFlags(rots, polar);
    origins.assign(1, Vec3f(0, 0, 0));
    static const int kTwelfths[6] = {0, 6, 4, 8, 3, 9};
    for (int i : kTwelfths)
        for (int j : kTwelfths)
            for (int k : kTwelfths) {
                if (i == 0 && j == 0 && k == 0) continue;
                if ((polar[0] && i) || (polar[1] && j) || (polar[2] && k)) continue;
                const Vec3f s(static_cast<float>(i), static_cast<float>(j), static_cast<float>(k));
                bool ok = true;
                for (std::size_t n = 1; n < list.size() && ok; ++n) {
                    const Vec3f d = list[n].r * s - s;
                    for (int c = 1; c <= 3; ++c) {
                        const float r = std::fmod(d(c) + 12000.f, 12.f);
                        if (std::fabs(r) > 0.05f && std::fabs(r - 12.f) > 0.05f) ok = false;
                    }
                }
                if (ok) origins.push_back(s * (1.f / 12.f));
            }
}

} // namespace vek
