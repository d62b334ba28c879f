#include "core/refine/ScatteringLsq.h"

#include "core/crystal/CrystalData.h"

#include <cmath>

namespace vek {

float ScatteringFactor_Lsq(int32_t n, float s2) {
    const auto& C = CrystalData;
    if (n < 1 || n > C.nSpecies) return 0.0f;
    const auto& a = C.speciesA(n);
    const auto& b = C.speciesB(n);
    const bool electron = C.radiationKind == 2 && C.speciesXrayFallback(n) == 1;
    if (electron && s2 <= 0) {
        float ab = 0;
        for (std::size_t i = 0; i < 4; ++i) ab += a[i] * b[i];
        return 0.023934f * ab;
    }
    float f = C.speciesC(n);
    for (std::size_t i = 0; i < 4; ++i)
        if (b[i] * s2 <= 60.0f) f += a[i] * std::exp(-b[i] * s2);
    if (electron) f = 0.023934f * (static_cast<float>(C.speciesZ(n)) - f) / s2;
    return f;
}

} // namespace vek
