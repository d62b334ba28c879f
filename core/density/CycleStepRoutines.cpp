#include "core/density/CycleStepRoutines.h"

namespace vek {

float PowerStepMixingWeight(int32_t mode) {
    if (mode <= 1)
        return 0.8f;
    if (mode == 2)
        return 0.7f;
    if (mode == 3)
        return 0.6f;
    return 0.0f;
}

int32_t ThresholdCycleStep(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass,
                           int32_t& it, int32_t mode, int32_t passes) {
    for (int32_t p = 1; p <= passes; ++p)
        if (ObservedThresholdPass(a, d, fcalcPass, mode, ++it, p) == 1)
            return 1;
    return 0;
}

int32_t PowerCycleStep(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass,
                       int32_t& it, int32_t mode, int32_t passes) {
    const float w = PowerStepMixingWeight(mode);
    for (int32_t p = 1; p <= passes; ++p) {
        const float fraction = mode < 2 || p % 2 == 1 ? 0.2f : 0.05f;
        if (DifferenceMapPass(a, d, fcalcPass, p, fraction, mode < 2, w, mode, ++it) == 1)
            return 1;
    }
    return 0;
}

int32_t PowerCycleStepFixed(EdmCycleArraysSet& a, const CyclePassData& d, Array1<float>& fcalcPass,
                            int32_t& it, int32_t mode, int32_t passes) {
    const float fraction = mode < 2 ? 0.2f : 0.05f;
    for (int32_t p = 1; p <= passes; ++p)
        if (DifferenceMapPass(a, d, fcalcPass, p, fraction, mode < 2, 0.8f, mode, ++it) == 1)
            return 1;
    return 0;
}

int32_t PerturbPhaseStep(EdmCycleArraysSet& a, const CyclePassData& d, int32_t& it, int32_t mode) {
    DifferencePhaseSetupPass(a, d);
    return SelezionaPesi(a, d, mode, ++it, 0);
}

} // namespace vek
