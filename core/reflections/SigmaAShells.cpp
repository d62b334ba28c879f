#include "core/reflections/SigmaAShells.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/util/Sorting.h"

namespace vek {

SigmaAShellsBlock SigmaAShells;

void SigmaAShellsBlock::Reset() { *this = SigmaAShellsBlock{}; }

int SigmaAShellCountFor(int n) {
    const float x = 0.05f * static_cast<float>(std::max(n, 100)) + 0.5f;
    return static_cast<int>(8.0f * std::log10(x));
}

namespace {

// Reflection numbers 1..n in ascending order of key (equal keys keep their order).
std::vector<std::int32_t> SortedTags(std::vector<float> keys, int n) {
    std::vector<std::int32_t> tags(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) tags[static_cast<size_t>(i)] = i + 1;
    if (n > 0) SortRealsWithInts(1, keys, 1, n, tags);
    return tags;
}

void EqualCountShells(Array2<float>& windowLimits, Array1<float>& shellLimit, Array1<int>& shellOf,
                      const Array1<float>& s, int n, int N) {
    const int perShell = n / N;
    std::vector<float> keys(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) keys[static_cast<size_t>(i - 1)] = s(i);
    const std::vector<std::int32_t> tags = SortedTags(keys, n);
    for (int k = 1; k <= N; ++k) windowLimits(k, 1) = 10000.0f, windowLimits(k, 2) = -10000.0f;
    for (int pos = 1; pos <= n; ++pos) {
        const int k = perShell > 0 ? std::min(N, (pos - 1) / perShell + 1) : N;
        const int r = tags[static_cast<size_t>(pos - 1)];
        shellOf(r) = k;
        windowLimits(k, 1) = std::min(windowLimits(k, 1), s(r));
        windowLimits(k, 2) = std::max(windowLimits(k, 2), s(r));
    }
    for (int k = 1; k <= N; ++k) shellLimit(k) = 0.5f * (windowLimits(k, 1) + windowLimits(k, 2));
}

} // namespace

void SigmaAByShell(Array2<float>& windowLimits, Array1<float>& shellLimit, Array1<int>& shellOf,
                   const Array1<float>& s, int n, int& N, int mode) {
    if (N < 1) N = 1;
    n = std::max(n, 0);
    windowLimits.assign(static_cast<size_t>(N), 2, 0.0f);
    shellLimit.assign(static_cast<size_t>(N), 0.0f);
    shellOf.assign(static_cast<size_t>(n), 0);
    if (mode == 2) {
        EqualCountShells(windowLimits, shellLimit, shellOf, s, n, N);
        return;
    }

    float smin = 0, smax = 0;
    if (n > 0) {
        smin = smax = s(1);
        for (int i = 2; i <= n; ++i) smin = std::min(smin, s(i)), smax = std::max(smax, s(i));
    }
    const float a = smin * smin, b = smax * smax;
    if (n > 0 && !(b > a)) {
        // Every reflection at one s: the bins have no width, one shell holds them all.
        N = 1;
        windowLimits(1, 1) = smin, windowLimits(1, 2) = smax;
        shellLimit(1) = smax;
        for (int i = 1; i <= n; ++i) shellOf(i) = 1;
        return;
    }
    const float width = (b - a) / static_cast<float>(N);
    const float q = n > 0 ? static_cast<float>(N) / (b - a) : 0.0f;

    std::vector<int> count(static_cast<size_t>(N) + 2, 0);
    std::vector<float> sum(static_cast<size_t>(N) + 2, 0.0f);
    for (int i = 1; i <= n; ++i) {
        const float s2 = s(i) * s(i);
        const int bin = std::min(N, static_cast<int>((s2 - a) * q + 1.0f));
        count[static_cast<size_t>(bin)] += 1;
        sum[static_cast<size_t>(bin)] += s2;
    }

    float lower = a - width, upper = a + width;
    for (int k = 1; k <= N; ++k) {
        lower += width;
        upper = std::min(upper + width, b);
        windowLimits(k, 1) = std::sqrt(std::max(0.0f, lower));
        windowLimits(k, 2) = std::sqrt(std::max(0.0f, upper));
        count[static_cast<size_t>(k)] += count[static_cast<size_t>(k) + 1];
        sum[static_cast<size_t>(k)] += sum[static_cast<size_t>(k) + 1];
        shellLimit(k) = sum[static_cast<size_t>(k)] * (1.0f / static_cast<float>(std::max(1, count[static_cast<size_t>(k)])));
    }
    shellLimit(N) = b;

    // Interior windows without reflections are dropped; the first and the
    // last always hold the reflections at s_min and s_max.
    std::vector<float> kept;
    kept.reserve(static_cast<size_t>(N));
    for (int k = 1; k <= N; ++k)
        if (k == 1 || k == N || count[static_cast<size_t>(k)] > 0) kept.push_back(shellLimit(k));
    const int M = static_cast<int>(kept.size());
    for (int j = 1; j <= M; ++j) shellLimit(j) = kept[static_cast<size_t>(j - 1)];
    N = M;

    // Each reflection goes to the first shell whose limit (a mean s^2) is at
    // least its own s^2; the last limit is s_max^2.
    std::vector<float> keys(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) keys[static_cast<size_t>(i - 1)] = s(i) * s(i);
    const std::vector<std::int32_t> tags = SortedTags(keys, n);
    int j = 1;
    for (int pos = 1; pos <= n; ++pos) {
        const int r = tags[static_cast<size_t>(pos - 1)];
        const float s2 = keys[static_cast<size_t>(r - 1)];
        while (j < M && shellLimit(j) < s2) ++j;
        shellOf(r) = j;
    }
    for (int k = 1; k <= M; ++k) shellLimit(k) = std::sqrt(std::max(0.0f, shellLimit(k)));
}

} // namespace vek
