#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "core/reflections/SigmaAShells.h"

namespace vek {
namespace {

struct Shells {
    Array2<float> windows;
    Array1<float> limits;
    Array1<int> shellOf;
    int count = 0;
};

Shells Divide(const std::vector<float>& values, int N, int mode = 1) {
    Shells r;
    Array1<float> s(values.size());
    for (size_t i = 0; i < values.size(); ++i) s(i + 1) = values[i];
    r.count = N;
    SigmaAByShell(r.windows, r.limits, r.shellOf, s, static_cast<int>(values.size()), r.count, mode);
    return r;
}

TEST(SigmaAShells, ShellCountFollowsTheReflectionCount) {
    const std::vector<std::pair<int, int>> table = {{0, 5},     {100, 5},    {200, 8},     {500, 11},
                                                    {1000, 13}, {2000, 16}, {10000, 21}, {100000, 29}};
    for (const auto& [n, shells] : table) {
        SCOPED_TRACE(n);
        EXPECT_EQ(SigmaAShellCountFor(n), shells);
    }
}

TEST(SigmaAShells, AdaptiveLimitsOfTheTwoBinWindows) {
    Shells a = Divide({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 2);
    ASSERT_EQ(a.count, 2);
    EXPECT_NEAR(a.limits(1), 0.3894f, 5e-5f);
    EXPECT_NEAR(a.limits(2), 0.6f, 1e-6f);
    EXPECT_EQ(a.shellOf.vec(), (std::vector<int>{1, 1, 1, 2, 2, 2}));
    EXPECT_NEAR(a.windows(1, 1), 0.1f, 1e-6f);
    EXPECT_NEAR(a.windows(1, 2), 0.6f, 1e-6f);
    EXPECT_NEAR(a.windows(2, 1), 0.4301f, 5e-5f);
    EXPECT_NEAR(a.windows(2, 2), 0.6f, 1e-6f);

    // Bins 2 and 3 empty: window 2 is dropped and the count returns as 3.
    Shells b = Divide({0.1f, 0.2f, 0.3f, 0.55f, 0.6f}, 4);
    ASSERT_EQ(b.count, 3);
    EXPECT_NEAR(b.limits(1), 0.2160f, 5e-5f);
    EXPECT_NEAR(b.limits(2), 0.5755f, 5e-5f);
    EXPECT_NEAR(b.limits(3), 0.6f, 1e-6f);
    EXPECT_EQ(b.shellOf.vec(), (std::vector<int>{1, 1, 2, 2, 3}));
    EXPECT_EQ(b.windows.rows(), 4u); // windows keep the numbering before the drop
}

TEST(SigmaAShells, OneAndTwoShells) {
    Shells one = Divide({0.3f, 0.1f, 0.25f}, 1);
    ASSERT_EQ(one.count, 1);
    EXPECT_NEAR(one.limits(1), 0.3f, 1e-6f);
    EXPECT_EQ(one.shellOf.vec(), (std::vector<int>{1, 1, 1}));

    // The first limit of two shells is the r.m.s. s of all reflections; a
    // reflection on it belongs to shell 1.
    const float rms = std::sqrt((0.01f + 0.09f + 0.05f) / 3.0f);
    Shells two = Divide({0.1f, 0.3f, std::sqrt(0.05f)}, 2);
    ASSERT_EQ(two.count, 2);
    EXPECT_NEAR(two.limits(1), rms, 1e-6f);
    EXPECT_EQ(two.shellOf(3), 1);
    EXPECT_EQ(two.shellOf(2), 2);
}

TEST(SigmaAShells, DegenerateInputs) {
    Shells same = Divide({0.2f, 0.2f, 0.2f}, 5); // no width: one shell holds all
    EXPECT_EQ(same.count, 1);
    EXPECT_EQ(same.shellOf.vec(), (std::vector<int>{1, 1, 1}));
    EXPECT_NEAR(same.limits(1), 0.2f, 1e-6f);

    Shells none = Divide({}, 5); // interior windows empty, no index written
    EXPECT_EQ(none.count, 2);
    EXPECT_TRUE(none.shellOf.empty());
    EXPECT_EQ(Divide({}, 2).count, 2);
    EXPECT_EQ(Divide({}, 1).count, 1);
}

TEST(SigmaAShells, RandomSetsGiveOrderedLimitsAndValidIndices) {
    std::mt19937 gen(7);
    std::uniform_real_distribution<float> u(0.02f, 0.8f);
    for (int n : {7, 60, 800}) {
        SCOPED_TRACE(n);
        std::vector<float> s(static_cast<size_t>(n));
        for (float& v : s) v = u(gen);
        s[3] = 0.8f; // a reflection at exactly s_max stays in the last shell
        Shells r = Divide(s, SigmaAShellCountFor(n));
        ASSERT_GE(r.count, 1);
        for (int j = 2; j <= r.count; ++j) EXPECT_GE(r.limits(j), r.limits(j - 1));
        for (int i = 1; i <= n; ++i) {
            ASSERT_GE(r.shellOf(i), 1);
            ASSERT_LE(r.shellOf(i), r.count);
            EXPECT_LE(s[static_cast<size_t>(i - 1)], r.limits(r.shellOf(i)) + 1e-6f);
            if (r.shellOf(i) > 1) {
                EXPECT_GT(s[static_cast<size_t>(i - 1)], r.limits(r.shellOf(i) - 1));
            }
        }
        EXPECT_NEAR(r.limits(r.count), *std::max_element(s.begin(), s.end()), 1e-6f);
    }
}

TEST(SigmaAShells, EqualCountShellsOfMode2) {
    Shells r = Divide({0.9f, 0.1f, 0.5f, 0.3f, 0.7f, 0.2f, 0.6f, 0.4f, 0.8f, 1.0f}, 3, 2);
    ASSERT_EQ(r.count, 3);
    std::vector<int> sizes(4, 0);
    for (int i = 1; i <= 10; ++i) ++sizes[static_cast<size_t>(r.shellOf(i))];
    EXPECT_EQ(sizes, (std::vector<int>{0, 3, 3, 4}));
    EXPECT_NEAR(r.windows(1, 1), 0.1f, 1e-6f);
    EXPECT_NEAR(r.windows(1, 2), 0.3f, 1e-6f);
    EXPECT_NEAR(r.limits(1), 0.2f, 1e-6f);
    EXPECT_NEAR(r.limits(3), 0.85f, 1e-6f);

    Shells few = Divide({0.4f, 0.2f}, 4, 2); // n < N: everything in shell N
    EXPECT_EQ(few.shellOf.vec(), (std::vector<int>{4, 4}));
    EXPECT_EQ(few.windows(1, 1), 10000.0f);
    EXPECT_EQ(few.windows(1, 2), -10000.0f);
    EXPECT_EQ(few.limits(2), 0.0f);
    EXPECT_NEAR(few.limits(4), 0.3f, 1e-6f);
}

} // namespace
} // namespace vek
