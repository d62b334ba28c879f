#include "core/phasing/TangentAlphas.h"

#include <algorithm>
#include <cmath>
#include <span>
#include <string>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"
#include "core/util/Sorting.h"

namespace vek {

AlphaTablesBlock AlphaTables;
AlphaInputsBlock AlphaInputs;
AlphaServicesBlock AlphaServices;

namespace {

inline std::size_t U(int32_t i) { return static_cast<std::size_t>(i - 1); }

float E(int32_t reflection) {
    const int32_t r = std::abs(reflection);
    if (r < 1 || r > static_cast<int32_t>(AlphaInputs.NormAmplitude.size())) return 0.0f;
    return AlphaInputs.NormAmplitude[U(r)];
}

int32_t PackCode(int32_t a, int32_t b, int32_t c) { return (a + 4096) * 262144 + (b + 4096) * 32 + (c + 1); }

void TableHeader() {
    const bool test = AlphaInputs.ReferencePhasesFlag == 1;
    for (int i = 0; i < 4; ++i) WriteListing("");
    WriteListing(std::string(47, ' ') + "table of estimated alpha's");
    WriteListing("");
    std::string head;
    for (int i = 0; i < (test ? 3 : 4); ++i) head += test ? "  code    h   k   l   E    phi     alpha" : "  code  h   k   l    E  alpha";
    WriteListing(head);
    WriteListing("");
    if (!test) WriteListing("");
}

std::string TableEntry(int32_t i) {
    const auto& in = AlphaInputs;
    std::array<int32_t, 3> hkl{0, 0, 0};
    if (U(i) < in.MillerIndices.size()) hkl = in.MillerIndices[U(i)];
    const float alpha = AlphaTables.AlphaEstimate[U(i)];
    if (in.ReferencePhasesFlag == 1) {
        const int32_t phi = U(i) < in.ReferencePhaseDeg.size() ? in.ReferencePhaseDeg[U(i)] : 0;
        return FormatI(i, 6) + ")" + FormatI(hkl[0], 4) + FormatI(hkl[1], 4) + FormatI(hkl[2], 4) + FormatF(E(i), 6, 2) +
               FormatI(phi, 5) + " " + FormatF(alpha, 9, 3);
    }
    return FormatI(i, 4) + ")" + FormatI(hkl[0], 4) + FormatI(hkl[1], 4) + FormatI(hkl[2], 4) + FormatF(E(i), 6, 2) +
           FormatF(alpha, 8, 3);
}

void Psi0Setup(int32_t n) {
    auto& T = AlphaTables;
    auto& in = AlphaInputs;
    if (T.Psi0Count < 1) {
        in.Psi0Switch = 0;
        return;
    }
    const int32_t count = std::min<int32_t>(T.Psi0Count, static_cast<int32_t>(in.Psi0Relations.size()));
    const int32_t nn = n + in.nweak;
    T.Psi0Codes.assign(2 * static_cast<std::size_t>(count), 0);
    for (int32_t i = 1; i <= count; ++i) {
        int a1, b1, c1, a2, b2, c2;
        UnpackIndexCode(std::abs(in.Psi0Relations[U(i)][0]), a1, b1, c1);
        UnpackIndexCode(in.Psi0Relations[U(i)][1], a2, b2, c2);
        T.Psi0Codes[U(2 * i - 1)] = PackCode(a2 + n, b2, -1);
        T.Psi0Codes[U(2 * i)] = PackCode(b1, 0, c2);
    }
    T.Psi0Start.assign(static_cast<std::size_t>(nn) + 1, 0);
    T.Psi0RejectedCount = 0;
    auto flagged = [&](int u) { return u >= 1 && u <= MaxStrongReflections && T.RejectedFlag[U(u)] == 1; };
    std::vector<char> leftOut(static_cast<std::size_t>(count), 0);
    auto members = [&](int32_t i, int (&u)[3]) {
        int b, c;
        UnpackIndexCode(T.Psi0Codes[U(2 * i - 1)], u[0], u[1], c);
        UnpackIndexCode(T.Psi0Codes[U(2 * i)], u[2], b, c);
    };
    for (int32_t i = 1; i <= count; ++i) {
        int u[3];
        members(i, u);
        if (flagged(std::abs(u[1])) || flagged(std::abs(u[2]))) {
            ++T.Psi0RejectedCount;
            leftOut[U(i)] = 1;
            continue;
        }
        for (int v : u)
            if (v != 0 && std::abs(v) + 1 <= nn + 1) ++T.Psi0Start[U(std::abs(v) + 1)];
    }
    for (int32_t x = 2; x <= nn + 1; ++x) T.Psi0Start[U(x)] += T.Psi0Start[U(x - 1)];
    T.Psi0Fill = T.Psi0Start;
    if (in.AlphaPass == 2 && in.ReferencePhasesFlag == 1) {
        WriteListing(ListWrite({" Num. psi0        eliminate", T.Psi0RejectedCount, " su ", T.Psi0Count}));
        WriteListing("");
    }
    T.Psi0Index.assign(3 * static_cast<std::size_t>(count), 0);
    for (int32_t i = 1; i <= count; ++i) {
        if (leftOut[U(i)]) continue;
        int u[3];
        members(i, u);
        for (int v : u) {
            if (v == 0 || std::abs(v) > nn) continue;
            int32_t& p = T.Psi0Fill[U(std::abs(v))];
            if (p >= 0 && p < static_cast<int32_t>(T.Psi0Index.size())) T.Psi0Index[static_cast<std::size_t>(p)] = 2 * i - 1;
            ++p;
        }
    }
    T.Psi0Count -= T.Psi0RejectedCount;
    // A number no earlier build of the run had, even across resets.
    static int32_t builds = 0;
    T.Psi0IndexBuilds = ++builds;
}

void RejectWeakAlpha(int32_t n) {
    auto& T = AlphaTables;
    auto& in = AlphaInputs;
    T.RejectedFlag.fill(0);
    std::vector<float> s(T.AlphaRatio.begin(), T.AlphaRatio.begin() + n);
    float f = in.AlphaRejectFraction;
    if (f > 0.99999f) f /= 100.0f;
    f = std::min(f, 0.3f);
    in.AlphaRejectFraction = f;
    const float q = 1.0f - f;
    if (n < 1) return;
    SortReals(-1, std::span<float>(s), n);
    int32_t m = n;
    for (int32_t k = n; k >= 1; --k)
        if (s[U(k)] > 1e-5f) {
            m = k;
            break;
        }
    int32_t k0 = static_cast<int32_t>(std::lround(q * static_cast<float>(n))) - n + m;
    // More zero ratios than the fraction allows: the smallest positive one.
    if (k0 < 1) k0 = m;
    const float threshold = s[U(k0)];
    float mean = 0;
    for (float v : s) mean += v;
    mean /= static_cast<float>(n);
    T.RejectedCount = 0;
    for (int32_t i = 1; i <= n; ++i) {
        T.RejectedFlag[U(i)] = T.AlphaRatio[U(i)] < threshold ? 1 : 0;
        T.RejectedCount += T.RejectedFlag[U(i)];
    }
    const float percent = 100.0f * static_cast<float>(T.RejectedCount) / static_cast<float>(n);
    if (in.ReferencePhasesFlag == 1) {
        WriteListing("");
        WriteListing(ListWrite({" Alfapr. Max", s[0], " Alfapr. Min ", s[U(n)]}));
        WriteListing(ListWrite({" Alfapr. Min > 0", s[U(m)], "Alfapr. Med ", mean}));
        WriteListing(ListWrite({" Soglia Alfaprimo ", threshold, " % elim ", percent}));
        WriteListing(ListWrite({" Num. rifl. eliminati", T.RejectedCount, " su ", n}));
    }
}

} // namespace

float EstimatedAlpha(const RelationListView& lists, int32_t h) {
    float s = 0;
    auto term = [&](int32_t coefficient) {
        const float G = static_cast<float>(coefficient) * 0.01f;
        const float g = std::fabs(G);
        const float d = BesselRatio(g);
        float v = g * g * (1.0f - (2.0f / g) * d + 1.0f - 2.0f * d * d);
        if (v < 0) v = -v;
        if (v > 0 && g > 0) s += BesselRatio(G) * g / std::sqrt(v);
    };
    for (int32_t r = lists.Start(1, h) + 1; r <= lists.Start(1, h + 1); ++r) term(lists.Triplet(r, 3));
    for (int32_t r = lists.Start(2, h) + 1; r <= lists.Start(2, h + 1); ++r) term(lists.Quartet(r, 4));
    return std::fabs(s);
}

void ExpectedAlphaStatistics(const RelationListView& lists, float& kappa) {
    auto& T = AlphaTables;
    const auto& in = AlphaInputs;
    const bool centric = in.CentricFlag == 1;
    const float q = kappa;
    kappa = centric ? q : 2.0f * q;
    const float k3 = kappa;
    const float b4 = centric ? q * q : 2.0f * q * q;
    const float c = centric ? 0.798f : 0.886f;
    T.TotalAlphaVariance = 0;
    T.AlphaRefRatio = 1;
    T.Psi0RefRatio = 1;
    float sa = 0, se = 0;
    const int32_t n = std::min(in.nstr, MaxStrongReflections);
    for (int32_t i = 1; i <= n; ++i) {
        const int32_t h = T.PhasingOrder[U(i)];
        if (h < 1 || h > MaxStrongReflections) continue;
        float m = 0, v = 0;
        auto add = [&](float B, float kap, bool quartet) {
            float D;
            if (centric) {
                D = std::tanh(quartet ? kap * 0.5f : kap);
                v += B * B * (1.0f - D * D);
            } else {
                D = BesselRatio(kap);
                // Without concentration the term's variance is B² itself.
                v += kap != 0.0f ? B * B * (1.0f - D * (1.0f / kap + D)) : B * B;
            }
            m += B * D;
            se += E(h);
        };
        for (int32_t r = lists.Start(1, h) + 1; r <= lists.Start(1, h + 1); ++r) {
            const int32_t k = lists.Triplet(r, 1), l = lists.Triplet(r, 2), g100 = lists.Triplet(r, 3);
            if (l == 0) continue;
            const float B = k3 * E(k) * E(l);
            const float s = g100 < 0 ? -1.0f : 1.0f;
            add(B, s * k3 * E(h) * E(k) * E(l), false);
        }
        for (int32_t r = lists.Start(2, h) + 1; r <= lists.Start(2, h + 1); ++r) {
            const int32_t k = lists.Quartet(r, 1), l = lists.Quartet(r, 2), m3 = lists.Quartet(r, 3);
            if (l == 0) continue;
            const float B = b4 * E(k) * E(l) * E(m3);
            add(B, static_cast<float>(lists.Quartet(r, 4)) * 0.01f, true);
        }
        T.AlphaEstimate[U(h)] = std::fabs(m);
        T.AlphaSigma[U(h)] = std::sqrt(std::fabs(v));
        T.TotalAlphaVariance += std::fabs(v);
        sa += std::fabs(m);
    }
    if (se > 0) T.AlphaRefRatio = sa / se;

    const int32_t count = std::min<int32_t>(T.Psi0Count, static_cast<int32_t>(T.Psi0TermCodes.size()));
    if (count < 1) return;
    const int32_t w = std::min(T.Psi0WeakCount, MaxStrongReflections);
    for (int32_t g = 1; g <= w; ++g) {
        T.Psi0Expected[U(g)] = 0;
        T.Psi0Sigma[U(g)] = 0;
        T.Psi0Reflection[U(g)] = 0;
        T.Psi0GroupStart[U(g)] = 0;
    }
    T.Psi0GroupStart[0] = 0;
    int32_t bound = 1;
    auto append = [&](int32_t value) {
        if (bound < MaxStrongReflections + 1) T.Psi0GroupStart[static_cast<std::size_t>(bound++)] = value;
    };
    for (int32_t p = 1; p <= count - 1; ++p)
        if (T.Psi0TermCodes[static_cast<std::size_t>(p)] <= 0) append(p);
    // The last group runs to the last term.
    append(count);
    float s0 = 0, se0 = 0;
    for (int32_t g = 1; g <= w; ++g) {
        T.Psi0Reflection[U(g)] = in.nrefl + 1 - g;
        const int32_t first = T.Psi0GroupStart[U(g)] + 1;
        const int32_t last = g < bound ? T.Psi0GroupStart[static_cast<std::size_t>(g)] : 0;
        if (first > last) continue;
        for (int32_t j = first; j <= last; ++j) {
            int32_t& code = T.Psi0TermCodes[U(j)];
            code = std::abs(code);
            int k, l, s;
            UnpackIndexCode(code, k, l, s);
            const float b = k3 * E(k) * E(l);
            T.Psi0Sigma[U(g)] += b * b;
            se0 += E(T.Psi0Reflection[U(g)]);
        }
        T.TotalAlphaVariance += T.Psi0Sigma[U(g)];
        T.Psi0Sigma[U(g)] = std::sqrt(T.Psi0Sigma[U(g)]);
        T.Psi0Expected[U(g)] = c * T.Psi0Sigma[U(g)];
        s0 += T.Psi0Expected[U(g)];
    }
    if (se0 > 0) T.Psi0RefRatio = s0 / se0;
}

void AlphaPrimeTable(int32_t& status) {
    auto& T = AlphaTables;
    auto& in = AlphaInputs;
    status = 0;
    const int32_t n = std::min(in.nstr, MaxStrongReflections);
    if (in.AlphaPass == 1) {
        T.AlphaRatio.fill(0);
        T.RejectedFlag.fill(0);
    }
    for (int32_t i = 1; i <= n; ++i) {
        T.PhasingOrder[U(i)] = 0;
        T.AlphaEstimate[U(i)] = 0;
    }
    if (!AlphaServices.BuildRelationLists || !AlphaServices.Relations) {
        WriteListing(" Relation lists of the tangent phasing: not available in this build");
        status = -1;
        return;
    }
    AlphaServices.BuildRelationLists(4, n);
    const RelationListView lists = AlphaServices.Relations();
    const bool table = in.AlphaTableSwitch == 1;
    if (table) TableHeader();
    const int perRow = in.ReferencePhasesFlag == 1 ? 3 : 4;
    std::string row;
    int inRow = 0;
    for (int32_t i = 1; i <= n; ++i) {
        T.AlphaEstimate[U(i)] = EstimatedAlpha(lists, i);
        if (in.AlphaPass == 1) T.AlphaRatio[U(i)] = E(i) > 0 ? T.AlphaEstimate[U(i)] / E(i) : 0.0f;
        if (table) {
            row += TableEntry(i);
            if (++inRow == perRow) {
                WriteListing(row);
                row.clear();
                inRow = 0;
            }
        }
    }
    if (table && inRow > 0) WriteListing(row);
    for (int32_t k = 1; k <= n; ++k) T.PhasingOrder[U(k)] = k;
    if (n > 0)
        IndexSortDescending(n, std::span<const float>(T.AlphaEstimate.data(), static_cast<std::size_t>(n)),
                            std::span<int32_t>(T.PhasingOrder.data(), static_cast<std::size_t>(n)));
    T.Psi0Count = in.Psi0Found;
    T.Psi0WeakCount = in.nweak;
    T.KappaFactor = in.TripletScale;
    ExpectedAlphaStatistics(lists, T.KappaFactor);
    if (in.Psi0Switch == 1) Psi0Setup(n);
    if (in.AlphaRejectSwitch == 1 && in.AlphaPass == 1) RejectWeakAlpha(n);
    if (in.AlphaPass == in.AlphaRejectSwitch + 1 && AlphaServices.ReleasePsi0List) AlphaServices.ReleasePsi0List();
}

} // namespace vek
