#include "core/peaks/FragmentGathering.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace vek {

namespace {

using Z = std::size_t;

Vec3f Image(int op, const Vec3f& x) {
    const Mat3i& r = SymmetryData.rot(op);
    const Vec3f& t = SymmetryData.trans(op);
    Vec3f y;
    for (int i = 1; i <= 3; ++i)
        y(i) = static_cast<float>(r(i, 1)) * x(1) + static_cast<float>(r(i, 2)) * x(2) +
               static_cast<float>(r(i, 3)) * x(3) + t(i);
    return y;
}

float Length(const Vec3f& v) {
    const Mat3f& g = CrystalData.metricG;
    double q = 0;
    for (int i = 1; i <= 3; ++i)
        for (int j = 1; j <= 3; ++j)
            q += static_cast<double>(v(i)) * g(i, j) * v(j);
    return static_cast<float>(std::sqrt(std::max(0.0, q)));
}

int RoundAway(float x) {
    return static_cast<int>(std::lround(x));
}

// The operator whose rotation is that of op2 after op1 (for the record of
// the rotation a peak's tensor needs); op1 0 stands for the identity.
int32_t AfterOperator(int32_t op1, int32_t op2) {
    if (op1 <= 1)
        return op2;
    if (op2 <= 1)
        return op1;
    const Mat3i& a = SymmetryData.rot(op2);
    const Mat3i& b = SymmetryData.rot(op1);
    for (int k = 1; k <= SymmetryData.generalPositionCount; ++k) {
        const Mat3i& r = SymmetryData.rot(k);
        bool same = true;
        for (int i = 1; i <= 3 && same; ++i)
            for (int j = 1; j <= 3 && same; ++j) {
                int v = 0;
                for (int l = 1; l <= 3; ++l)
                    v += a(i, l) * b(l, j);
                same = v == r(i, j);
            }
        if (same)
            return k;
    }
    return op2;
}

} // namespace

void DecodeSymmetryCode(int32_t code, int32_t& op, int32_t& t1, int32_t& t2, int32_t& t3) {
    op = code / 1000;
    t1 = (code % 1000) / 100 - 5;
    t2 = (code % 100) / 10 - 5;
    t3 = code % 10 - 5;
}

int ClosestSymmetryImage(const Vec3f& point, const std::vector<Vec3f>& targets, Vec3f& image,
                         Vec3f& translation, int32_t& code, float& distance) {
    code = 1555;
    distance = 10000000.0f;
    int closest = -1;
    const int ops = std::max(1, SymmetryData.generalPositionCount);
    for (int s = 1; s <= ops; ++s) {
        const Vec3f y = SymmetryData.generalPositionCount >= 1 ? Image(s, point) : point;
        for (std::size_t k = 0; k < targets.size(); ++k) {
            Vec3f d = targets[k] - y, t(0, 0, 0);
            for (int i = 1; i <= 3; ++i)
                while (std::fabs(d(i)) > 0.5f) {
                    const float step = d(i) >= 0 ? 1.0f : -1.0f;
                    d(i) -= step;
                    t(i) += step;
                }
            const float l = Length(d);
            if (l < distance) {
                distance = l;
                closest = static_cast<int>(k);
                image = y + t;
                translation = t;
                code = s * 1000 + (RoundAway(t(1)) + 5) * 100 + (RoundAway(t(2)) + 5) * 10 +
                       (RoundAway(t(3)) + 5);
            }
        }
    }
    return closest;
}

