#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WorkSetsFixture.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class LsqWorkSetsTest : public testing_support::WorkSetFixture {};

TEST_F(LsqWorkSetsTest, ParameterTablesFollowAtomsGroupsAndTheOverallSets) {
    // 10 atoms and 2 groups: 17 parameter sets of 15 slots.
    LsqCounts.LsqParameterSets = 10 + 2 + LsqCountsBlock::LsqOverallSets;
    AllocLsqStuff(1);
    EXPECT_EQ(LsqStuff.ParamCode.rows(), 15u);
    EXPECT_EQ(LsqStuff.ParamCode.cols(), 17u);
    EXPECT_EQ(LsqStuff.ParamFlags.extent(2), 3u);
    EXPECT_EQ(LsqStuff.ParamFlags.extent(3), 17u);
    ASSERT_EQ(LsqStuff.SetOffset.size(), 18u);
    for (std::size_t i = 1; i <= 18; ++i) EXPECT_EQ(LsqStuff.SetOffset(i), 0);
    EXPECT_EQ(LsqStuff.AtomParamValue.rows(), 15u);
    EXPECT_EQ(LsqStuff.AtomParamValue.cols(), static_cast<std::size_t>(Atomi.Columns()));
    // Kept at its shape by a second mode 1, and cleared again.
    LsqStuff.ParamBlock(15, 17) = 4;
    LsqStuff.SetOffset(18) = 9;
    LsqCounts.LsqParameterSets = 40;
    AllocLsqStuff(1);
    EXPECT_EQ(LsqStuff.ParamBlock.cols(), 17u);
    EXPECT_EQ(LsqStuff.ParamBlock(15, 17), 0);
    EXPECT_EQ(LsqStuff.SetOffset(18), 0);
    AllocLsqStuff(2);
    EXPECT_FALSE(LsqStuff.ParamCode.allocated());
    EXPECT_FALSE(LsqStuff.AtomParamValue.allocated());
    AllocLsqStuff(1);
    EXPECT_EQ(LsqStuff.ParamBlock.cols(), 40u);
}

TEST_F(LsqWorkSetsTest, BlockArraysTakeTheMaximaOfTheBlockSizes) {
    // One block: the size table has one entry; the caller counts n refined
    // parameters into it and sizes the packed triangle n(n + 1)/2.
    LsqCounts.LsqMatrixBlocks = 1;
    AllocLsqStuff22_Sizes(2);
    AllocLsqStuff22_Sizes(1);
    ASSERT_EQ(LsqStuff22.BlockSize.size(), 1u);
    EXPECT_EQ(LsqStuff22.BlockSize(1), 0);
    LsqStuff22.BlockSize(1) = 12;
    LsqCounts.LsqMaxBlockSize = 12;
    LsqCounts.LsqMaxPackedSize = 12 * 13 / 2;
    // Centrosymmetric neutron data without polarity or twinning: one
    // component per derivative.
    LsqCounts.LsqComponentCount = 1;
    AllocLsqStuff22(2);
    AllocLsqStuff22(1);
    EXPECT_EQ(LsqStuff22.BlockParam.extent(1), 1u);
    EXPECT_EQ(LsqStuff22.BlockParam.extent(2), 12u);
    EXPECT_EQ(LsqStuff22.BlockParam.extent(3), 2u);
    EXPECT_EQ(LsqStuff22.PackedMatrix.rows(), 78u);
    EXPECT_EQ(LsqStuff22.Derivatives.extent(3), 1u);
    EXPECT_EQ(LsqStuff22.BlockVector2.rows(), 12u);
    // A second mode 1 keeps the shapes and clears again.
    LsqStuff22.PackedMatrix(78, 1) = 2.5;
    LsqStuff22.Derivatives(1, 12, 1) = 1.0f;
    LsqCounts.LsqMaxBlockSize = 30;
    AllocLsqStuff22(1);
    EXPECT_EQ(LsqStuff22.BlockParam.extent(2), 12u);
    EXPECT_EQ(LsqStuff22.PackedMatrix(78, 1), 0.0);
    EXPECT_EQ(LsqStuff22.Derivatives(1, 12, 1), 0.0f);
    // The size table has its own routine: releasing the blocks leaves it.
    AllocLsqStuff22(2);
    EXPECT_TRUE(LsqStuff22.BlockSize.allocated());
    EXPECT_FALSE(LsqStuff22.BlockVector2.allocated());
}

