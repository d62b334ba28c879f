#include <cmath>

#include "ReflTestSupport.h"
#include "core/reflections/ReflectionUtilities.h"
#include "core/reflections/Summary.h"

using namespace vek;
using namespace refltest;

namespace {
class Utilities : public QuietListing {};
} // namespace

TEST_F(Utilities, ResolutionOfAReflection) {
    UseCell(10, 10, 10, 90, 90, 90);
    EXPECT_NEAR(SinThetaOverLambda(10, 0, 0), 0.5f, 1e-6); // d = 1 A
    EXPECT_NEAR(SinThetaOverLambda(3, 4, 0), 0.25f, 1e-6);
}

TEST_F(Utilities, UniqueBoxByCrystalSystem) {
    ReflectionCounts.HklMax[0] = 5;
    ReflectionCounts.HklMax[1] = 6;
    ReflectionCounts.HklMax[2] = 7;
    const struct { const char* symbol; int hmin, kmin, lmin; } cases[] = {
        {"p 1", 0, -6, -7}, {"p 1 21 1", 0, 0, -7}, {"p 1 1 21", 0, -6, 0}, {"p 21 21 21", 0, 0, 0}, {"p 61", 0, -6, 0},
        {"p 3", -5, -6, -7}, {"f m -3 m", 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        ASSERT_EQ(UseSpaceGroup(c.symbol), 0);
        int hmin, hmax, kmin, kmax, lmin, lmax;
        UniqueIndexRanges(hmin, hmax, kmin, kmax, lmin, lmax);
        EXPECT_EQ(hmin, c.hmin);
        EXPECT_EQ(kmin, c.kmin);
        EXPECT_EQ(lmin, c.lmin);
        EXPECT_EQ(hmax, 5);
        EXPECT_EQ(lmax, 7);
    }
}

// In an oblique cell the largest |h| within d >= 1 A is a / d, beyond the
// limit along the axis.
TEST_F(Utilities, LimitsReachEveryReflectionOfTheSphere) {
    UseCell(8, 9, 10, 90, 120, 90);
    ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 1;
    ExtendHklLimits(0.25f);
    int worst[3] = {0, 0, 0};
    for (int h = -12; h <= 12; ++h)
        for (int k = -12; k <= 12; ++k)
            for (int l = -12; l <= 12; ++l)
                if (SinThetaOverLambda(h, k, l) <= 0.5f) {
                    worst[0] = std::max(worst[0], std::abs(h));
                    worst[1] = std::max(worst[1], std::abs(k));
                    worst[2] = std::max(worst[2], std::abs(l));
                }
    for (int j = 0; j < 3; ++j) EXPECT_GE(ReflectionCounts.HklMax[j], worst[j]) << j;
    EXPECT_EQ(worst[0], 8);
}

TEST_F(Utilities, EffectiveResolutionOfHalfCompleteData) {
    UseCell(10, 10, 10, 90, 90, 90);
    ASSERT_EQ(UseSpaceGroup("p 1"), 0);
    ReflectionCounts.ResolutionLimit = 1.0f;
    const int sphere = static_cast<int>(4.0 * 3.1415927 * 1000.0 / 3.0);
    EffectiveResolutionFromCount(sphere / 2); // complete: every point once with its Friedel mate
    EXPECT_NEAR(ResolutionStatistics.effectiveResolution, 1.0f, 1e-3);
    EffectiveResolutionFromCount(sphere / 4);
    EXPECT_NEAR(ResolutionStatistics.effectiveResolution, 1.0f / std::pow(0.5f, 0.3333f), 2e-3);
}
