// The scattering factor with its term cut-off.
#include "core/refine/ScatteringLsq.h"

#include "core/crystal/CrystalData.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

// At s2 = 2 a Gaussian with b = 35 (b s2 = 70) adds nothing, one with b = 30
// (b s2 = 60) is added; electron data convert by Mott-Bethe.
TEST(ScatteringLsq, TermsBeyondTheCutOffAreLeftOut) {
    CrystalData.nSpecies = 1;
    CrystalData.radiationKind = 0;
    CrystalData.speciesA(1) = {1.0f, 2.0f, 3.0f, 4.0f};
    CrystalData.speciesB(1) = {35.0f, 30.0f, 1.0f, 0.0f};
    CrystalData.speciesC(1) = 0.5f;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesXrayFallback(1) = 1;
    const float f = 0.5f + 2.0f * std::exp(-60.0f) + 3.0f * std::exp(-2.0f) + 4.0f;
    EXPECT_FLOAT_EQ(ScatteringFactor_Lsq(1, 2.0f), f);
    EXPECT_FLOAT_EQ(ScatteringFactor_Lsq(2, 2.0f), 0.0f);
    CrystalData.radiationKind = 2;
    EXPECT_FLOAT_EQ(ScatteringFactor_Lsq(1, 2.0f), 0.023934f * (6 - f) / 2.0f);
    EXPECT_FLOAT_EQ(ScatteringFactor_Lsq(1, 0.0f), 0.023934f * (35 + 60 + 3));
    CrystalData.radiationKind = 0;
    CrystalData.speciesXrayFallback(1) = 0;
    CrystalData.nSpecies = 0;
}

} // namespace
} // namespace vek
