#include "core/density/WilsonShells.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>
#include <vector>

namespace vek {

WilsonShellsBlock WilsonShells;

namespace {

float G(float x) { return std::max(0.0f, 2.0f * x * std::exp(-x * x)); }

int32_t Nint(float x) { return static_cast<int32_t>(std::lround(x)); }

constexpr float kTop = 4.5f;

} // namespace

WilsonTrapezoidStateBlock WilsonTrapezoidState;

void WilsonTrapezoidStep(float a, float b, float& s, int32_t n) {
    auto& T = WilsonTrapezoidState;
    if (n <= 1) {
        s = 0.5f * (b - a) * (G(a) + G(b));
        T.nextPoints = 1;
        return;
    }
    const int32_t it = std::max(T.nextPoints, 1);
    const float del = (b - a) / static_cast<float>(it);
    float x = a + 0.5f * del, sum = 0;
    for (int32_t k = 0; k < it; ++k, x += del) sum += G(x);
    s = 0.5f * (s + (b - a) * sum / static_cast<float>(it));
    T.nextPoints = 2 * it;
}

float WilsonIntegral(float a, float b) {
    float t = 0, tPrev = -1.0e30f, s = 0, sPrev = -1.0e30f;
    for (int j = 1; j <= 10; ++j) {
        WilsonTrapezoidStep(a, b, t, j);
        s = (4.0f * t - tPrev) / 3.0f;
        if (j > 1 && std::fabs(s - sPrev) < 0.001f * std::fabs(sPrev)) return s;
        sPrev = s;
        tPrev = t;
    }
    return s;
}

int32_t SetUpResolutionShells(int32_t n) {
    auto& W = WilsonShells;
    if (HistoStuff.HistoE.allocated()) HistoStuff.HistoE.fill(0.0f);
    int32_t ns = 0;
    if (n < 0) {
        const auto& C = ReflectionCounts;
        const int32_t n1 = std::max(0, C.nrefl + C.numbgen);
        const int32_t n2 = C.NPhasing;
        const int32_t sizeClass = C.SizeClass;
        const int32_t c = sizeClass == 1 ? 10 : sizeClass < 4 ? 15 : 25;
        // A phasing set below ten reflections counts as one group.
        ns = std::min(n1 / std::max(1, n2 / 10), 400);
        ns = std::max(ns, 1);
        int32_t per = Nint(static_cast<float>(n1) / static_cast<float>(ns));
        while (per < c && ns > 1) {
            ns = std::max(1, Nint(static_cast<float>(ns) * 0.5f));
            per = Nint(static_cast<float>(n1) / static_cast<float>(ns));
        }
        W.shellCount = ns;
        W.reflPerShell = per;
    } else if (n == 0) {
        W.shellCount = 10;
        ShowMessage("ERROR", "The Wilson-distribution shells need a shell count or a count of values (0 given).", MessageKinds.MsgError);
        return -1;
    } else if (n == 1) {
        W.shellCount = 10;
        return 0;
    } else if (n <= 9) {
        ns = n;
        W.shellCount = ns;
    } else {
        float d = 10;
        int32_t per = 0;
        for (;;) {
            const float q = static_cast<float>(n) / d;
            per = Nint(q);
            ns = Nint(static_cast<float>(n) / q);
            if (per >= 2) break;
            d = static_cast<float>(Nint(static_cast<float>(ns) / 1.5f));
        }
        W.shellCount = ns;
        W.reflPerShell = per;
    }
    ns = std::min(ns, kWilsonShellLimits - 2);
    W.shellCount = ns;
    for (int j = 0; j <= ns + 1; ++j) W.targetLimits[static_cast<std::size_t>(j)] = 0.0f;
    const float area = WilsonIntegral(0.0f, kTop) / static_cast<float>(ns);
    // The interior limits one after the other; a single shell is the whole
    // interval.
    float u = 0, r = kTop, m = kTop;
    int j = 1;
    int steps = 0;
    while (j < ns) {
        const float integral = WilsonIntegral(u, r);
        // A bisection that cannot reach the tolerance in single precision
        // takes the limit it has.
        if (std::fabs(integral - area) < 1.0e-4f || ++steps > 200) {
            W.targetLimits[static_cast<std::size_t>(j - 1)] = u;
            W.targetLimits[static_cast<std::size_t>(j)] = r;
            ++j;
            u = r, r = kTop, steps = 0;
        } else if (integral > area) {
            m = r, r = 0.5f * (r + u);
        } else {
            r = 0.5f * (r + m);
        }
    }
    W.targetLimits[static_cast<std::size_t>(ns)] = kTop;
    std::fflush(nullptr);
    return 0;
}

void EqualCountShellLimits(int32_t n) {
    auto& W = WilsonShells;
    auto& v = HistoStuff.HistoE;
    if (n <= 0) return;
    if (n == 1) {
        v(1) = 4.0f;
        return;
    }
    const int32_t ns = std::max(1, std::min(W.shellCount, 500));
    std::vector<std::pair<float, int32_t>> sorted(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) sorted[static_cast<std::size_t>(i - 1)] = {v(i), i};
    std::stable_sort(sorted.begin(), sorted.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    W.reflPerShell = n / ns;
    W.firstShellCount = n - (ns - 1) * W.reflPerShell;
    auto& L = W.dataLimits;
    const auto& T = W.targetLimits;
    for (int h = 0; h <= ns + 1; ++h) L[static_cast<std::size_t>(h)] = 0.0f;
    L[0] = sorted.front().first;
    L[static_cast<std::size_t>(ns)] = sorted.back().first;
    {
        int h = 1, inShell = 0;
        for (int32_t k = 1; k <= n && h < ns; ++k) {
            ++inShell;
            const int32_t size = h == 1 ? W.firstShellCount : W.reflPerShell;
            if (inShell == size) {
                L[static_cast<std::size_t>(h)] = sorted[static_cast<std::size_t>(k - 1)].first;
                ++h, inShell = 0;
            }
        }
    }
    for (int j = 1; j <= ns; ++j) {
        const auto jj = static_cast<std::size_t>(j);
        const float delta = L[jj] - L[jj - 1];
        if (delta > 1.0e-8f) {
            W.shellSlope[jj] = (T[jj] - T[jj - 1]) / delta;
            W.shellOffset[jj] = (T[jj - 1] * L[jj] - T[jj] * L[jj - 1]) / delta;
        } else {
            W.shellSlope[jj] = 0.0f;
            W.shellOffset[jj] = 0.0f;
        }
    }
    int h = 1;
    for (const auto& [x, at] : sorted) {
        if (x > L[static_cast<std::size_t>(h)] && h < ns) ++h;
        v(at) = W.shellSlope[static_cast<std::size_t>(h)] * x + W.shellOffset[static_cast<std::size_t>(h)];
    }
}

} // namespace vek
