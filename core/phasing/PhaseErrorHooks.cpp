#include "core/phasing/PhaseErrorHooks.h"

#include <algorithm>

#include "core/data/LsqCycleState.h"
#include "core/data/Riflessi.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/ReferenceStructure.h"

namespace vek {

void CurrentPhaseErrorVsReference(int label, int n, int mode, float& mpe, float& wmpe) {
    auto& R = Riflessi;
    mpe = 0;
    wmpe = 0;
    const std::size_t stored = std::min({R.phaseCode.size(), R.hkl.size() / 3, R.phaseCurrent.size(), R.phase2.size(),
                                         R.phaseWeight.size()});
    n = std::min<int>(n, static_cast<int>(stored));
    if (n <= 0)
        return;
    PhaseErrorResult.MeanPhaseError = 0;
    PhaseErrorResult.WeightedPhaseError = 0;
    PhaseErrorVsReference(label, R.phaseCode.data(), R.hkl.data(), R.phaseCurrent.data(), R.phase2.data(), n, 0,
                          R.phaseWeight.data(), mode);
    mpe = PhaseErrorResult.MeanPhaseError;
    wmpe = PhaseErrorResult.WeightedPhaseError;
}

void InstallReferenceComparisonHooks() {
    LsqCoreHooks.PhaseErrorVsReference = [](int label, int n, int mode, float& mpe, float& wmpe) {
        CurrentPhaseErrorVsReference(label, n, mode, mpe, wmpe);
    };
    LsqCoreHooks.CompareWithReferenceStructure = [](int mode, int n) { CompareWithReferenceStructure(mode, n); };
}

} // namespace vek
