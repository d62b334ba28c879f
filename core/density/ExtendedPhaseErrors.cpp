#include "core/density/ExtendedPhaseErrors.h"

#include "core/data/ReflectionBlocks.h"
#include "core/density/WeightChannelling.h"
#include "core/phasing/PhaseError.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

namespace vek {

void PherrDisNewExt(const std::string& title, const Array1<float>& key, const Array2<int32_t>& hkl,
                    const Array1<int32_t>& codes, int32_t last, int32_t first, const Array1<int32_t>& reference,
                    const Array1<int32_t>& phases, const Array1<float>& weights, int32_t bins, float range, int32_t& flag) {
    if (flag < 0 || PhaseComparisonSwitches.ReferenceComparison == 0) return;
    last = std::min<int32_t>(last, static_cast<int32_t>(std::min({key.size(), weights.size(), phases.size(), reference.size()})));
    if (flag == 0 && last >= 1)
        PhaseErrorVsReference(-444, &codes(1), &hkl(1, 1), &phases(1), &reference(1), last, first, &weights(1), 0);
    if (ReflectionCounts.PhasesPresent == 0) return;
    if (last < 1) {
        WriteListing(ListWrite({" nrif = 0"}));
        return;
    }
    const int32_t M = bins < 1 ? 10 : std::min(bins, 200);
    std::vector<float> values;
    std::vector<int32_t> tags;
    float lo = 99999.0f, hi = -99999.0f;
    for (int32_t p = std::max(first, 0) + 1; p <= last; ++p)
        if (weights(static_cast<std::size_t>(p)) > 0) {
            const float v = key(static_cast<std::size_t>(p));
            values.push_back(v), tags.push_back(p);
            lo = std::min(lo, v), hi = std::max(hi, v);
        }
    if (lo == hi) {
        WriteListing(ListWrite({" rmax = rmin "}));
        return;
    }
    if (values.empty()) {
        WriteListing(ListWrite({" itot = 0"}));
        return;
    }
    std::vector<std::size_t> order(values.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });
    std::vector<float> v2;
    std::vector<int32_t> t2;
    for (std::size_t k : order) v2.push_back(values[k]), t2.push_back(tags[k]);
    // The limits.
    float R = lo, Q = hi;
    if (R < 0) Q = std::max(Q, std::fabs(R)), R = -Q;
    const float qSave = Q;
    if (range > 0) {
        Q = range;
        if (R < 0) R = -range;
    }
    const auto k = static_cast<int32_t>(std::round(Q - R));
    const float w = k >= 1 ? static_cast<float>(k) / static_cast<float>(M) : (Q - R) / static_cast<float>(M);
    std::vector<float> L(static_cast<std::size_t>(M) + 2);
    L[0] = std::trunc(10.0f * R) / 10.0f;
    for (int32_t j = 1; j <= M - 1; ++j) L[static_cast<std::size_t>(j)] = L[0] + static_cast<float>(j) * w;
    const int32_t nrefl = ReflectionCounts.nrefl;
    const int32_t total = std::min<int32_t>(nrefl + std::max(ReflectionCounts.numbgen, 0), last);
    float d = std::numeric_limits<float>::max();
    for (int32_t p = 1; p <= std::min(nrefl, last); ++p) d = std::min(d, key(static_cast<std::size_t>(p)));
    float c = 9999.0f;
    for (int32_t p = nrefl + 1; p <= total; ++p)
        if (weights(static_cast<std::size_t>(p)) > 0) c = std::min(c, key(static_cast<std::size_t>(p)));
    const int32_t h = M / 2;
    if (h >= 1) {
        float w1 = (d - c) / static_cast<float>(h);
        if (w1 < 0.001f) w1 = 0.2f;
        for (int32_t j = 0; j <= h - 1; ++j) L[static_cast<std::size_t>(j)] = c + static_cast<float>(j) * w1;
        const float end = L[static_cast<std::size_t>(M - 1)], start = L[static_cast<std::size_t>(h - 1)];
        const float w2 = (end - start) / static_cast<float>(h);
        for (int32_t j = h; j <= M - 1; ++j) L[static_cast<std::size_t>(j)] = start + static_cast<float>(j - h + 1) * w2;
    }
    L[static_cast<std::size_t>(M)] = Q;
    L[static_cast<std::size_t>(M) + 1] = qSave;
    PhaseErrorBinTable(title, L, v2, t2, weights, hkl, reference, phases, true);
    flag = 0;
}

} // namespace vek
