// Histograms of the chart layer: values counted into equal bins and the
// non-empty bins drawn as bars in world units (y = counts).
#include "core/plot/Charts.h"

#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace vek {

HistogramHooksBlock HistogramHooks;

void CountInBins(std::span<int32_t> counts, std::span<const float> values, float low, float high) {
    std::fill(counts.begin(), counts.end(), 0);
    const auto n = static_cast<int64_t>(counts.size());
    if (n == 0 || !(high > low)) return;
    const float span = high - low;
    for (const float v : values) {
        const float b = (v - low) / span * static_cast<float>(n) + 1.0f;
        if (!std::isfinite(b) || b < 1.0f) continue; // below low (truncation alone would put it in bin 1)
        const auto k = static_cast<int64_t>(b);
        if (k > n) continue;
        ++counts[static_cast<std::size_t>(k - 1)];
    }
}

namespace {

struct Bins {
    float low = 0, high = 0, width = 0;
    std::vector<int32_t> counts;
    int32_t largest = 0;
};

Bins CountForBars(std::span<const float> values, int32_t bins, bool keepWindow) {
    Bins b;
    if (keepWindow) {
        b.low = ChartState.WorldX1;
        b.high = ChartState.WorldX2;
    } else if (!values.empty()) {
        const auto [mn, mx] = std::minmax_element(values.begin(), values.end());
        b.low = *mn;
        b.high = 1.01f * *mx;
    }
    b.counts.assign(static_cast<std::size_t>(std::max(bins, 0)), 0);
    CountInBins(b.counts, values, b.low, b.high);
    b.width = bins > 0 ? (b.high - b.low) / static_cast<float>(bins) : 0.0f;
    for (const int32_t c : b.counts) b.largest = std::max(b.largest, c);
    // A window without height would keep the previous transform.
    if (!keepWindow) SetWorldWindow(b.low, b.high, 0.0f, static_cast<float>(std::max(b.largest, 1)));
    return b;
}

void DrawBar(const Bins& b, std::size_t k) {
    const float x1 = b.low + static_cast<float>(k) * b.width;
    const float x2 = b.low + static_cast<float>(k + 1) * b.width;
    DrawRectangle(WorldToPixelX(x1), WorldToPixelY(0.0f), WorldToPixelX(x2),
                  WorldToPixelY(static_cast<float>(b.counts[k])), ChartState.ChartColour, ChartState.FillColour);
}

} // namespace

void DrawClusterHistogram(std::span<const float> values, int32_t bins, bool keepWindow, bool cluster,
                          int32_t highlight, int32_t base, int32_t printFlag) {
    const Bins b = CountForBars(values, bins, keepWindow);
    std::vector<std::size_t> filled;
    for (std::size_t k = 0; k < b.counts.size(); ++k)
        if (b.counts[k] > 0) filled.push_back(k);
    std::vector<int32_t> colours(filled.size(), base);
    if (cluster && filled.size() > 3 && HistogramHooks.Joiner != nullptr) {
        std::vector<float> xs(filled.size()), ys(filled.size(), 0.0f);
        for (std::size_t i = 0; i < filled.size(); ++i) xs[i] = b.low + static_cast<float>(filled[i]) * b.width;
        std::vector<int32_t> groups(filled.size(), 0);
        int32_t count = 0;
        HistogramHooks.Joiner(xs, ys, (static_cast<double>(b.high) - static_cast<double>(b.low)) / 5.0, groups, count,
                              printFlag);
        if (count >= 2)
            for (std::size_t i = 0; i < filled.size(); ++i) colours[i] = groups[i] == 1 ? highlight : base;
    }
    if (RunFlags.GraphicsWanted == 0) return;
    for (std::size_t i = 0; i < filled.size(); ++i) {
        ChartState.ChartColour = colours[i];
        ChartState.FillColour = colours[i];
        DrawBar(b, filled[i]);
    }
}

void DrawHistogram(std::span<const float> values, int32_t bins, bool keepWindow) {
    const Bins b = CountForBars(values, bins, keepWindow);
    if (RunFlags.GraphicsWanted == 0) return;
    for (std::size_t k = 0; k < b.counts.size(); ++k)
        if (b.counts[k] > 0) DrawBar(b, k);
}

} // namespace vek
