#include <gtest/gtest.h>

#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/SigmaAShells.h"

namespace vek {
namespace {

TEST(SigmaAShells, ShellCountRule) {
    const std::pair<int32_t, int32_t> cases[] = {{10, 5},    {100, 5},     {200, 8},     {500, 11},   {1000, 13},
                                                 {2000, 16}, {5000, 19},   {10000, 21},  {20000, 24}, {50000, 27},
                                                 {100000, 29}};
    for (const auto& [n, shells] : cases) EXPECT_EQ(SigmaAShellCountFor(n), shells) << n;
}

TEST(SigmaAShells, EqualWidthWindows) {
    struct Case {
        const char* name;
        std::vector<float> s;
        int32_t shells;
        int32_t formed;
        std::vector<float> limits;
        std::vector<int32_t> shellOf;
    } cases[] = {
        {"six reflections, two shells", {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 2, 2, {0.3894f, 0.6f}, {1, 1, 1, 2, 2, 2}},
        {"empty window dropped", {0.1f, 0.2f, 0.3f, 0.55f, 0.6f}, 4, 3, {0.2160f, 0.5755f, 0.6f}, {1, 1, 2, 2, 3}},
        {"one shell", {0.3f, 0.1f, 0.2f}, 1, 1, {0.3f}, {1, 1, 1}},
        {"one resolution: one shell", {0.2f, 0.2f, 0.2f}, 3, 1, {0.2f}, {1, 1, 1}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        std::vector<std::array<float, 2>> windows;
        std::vector<float> limits;
        std::vector<int32_t> shellOf;
        int32_t shells = k.shells;
        SigmaAByShell(windows, limits, shellOf, k.s, static_cast<int32_t>(k.s.size()), shells, 1);
        EXPECT_EQ(shells, k.formed);
        for (std::size_t j = 0; j < k.limits.size(); ++j) EXPECT_NEAR(limits[j], k.limits[j], 1e-4) << j;
        EXPECT_EQ(shellOf, k.shellOf);
        for (int32_t v : shellOf) EXPECT_LE(v, shells);
    }
    std::vector<std::array<float, 2>> windows;
    std::vector<float> limits;
    std::vector<int32_t> shellOf;
    int32_t shells = 2;
    SigmaAByShell(windows, limits, shellOf, {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f}, 6, shells, 1);
    EXPECT_NEAR(windows[0][0], 0.1f, 1e-5);
    EXPECT_NEAR(windows[0][1], 0.6f, 1e-5);
    EXPECT_NEAR(windows[1][0], 0.4301f, 1e-4);
    EXPECT_NEAR(windows[1][1], 0.6f, 1e-5);
}

TEST(SigmaAShells, EqualCountShells) {
    std::vector<float> s;
    for (int i = 10; i >= 1; --i) s.push_back(0.05f * static_cast<float>(i));
    std::vector<std::array<float, 2>> windows;
    std::vector<float> limits;
    std::vector<int32_t> shellOf;
    int32_t shells = 3;
    SigmaAByShell(windows, limits, shellOf, s, 10, shells, 2);
    EXPECT_EQ(shells, 3);
    EXPECT_EQ(shellOf, (std::vector<int32_t>{3, 3, 3, 3, 2, 2, 2, 1, 1, 1}));
    EXPECT_NEAR(limits[0], 0.1f, 1e-6);
    shells = 4;
    SigmaAByShell(windows, limits, shellOf, {0.1f, 0.2f}, 2, shells, 2);
    EXPECT_EQ(shellOf, (std::vector<int32_t>{4, 4}));
    EXPECT_FLOAT_EQ(windows[0][0], 10000.0f);
    EXPECT_FLOAT_EQ(limits[0], 0.0f);
}

TEST(SigmaAShells, WorkingSetShellsUseTheStoreSize) {
    ReflectionCounts.Reset();
    ReflectionStoreSize.Reset();
    ReflectionStoreSize.nreflDim = 150;
    ReflectionCounts.nrefl = 120;
    if (!Riflessi.sinTheta2.allocated()) Riflessi.sinTheta2.Allocate(150, 0.0f);
    for (std::size_t i = 1; i <= 150; ++i) Riflessi.sinTheta2(i) = 0.001f * static_cast<float>(i);
    SigmaAShellWeights(1);
    EXPECT_EQ(SigmaAShells.ShellOfRefl.size(), 150u);  // nreflDim with no generated reflections
    EXPECT_TRUE(SigmaAShells.Held);
    ReflectionCounts.DerivativeKind = 2;
    SigmaAShellWeights(1);
    EXPECT_EQ(SigmaAShells.ShellOfRefl.size(), 120u);
    MrSubset.MrSubsetActive = true;
    MrSubset.MrReflectionList = {150, 1, 75};
    SigmaAShellWeights(1);
    // In the order of the list; the last shell shares its limit with the one
    // below it and stays empty.
    EXPECT_EQ(SigmaAShells.ShellCount, 5);
    EXPECT_EQ(SigmaAShells.ShellOfRefl, (std::vector<int32_t>{4, 1, 2}));
    SigmaAShellWeights(2);
    EXPECT_FALSE(SigmaAShells.Held);
    EXPECT_TRUE(SigmaAShells.ShellOfRefl.empty());
    MrSubset.Reset();
    ReflectionCounts.Reset();
    Riflessi.sinTheta2.Release();
}

} // namespace
} // namespace vek
