// Shells of equal probability under the acentric Wilson distribution and
// the histogram matching of values onto them.
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSetsPhasing.h"
#include "core/density/WilsonShells.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace vek {
namespace {

class WilsonShellsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ReflectionCounts.Reset();
        ReflectionStoreSize.Reset();
        WilsonShells.Reset();
        ReflectionStoreSize.nreflDim = 5000;
        AllocHistoStuff(1);
    }
    void TearDown() override {
        AllocHistoStuff(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
    }
};

TEST_F(WilsonShellsTest, TenShellsOfEqualProbability) {
    ASSERT_EQ(SetUpResolutionShells(100), 0);
    EXPECT_EQ(WilsonShells.shellCount, 10);
    EXPECT_EQ(WilsonShells.reflPerShell, 10);
    EXPECT_EQ(WilsonShells.targetLimits[0], 0.0f);
    EXPECT_EQ(WilsonShells.targetLimits[10], 4.5f);
    for (int j = 1; j <= 9; ++j) {
        SCOPED_TRACE(j);
        EXPECT_NEAR(WilsonShells.targetLimits[static_cast<std::size_t>(j)], std::sqrt(-std::log(1.0 - j / 10.0)), 0.001);
    }
    EXPECT_NEAR(WilsonIntegral(0.0f, 4.5f), 1.0f, 1e-3f);
}

TEST_F(WilsonShellsTest, ShellCountsOfTheModes) {
    const struct {
        int n, nrefl, phasing, sizeClass, shells, perShell;
    } cases[] = {
        {-1, 5000, 500, 1, 100, 50},   // 5000 div 50
        {-1, 30000, 300, 2, 400, 75},  // 1000 capped to 400
        {-1, 2000, 1000, 4, 20, 100},
        {-1, 1000, 400, 4, 25, 40},
        {10, 0, 0, 0, 5, 2},
        {12, 0, 0, 0, 7, 2},
        {100, 0, 0, 0, 10, 10},
        {3, 0, 0, 0, 3, -1},
        // Tiny sets end with one shell: a phasing set below ten, fewer
        // reflections than the minimum per shell.
        {-1, 8, 5, 1, 1, 8},
        {-1, 0, 0, 4, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.nrefl);
        SCOPED_TRACE(c.n);
        WilsonShells.Reset();
        WilsonShells.reflPerShell = -1;
        ReflectionCounts.nrefl = c.nrefl;
        ReflectionCounts.NPhasing = c.phasing;
        ReflectionCounts.SizeClass = c.sizeClass;
        ASSERT_EQ(SetUpResolutionShells(c.n), 0);
        EXPECT_EQ(WilsonShells.shellCount, c.shells);
        EXPECT_EQ(WilsonShells.reflPerShell, c.perShell);
        EXPECT_EQ(WilsonShells.targetLimits[static_cast<std::size_t>(c.shells)], 4.5f);
        for (int j = 1; j <= c.shells; ++j)
            EXPECT_GT(WilsonShells.targetLimits[static_cast<std::size_t>(j)], WilsonShells.targetLimits[static_cast<std::size_t>(j - 1)]);
    }
    // Halving by nearest integers: 50 shells of 12 < 25 become 25 of 24,
    // then 13 (not 12) of 46.
    ReflectionCounts.nrefl = 600;
    ReflectionCounts.NPhasing = 120;
    ReflectionCounts.SizeClass = 4;
    ASSERT_EQ(SetUpResolutionShells(-1), 0);
    EXPECT_EQ(WilsonShells.shellCount, 13);
    EXPECT_EQ(WilsonShells.reflPerShell, 46);
    // One value: ten shells, the limits as they were.
    WilsonShells.targetLimits[3] = 7.0f;
    ASSERT_EQ(SetUpResolutionShells(1), 0);
    EXPECT_EQ(WilsonShells.shellCount, 10);
    EXPECT_EQ(WilsonShells.targetLimits[3], 7.0f);
    // No count at all is an error of the caller, not the end of the run.
    EXPECT_EQ(SetUpResolutionShells(0), -1);
}

