#include <gtest/gtest.h>

#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/SigmaAShells.h"

namespace vek {
namespace {

TEST(SigmaAShellsOfTheWorkingSet, ShellsUseTheStoreSize) {
    ReflectionCounts.Reset();
    ReflectionStoreSize.Reset();
    ReflectionStoreSize.nreflDim = 150;
    ReflectionCounts.nrefl = 120;
    if (!Riflessi.sinTheta2.allocated()) Riflessi.sinTheta2.Allocate(150, 0.0f);
    for (std::size_t i = 1; i <= 150; ++i) Riflessi.sinTheta2(i) = 0.001f * static_cast<float>(i);
    SigmaAShellWeights(1);
    EXPECT_EQ(SigmaAShells.ShellOf.size(), 150u);  // nreflDim with no generated reflections
    EXPECT_TRUE(SigmaAShells.Held);
    ReflectionCounts.DerivativeKind = 2;
    SigmaAShellWeights(1);
    EXPECT_EQ(SigmaAShells.ShellOf.size(), 120u);
    MrSubset.MrSubsetActive = true;
    MrSubset.MrReflectionList = {150, 1, 75};
    SigmaAShellWeights(1);
    // In the order of the list; the last shell shares its limit with the one
    // below it and stays empty.
    EXPECT_EQ(SigmaAShells.ShellCount, 5);
    EXPECT_EQ(SigmaAShells.ShellOf.vec(), (std::vector<int>{4, 1, 2}));
    SigmaAShellWeights(2);
    EXPECT_FALSE(SigmaAShells.Held);
    EXPECT_TRUE(SigmaAShells.ShellOf.empty());
    MrSubset.Reset();
    ReflectionCounts.Reset();
    Riflessi.sinTheta2.Release();
}

} // namespace
} // namespace vek
