// Solvent-mask application: the rule for each mask code and mode.
#include "DensityTestSupport.h"

namespace densitytest {
namespace {

struct MaskCase {
    const char* what;
    float code, rho;
    int32_t mode;
    float w;
    bool flip; // low effective resolution, large structure
    float expected;
};

TEST_F(DensityTest, ApplySolventMaskRulesPerCode) {
    const MaskCase cases[] = {
        {"protein kept", 100, 7.3f, 1, 0, false, 7.3f},
        {"99.9 rounds to protein", 99.9f, 7.3f, 1, 0, false, 7.3f},
        {"solvent halved, half away from zero", 50, 7, 1, 0, false, 4},
        {"negative solvent halved", 0, -7, 1, 0, false, -4},
        {"code -100 halved too", -100, 9, 1, 0, false, 5},
        {"solvent flipped", 0, 7.4f, 1, 0, true, -7},
        {"mode 3 leaves solvent", 50, 7.4f, 3, 0, false, 7.4f},
        {"200 cleared with w = 0", 200, -9, 3, 0, false, 0},
        {"200 keeps negative weighted value", 200, -9, 3, 0.5f, false, -5},
        {"200 drops positive value", 200, 9, 3, 0.5f, false, 0},
        {"150 is class 1", 150, 3.3f, 1, 0, false, 3.3f},
    };
    Grid(2, 2, 2);
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        DensityInputs.EffectiveResolution = c.flip ? 2.0f : 1.0f;
        ReflectionCounts.SizeClass = c.flip ? 5 : 4;
        Mappa.MapCurrent.fill(c.rho);
        Mappa.MapThird.fill(c.code);
        ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, c.mode, c.w);
        EXPECT_FLOAT_EQ(Mappa.MapCurrent(1, 1, 1), c.expected);
    }
}

TEST_F(DensityTest, ApplySolventMaskWeightedRulesPerMode) {
    Grid(2, 2, 2);
    const float flat = static_cast<float>(NearestInt(0.32f * CrystalData.volume));
    const MaskCase cases[] = {
        {"protein kept", 100, 7.3f, 1, 0, false, 7.3f},
        {"protein cleared in mode -3", 100, 7.3f, -3, 0, false, 0},
        {"99.9 truncates to solvent code 99", 99.9f, 8, 1, 0, false, 8},
        {"mode 1 weights by the code", 50, 7, 1, 0, false, 4},
        {"mode 1 clears code 0", 0, 7, 1, 0, false, 0},
        {"mode -1 inverts", 50, 7, -1, 0, false, -7},
        {"mode -3 leaves solvent", 50, 7, -3, 0, false, 7},
        {"mode 2 flattens", 50, 7, 2, 0, false, flat},
        {"mode -2 flattens", 0, 7, -2, 0, false, flat},
        {"mode 0 clears", 50, 7, 0, 0, false, 0},
        {"200 by its own rule", 200, -9, -1, 0.5f, false, -5},
    };
    for (const MaskCase& c : cases) {
        SCOPED_TRACE(c.what);
        Mappa.MapCurrent.fill(c.rho);
        Mappa.MapThird.fill(c.code);
        ApplySolventMaskWeighted(Mappa.MapCurrent, Mappa.MapThird, c.mode, c.w);
        EXPECT_FLOAT_EQ(Mappa.MapCurrent(1, 1, 1), c.expected);
    }
}

// The count table: protein and solvent points with their share of the grid.
TEST_F(DensityTest, MaskTablesCountTheClasses) {
    Grid(4, 2, 2);
    DensityInputs.OutputLevel = 1;
    for (std::size_t p = 0; p < Points(); ++p) Mappa.MapThird.data()[p] = p < 4 ? 100.0f : (p < 12 ? 50.0f : 0.0f);
    ApplySolventMask(Mappa.MapCurrent, Mappa.MapThird, 3, 0);
    ApplySolventMaskWeighted(Mappa.MapCurrent, Mappa.MapThird, 3, 0);
    const std::string out = Listing();
    EXPECT_NE(out.find("  ----- MASK ----- \n      W.eq.1.0 =         4  (  25.00% )\n      W.eq.0.5 =        12  (  75.00% )\n\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("      W.eq.0.5 =         8  (  50.00% )\n      W.eq.0.0 =         4  (  25.00% )\n\n"),
              std::string::npos)
        << out;
}

} // namespace
} // namespace densitytest