void GatherFragmentsByCentroids(PeakList& peaks, int32_t mode) {
    PeakInterpretationState& st = PeakInterpretation;
    const int n = peaks.Count();
    st.FragmentOfPeak.assign(static_cast<Z>(n), 0);
    if (n < 1)
        return;
    // Fragment numbers; a peak without one is a fragment of its own.
    std::vector<int32_t> fragment(static_cast<Z>(n), 0);
    int f = 0;
    for (int p = 0; p < n; ++p) {
        const int32_t code =
            static_cast<Z>(p) < st.FragmentCode.size() ? st.FragmentCode[static_cast<Z>(p)] : 0;
        fragment[static_cast<Z>(p)] = FragmentOfCode(code);
        f = std::max(f, fragment[static_cast<Z>(p)]);
    }
    for (int p = 0; p < n; ++p)
        if (fragment[static_cast<Z>(p)] == 0)
            fragment[static_cast<Z>(p)] = ++f;
    std::vector<int> size(static_cast<Z>(f) + 1, 0), state(static_cast<Z>(f) + 1, 0);
    for (int32_t g : fragment)
        ++size[static_cast<Z>(g)];
    std::vector<bool> gathered(static_cast<Z>(n), false);
    std::vector<Vec3f> sum(static_cast<Z>(f) + 1, Vec3f(0, 0, 0)),
        centroid(static_cast<Z>(f) + 1, Vec3f(0, 0, 0));
    auto gather = [&](int g) {
        state[static_cast<Z>(g)] = 1;
        for (int p = 0; p < n; ++p)
            if (fragment[static_cast<Z>(p)] == g)
                gathered[static_cast<Z>(p)] = true;
    };
    int main = 0;
    for (int p = 0; p < n; ++p) {
        const int g = fragment[static_cast<Z>(p)];
        if (peaks.Fixed[static_cast<Z>(p)] != 0 && state[static_cast<Z>(g)] == 0) {
            gather(g);
            if (main == 0 || size[static_cast<Z>(g)] > size[static_cast<Z>(main)])
                main = g;
        }
        sum[static_cast<Z>(g)] = sum[static_cast<Z>(g)] + peaks.Position[static_cast<Z>(p)];
    }
    for (int g = 1; g <= f; ++g)
        if (size[static_cast<Z>(g)] > 0)
            centroid[static_cast<Z>(g)] =
                sum[static_cast<Z>(g)] * (1.0f / static_cast<float>(size[static_cast<Z>(g)]));
    if (main == 0) {
        if (mode < 4 && st.HeavyPeakCount > 0) {
            main = fragment[0];
        } else if (mode >= 4) {
            int best = -1;
            for (int p = 0; p < n; ++p) {
                const int32_t c = std::abs(peaks.SpeciesCode[static_cast<Z>(p)]);
                const int s = c > 9999 ? c / 10000 : c;
                if (s < 1 || s > CrystalData.nSpecies)
                    continue;
                const int count = CrystalData.speciesInCell(s);
                if (count > 20 && count > best) {
                    best = count;
                    main = fragment[static_cast<Z>(p)];
                }
            }
        }
        if (main == 0)
            for (int g = 1; g <= f; ++g)
                if (main == 0 || size[static_cast<Z>(g)] >= size[static_cast<Z>(main)])
                    main = g;
    }
    gather(main);
    const Vec3f reference = centroid[static_cast<Z>(main)];
    int count = size[static_cast<Z>(main)];
    if (f >= 2) {
        for (;;) {
            int chosen = 0;
            float bestDistance = 1000000.0f;
            Vec3f bestImage, bestTranslation;
            int32_t bestCode = 1555;
            for (int g = 1; g <= f; ++g) {
                if (size[static_cast<Z>(g)] <= 1 || state[static_cast<Z>(g)] == 1)
                    continue;
                Vec3f image, translation;
                int32_t code = 0;
                float d = 0;
                if (ClosestSymmetryImage(centroid[static_cast<Z>(g)],
                                         {centroid[static_cast<Z>(main)]}, image, translation, code,
                                         d) < 0)
                    continue;
                if (d < bestDistance) {
                    bestDistance = d;
                    chosen = g;
                    bestImage = image;
                    bestTranslation = translation;
                    bestCode = code;
                }
            }
            if (chosen == 0)
                break;
            centroid[static_cast<Z>(chosen)] = bestImage;
            int32_t op = 0, t1 = 0, t2 = 0, t3 = 0;
            DecodeSymmetryCode(bestCode, op, t1, t2, t3);
            for (int p = 0; p < n; ++p) {
                if (fragment[static_cast<Z>(p)] != chosen)
                    continue;
                Vec3f& x = peaks.Position[static_cast<Z>(p)];
                x = (SymmetryData.generalPositionCount >= 1 ? Image(op, x) : x) + bestTranslation;
                sum[static_cast<Z>(main)] = sum[static_cast<Z>(main)] + x;
                ++count;
                if (static_cast<Z>(p) < peaks.MovedBy.size())
                    peaks.MovedBy[static_cast<Z>(p)] =
                        AfterOperator(peaks.MovedBy[static_cast<Z>(p)], op);
            }
            centroid[static_cast<Z>(main)] =
                sum[static_cast<Z>(main)] * (1.0f / static_cast<float>(count));
            gather(chosen);
        }
        // Single peaks next to the main fragment as it was first.
        for (int p = 0; p < n; ++p) {
            if (peaks.Fixed[static_cast<Z>(p)] != 0 || gathered[static_cast<Z>(p)])
                continue;
            Vec3f image, translation;
            int32_t code = 0;
            float d = 0;
            if (ClosestSymmetryImage(peaks.Position[static_cast<Z>(p)], {reference}, image,
                                     translation, code, d) >= 0) {
                peaks.Position[static_cast<Z>(p)] = image;
                if (static_cast<Z>(p) < peaks.MovedBy.size())
                    peaks.MovedBy[static_cast<Z>(p)] =
                        AfterOperator(peaks.MovedBy[static_cast<Z>(p)], code / 1000);
            }
            gathered[static_cast<Z>(p)] = true;
        }
        // Whole cells off a model far from the origin.
        Vec3f c(0, 0, 0);
        for (const Vec3f& x : peaks.Position)
            c = c + x;
        c = c * (1.0f / static_cast<float>(n));
        for (int k = 1; k <= 3; ++k) {
            if (std::fabs(c(k)) < 1.8f)
                continue;
            const float shift = static_cast<float>(RoundAway(c(k)));
            for (Vec3f& x : peaks.Position)
                x(k) -= shift;
        }
    }
    for (int p = 0; p < n; ++p)
        if (static_cast<Z>(p) < st.FragmentCode.size() && st.FragmentCode[static_cast<Z>(p)] != 0)
            st.FragmentOfPeak[static_cast<Z>(p)] = fragment[static_cast<Z>(p)];
}

