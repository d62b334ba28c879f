#include "core/data/EdmControl.h"

namespace vek {

EdmControlBlock EdmControl;

float EdmFZeroEstimate(float proteinFraction, float volume) {
    return ((1.0f - proteinFraction) * 0.32f + 0.43f * proteinFraction) * volume;
}

} // namespace vek
