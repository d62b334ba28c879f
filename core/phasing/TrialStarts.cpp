// Random-start trials on worker threads.
#include "core/phasing/TrialStarts.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <exception>
#include <thread>

#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/Psi0Terms.h"
#include "core/phasing/TangentTrialStep.h"
#include "core/phasing/TrialTangent.h"
#include "core/util/Cores.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

namespace vek {

void RandomWeights(int32_t seed, float* weights, int32_t count, int32_t nPhased, int32_t testMode) {
    if (testMode == 1) WriteListing(ListWrite({" Pesi Random"}));
    std::fill(weights, weights + std::max(count, 0), 0.0f);
    int32_t state = seed;
    for (int32_t i = 1; i <= std::min(nPhased, count); ++i) {
        float u = 0;
        RandomUniform(state, state, u);
        weights[i - 1] = u;
    }
}

TrialStart ComputeTrialStart(int32_t trial, const TrialStartInputs& in, const RelationListView& lists) {
    TrialStart t;
    t.Trial = trial;
    const int32_t n = std::clamp(in.nPhased, 0, MaxStrongReflections);
    const auto un = static_cast<std::size_t>(n);
    t.Phases.assign(un, 0);
    t.Weights.assign(un, 0.0f);
    t.AlphaSq.assign(MaxStrongReflections, 0.0f);
    std::vector<int32_t> determined(MaxStrongReflections, 0), fixed(MaxStrongReflections, 0);
    Psi0Estimates psi0;
    psi0.Size(in.weakCount);
    TrialPhaseArrays set;
    set.nPhased = n;
    set.phases = t.Phases.data();
    set.weights = t.Weights.data();
    set.codes = in.codes;
    set.order = AlphaTables.PhasingOrder.data();
    set.psi0 = &psi0;
    set.amplitudes = in.amplitudes;
    set.alphaSq = t.AlphaSq.data();
    set.phasedFlags = determined.data();
    set.fixedFlags = fixed.data();
    t.Seed = RandomStartTangentOn(set, lists, trial, n, in.nStart, in.scheme);
    int32_t weighted = 0;
    for (float w : t.Weights) weighted += w > 1e-5f;
    if (weighted < 5) {
        // Back to the random start.
        std::fill(t.Phases.begin(), t.Phases.end(), 0);
        std::fill(t.Weights.begin(), t.Weights.end(), 0.0f);
        int32_t seed = t.Seed;
        AssignRandomPhases(seed, std::clamp(in.nStart, 0, n), set.order, in.codes, t.Phases.data(), t.Weights.data());
    } else if (in.reweighting == 1) {
        for (int32_t i = 1; i <= n; ++i)
            if (t.Weights[static_cast<std::size_t>(i - 1)] < 1e-6f) t.AlphaSq[static_cast<std::size_t>(i - 1)] = 0.0f;
        RescaleWeightsFromAlpha(t.Weights.data(), t.AlphaSq.data(), n, n, static_cast<int32_t>(0.1f * static_cast<float>(n)),
                                0.3f);
    }
    return t;
}

std::vector<TrialStart> ComputeTrialStarts(int32_t first, int32_t count, const TrialStartInputs& in,
                                           const RelationListView& lists, int32_t threads) {
    std::vector<TrialStart> out(static_cast<std::size_t>(std::max(count, 0)));
    if (count <= 0) return out;
    const int32_t available =
        threads > 0 ? threads : std::min(16, BoundCoreCount());
    const int32_t workers = std::clamp(available, 1, count);
    if (workers == 1) {
        for (int32_t k = 0; k < count; ++k) out[static_cast<std::size_t>(k)] = ComputeTrialStart(first + k, in, lists);
        return out;
    }
    // Each worker takes the next trial; the result goes to the trial's own
    // place, so the order of completion does not matter.
    std::atomic<int32_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    auto work = [&] {
        for (int32_t k; (k = next.fetch_add(1)) < count;) {
            if (failed.load()) return;
            try {
                out[static_cast<std::size_t>(k)] = ComputeTrialStart(first + k, in, lists);
            } catch (...) {
                if (!failed.exchange(true)) failure = std::current_exception();
                return;
            }
        }
    };
    std::vector<std::thread> pool;
    for (int32_t w = 1; w < workers; ++w) pool.emplace_back(work);
    work();
    for (auto& th : pool) th.join();
    if (failure) std::rethrow_exception(failure);
    return out;
}

} // namespace vek