TEST_F(LsqWorkSetsTest, BlockArraysReleaseInTheirOwnOrder) {
    LsqCounts.LsqMatrixBlocks = 2;
    LsqCounts.LsqMaxBlockSize = 3;
    LsqCounts.LsqMaxPackedSize = 6;
    LsqCounts.LsqComponentCount = 2;
    AllocLsqStuff22(1);
    // Order 1, 2, 4, 5, 3, 6: the third release (array 4) fails.
    AllocationFaults.FailReleaseAt = 3;
    EXPECT_EQ(ExpectFatalStop([] { AllocLsqStuff22(2); }), " LsqStuff22 DeAllocation Error\n");
    EXPECT_FALSE(LsqStuff22.BlockParam.allocated());
    EXPECT_FALSE(LsqStuff22.PackedMatrix.allocated());
    EXPECT_TRUE(LsqStuff22.Derivatives.allocated());
    EXPECT_TRUE(LsqStuff22.BlockValue.allocated());
    EXPECT_TRUE(LsqStuff22.BlockVector1.allocated());
    EXPECT_TRUE(LsqStuff22.BlockVector2.allocated());
    // Array 1 gone: the set counts as released, though arrays 2-6 are not.
    ::testing::internal::CaptureStdout();
    AllocLsqStuff22(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(LsqStuff22.BlockValue.allocated());
}

TEST_F(LsqWorkSetsTest, DirectiveLineSetsStartBlankAndEmptyListsAreAllocated) {
    LsqCounts.LsqSavedLineCount = 3;
    AllocLsqStuff12_Sav(1);
    ASSERT_EQ(LsqStuff12_Sav.SavedLine.size(), 3u);
    for (std::size_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(LsqStuff12_Sav.SavedCode(i), 0);
        EXPECT_EQ(LsqStuff12_Sav.SavedLine(i), std::string(80, ' '));
    }
    // A second mode 1 with more lines keeps three and blanks them again.
    LsqStuff12_Sav.SavedLine.Set(2, "full");
    LsqStuff12_Sav.SavedCode(2) = 2;
    LsqCounts.LsqSavedLineCount = 7;
    AllocLsqStuff12_Sav(1);
    EXPECT_EQ(LsqStuff12_Sav.SavedLine.size(), 3u);
    EXPECT_EQ(LsqStuff12_Sav.SavedLine(2), std::string(80, ' '));
    EXPECT_EQ(LsqStuff12_Sav.SavedCode(2), 0);

    LsqCounts.LsqEntryCount = 0;
    AllocLsqStuff12_RT(1);
    EXPECT_TRUE(LsqStuff12_RT.EntryCode.allocated());
    EXPECT_EQ(LsqStuff12_RT.EntrySlots.rows(), 15u);
    EXPECT_EQ(LsqStuff12_RT.EntrySlots.cols(), 0u);
    EXPECT_EQ(LsqStuff12_RT.EntryText2.size(), 0u);
    AllocLsqStuff12_RT(2);
    EXPECT_FALSE(LsqStuff12_RT.EntryCode.allocated());
    EXPECT_FALSE(LsqStuff12_RT.EntryAtoms.allocated());
}

TEST_F(LsqWorkSetsTest, ExpandedEntriesReleaseInTheirOwnOrder) {
    LsqCounts.LsqEntryCount = 4;
    AllocLsqStuff12_RT(1);
    EXPECT_EQ(LsqStuff12_RT.EntryAtoms.rows(), 4u);
    EXPECT_EQ(LsqStuff12_RT.EntryVector.rows(), 3u);
    EXPECT_EQ(LsqStuff12_RT.EntryText(4), std::string(80, ' '));
    // Order 1, 2, 5, 3, 4, 7, 8, 10, 9, 6: the fourth release (array 3) fails.
    AllocationFaults.FailReleaseAt = 4;
    EXPECT_EQ(ExpectFatalStop([] { AllocLsqStuff12_RT(2); }), " LsqStuff12_RT DeAllocation Error\n");
    EXPECT_FALSE(LsqStuff12_RT.EntryCode.allocated());
    EXPECT_FALSE(LsqStuff12_RT.EntryText.allocated());
    EXPECT_FALSE(LsqStuff12_RT.EntrySlots.allocated());
    EXPECT_TRUE(LsqStuff12_RT.EntryWord.allocated());
    EXPECT_TRUE(LsqStuff12_RT.EntryAtoms.allocated());
}

TEST_F(LsqWorkSetsTest, GroupSetSizesAndTheEarlyReturnOfModeOne) {
    LsqCounts.GroupCount = 2;
    LsqCounts.GroupMaxAtoms = 10;
    LsqCounts.GroupLineCount = 4;
    AllocGroups(1);
    EXPECT_EQ(Groups.GroupAtomValues.extent(1), 3u);
    EXPECT_EQ(Groups.GroupAtomValues.extent(2), 10u);
    EXPECT_EQ(Groups.GroupAtomValues.extent(3), 2u);
    ASSERT_EQ(Groups.GroupSectionLine.size(), 4u);
    for (std::size_t i = 1; i <= 4; ++i) EXPECT_EQ(Groups.GroupSectionLine(i), std::string(80, ' '));
    ASSERT_EQ(Groups.GroupAtomLabel.column().size(), 20u);
    for (std::size_t g = 1; g <= 2; ++g)
        for (std::size_t a = 1; a <= 10; ++a) EXPECT_EQ(Groups.GroupAtomLabel.Get(a, g), std::string(16, ' '));
    EXPECT_EQ(Groups.GroupParams.rows(), 15u);
    EXPECT_EQ(Groups.GroupMatrix26.extent(3), 2u);
    EXPECT_EQ(Groups.GroupLibraryEntry.length(), 20u);
    // Mode 1 on an allocated set does nothing at all: no resize, no clear.
    Groups.GroupAtomCount(2) = 7;
    Groups.GroupLabel.Set(1, "PHE1");
    LsqCounts.GroupCount = 5;
    AllocGroups(1);
    EXPECT_EQ(Groups.GroupAtomCount.size(), 2u);
    EXPECT_EQ(Groups.GroupAtomCount(2), 7);
    EXPECT_EQ(Groups.GroupLabel(1).substr(0, 4), "PHE1");
    // Mode 3 releases like mode 2; a release of an unallocated set is silent.
    AllocGroups(3);
    EXPECT_FALSE(Groups.GroupAtomCount.allocated());
    EXPECT_FALSE(Groups.GroupNumber.allocated());
    EXPECT_FALSE(Groups.GroupLibraryEntry.allocated());
    ::testing::internal::CaptureStdout();
    AllocGroups(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // A library read without groups (-99) gives empty per-atom arrays.
    LsqCounts.GroupMaxAtoms = -99;
    AllocGroups(1);
    EXPECT_TRUE(Groups.GroupAtomNumber.allocated());
    EXPECT_EQ(Groups.GroupAtomNumber.size(), 0u);
    EXPECT_EQ(Groups.GroupAtomXyz.size(), 0u);
    EXPECT_EQ(Groups.GroupAtomCount.size(), 5u);
}

TEST_F(LsqWorkSetsTest, GroupReleaseRunsEveryGroupAfterAFailure) {
    LsqCounts.GroupCount = 1;
    LsqCounts.GroupMaxAtoms = 2;
    LsqCounts.GroupLineCount = 2;
    AllocGroups(1);
    // The first release (array 1) fails: array 2 of its group stays, every
    // later group is released.
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocGroups(2); }), " Group(s) DeAllocation Error\n");
    EXPECT_TRUE(Groups.GroupAtomCount.allocated());
    EXPECT_TRUE(Groups.GroupWord2.allocated());
    EXPECT_FALSE(Groups.GroupWord3.allocated());
    EXPECT_FALSE(Groups.GroupParams.allocated());
    EXPECT_FALSE(Groups.GroupNumber.allocated());
    // Every array is attempted before an allocation failure is reported.
    Groups = GroupsSet{};
    AllocationFaults.Reset();
    AllocationFaults.FailAllocationAt = 5;
    EXPECT_EQ(ExpectFatalStop([] { AllocGroups(1); }), " Group(s) Allocation Error\n");
    EXPECT_FALSE(Groups.GroupWord5.allocated());
    EXPECT_TRUE(Groups.GroupLibraryEntry.allocated());
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Allocation and release messages of the least-squares, hydrogen and
// shell sets on standard output, each naming its set.
TEST_F(LsqWorkSetsTest, EverySetNamesItselfOnStandardOutput) {
    struct Case {
        const char* set;
        std::function<void(int32_t)> alloc;
        const char* allocMessage;
        const char* releaseMessage;
    };
    const std::vector<Case> cases = {
        {"LsqStuff", AllocLsqStuff, "LsqStuff Allocation Error", "LsqStuff DeAllocation Error"},
        {"LsqStuff22 sizes", AllocLsqStuff22_Sizes, "LsqStuff22 Allocation Error", "LsqStuff22 DeAllocation Error"},
        {"LsqStuff22", AllocLsqStuff22, "LsqStuff22 Allocation Error", "LsqStuff22 DeAllocation Error"},
        {"LsqStuff12_Sav", AllocLsqStuff12_Sav, "LsqStuff12_Sav Allocation Error",
         "LsqStuff12_Sav DeAllocation Error"},
        {"LsqStuff12_RT", AllocLsqStuff12_RT, "LsqStuff12_RT Allocation Error", "LsqStuff12_RT DeAllocation Error"},
        {"Group(s)", AllocGroups, "Group(s) Allocation Error", "Group(s) DeAllocation Error"},
        {"HydroStuff", AllocHydroStuff, "HydroStuff Allocation Error", "HydroStuff DeAllocation Error"},
        {"Riflessi_App", AllocRiflessi_App, "Riflessi_App Allocation Error", "Riflessi_App DeAllocation Error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        LsqCounts.LsqParameterSets = 6;
        LsqCounts.LsqEntryCount = 2;
        HydroStuff.HydroAtomCount = 3;
        AllocationFaults.FailAllocationAt = 1;
        EXPECT_EQ(ExpectFatalStop([&] { c.alloc(1); }), " " + std::string(c.allocMessage) + "\n");
        AllocationFaults.Reset();
        testing_support::DropAllWorkSets();
        c.alloc(1);
        AllocationFaults.FailReleaseAt = 1;
        EXPECT_EQ(ExpectFatalStop([&] { c.alloc(2); }), " " + std::string(c.releaseMessage) + "\n");
        AllocationFaults.Reset();
        testing_support::DropAllWorkSets();
    }
    EXPECT_EQ(Listing(), "");
}

// Arrays of 2^32 bytes or more are refused like any failed allocation.
TEST_F(LsqWorkSetsTest, FourGigabyteArraysAreRefused) {
    ReflectionStoreSize.nreflDim = 50000000;
    MrCounts.ModModelCount = 2; // array 5: 1 x 500000000 x 3 words = 6e9 bytes
    EXPECT_EQ(ExpectFatalStop([] { AllocModModel(1); }), "");
    EXPECT_EQ(Listing(), " ModModel Allocation error\n");
    EXPECT_FALSE(ModModel.Mod5.allocated());
    EXPECT_TRUE(ModModel.Mod6.allocated());
    testing_support::DropAllWorkSets();
    // 2^30 parameter sets of 15 slots: refused, not wrapped round.
    LsqCounts.LsqParameterSets = 1 << 30;
    EXPECT_EQ(ExpectFatalStop([] { AllocLsqStuff(1); }), " LsqStuff Allocation Error\n");
    EXPECT_FALSE(LsqStuff.ParamCode.allocated());
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The directive-line, user-line and restraint lists: three zero codes and
// three blank lines; the user list leaves its codes to the caller and is
// released only with its lines; a second mode 1 keeps the first length.
TEST_F(LsqWorkSetsTest, LineListsOfTheDirectivesUserAndRestraints) {
    LsqCounts.LsqLineCount = 3;
    AllocLsqStuff12(1);
    ASSERT_EQ(LsqStuff12.LineText.size(), 3u);
    for (std::size_t i = 1; i <= 3; ++i) {
        EXPECT_EQ(LsqStuff12.LineCode(i), 0);
        EXPECT_EQ(LsqStuff12.LineText(i), std::string(80, ' '));
    }
    AllocLsqStuff12(2);
    EXPECT_FALSE(LsqStuff12.LineText.allocated());

    LsqCounts.LsqUserLineCount = 2;
    AllocLsqStuff12_byUser(1);
    EXPECT_EQ(LsqStuff12_byUser.UserLine(2), std::string(80, ' '));
    EXPECT_EQ(LsqStuff12_byUser.UserCode.size(), 2u);
    AllocLsqStuff12_byUser(2);
    EXPECT_FALSE(LsqStuff12_byUser.UserCode.allocated());
    // Codes without lines: the release tests the lines and leaves the codes.
    ASSERT_EQ(LsqStuff12_byUser.UserCode.Allocate(4), 0);
    ::testing::internal::CaptureStdout();
    AllocLsqStuff12_byUser(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(LsqStuff12_byUser.UserCode.allocated());
    LsqStuff12_byUser.UserCode.Release();

    LsqCounts.LsqRestraintCount = 2;
    AllocLsqRestraint(1);
    LsqRestraint.RestraintLine.Set(1, "site C1");
    LsqRestraint.RestraintCode(1) = 20;
    LsqCounts.LsqRestraintCount = 5;
    AllocLsqRestraint(1);
    EXPECT_EQ(LsqRestraint.RestraintLine.size(), 2u);
    EXPECT_EQ(LsqRestraint.RestraintLine(1), std::string(80, ' '));
    EXPECT_EQ(LsqRestraint.RestraintCode(1), 0);
    AllocLsqRestraint(2);
}

} // namespace
} // namespace vek
