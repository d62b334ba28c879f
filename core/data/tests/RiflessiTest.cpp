#include <gtest/gtest.h>

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/util/Messages.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class RiflessiTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        ReflectionStoreSize.ProgramKind = 2; // release every group left by a test
        AllocRiflessi(2);
        ResetReflectionBlocks();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(RiflessiTest, GroupsFollowProgramAndDataKind) {
    struct Case {
        int program, derivative, twin;
        bool groupB, groupC;
    };
    const Case cases[] = {
        {1, 0, 0, false, false}, {1, 1, 0, true, false}, {1, 2, 0, true, false}, {1, 0, 1, true, false},
        {5, 1, 0, true, false},  {2, 0, 0, false, true}, {2, 2, 1, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "program " << c.program << " derivative " << c.derivative
                                          << " twin " << c.twin);
        ReflectionStoreSize.ProgramKind = c.program;
        ReflectionStoreSize.nreflDim = 7;
        ReflectionStoreSize.ExtraColumnCount = 2;
        ReflectionCounts.DerivativeKind = c.derivative;
        ReflectionCounts.TwinFlag = c.twin;
        ReflectionCounts.DataSetCount = 3;
        AllocRiflessi(1);
        EXPECT_EQ(ReflectionDataState, 2);
        EXPECT_EQ(Riflessi.GroupBAllocated(), c.groupB);
        EXPECT_EQ(Riflessi.GroupCAllocated(), c.groupC);
        EXPECT_EQ(Riflessi.aux93.allocated(), c.groupC);
        if (c.groupB) {
            EXPECT_EQ(Riflessi.aux55.rows(), 7u);
            EXPECT_EQ(Riflessi.aux55.cols(), 2u);
            EXPECT_EQ(Riflessi.aux60.size(), 7u);
        }
        if (c.groupC) {
            EXPECT_EQ(Riflessi.aux88.rows(), 2u);
            EXPECT_EQ(Riflessi.aux88.cols(), 7u);
        }
        ReflectionStoreSize.ProgramKind = 2;
        AllocRiflessi(2);
        EXPECT_EQ(ReflectionDataState, 0);
        EXPECT_FALSE(Riflessi.hkl.allocated());
        EXPECT_FALSE(Riflessi.GroupBAllocated());
        EXPECT_FALSE(Riflessi.GroupCAllocated());
    }
}

TEST_F(RiflessiTest, SetUpAgainClearsMarkedArraysAndKeepsOthers) {
    ReflectionStoreSize.nreflDim = 4;
    AllocRiflessi(1);
    Riflessi.fObs(2) = 11.5f;
    Riflessi.hkl(3, 4) = -2;
    Riflessi.aux48(4, 10) = Word4::FromReal(1.0f);
    Riflessi.multiplicity(3) = 6;
    Riflessi.aux22(1) = 2.5f;
    Riflessi.reflSelect(2) = 0;
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.fObs(2), 0.0f);
    EXPECT_EQ(Riflessi.hkl(3, 4), 0);
    EXPECT_EQ(Riflessi.aux48(4, 10), Word4{});
    EXPECT_EQ(Riflessi.multiplicity(3), 6);
    EXPECT_EQ(Riflessi.aux22(1), 2.5f);
    EXPECT_EQ(Riflessi.reflSelect(2), 2);
}

TEST_F(RiflessiTest, SmallerCountKeepsCapacityAndSelectsOnlyNewCount) {
    ReflectionStoreSize.nreflDim = 6;
    AllocRiflessi(1);
    Riflessi.multiplicity(6) = 4;
    Riflessi.reflSelect(5) = 0;
    Riflessi.reflSelect(6) = 0;
    ReflectionStoreSize.nreflDim = 4;
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.Capacity(), 6);
    EXPECT_EQ(Riflessi.fObs.size(), 6u);
    EXPECT_EQ(Riflessi.multiplicity(6), 4);
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(Riflessi.reflSelect(i), i);
    EXPECT_EQ(Riflessi.reflSelect(5), 0);
    EXPECT_EQ(Riflessi.reflSelect(6), 0);
}

TEST_F(RiflessiTest, LargerCountReallocatesAndClears) {
    ReflectionStoreSize.nreflDim = 3;
    AllocRiflessi(1);
    Riflessi.eObs(3) = 1.7f;
    ReflectionStoreSize.nreflDim = 10;
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.Capacity(), 10);
    EXPECT_EQ(Riflessi.multiplicity.size(), 10u);
    EXPECT_EQ(Riflessi.eObs(3), 0.0f);
    EXPECT_EQ(Riflessi.reflSelect(10), 10);
    EXPECT_EQ(ReflectionDataState, 2);
}

TEST_F(RiflessiTest, EmptyCountsGiveEmptyArrays) {
    for (int n : {0, -5}) {
        SCOPED_TRACE(n);
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        EXPECT_TRUE(Riflessi.hkl.allocated());
        EXPECT_EQ(Riflessi.hkl.rows(), 3u);
        EXPECT_EQ(Riflessi.hkl.cols(), 0u);
        EXPECT_EQ(Riflessi.fObs.size(), 0u);
        ReflectionStoreSize.nreflDim = 2;
        AllocRiflessi(1);
        EXPECT_EQ(Riflessi.hkl.cols(), 2u);
        AllocRiflessi(2);
    }
}

