#include "core/phasing/SigmaAShells.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/Listing.h"

#include <new>

namespace vek {

SigmaAShellsBlock SigmaAShells;
MrSubsetBlock MrSubset;

int32_t SigmaAShellCountFor(int32_t n) {
    return static_cast<int32_t>(8.0f * std::log10(0.05f * static_cast<float>(std::max(n, 100)) + 0.5f));
}

void SigmaAByShell(std::vector<std::array<float, 2>>& windowLimits, std::vector<float>& shellLimit,
                   std::vector<int32_t>& shellOf, const std::vector<float>& s, int32_t n, int32_t& shells, int32_t mode) {
    const int32_t N = std::max(shells, 1);
    n = std::min<int32_t>(n, static_cast<int32_t>(s.size()));
    n = std::max(n, 0);
    windowLimits.assign(static_cast<std::size_t>(N), {0.0f, 0.0f});
    shellLimit.assign(static_cast<std::size_t>(N), 0.0f);
    shellOf.assign(static_cast<std::size_t>(n), 0);
    auto U = [](int32_t i) { return static_cast<std::size_t>(i - 1); };
    std::vector<int32_t> tags(static_cast<std::size_t>(n));
    std::iota(tags.begin(), tags.end(), 1);

    if (mode == 2) {
        const int32_t p = n / N;
        std::stable_sort(tags.begin(), tags.end(), [&](int32_t a, int32_t b) { return s[U(a)] < s[U(b)]; });
        for (auto& w : windowLimits) w = {10000.0f, -10000.0f};
        for (int32_t r = 1; r <= n; ++r) {
            const int32_t k = p > 0 ? std::min((r - 1) / p + 1, N) : N;
            const int32_t i = tags[U(r)];
            shellOf[U(i)] = k;
            windowLimits[U(k)][0] = std::min(windowLimits[U(k)][0], s[U(i)]);
            windowLimits[U(k)][1] = std::max(windowLimits[U(k)][1], s[U(i)]);
        }
        for (int32_t k = 1; k <= N; ++k) shellLimit[U(k)] = 0.5f * (windowLimits[U(k)][0] + windowLimits[U(k)][1]);
        shells = N;
        return;
    }

    float smin = 0, smax = 0;
    if (n > 0) {
        smin = *std::min_element(s.begin(), s.begin() + n);
        smax = *std::max_element(s.begin(), s.begin() + n);
    }
    const float a = smin * smin, b = smax * smax;
    const float w = (b - a) / static_cast<float>(N);
    if (n > 0 && !(b - a > 0.0f)) {
        // All reflections at one resolution: one shell holds them all.
        windowLimits[0] = {smin, smax};
        shellLimit[0] = smax;
        std::fill(shellOf.begin(), shellOf.end(), 1);
        shells = 1;
        return;
    }
    std::vector<int32_t> count(static_cast<std::size_t>(N) + 1, 0);
    std::vector<float> sum(static_cast<std::size_t>(N) + 1, 0.0f);
    const bool flat = !(b - a > 0.0f);
    const float q = flat ? 0.0f : static_cast<float>(N) / (b - a);
    for (int32_t i = 1; i <= n; ++i) {
        const float s2 = s[U(i)] * s[U(i)];
        int32_t bin = flat ? 1 : static_cast<int32_t>((s2 - a) * q + 1.0f);
        bin = std::clamp(bin, 1, N);
        shellOf[U(i)] = bin;
        ++count[U(bin)];
        sum[U(bin)] += s2;
    }
    float L = a - w, Uu = a + w;
    for (int32_t k = 1; k <= N; ++k) {
        L += w;
        Uu = std::min(Uu + w, b);
        windowLimits[U(k)] = {std::sqrt(std::max(L, 0.0f)), std::sqrt(std::max(Uu, 0.0f))};
        count[U(k)] += count[static_cast<std::size_t>(k)];
        sum[U(k)] += sum[static_cast<std::size_t>(k)];
        shellLimit[U(k)] = sum[U(k)] * (1.0f / static_cast<float>(std::max(1, count[U(k)])));
    }
    shellLimit[U(N)] = b;
    std::vector<float> kept;
    kept.push_back(shellLimit[0]);
    for (int32_t k = 2; k <= N - 1; ++k)
        if (count[U(k)] > 0) kept.push_back(shellLimit[U(k)]);
    if (N >= 2) kept.push_back(shellLimit[U(N)]);
    const int32_t M = static_cast<int32_t>(kept.size());
    for (int32_t k = 1; k <= M; ++k) shellLimit[U(k)] = kept[U(k)];
    shells = M;
    std::stable_sort(tags.begin(), tags.end(), [&](int32_t x, int32_t y) { return s[U(x)] * s[U(x)] < s[U(y)] * s[U(y)]; });
    std::fill(shellOf.begin(), shellOf.end(), 0);
    int32_t j = 1;
    for (int32_t r = 1; r <= n; ++r) {
        const int32_t i = tags[U(r)];
        const float s2 = s[U(i)] * s[U(i)];
        while (j < M && shellLimit[U(j)] < s2) ++j;
        shellOf[U(i)] = j;
    }
    for (int32_t k = 1; k <= M; ++k) shellLimit[U(k)] = std::sqrt(shellLimit[U(k)]);
}

bool SigmaAShellWeights(int32_t mode) {
    auto& T = SigmaAShells;
    if (mode != 1) {
        T.ShellOfRefl.clear();
        T.ShellLimit.clear();
        T.Held = false;
        return true;
    }
    try {
    const auto& C = ReflectionCounts;
    int32_t n = (C.numbgen != 0 || C.DerivativeKind == 2) ? C.nrefl : ReflectionStoreSize.nreflDim;
    if (MrSubset.MrSubsetActive) n = static_cast<int32_t>(MrSubset.MrReflectionList.size());
    n = std::min<int32_t>(n, static_cast<int32_t>(Riflessi.sinTheta2.size()));
    n = std::max(n, 0);
    T.ShellCount = SigmaAShellCountFor(n);
    std::vector<float> s(static_cast<std::size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        int32_t r = i;
        if (MrSubset.MrSubsetActive) r = MrSubset.MrReflectionList[static_cast<std::size_t>(i - 1)];
        const float s2 = r >= 1 && static_cast<std::size_t>(r) <= Riflessi.sinTheta2.size() ? Riflessi.sinTheta2(static_cast<std::size_t>(r)) : 0.0f;
        s[static_cast<std::size_t>(i - 1)] = std::sqrt(std::max(s2, 0.0f));
    }
    std::vector<std::array<float, 2>> windows;
    SigmaAByShell(windows, T.ShellLimit, T.ShellOfRefl, s, n, T.ShellCount, 1);
    T.Held = true;
    return true;
    } catch (const std::bad_alloc&) {
        T.ShellOfRefl.clear();
        T.ShellLimit.clear();
        T.Held = false;
        WriteListing(" SigmaA shells: the arrays of the resolution shells cannot be allocated");
        return false;
    }
}

} // namespace vek
