// The tangent refinement of one random-start trial.
#include "core/phasing/TrialTangent.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/TangentCycles.h"
#include "core/util/Errors.h"
#include "core/util/MathHelpers.h"

namespace vek {

TrialTangentStateBlock TrialTangentState;

namespace {

constexpr double Rad = 0.017453292519943295;
std::size_t U(int32_t i) { return static_cast<std::size_t>(i - 1); }

// Sine of every integer degree 0..449 (entry d + 90 is cos d).
const std::array<float, 450>& SineTable() {
    static const std::array<float, 450> table = [] {
        std::array<float, 450> t{};
        for (std::size_t d = 0; d < t.size(); ++d) t[d] = static_cast<float>(std::sin(static_cast<double>(d) * Rad));
        return t;
    }();
    return table;
}

} // namespace

bool TangentEstimate(const TrialPhaseArrays& set, const RelationListView& lists, int32_t r, const Psi0PhaseView* psi0,
                     float theta, float& alphaSq, int32_t& phase, float& expected) {
    const auto& sine = SineTable();
    const int32_t nPhased = std::min(set.nPhased, MaxStrongReflections);
    auto weightOf = [&](int32_t i) {
        const int32_t a = std::abs(i);
        return a >= 1 && a <= nPhased ? set.weights[a - 1] : 0.0f;
    };
    auto phaseOf = [&](int32_t i) {
        const int32_t a = std::abs(i);
        const int32_t p = a >= 1 && a <= nPhased ? set.phases[a - 1] : 0;
        return i < 0 ? -p : p;
    };
    float ssin = 0, scos = 0;
    expected = 0;
    int32_t used = 0;
    auto relation = [&](std::initializer_list<int32_t> partners, int32_t strength, int32_t shift) {
        float product = 1.0f;
        int32_t angle = 15 * shift;
        for (int32_t k : partners) {
            if (std::fabs(weightOf(k)) < 0.1f) return;
            product *= weightOf(k);
            angle += phaseOf(k);
        }
        const float kappa = std::min(0.01f * static_cast<float>(strength), 6.0f);
        const float w = std::fabs(product) * std::fabs(kappa);
        const int32_t a = ((angle + 36000) % 360 + 360) % 360;
        ssin += w * sine[static_cast<std::size_t>(a)];
        scos += w * sine[static_cast<std::size_t>(a + 90)];
        expected += std::fabs(kappa) * BesselRatio(kappa);
        ++used;
    };
    for (int32_t q = lists.Start(1, r) + 1; q <= lists.Start(1, r + 1); ++q)
        relation({lists.Triplet(q, 1), lists.Triplet(q, 2)}, lists.Triplet(q, 3), lists.Triplet(q, 4));
    for (int32_t q = lists.Start(2, r) + 1; q <= lists.Start(2, r + 1); ++q)
        relation({lists.Quartet(q, 1), lists.Quartet(q, 2), lists.Quartet(q, 3)}, lists.Quartet(q, 4),
                 lists.Quartet(q, 5));
    if (used == 0) return false;
    if (psi0) {
        int32_t count = 0;
        float modulus = 0;
        if (!Psi0TangentTerms(r, ssin, scos, count, modulus, theta, *psi0, *set.psi0)) VEK_PROGRAMMING_ERROR("depac0");
    }
    const int32_t code = set.codes ? set.codes[r - 1] : 1;
    if (code != 1) {
        const int32_t p0 = 15 * ((std::abs(code) - 1) % 12);
        const float c0 = sine[static_cast<std::size_t>(p0 + 90)], s0 = sine[static_cast<std::size_t>(p0)];
        const float t = scos * c0 + ssin * s0;
        ssin = t * s0;
        scos = t * c0;
    }
    if (std::fabs(ssin) < 1e-11f && std::fabs(scos) < 1e-11f) return false;
    alphaSq = ssin * ssin + scos * scos;
    if (alphaSq < 1e-11f) return false;
    const auto phi = static_cast<int32_t>(std::lround(std::atan2(ssin, scos) / Rad));
    phase = (phi + 3600) % 360;
    if (phase == 0) phase = 360;
    return true;
}

float FirstCycleThreshold(const float* alphaSq, int32_t nPhased, int32_t n, float theta) {
    std::vector<float> sorted(alphaSq, alphaSq + nPhased);
    std::sort(sorted.begin(), sorted.end(), std::greater<float>());
    const int32_t u = n >= 30 ? 30 : n / 2;
    if (u > 0) {
        theta = sorted[U(u)];
        if (theta < 0.01f)
            for (int32_t j = u; j >= 1; --j)
                if (sorted[U(j)] > 0.01f) {
                    theta = sorted[U(j)];
                    break;
                }
    }
    return theta;
}

void WeightedTangentCyclesOn(TrialPhaseArrays& set, const RelationListView& lists, int32_t n, int32_t scheme) {
    auto& T = AlphaTables;
    auto& S = TrialTangentState;
    const int32_t nPhased = std::min(set.nPhased, MaxStrongReflections);
    n = std::clamp(n, 0, nPhased);
    const float floor = S.UsePatterson != 0 ? 0.01f : 1.5f;
    float* alphaSq = set.alphaSq ? set.alphaSq : T.AlphaSq.data();
    int32_t* determined = set.phasedFlags ? set.phasedFlags : T.PhasedFlags.data();
    int32_t* fixedFlags = set.fixedFlags ? set.fixedFlags : S.FixedFlags.data();
    std::fill(alphaSq, alphaSq + MaxStrongReflections, 0.0f);
    std::fill(determined, determined + MaxStrongReflections, 0);
    float theta = 1e7f, lower = 0.5f, previous = 0;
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
            int32_t& fixed = fixedFlags[U(r)];
            if (S.PerturbationInProgress == 1 || fixed == 2) {
                if (fixed != 0 && cycle == 1) continue;
                if (fixed != 0) fixed = 0;
            } else if (fixed == 1) {
                continue;
            }
            float a2 = 0, expected = 0;
            int32_t p = 0;
            if (!TangentEstimate(set, lists, r, psi0 ? &view : nullptr, theta, a2, p, expected)) continue;
            alphaSq[U(r)] = a2;
            largest = std::max(largest, a2);
            if (a2 < theta) continue;
            determined[U(r)] = 1;
            ++accepted;
            set.weights[r - 1] = TangentWeight(std::sqrt(a2), expected, scheme);
            set.phases[r - 1] = p;
            sum += a2;
        }
        if (psi0) UpdatePsi0Moduli(view, *set.psi0);
        if (cycle == 1) {
            theta = FirstCycleThreshold(alphaSq, nPhased, n, theta);
            if (lower > theta) lower = 0.3f * largest;
        }
        const float before = previous;
        previous = sum;
        if (static_cast<float>(accepted) < share * static_cast<float>(n)) {
            const float u = std::max(0.9f * theta, 0.05f);
            const bool early = cycle <= 300 && (u > floor || lower < u);
            theta = u;
            if (early) continue;
        }
        if (sum > 1e-4f && (sum - before) / sum > 0.02f && cycle < 1000) continue;
        break;
    }
    if (!set.alphaSq) S.LastCycleCount = cycle;
    for (int32_t i = 1; i <= nPhased; ++i)
        if (determined[U(i)] == 0) {
            set.phases[i - 1] = 0;
            set.weights[i - 1] = 0.0f;
        }
}

