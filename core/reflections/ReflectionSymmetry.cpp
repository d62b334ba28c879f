#include "core/reflections/ReflectionSymmetry.h"

#include <cmath>
#include <cstdlib>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Errors.h"

namespace vek {

ReflectionLimitsState ReflLimits;

int32_t TrueOperatorCount() { return ReflLimits.KeptOperatorCount > 0 ? ReflLimits.KeptOperatorCount : SymmetryData.opCount; }

namespace {

int Mod(int a, int m) {
    const int r = a % m;
    return r < 0 ? r + m : r;
}

// Brings h to the half whose first non-zero index is positive; returns the sign.
int ToStandardHalf(Vec3i& h) {
    for (int j = 1; j <= 3; ++j) {
        if (h(j) > 0) return 1;
        if (h(j) < 0) {
            h = Vec3i{-h(1), -h(2), -h(3)};
            return -1;
        }
    }
    return 1;
}

// Translation component of operator i in 1/24 units (as the phase tables use it).
int T24(int i, int j) { return static_cast<int>(24.0f * SymmetryData.trans(i)(j) + 0.01f); }

} // namespace

bool IndexFitsKey(int h, int k, int l) {
    return std::abs(h) <= kHklKeyOffset && std::abs(k) <= kHklKeyOffset && std::abs(l) <= kHklKeyOffset;
}

int32_t HklKey(int h, int k, int l) {
    if (!IndexFitsKey(h, k, l)) VEK_PROGRAMMING_ERROR("PackHklKey");
    return static_cast<int32_t>((h + kHklKeyOffset) * kHklKeyRadix2 + (k + kHklKeyOffset) * kHklKeyRadix + (l + kHklKeyOffset));
}

void PackHklKey(int32_t& key, int& h, int& k, int& l) {
    key = HklKey(h, k, l);
    h += kHklKeyOffset;
    k += kHklKeyOffset;
    l += kHklKeyOffset;
}

void UnpackHklKey(int32_t key, int& h, int& k, int& l) {
    h = static_cast<int>(key / kHklKeyRadix2) - kHklKeyOffset;
    k = static_cast<int>((key % kHklKeyRadix2) / kHklKeyRadix) - kHklKeyOffset;
    l = static_cast<int>(key % kHklKeyRadix) - kHklKeyOffset;
}

float ReflectionS2Of(int h, int k, int l) {
    const auto& c = CrystalData.s2Coefficients;
    const float fh = static_cast<float>(h), fk = static_cast<float>(k), fl = static_cast<float>(l);
    return c(1) * fh * fh + c(2) * fk * fk + c(3) * fl * fl + c(4) * fh * fk + c(5) * fh * fl + c(6) * fk * fl;
}

void ReflectionSymmetryInfo(int mode, int& h, int& k, int& l, int& shift, int& code, int& sign, int& same, float& s2,
                            int& outside) {
    s2 = ReflectionS2Of(h, k, l);
    if (s2 >= ReflLimits.S2Limit) {
        sign = 1;
        outside = 1;
        return;
    }
    outside = 0;
    const int n = std::max(1, SymmetryData.opCount);
    const Vec3i t{h, k, l};
    // Representative: the standard-half equivalent with the largest key,
    // the earlier operator on equal keys. The true sign of the identity is
    // kept in every group, so a reflection given as -h carries its phase
    // correctly to the representative.
    int64_t bestKey = -1;
    int bestSign = 1, bestShift = 0;
    Vec3i best = t;
    auto& hmax = ReflectionCounts.HklMax;
    for (int i = 1; i <= n; ++i) {
        const Mat3i& r = SymmetryData.opCount > 0 ? SymmetryData.rot(i) : Mat3i::Identity();
        Vec3i e = ImageOfIndex(t, r);
        const int s = ToStandardHalf(e);
        const int64_t key = (static_cast<int64_t>(e(1)) + 512) * kHklKeyRadix2 + (static_cast<int64_t>(e(2)) + 512) * kHklKeyRadix +
                            (e(3) + 512);
        int p = 0;
        if (SymmetryData.opCount > 0) p = Mod(-(T24(i, 1) * t(1) + T24(i, 2) * t(2) + T24(i, 3) * t(3)), 24);
        if (mode == 1)
            for (int j = 1; j <= 3; ++j) hmax[j - 1] = std::max(hmax[j - 1], std::abs(e(j)));
        if (key > bestKey) {
            bestKey = key;
            best = e;
            bestSign = s;
            bestShift = p;
        }
    }
    if (mode == 1) ReflLimits.MaxS2 = std::max(ReflLimits.MaxS2, s2);
    h = best(1);
    k = best(2);
    l = best(3);
    shift = 15 * bestShift;
    sign = bestSign;
    same = 0;
    // Phase restriction.
    if (SymmetryData.centro == 1) {
        code = 13;
    } else {
        code = 1;
        for (int i = 1; i <= n && SymmetryData.opCount > 0; ++i) {
            const Vec3i e = ImageOfIndex(best, SymmetryData.rot(i));
            if (e(1) == -h && e(2) == -k && e(3) == -l) {
                int x = 0;
                for (int j = 1; j <= 3; ++j)
                    x += static_cast<int>(std::lround(12.0 * static_cast<double>(SymmetryData.trans(i)(j)))) * best(j);
                x = Mod(x, 24);
                x = std::min(x, (x + 12) % 24);
                code = x >= 1 ? x + 1 : 13;
                break;
            }
        }
    }
    if (mode == 0) same = (best == t) ? 1 : 0;
}

void ReflectionEpsilon(const int hkl[3], float& eps, int& mult, int dataState) {
    const int n = std::max(1, SymmetryData.opCount);
    const bool centro = SymmetryData.centro == 1;
    int a = n;
    if (dataState != 0 && centro) a = n / 2;
    eps = 1.0f;
    if (n == 1) {
        mult = std::max(1, a);
        return;
    }
    const Vec3i h{hkl[0], hkl[1], hkl[2]};
    const Vec3i minus{-hkl[0], -hkl[1], -hkl[2]};
    int b = 1;
    for (int i = 2; i <= n; ++i) {
        const Vec3i e = ImageOfIndex(h, SymmetryData.rot(i));
        if (e == h) {
            eps += 1.0f;
            if (centro && e == minus) eps += 1.0f;
            ++b;
        } else if (e == minus) {
            ++b;
            if (centro) eps += 1.0f;
        }
    }
    mult = std::max(1, a / b);
}

void ReflectionEpsilon(const int hkl[3], float& eps, int& mult) {
    ReflectionEpsilon(hkl, eps, mult, ReflectionCounts.DerivativeKind);
}

int LatticeTypeFromSymbol() { return latticeType > 0 ? latticeType : 1; }

int SystematicAbsenceTest(int h, int k, int l) {
    if (h == 0 && k == 0 && l == 0) return 1;
    switch (LatticeTypeFromSymbol()) {
    case 2: if (Mod(k + l, 2) != 0) return 1; break;
    case 3: if (Mod(h + l, 2) != 0) return 1; break;
    case 4: if (Mod(h + k, 2) != 0) return 1; break;
    case 5: if (Mod(h + k + l, 2) != 0) return 1; break;
    case 6:
        if (Mod(k + l, 2) != 0 || Mod(h + l, 2) != 0 || Mod(h + k, 2) != 0) return 1;
        break;
    case 7:
        if (SymmetryData.rhombohedralAxes == 0 && Mod(-h + k + l, 3) != 0) return 1;
        break;
    default: break;
    }
    const Vec3i v{h, k, l};
    const Vec3i minus{-h, -k, -l};
    for (int i = 2; i <= SymmetryData.opCount; ++i) {
        const Vec3f& t = SymmetryData.trans(i);
        if (std::fabs(t(1)) <= 1e-5f && std::fabs(t(2)) <= 1e-5f && std::fabs(t(3)) <= 1e-5f) continue;
        const Vec3i e = ImageOfIndex(v, SymmetryData.rot(i));
        const bool fixes = e == v;
        const bool fixesInverted = SymmetryData.centro == 1 && e == minus;
        if (!fixes && !fixesInverted) continue;
        const int x = Mod(T24(i, 1) * h + T24(i, 2) * k + T24(i, 3) * l, 24);
        if (x != 0) return 1;
    }
    return 0;
}

} // namespace vek
