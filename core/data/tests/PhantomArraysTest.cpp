#include <gtest/gtest.h>

#include "core/data/PhantomArrays.h"
#include "core/data/ReflectionBlocks.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

namespace vek {
namespace {

TEST(PhantomArrays, AllocationClearsTheStartSetsAndRefusesASecondCall) {
    ThrowOnFatalStop();
    ReflectionCounts.Reset();
    ReflectionCounts.nrefl = 7;
    AllocaPhantom(1);
    EXPECT_EQ(PhantomArrays.CycleWeights.size(), 7u);
    EXPECT_EQ(PhantomArrays.ExtinctFlags.size(), 7u);
    EXPECT_EQ(PhantomArrays.NewPhases(7), 0);
    EXPECT_EQ(PhantomArrays.StartWeights(1), 0.0f);
    // A second allocation while the set is held stops the program.
    EXPECT_THROW(AllocaPhantom(1), FatalStopCalled);
    AllocaPhantom(2);
    EXPECT_FALSE(PhantomArrays.PhidVero.allocated());
    EXPECT_FALSE(PhantomArrays.ExtinctFlags.allocated());
    // Released twice: the first array that is not held stops it.
    EXPECT_THROW(AllocaPhantom(2), FatalStopCalled);
    // No reflections: empty arrays.
    ReflectionCounts.nrefl = 0;
    AllocaPhantom(1);
    EXPECT_TRUE(PhantomArrays.NewWeights.allocated());
    EXPECT_EQ(PhantomArrays.NewWeights.size(), 0u);
    AllocaPhantom(2);
    ReflectionCounts.Reset();
    SetFatalStopHandler({});
}

} // namespace
} // namespace vek
