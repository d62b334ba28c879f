// Merohedral twinning tests of tetragonal, trigonal/hexagonal and cubic
// data: the second moment <I^2>/<I>^2 by resolution shell (2.0 untwinned,
// 1.5 perfectly twinned) and Yeates' H test of partial twinning
// (T. O. Yeates, Methods Enzymol. 276 (1997) 344) for every twin law that
// makes a lower Laue class imitate a higher one.
#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

namespace vek {

TwinResultsBlock TwinResults;

namespace {

int64_t Key(const Vec3i& h) {
    return (static_cast<int64_t>(h(1)) + 512) * 1025 * 1025 + (static_cast<int64_t>(h(2)) + 512) * 1025 +
           (static_cast<int64_t>(h(3)) + 512);
}

struct TwinLaw {
    int msys, r;
    Mat3i m; // direct-space form: partner = ImageOfIndex(h, m)
    const char* op;
    const char* trueLaue;
};

Mat3i FromIndexImage(int a11, int a12, int a13, int a21, int a22, int a23, int a31, int a32, int a33) {
    // partner_i = sum_j M(i, j) h_j; stored transposed so that h M^T = M h.
    return Mat3i::FromRows(a11, a12, a13, a21, a22, a23, a31, a32, a33).Transposed();
}

std::vector<TwinLaw> TwinLaws(int msys, int r) {
    std::vector<TwinLaw> out;
    const Mat3i hmkml = FromIndexImage(1, 0, 0, 0, -1, 0, 0, 0, -1);
    const Mat3i hhk = FromIndexImage(1, 0, 0, -1, -1, 0, 0, 0, -1);   // (h, -h-k, -l)
    const Mat3i hkk = FromIndexImage(1, 1, 0, 0, -1, 0, 0, 0, -1);    // (h+k, -k, -l)
    const Mat3i mhmk = FromIndexImage(-1, 0, 0, 0, -1, 0, 0, 0, 1);   // (-h, -k, l)
    const Mat3i kmh = FromIndexImage(0, 1, 0, -1, 0, 0, 0, 0, 1);     // (k, -h, l)
    if (msys == 5 && r == 2) out.push_back({5, 2, hmkml, " h, -k, -l", " 4, 4/m"});
    if (msys == 6 && r == 2) out.push_back({6, 2, hhk, " h, -h-k, -l", " 3(-3)"});
    if (msys == 6 && r == 3) out.push_back({6, 3, hkk, " h+k, -k, -l", " 3(-3)"});
    if (msys == 6 && r == 4) out.push_back({6, 4, mhmk, " -h, -k, l", " 3(-3)"});
    if (msys == 6 && r == 5) {
        out.push_back({6, 5, hhk, " h, -h-k, -l", " 6(6/m)"});
        out.push_back({6, 5, mhmk, " -h, -k, l", " 321(-3m1), 312(-31m)"});
    }
    if (msys == 7 && r == 2) out.push_back({7, 2, kmh, " k, -h, l", " 23(m-3)"});
    return out;
}

void PerfectTwinTest() {
    auto& t = TwinResults;
    const auto& refl = SgDetInput.refl;
    const int N = static_cast<int>(refl.size());
    std::vector<std::pair<float, float>> rows; // (sin theta / lambda, F)
    double s2 = 0, s4 = 0;
    for (const auto& r : refl) {
        const float st = std::sqrt(std::max(0.0f, ReflectionS2Of(r.h, r.k, r.l)));
        rows.push_back({st, r.F});
        const double I = static_cast<double>(r.F) * r.F;
        s2 += I, s4 += I * I;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    const int shells = std::clamp(N / 200, 10, 20);
    WriteListing(" Perfect Merohedral Twinning Test");
    WriteListing(" Expected Values:   Perfect Twinned =1.5   Untwinned =2.0");
    WriteListing("   Resol.   N.refl.     <I**2>/<I>**2");
    t.ShellRatio.clear();
    double meanRatio = 0;
    int used = 0, start = 0;
    for (int s = 0; s < shells; ++s) {
        const int count = N / shells + (s < N % shells ? 1 : 0);
        if (count == 0) continue; // fewer reflections than shells: empty shells are left out
        double a2 = 0, a4 = 0;
        for (int i = start; i < start + count; ++i) {
            const double I = static_cast<double>(rows[static_cast<size_t>(i)].second) * rows[static_cast<size_t>(i)].second;
            a2 += I, a4 += I * I;
        }
        const float d1 = rows[static_cast<size_t>(start)].first, d2 = rows[static_cast<size_t>(start + count - 1)].first;
        const float res = 0.5f * ((d1 > 0 ? 0.5f / d1 : 0) + (d2 > 0 ? 0.5f / d2 : 0));
        const double ratio = a2 > 0 ? (a4 / count) / ((a2 / count) * (a2 / count)) : 0;
        WriteListing(FortranWrite("(F8.3,I10,F18.5)", {res, count, ratio}));
        t.ShellRatio.push_back(static_cast<float>(ratio));
        meanRatio += ratio;
        ++used;
        start += count;
    }
    t.MeanRatio = used > 0 ? static_cast<float>(meanRatio / used) : 0.0f;
    t.WholeRatio = (N > 0 && s2 > 0) ? static_cast<float>((s4 / N) / ((s2 / N) * (s2 / N))) : 0.0f;
    WriteListing(FortranWrite("(A,F8.5)", {" < <I**2>/<I>**2 > :  ", t.MeanRatio}));
    WriteListing(FortranWrite("(A,F8.5)", {"whole resol. range <I**2>/<I>**2 :", t.WholeRatio}));
    WriteListing(" ");
}

void PartialTwinTest(int r, const std::vector<TwinLaw>& laws) {
    auto& t = TwinResults;
    const auto& refl = SgDetInput.refl;
    const int nops = std::max(1, SymmetryData.opCount);
    // general (+1) or special (-1) under the candidate's rotations
    std::vector<int> flag(refl.size(), 1);
    int general = 0;
    for (size_t i = 0; i < refl.size(); ++i) {
        const Vec3i h{refl[i].h, refl[i].k, refl[i].l};
        std::vector<int64_t> keys;
        bool special = false;
        for (int o = 1; o <= nops && !special; ++o) {
            const int64_t k = Key(ImageOfIndex(h, SymmetryData.rot(o)));
            special = std::find(keys.begin(), keys.end(), k) != keys.end();
            keys.push_back(k);
        }
        flag[i] = special ? -1 : 1;
        if (!special) ++general;
    }
    for (const auto& law : laws) {
        std::unordered_map<int64_t, float> cell;
        auto put = [&](const Vec3i& h, float v) { cell.emplace(Key(h), v); };
        for (size_t i = 0; i < refl.size(); ++i) {
            const Vec3i h{refl[i].h, refl[i].k, refl[i].l};
            const float v = refl[i].F * static_cast<float>(flag[i]);
            put(h, v), put(h * -1, v);
        }
        for (size_t i = 0; i < refl.size(); ++i) {
            const Vec3i h{refl[i].h, refl[i].k, refl[i].l};
            const float v = refl[i].F * static_cast<float>(flag[i]);
            for (int o = 1; o <= nops; ++o) {
                const Vec3i p = ImageOfIndex(h, SymmetryData.rot(o));
                put(p, v), put(p * -1, v);
            }
        }
        auto take = [&](const Vec3i& h) -> float {
            auto it = cell.find(Key(h));
            if (it == cell.end()) return -1;
            const float x = it->second;
            it->second = -std::fabs(x);
            return x;
        };
        std::vector<std::array<float, 4>> pairs;
        for (size_t i = 0; i < refl.size(); ++i) {
            const Vec3i h{refl[i].h, refl[i].k, refl[i].l};
            const float x = take(h);
            if (x <= 0.001f) continue;
            const Vec3i p = ImageOfIndex(h, law.m);
            if (p == h || p == h * -1) continue;
            const float y = take(p);
            take(p * -1);
            if (y > 0.001f) {
                const float F1 = refl[i].F, I1 = F1 * F1, I2 = y * y;
                pairs.push_back({std::fabs(I1 + I2), std::fabs(I1 - I2), F1, y});
            }
        }
        std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a[0] > b[0]; });
        const int found = static_cast<int>(pairs.size());
        const int considered = found - static_cast<int>(std::lround(0.05 * found));
        double sh = 0, sh2 = 0;
        for (int i = 0; i < considered; ++i) {
            const double H = pairs[static_cast<size_t>(i)][0] > 0 ? pairs[static_cast<size_t>(i)][1] / pairs[static_cast<size_t>(i)][0] : 0;
            sh += H, sh2 += H * H;
        }
        TwinResultsBlock::Law res;
        res.candidate = r;
        res.op = law.op;
        res.general = general;
        res.found = found;
        res.considered = considered;
        if (considered > 0) {
            res.meanH = static_cast<float>(sh / considered);
            res.meanH2 = static_cast<float>(sh2 / considered);
            const float aH = 0.5f - res.meanH;
            const float aH2 = 0.5f - 0.5f * std::sqrt(3 * res.meanH2);
            res.fraction = (aH + aH2) / 2;
            res.uncertainty = std::fabs(aH - aH2) / 2;
        }
        t.Laws.push_back(res);
        if (found <= 0) continue;
        WriteListing("");
        WriteListing(" Simulated Laue group      " + Padded(SgDet.LaueSymbol(r).substr(2), 16));
        WriteListing(" Twin operator             " + Padded(law.op, 15));
        WriteListing(FortranWrite("(A,I8)", {" Number of Reflection Used ", general}));
        WriteListing(FortranWrite("(A,I8)", {" Total Number of Pair Found", found}));
        WriteListing(FortranWrite("(A,I8)", {" Number of Pair Considered ", considered}));
        WriteListing(FortranWrite("(A,F9.6,A,F9.6)", {" H =", res.meanH, " H**2= ", res.meanH2}));
        WriteListing(FortranWrite("(A,F8.5,A,F8.5)", {" Twin Fraction             ", res.fraction, " +/- ", res.uncertainty}));
        WriteListing(" Possible True Laue Groups " + Padded(law.trueLaue, 25));
    }
    WriteListing(" ");
    if (r == SgDet.NumLaueClasses) WriteListing(" ");
}

} // namespace

void TwinningTests() {
    auto& s = SgDet;
    TwinResults.Reset();
    SetLaueCandidates(1, 0);
    if (s.msys < 5 || s.msys > 7) return;
    WriteListing("");
    WriteListing("  ***** Twin Symmetry Determination Section *****");
    WriteListing(" ");
    PerfectTwinTest();
    WriteListing(" Partial Merohedral Twinning Test");
    WriteListing(" ");
    const int msys = s.msys;
    for (int r = 2; r <= s.NumLaueClasses; ++r) {
        SgDetUseLaueCandidate(r);
        const auto laws = TwinLaws(msys, r);
        if (laws.empty()) continue;
        PartialTwinTest(r, laws);
    }
}

} // namespace vek
