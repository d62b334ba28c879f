// The adaptation of the enhancement fraction of a DEDM run to the data.
#include "core/phasing/VldEnvelope.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(VldEnvelope, EnhancementFractionFollowsSolventResolutionAndSize) {
    auto inputs = [](float s, int low, float L, float E) {
        EnvelopeAdaptInputs in;
        in.Fraction = 0.1f;
        in.Solvent = s;
        in.LowResolution = low;
        in.ResolutionLimit = L;
        in.EffectiveResolution = E;
        in.NominalResolution = 2.0f;
        in.LastSpeciesZ = 30;
        return in;
    };
    struct Case {
        const char* what;
        EnvelopeAdaptInputs in;
        float expected;
    };
    std::vector<Case> cases = {
        {"much solvent, complete", inputs(0.7f, 0, 2.0f, 2.1f), 0.2f},
        {"much solvent, low-resolution coarse", inputs(0.7f, 1, 2.5f, 2.1f), 0.3f},
        {"little solvent, fine data", inputs(0.5f, 0, 2.0f, 2.1f), 0.1f},
        {"little solvent, coarse", inputs(0.5f, 0, 2.5f, 2.1f), 0.1f},
    };
    cases[0].in.Completeness = 0.95f;
    Case partial{"much solvent, incomplete", inputs(0.7f, 0, 2.0f, 2.1f), 0.15f};
    partial.in.Completeness = 0.8f;
    cases.push_back(partial);
    Case large{"large and coarse", inputs(0.5f, 0, 2.5f, 2.1f), 0.3f};
    large.in.SizeCount = 4000;
    cases.push_back(large);  // 3p: the effective resolution near the nominal one
    Case class4{"size class 4", inputs(0.5f, 0, 2.5f, 2.1f), 0.2f};
    class4.in.SizeClass = 4;
    class4.in.SizeCount = 2000;
    cases.push_back(class4);
    Case light{"low resolution, light atoms", inputs(0.7f, 1, 2.5f, 2.1f), 0.05f};
    light.in.LastSpeciesZ = 8;
    cases.push_back(light);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(AdaptedEnhancementFraction(c.in), std::min(c.expected, 0.5f), 1e-6f);
    }
    // Never above 0.5.
    EnvelopeAdaptInputs big = inputs(0.7f, 0, 2.0f, 2.1f);
    big.Fraction = 0.4f;
    EXPECT_EQ(AdaptedEnhancementFraction(big), 0.5f);
}

} // namespace
} // namespace vek
