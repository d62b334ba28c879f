#include "core/density/WeightBalance.h"

#include <algorithm>
#include <cmath>

#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

WeightBalanceBinsBlock WeightBalanceBins;

void InvertXD1(float q, float& x, float& w) {
    if (q > 12.0f) {
        x = 12.0f, w = 0.9f;
        return;
    }
    if (q < 0.8f) {
        x = std::sqrt(2.0f * std::max(q, 0.0f));
        w = 0.9f * BesselRatio(x);
        return;
    }
    // x D1(x) rises past q within a few steps of 0.1 (x D1(x) > x - 1 here).
    for (int k = 1; k <= 10000; ++k) {
        x = q + 0.1f * static_cast<float>(k);
        if (x * BesselRatio(x) > q) break;
    }
    w = 0.9f * BesselRatio(x);
}

void BalanceWeightHistogram(int32_t n, Array1<float>& values, const Array1<float>& mask, Array1<int32_t>& indexList,
                            Array1<float>& weights, Array1<float>& scratch, int32_t& modified, int32_t quiet) {
    modified = 0;
    auto& B = WeightBalanceBins;
    const int32_t last = std::min<int32_t>(n, static_cast<int32_t>(std::min({values.size(), mask.size(), weights.size()})));
    int32_t k = 0;
    for (int32_t i = 1; i <= last; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        if (!(mask(ii) > 0.5f)) continue;
        ++k;
        if (indexList.size() < static_cast<std::size_t>(k)) indexList.resize(static_cast<std::size_t>(k), 0);
        if (scratch.size() < static_cast<std::size_t>(k)) scratch.resize(static_cast<std::size_t>(k), 0.0f);
        indexList(static_cast<std::size_t>(k)) = i;
        scratch(static_cast<std::size_t>(k)) = weights(ii);
    }
    if (k == 0) return;
    float lo = scratch(1), hi = scratch(1);
    for (int32_t j = 2; j <= k; ++j) lo = std::min(lo, scratch(static_cast<std::size_t>(j))), hi = std::max(hi, scratch(static_cast<std::size_t>(j)));
    B.Counts.fill(0);
    const float step = (hi - lo) / 10.0f;
    for (int j = 1; j <= 10; ++j) B.Ends[static_cast<std::size_t>(j)] = lo + static_cast<float>(j) * step;
    for (int32_t j = 1; j <= k; ++j) {
        const float v = scratch(static_cast<std::size_t>(j));
        int b = 1;
        while (b < 10 && !(B.Ends[static_cast<std::size_t>(b)] > v)) ++b;
        ++B.Counts[static_cast<std::size_t>(b)];
    }
    const float kf = static_cast<float>(k);
    auto scale = [&](float f) {
        for (int32_t i = 1; i <= std::min<int32_t>(n, static_cast<int32_t>(values.size())); ++i) values(static_cast<std::size_t>(i)) *= f;
    };
    if (static_cast<float>(B.Counts[1] + B.Counts[2]) / kf > 0.4f) {
        if (quiet == 0) WriteListing(ListWrite({"MODIFIED * 1.5"}));
        scale(1.5f);
        modified = 1;
    }
    if (static_cast<float>(B.Counts[9] + B.Counts[10]) / kf > 0.4f) {
        if (quiet == 0) WriteListing(ListWrite({"MODIFIED / 1.5"}));
        scale(1.0f / 1.5f);
        modified = 1;
    }
    if (modified == 0) return;
    for (int32_t j = 1; j <= k; ++j) {
        const auto i = static_cast<std::size_t>(indexList(static_cast<std::size_t>(j)));
        float x = 0, w = 0;
        InvertXD1(values(i), x, w);
        weights(i) = w;
    }
}

} // namespace vek