void WeightedTangentCycles(int32_t, int32_t n, int32_t scheme) {
    TrialPhaseArrays set;
    set.nPhased = std::min({ReflectionCounts.NPhasing, MaxStrongReflections, static_cast<int32_t>(Riflessi.phaseCurrent.size())});
    set.phases = Riflessi.phaseCurrent.data();
    set.weights = Riflessi.phaseWeight.data();
    set.codes = Riflessi.phaseCode.data();
    set.order = AlphaTables.PhasingOrder.data();
    if (!AlphaServices.Relations) return;
    WeightedTangentCyclesOn(set, AlphaServices.Relations(), n, scheme);
}

void RescaleWeightsFromAlpha(float* weights, const float* alphaSq, int32_t n, int32_t nPhased, int32_t nTop,
                             float ratio) {
    std::vector<float> alpha(static_cast<std::size_t>(std::max(n, 0)), 0.0f);
    int32_t positive = 0;
    for (int32_t i = 1; i <= n; ++i)
        if (alphaSq[i - 1] > 1e-5f) {
            alpha[U(i)] = std::sqrt(alphaSq[i - 1]);
            ++positive;
        }
    if (positive <= nPhased / 20) return;
    const float kappa = InverseBesselRatio(ratio);
    std::sort(alpha.begin(), alpha.end());
    nTop = std::max(nTop, 1);
    float total = 0;
    int32_t taken = 0;
    for (float a : alpha) {
        if (taken == nTop) break;
        if (a > 1e-5f) {
            total += a;
            ++taken;
        }
    }
    const float mean = total / static_cast<float>(nTop);
    const float scale = mean > 0 ? kappa / mean : 0.0f;
    for (int32_t i = 1; i <= n; ++i)
        weights[i - 1] = alphaSq[i - 1] > 1e-5f ? BesselRatio(std::sqrt(alphaSq[i - 1]) * scale) : 0.0f;
}

} // namespace vek
