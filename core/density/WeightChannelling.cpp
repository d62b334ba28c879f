#include "core/density/WeightChannelling.h"

#include <algorithm>
#include <vector>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/Sorting.h"

namespace vek {

TargetHistogramBlock TargetHistogram;

namespace {

struct Collected {
    std::vector<float> values;   // ascending
    std::vector<int32_t> tags;   // reflection numbers
    std::array<float, 32> L{};
    std::array<int32_t, 32> C{}, cum{};
    int g = 10;
    bool ok = false;
};

Collected Collect(const Array1<float>& w, const Array1<float>& w2, int32_t nLast, int32_t first, int g, float upper) {
    Collected c;
    c.g = g;
    if (nLast < 1) {
        WriteListing(ListWrite({" nrif = 0"}));
        return c;
    }
    nLast = std::min<int32_t>(nLast, static_cast<int32_t>(std::min(w.size(), w2.size())));
    float lo = 99999.0f, hi = -99999.0f;
    for (int i = std::max(first, 0) + 1; i <= nLast; ++i)
        if (w2(i) > 0) {
            c.values.push_back(w(i)), c.tags.push_back(i);
            lo = std::min(lo, w(i)), hi = std::max(hi, w(i));
        }
    if (lo == hi) {
        WriteListing(ListWrite({" rmax = rmin "}));
        return c;
    }
    if (!c.values.empty()) SortRealsWithInts(1, c.values, 1, static_cast<int>(c.values.size()), c.tags);
    c.L[0] = 0;
    for (int b = 1; b <= g; ++b) c.L[static_cast<size_t>(b)] = c.L[static_cast<size_t>(b) - 1] + 0.1f;
    c.L[static_cast<size_t>(g) + 1] = upper > 0 ? upper : hi;
    int total = 0;
    for (float v : c.values) {
        if (!(v > 0)) continue;
        int b = 1;
        while (b <= g && !(c.L[static_cast<size_t>(b)] >= v)) ++b;
        ++c.C[static_cast<size_t>(std::min(b, g + 1))];
        ++total;
    }
    for (int b = g + 1; b >= 1; --b) c.cum[static_cast<size_t>(b)] = c.C[static_cast<size_t>(b)] + (b <= g ? c.cum[static_cast<size_t>(b) + 1] : 0);
    if (total == 0) {
        WriteListing(ListWrite({" itot = 0"}));
        return c;
    }
    c.ok = true;
    return c;
}

} // namespace

void ObservedWeightHistogram(const Array1<float>& weight, int32_t n) {
    Collected c = Collect(weight, weight, n, 0, 10, 0.0f);
    if (!c.ok) return;
    auto& t = TargetHistogram;
    for (int b = 0; b <= 11; ++b) {
        t.Limits[static_cast<size_t>(b)] = t.LimitsCopy[static_cast<size_t>(b)] = c.L[static_cast<size_t>(b)];
        t.Counts[static_cast<size_t>(b)] = b == 0 ? 0 : c.C[static_cast<size_t>(b)];
    }
    t.nBins = 10;
    t.nCounted = static_cast<int32_t>(c.values.size());
}

void ChannelWeights(Array1<float>& w, const Array1<float>& w2, int32_t nLast, int32_t first, int32_t nBinsArg, float upper) {
    const int g = nBinsArg < 1 ? 10 : std::min(nBinsArg, 30);
    Collected c = Collect(w, w2, nLast, first, g, upper);
    if (!c.ok) return;
    const auto& t = TargetHistogram;
    const int nv = static_cast<int>(c.values.size());
    int kept = 0;
    for (int b = t.nBins - 1; b >= 2; --b) {
        const int cb = c.C[static_cast<size_t>(b)], tb = t.Counts[static_cast<size_t>(b)];
        if (cb == 0) continue;
        if (tb >= cb) {
            kept += cb;
            continue;
        }
        kept += tb;
        const int from = nv - c.cum[static_cast<size_t>(b)] + 1, to = nv - kept;
        for (int pos = std::max(from, 1); pos <= to; ++pos) {
            w(c.tags[static_cast<size_t>(pos) - 1]) = c.L[static_cast<size_t>(b) - 1] - 0.000001f;
            ++c.C[static_cast<size_t>(b) - 1], --c.C[static_cast<size_t>(b)];
        }
    }
    if (nv > t.nCounted)
        for (int pos = 1; pos <= nv - t.nCounted; ++pos) w(c.tags[static_cast<size_t>(pos) - 1]) = 0;
}

} // namespace vek
