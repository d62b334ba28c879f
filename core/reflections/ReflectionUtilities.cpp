#include "core/reflections/ReflectionUtilities.h"

#include <algorithm>
#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/Summary.h"

namespace vek {

float SinThetaOverLambda(int h, int k, int l) {
    const auto& c = CrystalData.s2Coefficients;
    const float s2 = c(1) * static_cast<float>(h * h) + c(2) * static_cast<float>(k * k) + c(3) * static_cast<float>(l * l) +
                     c(4) * static_cast<float>(h * k) + c(5) * static_cast<float>(h * l) + c(6) * static_cast<float>(k * l);
    return std::sqrt(std::max(0.0f, s2));
}

void UniqueIndexRanges(int& hmin, int& hmax, int& kmin, int& kmax, int& lmin, int& lmax) {
    const auto& m = ReflectionCounts.HklMax;
    hmax = m[0];
    kmax = m[1];
    lmax = m[2];
    hmin = -hmax;
    kmin = -kmax;
    lmin = -lmax;
    const std::string sym = SymmetryData.symbol + std::string(16, ' ');
    // symmetryClass: 1 triclinic, 2 monoclinic, 3 orthorhombic, 4 tetragonal,
    // 5 trigonal, 6 hexagonal, 7 rhombohedral axes, 8 cubic.
    switch (SymmetryData.symmetryClass) {
    case 1: hmin = 0; break;
    case 2:
        hmin = 0;
        if (sym[2] == '1' && sym[4] == '1') lmin = 0;
        else kmin = 0;
        break;
    case 3:
    case 4:
    case 8: hmin = kmin = lmin = 0; break;
    case 6: hmin = lmin = 0; break;
    default: break;
    }
}

void ExtendHklLimits(float s2lim) {
    const float sMax = 2.0f * std::sqrt(std::max(0.25f, s2lim));
    for (int axis = 0; axis < 3; ++axis) {
        const int bound = static_cast<int>(CrystalData.cell(axis + 1) * sMax + 1.0e-4f);
        ReflectionCounts.HklMax[axis] = std::min(512, std::max(ReflectionCounts.HklMax[axis], bound));
    }
}

void EffectiveResolutionFromCount(int n) {
    auto& T = ResolutionStatistics;
    const double d = ReflectionCounts.ResolutionLimit;
    if (d <= 0) return;
    T.sphere = static_cast<int32_t>(4.0 * 3.1415927 * CrystalData.volume / (3.0 * d * d * d));
    T.fullSphere = static_cast<int32_t>(2.0 * (std::max(1, SymmetryData.generalPositionCount) * n));
    T.completenessFraction = T.sphere > 0 ? std::min(1.0f, static_cast<float>(T.fullSphere) / static_cast<float>(T.sphere)) : 0.0f;
    T.effectiveResolution = T.completenessFraction > 0 ? static_cast<float>(d / std::pow(T.completenessFraction, 0.3333)) : static_cast<float>(d);
}

} // namespace vek
