#include <gtest/gtest.h>

#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"

using namespace vek;

TEST(SymOps, PositionAndIndexImagesKeepThePhaseInvariant) {
    // A 6-fold rotation in hexagonal axes: x-y, x, z. With h' = h R,
    // h'·x = h·(R x) = h·(x' - t) for every x: the identity behind
    // F(h R) = F(h) exp(-2πi h·t).
    const Mat3i r = Mat3i::FromRows(1, -1, 0, 1, 0, 0, 0, 0, 1);
    const Vec3f t(0, 0, 1.f / 6);
    const Vec3f x(0.13f, 0.27f, 0.41f);
    const Vec3i h(2, -1, 3);
    const Vec3f xp = ApplyToPosition(r, t, x);
    const Vec3i hp = ImageOfIndex(h, r);
    // h'·x = h·(R x) = h·(x' - t)
    const float lhs = hp(1) * x(1) + hp(2) * x(2) + hp(3) * x(3);
    const float rhs = h(1) * (xp(1) - t(1)) + h(2) * (xp(2) - t(2)) + h(3) * (xp(3) - t(3));
    EXPECT_NEAR(lhs, rhs, 1e-5f);
    EXPECT_EQ(hp, Vec3i(1, -2, 3));
}

TEST(SymOps, TranslationsCompareOverTwentyFour) {
    EXPECT_EQ(TranslationIn24(0.5), 12);
    EXPECT_EQ(TranslationIn24(-0.25), 18);
    EXPECT_EQ(TranslationIn24(1.0), 0);
    EXPECT_TRUE(SameTranslation(Vec3f(0.3333f, 0, 1), Vec3f(0.333333f, 0, 0)));
}

TEST(Blocks, ResetGivesPaddedTexts) {
    SymmetryData.SetSymbol("p 21/c");
    SymmetryData.Reset();
    EXPECT_EQ(SymmetryData.symbol.size(), 16u);
    CrystalData.Reset();
    EXPECT_EQ(CrystalData.speciesSymbol(18).size(), 4u);
    EXPECT_EQ(CrystalData.cellSetFlag, 0);
}