TEST_F(WilsonShellsTest, MatchingKeepsOrderAndPositions) {
    // Values drawn from an exponential spread, matched onto 10 shells.
    std::mt19937 gen(20);
    std::exponential_distribution<float> e(0.5f);
    const int n = 1000;
    std::vector<float> in(static_cast<std::size_t>(n));
    // The set-up clears the values: it comes first.
    ASSERT_EQ(SetUpResolutionShells(n), 0);
    for (int i = 1; i <= n; ++i) HistoStuff.HistoE(i) = in[static_cast<std::size_t>(i - 1)] = e(gen);
    EqualCountShellLimits(n);
    std::vector<int> order(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) order[static_cast<std::size_t>(i)] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return in[static_cast<std::size_t>(a)] < in[static_cast<std::size_t>(b)]; });
    const float lo = HistoStuff.HistoE(static_cast<std::size_t>(order.front() + 1));
    const float hi = HistoStuff.HistoE(static_cast<std::size_t>(order.back() + 1));
    EXPECT_NEAR(lo, 0.0f, 1e-5f);
    EXPECT_NEAR(hi, 4.5f, 1e-4f);
    for (std::size_t k = 1; k < order.size(); ++k)
        EXPECT_GE(HistoStuff.HistoE(static_cast<std::size_t>(order[k] + 1)), HistoStuff.HistoE(static_cast<std::size_t>(order[k - 1] + 1)));
    // Equal counts: a tenth of the values in each interval of equal probability.
    for (int j = 1; j <= 10; ++j) {
        int inShell = 0;
        for (int i = 1; i <= n; ++i) {
            const float x = HistoStuff.HistoE(static_cast<std::size_t>(i));
            if (x > WilsonShells.targetLimits[static_cast<std::size_t>(j - 1)] + 1e-5f && x <= WilsonShells.targetLimits[static_cast<std::size_t>(j)] + 1e-5f) ++inShell;
        }
        EXPECT_NEAR(inShell, 100, 1) << j;
    }
}

TEST_F(WilsonShellsTest, FewValuesManyShellsAndDegenerateShells) {
    // One value: 4.0; none: nothing changes.
    HistoStuff.HistoE(1) = 0.2f;
    EqualCountShellLimits(1);
    EXPECT_EQ(HistoStuff.HistoE(1), 4.0f);
    HistoStuff.HistoE(1) = 0.3f;
    EqualCountShellLimits(0);
    EXPECT_EQ(HistoStuff.HistoE(1), 0.3f);
    // 3050 values in 100 shells: 30 per shell, the first holding 80; every
    // data limit rises (31 per shell would leave the first shell with -19).
    ReflectionCounts.nrefl = 5000;
    ReflectionCounts.NPhasing = 500;
    ReflectionCounts.SizeClass = 1;
    ASSERT_EQ(SetUpResolutionShells(-1), 0);
    ASSERT_EQ(WilsonShells.shellCount, 100);
    for (int i = 1; i <= 3050; ++i) HistoStuff.HistoE(i) = static_cast<float>(i);
    EqualCountShellLimits(3050);
    EXPECT_EQ(WilsonShells.reflPerShell, 30);
    EXPECT_EQ(WilsonShells.firstShellCount, 80);
    for (int j = 1; j <= 100; ++j) EXPECT_GT(WilsonShells.dataLimits[static_cast<std::size_t>(j)], WilsonShells.dataLimits[static_cast<std::size_t>(j - 1)]) << j;
    EXPECT_NEAR(HistoStuff.HistoE(3050), 4.5f, 1e-4f);
    EXPECT_NEAR(HistoStuff.HistoE(1), 0.0f, 1e-5f);
    // A shell of equal values maps them to 0.
    ASSERT_EQ(SetUpResolutionShells(20), 0);
    for (int i = 1; i <= 20; ++i) HistoStuff.HistoE(i) = i <= 10 ? 1.0f : static_cast<float>(i);
    EqualCountShellLimits(20);
    EXPECT_EQ(HistoStuff.HistoE(3), 0.0f);
}

} // namespace
} // namespace vek
