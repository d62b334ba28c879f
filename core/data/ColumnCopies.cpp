// Reflection-count restore with re-classification, and the column copies.
#include "core/data/ColumnCopies.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"

namespace vek {

namespace {

template <class A> std::size_t Upto(int64_t n, const A& a) { return std::min<std::size_t>(Extent(n), a.size()); }
template <class A, class B> std::size_t Upto(int64_t n, const A& a, const B& b) {
    return std::min(Upto(n, a), b.size());
}

int32_t RoundHalfAway(float x) { return static_cast<int32_t>(std::lround(x)); }

} // namespace

void RestoreReflectionSetup(int32_t n) {
    RestoreReflectionCounts();
    float backupThreshold;
    const uint32_t w = ReflectionCountsBackup.Word(BackupWordOfCountsWord(5));
    std::memcpy(&backupThreshold, &w, 4);
    ReflectionSwitches.PreviousThreshold = RoundHalfAway(backupThreshold);

    const float x = static_cast<float>(n);
    RiflessiNewSet& r = RiflessiNew;
    const std::size_t m = std::min(Upto(ReflectionCounts.NStored, r.RnReflTag, r.RnFObs), r.RnSigmaF.size());
    int32_t observed = 0, unobserved = 0, rejected = 0;
    for (std::size_t i = 1; i <= m; ++i) {
        int32_t& s = r.RnReflTag(i);
        if (s < 0) {
            ++rejected;
            continue;
        }
        s = (r.RnSigmaF(i) * x > r.RnFObs(i)) ? 1 : 0;
        if (s == 1)
            ++unobserved;
        else
            ++observed;
    }
    ReflectionCounts.nObserved = observed;
    ReflectionCounts.nUnobserved = unobserved;
    ReflectionCounts.nRejected = rejected;
    ReflectionCounts.ObservationThreshold = x;
    for (int k : {8, 3, 4, 5}) ReflectionCountsBackup.Word(BackupWordOfCountsWord(k)) = ReflectionCounts.Word(k);
}

void CopyReflectionColumns(int32_t code, const Array1<float>& weights, const Array1<int32_t>& phases,
                           const Array1<float>& calcs) {
    RiflessiNewSet& r = RiflessiNew;
    const int64_t nRefine = ReflectionCounts.NStored;
    if (code <= 9) {
        const std::size_t m = std::min({Upto(nRefine, r.RnWeight, r.RnPhase), r.RnFCalc.size(), weights.size(),
                                        phases.size(), calcs.size()});
        for (std::size_t i = 1; i <= m; ++i) {
            r.RnWeight(i) = weights(i);
            r.RnPhase(i) = phases(i);
            r.RnFCalc(i) = calcs(i);
        }
        return;
    }
    if (code > 14) return;
    const std::size_t m = std::min({Upto(nRefine, r.RnWeight, r.RnPhase), r.RnFCalc.size(), r.RnReflTag.size()});
    const std::size_t packed = std::min({weights.size(), phases.size(), calcs.size()});
    std::size_t k = 1;
    for (std::size_t j = 1; j <= m; ++j) {
        const int32_t s = r.RnReflTag(j);
        bool take = false;
        switch (code) {
        case 10: take = s == 0; break;
        case 11: take = true; break;
        case 12: take = s != 1; break;
        case 13: take = s >= 0; break;
        case 14: take = s == 1; break;
        default: break;
        }
        if (!take) continue;
        if (k > packed) break;
        r.RnWeight(j) = weights(k);
        r.RnPhase(j) = phases(k);
        r.RnFCalc(j) = calcs(k);
        ++k;
    }
}

void CopyReflectionColumn(const Array1<float>& calcs, const Array1<float>& weights) {
    RiflessiNewSet& r = RiflessiNew;
    const int64_t nStore = ReflectionStoreSize.nreflDim;
    const std::size_t m = std::min({Upto(nStore, r.RnFCalc, r.RnWeight), calcs.size(), weights.size()});
    for (std::size_t i = 1; i <= m; ++i) {
        r.RnFCalc(i) = calcs(i);
        r.RnWeight(i) = weights(i);
    }
    const int64_t nWork = ReflectionCounts.nrefl;
    if (ReflectionCounts.NAdded > 0 && ReflectionSwitches.ExtensionSwitch == 1 && nWork < nStore) {
        const std::size_t top = std::min(Upto(nStore, r.RnFObs), calcs.size());
        for (std::size_t i = Extent(nWork) + 1; i <= top; ++i) r.RnFObs(i) = calcs(i);
    }
}

void SetPhaseColumns(const Array1<int32_t>& phaseCopy, const Array1<int32_t>& refinementPhases) {
    RiflessiNewSet& r = RiflessiNew;
    const std::size_t m = std::min({Upto(ReflectionCounts.nrefl, r.RnPhase, r.RnPhase2), phaseCopy.size(),
                                    refinementPhases.size()});
    for (std::size_t i = 1; i <= m; ++i) {
        r.RnPhase(i) = phaseCopy(i);
        r.RnPhase2(i) = refinementPhases(i);
    }
}

void SetObservedColumns(const Array1<float>& observed, const Array1<float>& sigma) {
    RiflessiNewSet& r = RiflessiNew;
    const std::size_t m =
        std::min({Upto(ReflectionCounts.nrefl, r.RnFObs, r.RnSigmaF), observed.size(), sigma.size()});
    for (std::size_t i = 1; i <= m; ++i) {
        r.RnFObs(i) = observed(i);
        r.RnSigmaF(i) = sigma(i);
    }
}

int32_t SnapPhase(int32_t r, int32_t phi) {
    int32_t v = phi;
    if (std::abs(r) != 1) {
        const int32_t b = ((std::abs(r) - 1) % 12) * 15;
        auto dist = [phi](int32_t a) {
            const int32_t d = std::abs(a - phi);
            return std::min(d, 360 - d);
        };
        v = dist(b) < dist(b + 180) ? b : b + 180;
    }
    v = (v + 36000) % 360;
    return v == 0 ? 360 : v;
}

void StoreSnappedPhases(int32_t mode, const Array1<int32_t>& phases, const Array1<float>& values) {
    RiflessiNewSet& r = RiflessiNew;
    const int64_t nStore = ReflectionStoreSize.nreflDim;
    const std::size_t m = std::min(Upto(nStore, r.RnPhase2, r.RnPhaseCode), phases.size());
    for (std::size_t i = 1; i <= m; ++i) r.RnPhase2(i) = SnapPhase(r.RnPhaseCode(i), phases(i));
    if (mode == 1 || ReflectionSwitches.CalculatedData == 1) {
        const std::size_t k = std::min(Upto(nStore, r.RnFObs, r.RnSigmaF), values.size());
        for (std::size_t i = 1; i <= k; ++i) {
            r.RnFObs(i) = values(i);
            r.RnSigmaF(i) = std::sqrt(values(i));
        }
    }
}

} // namespace vek
