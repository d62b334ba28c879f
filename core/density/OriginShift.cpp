#include "core/density/OriginShift.h"

#include <cmath>

#include "core/data/Riflessi.h"
#include "core/maps/MapGrid.h"
#include "core/util/Errors.h"

namespace vek {

void ApplyOriginShiftToPhases(Array1<int32_t>& phases, OriginShiftRecord& shift, int32_t first, int32_t last) {
    auto& R = Riflessi;
    if (last > first && (first < 0 || phases.size() < static_cast<std::size_t>(last) ||
                         R.phaseCode.size() < static_cast<std::size_t>(last) || R.Capacity() < last))
        VEK_PROGRAMMING_ERROR("ApplyOriginShiftToPhases");
    for (int32_t i = first + 1; i <= last; ++i) {
        const std::size_t ii = static_cast<std::size_t>(i);
        const float hx = static_cast<float>(R.hkl(1, ii)) * shift.x0 + static_cast<float>(R.hkl(2, ii)) * shift.y0 +
                         static_cast<float>(R.hkl(3, ii)) * shift.z0;
        const int32_t t = static_cast<int32_t>(shift.hand * static_cast<float>(phases(ii)) - 360.0f * hx);
        int32_t phi = (t + 3600) % 360;
        if (phi <= 0) phi += 360;
        if (R.phaseCode(ii) != 1) {
            float p = static_cast<float>(phi);
            phi = static_cast<int32_t>(std::lround(SnapCentricPhase(R.phaseCode(ii), p)));
        }
        phases(ii) = phi;
    }
    shift = OriginShiftRecord{};
}

} // namespace vek
