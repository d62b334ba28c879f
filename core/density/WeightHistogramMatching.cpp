#include "core/density/WeightHistogramMatching.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PhaseError.h"
#include "core/util/BinnedFits.h"
#include "core/util/FortranFormat.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <span>

namespace vek {

WeightReferenceBlock WeightReference;

namespace {

void Reports(int32_t n, int32_t phaseErrorReport) {
    if (ReflectionCounts.PhasesPresent < 1 || n < 1) return;
    auto& R = Riflessi;
    PhaseErrorVsReference(8888, &R.phaseCode(1), &R.hkl(1, 1), &R.phaseCurrent(1), &R.phase2(1), n, 0, &R.phaseWeight(1), 1);
    if (phaseErrorReport > 0) {
        std::vector<float> key(R.phaseWeight.data(), R.phaseWeight.data() + n);
        int32_t request = 1;
        PherrDisNew("Obs. Wt. HM", key.data(), &R.hkl(1, 1), &R.phaseCode(1), n, 0, &R.phaseCurrent(1), &R.phase2(1),
                    &R.phaseWeight(1), 10, 0.0f, request);
    }
}

} // namespace

void MatchWeightHistogram(int32_t mode, int32_t phaseErrorReport) {
    auto& R = Riflessi;
    auto& W = WeightReference;
    const int32_t n = std::max(ReflectionCounts.nrefl, 0);
    if (mode == 1) {
        W.reference.assign(R.phaseWeight.data(), R.phaseWeight.data() + n);
        W.stored = 1;
        Reports(n, phaseErrorReport);
        return;
    }
    if (W.stored == 0 || n < 1) return;
    const int32_t m = std::min<int32_t>(n, static_cast<int32_t>(W.reference.size()));
    double before = 0;
    for (int32_t i = 1; i <= n; ++i) before += R.phaseWeight(i);
    std::vector<float> x(R.phaseWeight.data(), R.phaseWeight.data() + m);
    EqualCountBinFit(std::span<float>(x), std::span<const float>(W.reference.data(), static_cast<std::size_t>(m)), m, 150, 25, 1);
    double after = 0;
    for (int32_t i = 1; i <= n; ++i) {
        if (i <= m) R.phaseWeight(i) = x[static_cast<std::size_t>(i - 1)];
        after += R.phaseWeight(i);
    }
    WriteListing(FortranWrite("(2(A,F9.3))", {"prima di HM", static_cast<float>(before / n), " dopo di HM", static_cast<float>(after / n)}));
    Reports(n, phaseErrorReport);
}

} // namespace vek
