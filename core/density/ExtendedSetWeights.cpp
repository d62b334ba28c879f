#include "core/density/ExtendedSetWeights.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/ExtendSigmaA.h"
#include "core/density/WilsonShells.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

#include <algorithm>
#include <functional>
#include <vector>

namespace vek {

namespace {

// The K-th largest of values(1..count) (1-based), 0 when K is beyond them.
float Threshold(const Array1<float>& values, int32_t count, int64_t k) {
    if (k < 1) k = 1;
    if (k > count || count < 1) return 0.0f;
    std::vector<float> v(values.data(), values.data() + count);
    std::sort(v.begin(), v.end(), std::greater<float>());
    return v[static_cast<std::size_t>(k - 1)];
}

} // namespace

void WeightsForExtendedSet(int32_t startCount, int32_t n, float scale, int32_t allWeights, const ExtendedWeightInputs& in,
                           ExtendedSetColumns& c) {
    const auto& C = ReflectionCounts;
    const int32_t nobs = C.nrefl, ntot = C.nrefl + C.numbgen;
    const bool extended = in.extendedSet == 1;
    // The calculated amplitudes onto the Wilson distribution.
    const int32_t m = extended && allWeights == 0 ? ntot : n;
    if (m > 0 && HistoStuff.HistoE.allocated() && HistoStuff.HistoE.size() >= static_cast<std::size_t>(m)) {
        for (int32_t i = 1; i <= m; ++i) HistoStuff.HistoE(i) = c.ec(i);
        EqualCountShellLimits(m);
        for (int32_t i = 1; i <= m; ++i) c.ec(i) = HistoStuff.HistoE(i);
    }
    const bool uniform = in.iteration == in.iterations / 2 + 1 &&
                         (in.heavySpecies == 0 || (in.lastSpeciesZ < 20 && in.lowResolution == 1));
    for (int32_t i = 1; i <= n; ++i) c.x1(i) = c.x2(i) = uniform ? scale : c.eo(i) * scale * c.ec(i);
    if (allWeights != 0) {
        for (int32_t i = 1; i <= n; ++i) c.w(i) = BesselRatio(c.x1(i));
        return;
    }
    if (n >= 1) {
        const float t = Threshold(c.x2, n, static_cast<int64_t>(in.iteration) * in.increment + startCount);
        int32_t count = 0;
        double sw = 0, swe = 0;
        for (int32_t i = 1; i <= n; ++i) {
            if (c.x1(i) >= t) {
                c.w(i) = BesselRatio(c.x1(i));
                ++count, sw += c.w(i), swe += c.ec(i) * c.w(i);
            } else {
                c.w(i) = 0.0f;
            }
        }
        if (in.verbose > 0)
            WriteListing(FortranWrite("(A,I12,2F8.2)", {"occhio1", count, static_cast<float>(count) / static_cast<float>(n),
                                                        sw > 0 ? static_cast<float>(swe / sw) : 0.0f}));
    }
    if (!extended) return;
    const int32_t m2 = ntot - nobs;
    if (m2 < 1) return;
    // Generated reflections: extrapolated amplitudes and weight denominators.
    ExtendSigmaA(c.ec, ntot, c.x2);
    for (int32_t k = 1; k <= m2; ++k) {
        const float q = scale * c.ec(nobs + k) * c.ec(nobs + k);
        c.x2(k) = c.x2(k) > 0 ? q / c.x2(k) : 0.0f;
        c.x1(k) = q;
    }
    // The K2 largest ratios q / D are taken, each weighted by its q (the
    // ratio is compared with the threshold of the ratios, not q, which
    // would take every reflection when D exceeds 1 and none when it is
    // below).
    const auto k2 = static_cast<int64_t>(0.5 * static_cast<double>(static_cast<int64_t>(in.iteration) * in.increment + C.NPhasing));
    const float t2 = Threshold(c.x2, m2, k2);
    int32_t count = 0;
    double sw = 0, swe = 0;
    for (int32_t k = 1; k <= m2; ++k) {
        const int32_t i = nobs + k;
        if (c.x2(k) >= t2) {
            c.w(i) = BesselRatio(c.x1(k));
            c.eo(i) = c.ec(i);
            ++count, sw += c.w(i), swe += c.ec(i) * c.w(i);
        } else {
            c.w(i) = 0.0f;
        }
    }
    if (in.verbose > 0)
        WriteListing(FortranWrite("(A,I12,2F8.2)", {"occhio2", count, static_cast<float>(count) / static_cast<float>(m2),
                                                    sw > 0 ? static_cast<float>(swe / sw) : 0.0f}));
}

} // namespace vek
