// The tangent cycles of the MDM procedure.
#include "core/phasing/MdmTangent.h"

#include <algorithm>
#include <cmath>

#include "core/phasing/TangentCycles.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {

MdmTangentStateBlock MdmTangentState;

float MdmAlphaScale(float share, float s, int32_t& on) {
    on = 1;
    if (share < 0.2f) {
        on = 0;
        return 0.0f;
    }
    if (share < 0.65f) return 1.25f * s;
    if (share < 0.8f) return 1.15f * s;
    return 1.1f * s;
}

void MdmTangentCycles(TrialPhaseArrays& set, const RelationListView& lists, int32_t trial, int32_t n, int32_t scheme) {
    auto& T = AlphaTables;
    auto& S = TrialTangentState;
    auto& M = MdmTangentState;
    const int32_t nPhased = std::min(set.nPhased, MaxStrongReflections);
    n = std::clamp(n, 0, nPhased);
    float* alphaSq = set.alphaSq ? set.alphaSq : T.AlphaSq.data();
    int32_t* determined = set.phasedFlags ? set.phasedFlags : T.PhasedFlags.data();
    int32_t* anchor = set.fixedFlags ? set.fixedFlags : S.FixedFlags.data();
    auto idx = [](int32_t r) { return static_cast<std::size_t>(r - 1); };
    if (M.UseMdm == 1 && trial != 0) {
        std::fill(anchor, anchor + MaxStrongReflections, 1);
        int32_t z = 0;
        for (int32_t r = 1; r <= nPhased; ++r)
            if (set.weights[r - 1] != 0.0f) {
                anchor[idx(r)] = 0;
                ++z;
            }
        if (M.KnownStructure == 1) {
            WriteListing("");
            WriteListing(" FASI RANDOM INIZIALI" + FormatI(nPhased, 5) + FormatI(z, 5));
            WriteListing("");
        }
    }
    const float floor = S.UsePatterson != 0 ? 0.01f : 1.5f;
    std::fill(alphaSq, alphaSq + MaxStrongReflections, 0.0f);
    std::fill(determined, determined + MaxStrongReflections, 0);
    M.AcceptedAlphaSq.assign(MaxStrongReflections, 0.0f);
    M.AnchorScaleHistory.clear();
    M.AlphaScaleSwitch = 0;
    float theta = 1e7f, lower = 0.5f, previous = 0;
    float weightSum = 0;
    int32_t weightCount = 0;
    const float share = S.PerturbationInProgress == 1 ? 0.75f : (S.SubstructureMode != 0 ? 0.8f : 0.5f);
    const bool psi0 = set.psi0 && set.amplitudes && n == nPhased && Psi0TermsReady();
    Psi0PhaseView view;
    view.nPhased = nPhased;
    view.phases = set.phases;
    view.weights = set.weights;
    view.amplitudes = set.amplitudes;
    int32_t cycle = 0;
    for (cycle = 1;; ++cycle) {
        int32_t accepted = 0;
        float largest = 0, sum = 0;
        for (int32_t l = 1; l <= n; ++l) {
            const int32_t r = set.order[l - 1];
            if (r < 1 || r > nPhased) continue;
            if (S.PerturbationInProgress == 1 && cycle >= 2 && anchor[idx(r)] == 1) anchor[idx(r)] = 0;
            float a2 = 0, expected = 0;
            int32_t p = 0;
            if (!TangentEstimate(set, lists, r, psi0 ? &view : nullptr, theta, a2, p, expected)) continue;
            alphaSq[idx(r)] = a2;
            largest = std::max(largest, a2);
            bool weak = false;
            if (a2 < theta) {
                if (trial == 0 || cycle == 1 || anchor[idx(r)] == 1) continue;
                weak = true;
            }
            float alpha = std::sqrt(a2);
            if (M.AlphaScaleSwitch == 1) {
                alpha *= M.AlphaScale;
                expected *= M.AlphaScale;
            }
            float w = TangentWeight(alpha, expected, scheme);
            if (M.EffectiveSizeClass < 4) {
                if (weak) w *= 0.5f;
            } else if (trial != 0 && cycle > 1) {
                if (weak) {
                    w = 0.6f * (weightCount > 0 ? weightSum / static_cast<float>(weightCount) : 1.0f);
                } else {
                    weightSum += w;
                    ++weightCount;
                }
            }
            set.weights[r - 1] = w;
            set.phases[r - 1] = p;
            if (!weak) {
                determined[idx(r)] = 1;
                ++accepted;
                sum += a2;
                if (trial != 0 && anchor[idx(r)] == 0) anchor[idx(r)] = 1;
            }
            if (w > 1e-11f) M.AcceptedAlphaSq[idx(r)] = a2;
        }
        if (psi0) UpdatePsi0Moduli(view, *set.psi0);
        if (cycle == 1) {
            theta = FirstCycleThreshold(alphaSq, nPhased, n, theta);
            if (lower > theta) lower = 0.3f * largest;
        }
        int32_t anchored = 0;
        if (cycle > 1 && trial > 0) {
            double root = 0;
            for (int32_t r = 1; r <= n; ++r)
                if (anchor[idx(r)] == 1) {
                    ++anchored;
                    root += std::sqrt(alphaSq[idx(r)]);
                }
            // Without an anchored reflection the share is 0 and no scale
            // is used.
            const float mean = anchored > 0 ? static_cast<float>(root / anchored) : 0.0f;
            const float s = mean > 0 ? InverseBesselRatio(0.6f) / mean : 0.0f;
            M.AnchorScaleHistory.resize(static_cast<std::size_t>(cycle), 0.0f);
            M.AnchorScaleHistory[static_cast<std::size_t>(cycle - 1)] = s;
            M.AlphaScale = MdmAlphaScale(n > 0 ? static_cast<float>(anchored) / static_cast<float>(n) : 0.0f, s,
                                         M.AlphaScaleSwitch);
        }
        const float before = previous;
        previous = sum;
        const int32_t counted = M.FormSwitch == 1 ? anchored : accepted;
        if (static_cast<float>(counted) < share * static_cast<float>(n)) {
            const float u = std::max(0.9f * theta, 0.05f);
            const bool early = cycle <= 300 && (u > floor || lower < u);
            theta = u;
            if (early) continue;
        } else if (M.FormSwitch == 1) {
            break;
        }
        if (sum > 1e-4f && (sum - before) / sum > 0.02f && cycle < 1000) continue;
        break;
    }
    M.LastCycleCount = cycle;
    int32_t count = 0;
    float total = 0;
    for (int32_t i = 1; i <= nPhased; ++i) {
        if (determined[idx(i)] == 0) {
            set.phases[i - 1] = 0;
            set.weights[i - 1] = 0.0f;
        }
        if (set.weights[i - 1] != 0.0f) {
            ++count;
            total += set.weights[i - 1];
        }
    }
    if (M.UseMdm == 1 && M.PgSwitch > 0)
        WriteListing(" Fasi determinate con <wt> = " + FormatI(count, 7) +
                     FormatF(count > 0 ? total / static_cast<float>(count) : 0.0f, 12, 5));
}

} // namespace vek
