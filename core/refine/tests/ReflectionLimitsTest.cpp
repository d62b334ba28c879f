// The ranges of the reflection quantities over the stored reflections.
#include "core/refine/ReflectionLimits.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/refine/LsqRun.h"

#include <gtest/gtest.h>

#include <cmath>

namespace vek {
namespace {

struct Refl {
    int h, k, l;
    float s2, fo, fo2, fc;
    int flag;
};

class ReflectionLimitsTest : public ::testing::Test {
protected:
    float keptLambda = 0;
    void SetUp() override {
        keptLambda = CrystalData.wavelength;
        CrystalData.wavelength = 0.71073f;
        SymmetryData.Reset();
        // P 1 -1 written out: identity and inversion.
        SymmetryData.generalPositionCount = 2;
        for (int p = 1; p <= 2; ++p) {
            SymmetryData.rot(p) = Mat3i{};
            for (int i = 1; i <= 3; ++i) SymmetryData.rot(p)(i, i) = p == 1 ? 1 : -1;
        }
        LsqRun.Reset();
        DataLimits.Reset();
    }
    void TearDown() override {
        AllocRiflessiNew(2);
        ReflectionCounts.NStored = 0;
        ReflectionStoreSize.nreflDim = 0;
        SymmetryData.Reset();
        LsqRun.Reset();
        DataLimits.Reset();
        CrystalData.wavelength = keptLambda;
    }
    static void Store(const std::vector<Refl>& rs) {
        AllocRiflessiNew(2);
        ReflectionStoreSize.nreflDim = static_cast<int32_t>(rs.size());
        ReflectionCounts.NStored = static_cast<int32_t>(rs.size());
        AllocRiflessiNew(1);
        auto& N = RiflessiNew;
        for (std::size_t i = 1; i <= rs.size(); ++i) {
            const Refl& r = rs[i - 1];
            N.RnIndices(1, i) = r.h;
            N.RnIndices(2, i) = r.k;
            N.RnIndices(3, i) = r.l;
            N.RnS2(i) = r.s2;
            N.RnFObs(i) = r.fo;
            N.RnValue2(i) = r.fo2;
            N.RnFCalc(i) = r.fc;
            N.RnReflTag(i) = r.flag;
        }
    }
};

// Observed (flag 0), below the cut-off (1) and excluded (-1) reflections.
const std::vector<Refl> kSet = {
    {1, -2, 3, 0.04f, 10.0f, 100.0f, 4.0f, 0},
    {-4, 0, 1, 0.25f, 2.0f, 4.0f, 2.0f, 0},
    {2, 5, -6, 0.36f, 1.0f, 1.0f, 3.0f, 1},
    {0, 1, 0, 0.01f, 30.0f, 900.0f, 0.0f, -1},
};

TEST_F(ReflectionLimitsTest, ModesChooseTheirSubsetsAndWidenTheRealRanges) {
    Store(kSet);
    LsqRun.RFactor = 12.0f;     // a model has been compared
    LsqRun.ScaleFactor = -1.5f; // its size is the scale
    LimitRangeSet all, working, user;
    ReflectionIndexLimits(1, all);
    ReflectionIndexLimits(2, working);
    ReflectionIndexLimits(3, user);
    const struct {
        const char* what;
        const LimitRangeSet& set;
        int n;
        float min, max;
    } cases[] = {
        {"s^2, all", all, 1, 0.01f * 0.999f, 0.36f * 1.001f},
        {"s^2, observed", working, 1, 0.04f * 0.999f, 0.25f * 1.001f},
        {"s^2, all but below cut-off", user, 1, 0.01f * 0.999f, 0.25f * 1.001f},
        {"resolution, observed", working, 3, 1.0f * 0.999f, 2.5f * 1.001f},
        {"Fc doubled at the top", working, 5, 3.0f * 0.999f, 2 * 6.0f},
        {"Fo/Fc", working, 6, (2.0f / 3.0f) * 0.999f, (10.0f / 6.0f) * 1.001f},
        {"|Fo-Fc|/Fo", working, 7, 0.4f * 0.999f, 0.5f * 1.001f},
        {"h unwidened", all, 8, -4, 2},
        {"l unwidened", working, 10, 1, 3},
        {"(Fo^2+2Fc^2)/3", working, 12, (4.0f + 18.0f) / 3 * 0.999f, (100.0f + 72.0f) / 3 * 1.001f},
        {"Fo^2 with Fc 0 kept", user, 13, 4.0f * 0.999f, 900.0f * 1.001f},
        {"s", all, 14, 0.1f * 0.999f, 0.6f * 1.001f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_NEAR(c.set.Min(static_cast<std::size_t>(c.n)), c.min, 1e-4f * std::fabs(c.min) + 1e-6f);
        EXPECT_NEAR(c.set.Max(static_cast<std::size_t>(c.n)), c.max, 1e-4f * std::fabs(c.max) + 1e-6f);
    }
    // 2theta of the smallest s: 2 asin(0.71073 x 0.1).
    const float t = static_cast<float>(2 * std::asin(0.071073) * 180 / M_PI);
    EXPECT_NEAR(all.Min(2), t * 0.999f, 1e-4f);
    // A zero Fc does not enter Fo/Fc (mode 3 holds the reflection with Fc 0).
    EXPECT_NEAR(user.Max(6), (10.0f / 6.0f) * 1.001f, 1e-4f);
    // Mode 1 also takes the ranges of the equivalent indices; other modes keep them.
    EXPECT_EQ(DataLimits.EquivIndexMin(1), 0);
    EXPECT_EQ(DataLimits.EquivIndexMax(1), 4);
    EXPECT_EQ(DataLimits.EquivIndexMax(2), 5);
    EXPECT_EQ(DataLimits.EquivIndexMax(3), 6);
    LimitRangeSet other;
    DataLimits.EquivIndexMax(1) = 77;
    ReflectionIndexLimits(4, other);
    EXPECT_EQ(DataLimits.EquivIndexMax(1), 77);
    EXPECT_FLOAT_EQ(other.Max(1), all.Max(1));
}

TEST_F(ReflectionLimitsTest, WithoutModelOrSubsetTheRangesFallBack) {
    Store(kSet);
    CrystalData.wavelength = 2.5f; // outside 0.2 .. 2.5: no 2theta
    for (float r : {0.0f, 100.0f}) {
        SCOPED_TRACE(r);
        LsqRun.RFactor = r;
        LimitRangeSet s;
        ReflectionIndexLimits(1, s);
        for (std::size_t n : {2u, 5u, 6u, 7u, 11u, 12u}) {
            EXPECT_FLOAT_EQ(s.Min(n), 0.0f) << n;
            EXPECT_FLOAT_EQ(s.Max(n), 0.0f) << n;
        }
    }
    // No reflection in the subset.
    Store({{1, 1, 1, 0.1f, 5.0f, 25.0f, 5.0f, 1}});
    LimitRangeSet none;
    ReflectionIndexLimits(2, none);
    EXPECT_FLOAT_EQ(none.Min(1), 9990.0f);
    EXPECT_FLOAT_EQ(none.Max(1), -10010.0f);
    EXPECT_FLOAT_EQ(none.Max(5), -20000.0f);
    EXPECT_FLOAT_EQ(none.Min(8), 10000.0f);
    EXPECT_FLOAT_EQ(none.Max(8), -10000.0f);
}

TEST_F(ReflectionLimitsTest, FirstInitialisationRunsOnce) {
    Store(kSet);
    InitialiseDataLimits();
    EXPECT_EQ(DataLimits.LimitsInitialised, 1);
    EXPECT_NEAR(DataLimits.Observed.Max(1), 0.36f * 1.001f, 1e-5f);
    EXPECT_NEAR(DataLimits.User.Max(1), 0.25f * 1.001f, 1e-5f);
    EXPECT_EQ(DataLimits.LimitCode(1), -1);
    EXPECT_EQ(DataLimits.OmitClass(33), -1);
    // A second call keeps the user's limits.
    DataLimits.User.Max(1) = 0.2f;
    DataLimits.LimitCode(1) = 1;
    InitialiseDataLimits();
    EXPECT_FLOAT_EQ(DataLimits.User.Max(1), 0.2f);
    EXPECT_EQ(DataLimits.LimitCode(1), 1);
}

} // namespace
} // namespace vek