TEST_F(RiflessiTest, ProteinProgramRowsOfAux88FollowDataSets) {
    ReflectionStoreSize.ProgramKind = 2;
    ReflectionStoreSize.nreflDim = 5;
    for (int sets : {0, 1, 2, 4}) {
        SCOPED_TRACE(sets);
        ReflectionCounts.DataSetCount = sets;
        AllocRiflessi(1);
        EXPECT_EQ(Riflessi.aux88.rows(), static_cast<std::size_t>(std::max(sets - 1, 0)));
        EXPECT_EQ(Riflessi.aux88.cols(), 5u);
        AllocRiflessi(2);
    }
}

TEST_F(RiflessiTest, TwinnedDataKeepGroupBAtSetUp) {
    ReflectionCounts.TwinFlag = 1;
    ReflectionStoreSize.ExtraColumnCount = 1;
    ReflectionStoreSize.nreflDim = 3;
    AllocRiflessi(1);
    ASSERT_TRUE(Riflessi.GroupBAllocated());
    Riflessi.aux56(2) = 3.0f;
    Riflessi.aux50(1, 1) = Word4::FromInt(9);
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.aux56(2), 3.0f);
    EXPECT_EQ(Riflessi.aux50(1, 1).i(), 9);
    ReflectionCounts.DerivativeKind = 2;
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.aux56(2), 0.0f);
    EXPECT_EQ(Riflessi.aux50(1, 1).i(), 0);
}

TEST_F(RiflessiTest, GroupsThatBecomeDueAreCreatedWithoutARelease) {
    ReflectionStoreSize.nreflDim = 8;
    AllocRiflessi(1);
    ASSERT_FALSE(Riflessi.GroupBAllocated());
    // Anomalous data declared after the store was set up.
    ReflectionCounts.DerivativeKind = 1;
    ReflectionStoreSize.ExtraColumnCount = 1;
    ReflectionStoreSize.nreflDim = 5;
    AllocRiflessi(1);
    ASSERT_TRUE(Riflessi.GroupBAllocated());
    EXPECT_EQ(Riflessi.aux56.size(), 8u); // the store's capacity, like every column
    EXPECT_EQ(Riflessi.aux50.cols(), 1u);
    // A second derivative data set widens the group-B matrices.
    ReflectionStoreSize.ExtraColumnCount = 3;
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.aux53.rows(), 8u);
    EXPECT_EQ(Riflessi.aux53.cols(), 3u);
    // The protein program's group appears when the program kind changes.
    ReflectionStoreSize.ProgramKind = 2;
    ReflectionCounts.DataSetCount = 3;
    AllocRiflessi(1);
    EXPECT_TRUE(Riflessi.GroupCAllocated());
    EXPECT_EQ(Riflessi.aux88.rows(), 2u);
    ReflectionCounts.DataSetCount = 4;
    AllocRiflessi(1);
    EXPECT_EQ(Riflessi.aux88.rows(), 3u);
    EXPECT_EQ(Riflessi.aux88.cols(), 8u);
}

TEST_F(RiflessiTest, ReleaseFreesEveryGroupWhateverTheFlagsSayNow) {
    ReflectionStoreSize.ProgramKind = 2;
    ReflectionCounts.DerivativeKind = 1;
    ReflectionStoreSize.nreflDim = 4;
    AllocRiflessi(1);
    ASSERT_TRUE(Riflessi.GroupCAllocated());
    ReflectionStoreSize.ProgramKind = 1;
    ReflectionCounts.DerivativeKind = 0;
    AllocRiflessi(2);
    EXPECT_FALSE(Riflessi.GroupBAllocated());
    EXPECT_FALSE(Riflessi.GroupCAllocated());
    EXPECT_FALSE(Riflessi.aux93.allocated());
    // A second release only sets the state.
    ReflectionDataState = 1;
    AllocRiflessi(2);
    EXPECT_EQ(ReflectionDataState, 0);
}

TEST_F(RiflessiTest, FailedAllocationAndReleaseStopTheRun) {
    ReflectionStoreSize.nreflDim = 4;
    AllocationFaults.FailAllocationAt = 7;
    const std::string out = ExpectFatalStop([] { AllocRiflessi(1); });
    EXPECT_EQ(out, " Riflessi Allocation error\n");
    EXPECT_NE(Riflessi.Status[6], 0);
    EXPECT_TRUE(Riflessi.aux49.allocated()); // every allocation was attempted

    AllocationFaults.Reset();
    AllocRiflessi(2);
    AllocRiflessi(1);
    AllocationFaults.FailReleaseAt = 3;
    const std::string out2 = ExpectFatalStop([] { AllocRiflessi(2); });
    EXPECT_EQ(out2, " Riflessi DeAllocation Error\n");
    EXPECT_EQ(ReflectionDataState, 0);
    EXPECT_TRUE(Riflessi.eObs.allocated()); // the failure ended the group there
    EXPECT_FALSE(Riflessi.hkl.allocated());
}

} // namespace
} // namespace vek
