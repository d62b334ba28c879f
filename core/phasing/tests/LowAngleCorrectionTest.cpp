#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/LowAngleCorrection.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

class LowAngle : public PhasingListingTest {
protected:
    void SetUp() override {
        FomInputs.Reset();
        LowAngleSettings.Reset();
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        for (auto* a : {&Riflessi.eObs, &Riflessi.sinTheta2})
            if (a->allocated()) a->Release();
        if (Riflessi.multiplicity.allocated()) Riflessi.multiplicity.Release();
    }
    // Reflections with (sin theta / lambda)² s2 and |E| e, multiplicity 1.
    void Load(const std::vector<float>& s2, const std::vector<float>& e) {
        const auto n = static_cast<int64_t>(s2.size());
        for (auto* a : {&Riflessi.eObs, &Riflessi.sinTheta2})
            if (a->allocated()) a->Release();
        if (Riflessi.multiplicity.allocated()) Riflessi.multiplicity.Release();
        Riflessi.eObs.Allocate(n, 0.0f);
        Riflessi.sinTheta2.Allocate(n, 0.0f);
        Riflessi.multiplicity.Allocate(n, 1);
        for (int64_t i = 1; i <= n; ++i) {
            Riflessi.sinTheta2(static_cast<std::size_t>(i)) = s2[static_cast<std::size_t>(i - 1)];
            Riflessi.eObs(static_cast<std::size_t>(i)) = e[static_cast<std::size_t>(i - 1)];
        }
        FomInputs.WorkingReflectionCount = static_cast<int32_t>(n);
    }
};

TEST_F(LowAngle, DeficitOfTheCurveIsTakenOut) {
    // |E| of the low-angle reflections (s² <= 0.01, 5 Å) follows 1 - 0.7 exp(-250 s²).
    std::vector<float> s2, e;
    for (int i = 1; i <= 40; ++i) {
        const float x = 0.00025f * static_cast<float>(i);
        s2.push_back(x);
        e.push_back(1.0f - 0.7f * std::exp(-250.0f * x));
    }
    s2.push_back(0.02f);
    e.push_back(0.3f);  // beyond the range: untouched
    Load(s2, e);
    CorrectBassoTeta_Ph();
    for (int i = 1; i <= 40; ++i) EXPECT_NEAR(Riflessi.eObs(static_cast<std::size_t>(i)), 1.0f, 1e-5) << i;
    EXPECT_FLOAT_EQ(Riflessi.eObs(41), 0.3f);
    EXPECT_NE(Listing().find(" CorrectBassoTeta_Ph"), std::string::npos);
}

TEST_F(LowAngle, WindowsStatisticsAndNothingInRange) {
    Load({0.0f, 0.0005f, 0.0045f, 0.0095f, 0.2f}, {5.0f, 2.0f, 1.0f, 1.0f, 1.0f});
    LowAngleStatTable t;
    int32_t flag = 0, status = 0;
    LowAngleShellStatistics(t, flag, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(flag, 1);  // window 1: reflection 0.0005 alone (0 0 0 takes no part)
    EXPECT_NEAR(t.MeanE2[0], 4.0f, 1e-4);
    EXPECT_FLOAT_EQ(t.LowBound[0], 999.0f);
    EXPECT_NEAR(t.HighBound[8], 5.0f, 1e-4);
    // Only s² below 1e-7 in range: nothing to do.
    Load({0.0f, 0.3f}, {2.0f, 1.0f});
    LowAngleShellStatistics(t, flag, status);
    EXPECT_EQ(status, -1);
    CorrectBassoTeta_Ph();
    EXPECT_FLOAT_EQ(Riflessi.eObs(1), 2.0f);
}

TEST_F(LowAngle, HotWindowsAreCapped) {
    // Strong low-angle reflections in the lowest windows; the reflection
    // 0 0 0 stays as it is.
    std::vector<float> s2{0.0f}, e{3.0f};
    for (int i = 1; i <= 30; ++i) {
        s2.push_back(0.0003f * static_cast<float>(i));
        e.push_back(i <= 5 ? 3.0f : 1.0f);
    }
    Load(s2, e);
    LowAngleStatTable before;
    int32_t flag = 0, status = 0;
    LowAngleShellStatistics(before, flag, status);
    ASSERT_EQ(flag, 1);
    CorrectBassoTeta_Ph();
    EXPECT_FLOAT_EQ(Riflessi.eObs(1), 3.0f);  // 0 0 0 takes no part
    LowAngleStatTable after;
    LowAngleShellStatistics(after, flag, status);
    // Capped towards 1.5: the hot windows end well below their corrected means.
    EXPECT_LT(after.MeanE2[0], 2.0f);
    EXPECT_LT(after.MeanE2[1], 2.0f);
    EXPECT_GT(Riflessi.eObs(2), 1.0f);
}

} // namespace
} // namespace vek
