// The kept phase sets of a solve.
#include "core/phasing/KeptPhaseSets.h"

#include <algorithm>
#include <numeric>
#include <vector>

#include "core/data/TrialPhases.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Array.h"
#include "core/util/Listing.h"

namespace vek {

KeptSetsBlock KeptSets;

namespace {
std::size_t U(int32_t i) { return static_cast<std::size_t>(i - 1); }
} // namespace

void KeepBestPhaseSets(int32_t mode, float correlation, int32_t relax) {
    auto& K = KeptSets;
    if (K.MaxKeptSets > KeptSetCapacity) {
        WriteListing(" At most" + std::to_string(KeptSetCapacity) + " phase sets can be kept: " +
                     std::to_string(K.MaxKeptSets) + " asked, " + std::to_string(KeptSetCapacity) + " kept");
        K.MaxKeptSets = KeptSetCapacity;
    }
    const int32_t m = std::max(K.MaxKeptSets, 1);
    if (mode != 1) {
        const int32_t n = std::min(K.KeptSetCount, m);
        if (n <= 0 || K.AnomalousMode != 0) return;
        std::vector<int32_t> order(static_cast<std::size_t>(n));
        std::iota(order.begin(), order.end(), 1);
        // The slot of each rank: before the first sort the slots are the
        // ranks themselves.
        std::vector<int32_t> slot(static_cast<std::size_t>(n));
        for (int32_t r = 1; r <= n; ++r) slot[U(r)] = K.KeptSetNumber[U(r)] > 0 ? K.KeptSetNumber[U(r)] : r;
        std::vector<float> fom(K.KeptSetFom.begin(), K.KeptSetFom.begin() + n);
        std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) { return fom[U(a)] > fom[U(b)]; });
        for (int32_t r = 1; r <= n; ++r) {
            K.KeptSetFom[U(r)] = fom[U(order[U(r)])];
            K.KeptSetNumber[U(r)] = slot[U(order[U(r)])];
        }
        Array1<float> f(static_cast<std::size_t>(n));
        Array1<int32_t> s(static_cast<std::size_t>(n));
        for (int32_t r = 1; r <= n; ++r) {
            f(static_cast<std::size_t>(r)) = K.KeptSetFom[U(r)];
            s(static_cast<std::size_t>(r)) = K.KeptSetNumber[U(r)];
        }
        if (FinalPhases.allocated) {
            StoreKeptList(f, s, n);
            int32_t count = 0;
            FetchKeptList(f, s, count);
        }
        return;
    }
    const float fom = K.FinalFom;
    const int32_t n = K.KeptSetCount;
    int32_t slot = 0;
    if (n < m && (relax == 0 || n == 0)) {
        // A RELAX set of a trial whose own set was not kept is added.
        K.KeptSetCount = n + 1;
        slot = n + 1;
    } else if ((n < m && relax != 0) || (n == m && relax == 1)) {
        if (K.UseVld == 1 && K.KeptSetFom[U(n)] > fom) return;
        slot = n;
    } else {
        float low = 1e8f;
        int32_t at = 0;
        for (int32_t k = 1; k <= m; ++k)
            if (K.KeptSetFom[U(k)] < low) {
                low = K.KeptSetFom[U(k)];
                at = k;
            }
        if (!(fom > low) || at == 0) return;
        slot = at;
    }
    K.SetKept = 1;
    K.KeptSetFom[U(slot)] = fom;
    K.KeptSetNumber[U(slot)] = slot;
    K.LastSlot = slot;
    if (K.AnomalousMode != 0 || !FinalPhases.allocated || slot > static_cast<int32_t>(FinalPhases.finalPhases.size())) return;
    TrialFigures figures{};
    const float values[7] = {static_cast<float>(K.Trial), K.TrialEFom, fom, K.MeanPhaseError, K.WeightedPhaseError,
                             correlation, static_cast<float>(K.Method)};
    for (std::size_t k = 0; k < 7; ++k) figures[k] = Word4::FromReal(values[k]);
    for (std::size_t k = 7; k < figures.size(); ++k) figures[k] = Word4::FromReal(0.0f);
    KeepFinalPhases(1, slot, figures);
}

void StorePhaseSet(int32_t mode, int32_t trial, float fom, float correlation) {
    auto& K = KeptSets;
    if (mode != 1) {
        KeepBestPhaseSets(2, 0.0f, 0);
        return;
    }
    if (!FinalPhases.allocated) AllocFinalPhases(1, ReflectionCounts.nrefl, KeptSetCapacity);
    K.UseVld = 1;
    K.Method = 0;
    K.Trial = trial;
    K.TrialEFom = 0.0f;
    K.FinalFom = fom;
    K.MeanPhaseError = 0.0f;
    K.WeightedPhaseError = 0.0f;
    KeepBestPhaseSets(1, correlation, 0);
}

} // namespace vek