void JoinFragmentsBySymmetry(PeakList& peaks) {
    PeakInterpretationState& st = PeakInterpretation;
    const CrystalDataBlock& cd = CrystalData;
    const int n = peaks.Count();
    if (n < 1 || st.FragmentCode.size() < static_cast<Z>(n))
        return;
    std::vector<int32_t>& code = st.FragmentCode;
    int f = 0;
    for (int p = 0; p < n; ++p)
        f = std::max(f, FragmentOfCode(code[static_cast<Z>(p)]));
    for (int p = 0; p < n; ++p)
        if (FragmentOfCode(code[static_cast<Z>(p)]) == 0)
            code[static_cast<Z>(p)] = -(10000 + ++f);
    if (f == 1)
        return;
    std::vector<int> size(static_cast<Z>(f) + 1, 0), state(static_cast<Z>(f) + 1, 0);
    for (int p = 0; p < n; ++p)
        ++size[static_cast<Z>(FragmentOfCode(code[static_cast<Z>(p)]))];
    bool fixed = false;
    for (int p = 0; p < n; ++p)
        if (peaks.Fixed[static_cast<Z>(p)] == 1) {
            state[static_cast<Z>(FragmentOfCode(code[static_cast<Z>(p)]))] = 1;
            fixed = true;
        }
    if (!fixed) {
        int largest = 1;
        for (int g = 2; g <= f; ++g)
            if (size[static_cast<Z>(g)] > size[static_cast<Z>(largest)])
                largest = g;
        state[static_cast<Z>(largest)] = 1;
    }
    auto speciesOf = [&](int p) {
        const int32_t c = std::abs(peaks.SpeciesCode[static_cast<Z>(p)]);
        const int s = c > 9999 ? c / 10000 : c;
        return s >= 1 && s <= kMaxSpecies ? s : 0;
    };
    const int ops = std::max(1, SymmetryData.generalPositionCount);
    std::vector<Vec3f>& x = peaks.Position;
    for (;;) {
        int fi = -1, fj = -1, fs = 0, anchor = 0;
        Vec3f fy, ft;
        for (int g = 1; g <= f && fi < 0; ++g) {
            if (state[static_cast<Z>(g)] != 1)
                continue;
            for (int i = 0; i < n && fi < 0; ++i) {
                const int fr = FragmentOfCode(code[static_cast<Z>(i)]);
                if (code[static_cast<Z>(i)] <= 0 || state[static_cast<Z>(fr)] != 0)
                    continue;
                const int si = speciesOf(i);
                if (si == 0)
                    continue;
                for (int s = 1; s <= ops && fi < 0; ++s) {
                    const Vec3f y = SymmetryData.generalPositionCount >= 1
                                        ? Image(s, x[static_cast<Z>(i)])
                                        : x[static_cast<Z>(i)];
                    for (int j = 0; j < n; ++j) {
                        if (j == i || FragmentOfCode(code[static_cast<Z>(j)]) != g)
                            continue;
                        const int sj = speciesOf(j);
                        if (sj == 0)
                            continue;
                        Vec3f d = x[static_cast<Z>(j)] - y, t(0, 0, 0);
                        for (int k = 1; k <= 3; ++k)
                            while (std::fabs(d(k)) > 0.5f) {
                                const float step = d(k) >= 0 ? 1.0f : -1.0f;
                                d(k) -= step;
                                t(k) += step;
                            }
                        const float l = Length(d);
                        if (l >= cd.BondMin(sj, si) && l <= cd.BondMax(sj, si)) {
                            fi = i, fj = j, fs = s, anchor = g, fy = y, ft = t;
                            break;
                        }
                    }
                }
            }
        }
        if (fi < 0)
            break;
        const int moved = FragmentOfCode(code[static_cast<Z>(fi)]);
        for (int k = 1; k <= 3; ++k)
            ft(k) = static_cast<float>(RoundAway(ft(k)));
        x[static_cast<Z>(fi)] = fy + ft;
        if (st.NewBonds.empty())
            st.NewBonds.push_back(0);
        st.NewBonds.insert(st.NewBonds.end(), {std::min(fi, fj) + 1, std::max(fi, fj) + 1, 1});
        ++st.NewBonds[0];
        for (int k = 0; k < n; ++k) {
            if (FragmentOfCode(code[static_cast<Z>(k)]) != moved)
                continue;
            if (k != fi)
                x[static_cast<Z>(k)] =
                    (SymmetryData.generalPositionCount >= 1 ? Image(fs, x[static_cast<Z>(k)])
                                                            : x[static_cast<Z>(k)]) +
                    ft;
            if (static_cast<Z>(k) < peaks.MovedBy.size())
                peaks.MovedBy[static_cast<Z>(k)] =
                    AfterOperator(peaks.MovedBy[static_cast<Z>(k)], fs);
            if (code[static_cast<Z>(k)] > 0)
                code[static_cast<Z>(k)] += anchor - moved;
        }
        state[static_cast<Z>(moved)] = -1;
    }
}

} // namespace vek
