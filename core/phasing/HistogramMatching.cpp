#include "core/phasing/HistogramMatching.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <numeric>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/phasing/FiguresOfMerit.h"

namespace vek {

E2BinsBlock E2Bins;

namespace {

int32_t MinimumBinSize(int32_t sizeClass) {
    if (sizeClass <= 1) return 10;
    if (sizeClass <= 3) return 15;
    return 25;
}

std::vector<int32_t> AscendingOrder(const std::vector<float>& keys) {
    std::vector<int32_t> order(keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return keys[a] < keys[b]; });
    return order;
}

// Boundaries of the sorted values: entry 0 the smallest, entry k the last
// value of bin k, entry nb the largest.
void FillBounds(const std::vector<float>& sorted, const E2BinsBlock& bins, std::vector<float>& bounds) {
    const int32_t nb = bins.E2BinCount;
    bounds.assign(static_cast<std::size_t>(nb) + 2, 0.0f);
    const int32_t n = static_cast<int32_t>(sorted.size());
    if (n < 1) return;
    bounds[0] = sorted.front();
    bounds[static_cast<std::size_t>(nb)] = sorted.back();
    int32_t k = 1, c = 0;
    for (int32_t r = 0; r < n && k <= nb + 1; ++r) {
        ++c;
        const int32_t size = k == 1 ? bins.E2FirstBinSize : bins.E2BinSize;
        if (c == size) {
            bounds[static_cast<std::size_t>(k)] = sorted[static_cast<std::size_t>(r)];
            ++k;
            c = 0;
        }
    }
}

} // namespace

void PlanE2Bins(int32_t n, int32_t nstr, int32_t sizeClass, int32_t& nb, int32_t& size, int32_t& firstSize) {
    nb = size = firstSize = 0;
    if (n < 1) return;
    const int32_t m = MinimumBinSize(sizeClass);
    int32_t s = nstr / 10;
    if (s == 0) s = 1;
    nb = std::max(1, std::min(n / s, 498));
    int32_t p = 0;
    for (;;) {
        p = static_cast<int32_t>(std::lround(static_cast<double>(n) / nb));
        if (p >= m || nb <= 1) break;
        nb = static_cast<int32_t>(std::lround(nb * 0.5));
        nb = std::max(nb, 1);
    }
    if (nb == 1) p = n;
    // p rounded up can leave nothing (or less) for bin 1.
    if (n - (nb - 1) * p < 1) nb = std::max(1, n / p);
    size = p;
    firstSize = n - (nb - 1) * p;
}

void MakeE2Bins(const float* e, int32_t n, int32_t nstr, int32_t sizeClass, E2BinsBlock& bins) {
    PlanE2Bins(n, nstr, sizeClass, bins.E2BinCount, bins.E2BinSize, bins.E2FirstBinSize);
    bins.ReflectionCount = std::max(n, 0);
    std::vector<float> sq(static_cast<std::size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) sq[static_cast<std::size_t>(i)] = e[i] * e[i];
    std::sort(sq.begin(), sq.end());
    FillBounds(sq, bins, bins.E2BinBounds);
}

void MatchSquaredValues(float* values, int32_t n, E2BinsBlock& bins) {
    const int32_t nb = bins.E2BinCount;
    if (n <= 0 || nb <= 0) return;
    std::vector<float> sq(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) sq[static_cast<std::size_t>(i)] = values[i] * values[i];
    const std::vector<int32_t> order = AscendingOrder(sq);
    std::vector<float> sorted(sq.size());
    for (std::size_t r = 0; r < order.size(); ++r) sorted[r] = sq[static_cast<std::size_t>(order[r])];
    FillBounds(sorted, bins, bins.MatchBinBounds);
    const auto& B = bins.MatchBinBounds;
    const auto& T = bins.E2BinBounds;
    bins.MatchSlope.assign(static_cast<std::size_t>(nb) + 2, 0.0f);
    bins.MatchOffset.assign(static_cast<std::size_t>(nb) + 2, 0.0f);
    for (int32_t k = 1; k <= nb; ++k) {
        const auto uk = static_cast<std::size_t>(k);
        const float d = B[uk] - B[uk - 1];
        if (d <= 1e-8f) continue;
        bins.MatchSlope[uk] = (T[uk] - T[uk - 1]) / d;
        bins.MatchOffset[uk] = (T[uk - 1] * B[uk] - T[uk] * B[uk - 1]) / d;
    }
    // Values in ascending order; the bin advances by at most one per value.
    int32_t k = 1;
    for (std::size_t r = 0; r < order.size(); ++r) {
        const float x = sorted[r];
        if (x > B[static_cast<std::size_t>(k)] && k <= nb) ++k;
        const auto uk = static_cast<std::size_t>(std::min(k, nb + 1));
        values[order[r]] = bins.MatchSlope[uk] * x + bins.MatchOffset[uk];
    }
}

void ObservedE2Bins(int32_t& count) {
    const int32_t n = ReflectionCounts.nrefl;
    if (FomInputs.ReferencePhasesFlag == 1) std::fflush(nullptr);
    count = n;
    const int32_t have = static_cast<int32_t>(HistoStuff.HistoE.size());
    const int32_t use = std::min(n, have);
    MakeE2Bins(HistoStuff.HistoE.data(), use, ReflectionCounts.NPhasing, ReflectionCounts.SizeClass, E2Bins);
    // Item 1 of each record: the observed E², records in ascending order.
    if (HistoStuff.HistoTable.cols() >= static_cast<std::size_t>(use) && HistoStuff.HistoTable.rows() >= 4) {
        std::vector<float> sq(static_cast<std::size_t>(use));
        for (int32_t i = 1; i <= use; ++i) sq[static_cast<std::size_t>(i - 1)] = HistoStuff.HistoE(i) * HistoStuff.HistoE(i);
        std::sort(sq.begin(), sq.end());
        for (int32_t i = 1; i <= use; ++i) HistoStuff.HistoTable(1, static_cast<std::size_t>(i)) = sq[static_cast<std::size_t>(i - 1)];
    }
}

void MatchSquaredHistogram() {
    const int32_t n = std::min<int32_t>(ReflectionCounts.nrefl, static_cast<int32_t>(HistoStuff.HistoE.size()));
    if (n <= 0) return;
    // Bins made for another reflection set are made again from the
    // observed |E| of this one.
    if (E2Bins.ReflectionCount != n && static_cast<int32_t>(Riflessi.eObs.size()) >= n)
        MakeE2Bins(Riflessi.eObs.data(), n, ReflectionCounts.NPhasing, ReflectionCounts.SizeClass, E2Bins);
    MatchSquaredValues(HistoStuff.HistoE.data(), n, E2Bins);
}

} // namespace vek
