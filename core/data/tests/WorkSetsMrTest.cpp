#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "WorkSetsFixture.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class MrWorkSetsTest : public testing_support::WorkSetFixture {};

TEST_F(MrWorkSetsTest, FinaleAndModelModificationExtents) {
    MrCounts.MrSolutionCount = 1;
    MrCounts.MrModelCount = 2;
    MrCounts.FinaleCount = 1;
    AllocFinale(1);
    EXPECT_EQ(Finale.Finale1.extent(1), 2u);
    EXPECT_EQ(Finale.Finale1.extent(2), 2u);
    EXPECT_EQ(Finale.Finale1.extent(3), 7u);
    EXPECT_EQ(Finale.Finale2.rows(), 2u);
    EXPECT_EQ(Finale.Finale2.cols(), 2u);
    EXPECT_EQ(Finale.Finale3.size(), 1u);
    AllocFinale(2);
    MrCounts.MrSolutionCount = 5;
    AllocFinale(1);
    EXPECT_EQ(Finale.Finale1.extent(1), 5u);

    ReflectionStoreSize.nreflDim = 50;
    MrCounts.ModModelCount = 1;
    AllocModModel(1);
    for (AllocArray2<Word4>* a : {&ModModel.Mod1, &ModModel.Mod2, &ModModel.Mod3}) {
        EXPECT_EQ(a->rows(), 1u);
        EXPECT_EQ(a->cols(), 1u);
    }
    EXPECT_TRUE(ModModel.Mod4.allocated());
    EXPECT_EQ(ModModel.Mod4.size(), 0u);
    EXPECT_EQ(ModModel.Mod5.size(), 0u);
    EXPECT_EQ(ModModel.Mod6.size(), 0u);
    AllocModModel(2);
    MrCounts.ModModelCount = 3;
    AllocModModel(1);
    EXPECT_EQ(ModModel.Mod5.extent(1), 2u);
    EXPECT_EQ(ModModel.Mod5.extent(2), 500u);
    EXPECT_EQ(ModModel.Mod5.extent(3), 3u);
}

TEST_F(MrWorkSetsTest, FinalSolutionComponentsFollowTheLargestCopyCount) {
    ImportState.ModelSlotCount = 3;
    ModelCopyCount.Set(1, 1);
    ModelCopyCount.Set(2, 3);
    ModelCopyCount.Set(3, 2);
    MrCounts.FinalSolutionCount = 2;
    AllocFinalSolution(1);
    ASSERT_EQ(FinalSolution.Records.size(), 2u);
    for (const FinalSolutionRecord& r : FinalSolution.Records) {
        for (const AllocArray3<Word4>* f : {&r.Field1, &r.Field2}) {
            EXPECT_EQ(f->extent(1), 3u);
            EXPECT_EQ(f->extent(2), 3u);
            EXPECT_EQ(f->extent(3), 3u);
        }
        EXPECT_EQ(r.Field6.rows(), 3u);
        EXPECT_EQ(r.Field6.cols(), 3u);
        EXPECT_EQ(r.Field3, Word4{});
    }
    // Kept by a second mode 1, components cleared again.
    FinalSolution.Records[1].Field6(3, 3).SetInt(4);
    FinalSolution.Records[1].Field4.SetInt(9);
    MrCounts.FinalSolutionCount = 6;
    AllocFinalSolution(1);
    EXPECT_EQ(FinalSolution.Records.size(), 2u);
    EXPECT_EQ(FinalSolution.Records[1].Field6(3, 3), Word4{});
    EXPECT_EQ(FinalSolution.Records[1].Field4.i(), 9);
    AllocFinalSolution(2);
    EXPECT_FALSE(FinalSolution.allocated);
    EXPECT_TRUE(FinalSolution.Records.empty());
    // No models: L = 0, empty components.
    ImportState.ModelSlotCount = 0;
    AllocFinalSolution(1);
    EXPECT_EQ(FinalSolution.Records[0].Field1.size(), 0u);
    EXPECT_TRUE(FinalSolution.Records[0].Field1.allocated());
}

TEST_F(MrWorkSetsTest, TranslationRecordCount) {
    MrCounts.FinaleCount = 4;
    MrCounts.MrTranslationCounts = {2, 3, 5};
    MrCounts.TranslationReflCount = 11;
    struct Case {
        int32_t runSwitch, ops, centro, t;
    };
    for (const Case& c : {Case{1, 4, 0, 1}, Case{1, 1, 0, 1}, Case{0, 1, 0, 4}, Case{0, 1, 1, 30}, Case{0, 2, 0, 30}}) {
        SCOPED_TRACE(std::to_string(c.runSwitch) + " " + std::to_string(c.ops) + " " + std::to_string(c.centro));
        MrCounts.MrRunSwitch = c.runSwitch;
        SymmetryData.opCount = c.ops;
        SymmetryData.centro = c.centro;
        AllocTraslaSolution(1);
        EXPECT_EQ(MrCounts.TranslationRecordCount, c.t);
        EXPECT_EQ(AllocaTraslaSolution.Solutions1.size(), static_cast<std::size_t>(c.t));
        EXPECT_EQ(AllocaTraslaSolution.Solutions2.size(), static_cast<std::size_t>(c.t));
        EXPECT_EQ(AllocaTraslaSolution.Trasla4.size(), static_cast<std::size_t>(c.t));
        EXPECT_EQ(AllocaTraslaSolution.Trasla6.size(), 11u);
        AllocTraslaSolution(2);
        EXPECT_FALSE(AllocaTraslaSolution.Solutions1.allocated());
        EXPECT_FALSE(AllocaTraslaSolution.Trasla3.allocated());
    }
    // Two release groups: array 2 with 3 and 4, array 1 with 5 and 6.
    AllocTraslaSolution(1);
    ASSERT_EQ(AllocaTraslaSolution.Solutions2.Release(), 0);
    AllocTraslaSolution(2);
    EXPECT_TRUE(AllocaTraslaSolution.Trasla3.allocated());
    EXPECT_FALSE(AllocaTraslaSolution.Trasla5.allocated());
    AllocationFaults.FailReleaseAt = 1;
    AllocaTraslaSolution = AllocaTraslaSolutionSet{};
    AllocTraslaSolution(1);
    EXPECT_EQ(ExpectFatalStop([] { AllocTraslaSolution(2); }), " AllocaTraslaSolution DeAllocation Error\n");
    EXPECT_TRUE(AllocaTraslaSolution.Solutions2.allocated());
    EXPECT_FALSE(AllocaTraslaSolution.Trasla6.allocated());
}

TEST_F(MrWorkSetsTest, RotationStageAndSolutionRecords) {
    SymmetryData.opCount = 4;
    SymmetryData.centro = 1;
    MrCounts.RuotaRiflessiCount = 6;
    AllocRuotaRiflessi(1);
    EXPECT_EQ(RuotaRiflessi.Ruota2.extent(1), 8u);
    EXPECT_EQ(RuotaRiflessi.Ruota3.extent(1), 8u);
    EXPECT_EQ(RuotaRiflessi.Ruota3.extent(3), 6u);
    EXPECT_EQ(RuotaRiflessi.Ruota4.rows(), 2u);
    // Release order 1, 2, 3, 4, 5, 7, 8, 6: the sixth release (array 7) fails.
    AllocationFaults.FailReleaseAt = 6;
    EXPECT_EQ(ExpectFatalStop([] { AllocRuotaRiflessi(2); }), " RuotaRiflessi DeAllocation Error\n");
    EXPECT_FALSE(RuotaRiflessi.Ruota5.allocated());
    EXPECT_TRUE(RuotaRiflessi.Ruota7.allocated());
    EXPECT_TRUE(RuotaRiflessi.Ruota6.allocated());

    MrCounts.SolutionsCount = 10;
    AllocSolutions(1);
    ASSERT_EQ(Solutions.Records.size(), 10u);
    EXPECT_EQ(Solutions.Records(10).Score, -10000.0f);
    Solutions.Records(4).Score = 0.8f;
    Solutions.Records(4).Lead[6].SetInt(3);
    MrCounts.SolutionsCount = 20;
    AllocSolutions(1);
    EXPECT_EQ(Solutions.Records.size(), 10u);
    EXPECT_EQ(Solutions.Records(4).Score, -10000.0f);
    EXPECT_EQ(Solutions.Records(4).Lead[6].i(), 3);
    AllocationFaults.Reset();
    AllocationFaults.FailReleaseAt = 2; // array 3, released second
    EXPECT_EQ(ExpectFatalStop([] { AllocSolutions(2); }), " Solutions DeAllocation Error\n");
    EXPECT_TRUE(Solutions.Solutions2.allocated());
}

TEST_F(MrWorkSetsTest, SecondReflectionListLookupCounts) {
    ReflectionCounts.HklMax[0] = 3;
    ReflectionCounts.HklMax[1] = 2;
    ReflectionCounts.HklMax[2] = 1;
    ReflectionStoreSize.nreflDim = 20;
    MrCounts.RiflessiCCount = 12;
    MrCounts.DirectivesDataFlag = 0;
    AllocRiflessi_c(1);
    EXPECT_EQ(MrCounts.K2, 3);
    EXPECT_EQ(MrCounts.K1, 15);
    EXPECT_EQ(MrCounts.RiflessiCMaxCode, 52);
    ASSERT_EQ(Riflessi_c.RcLookup.size(), 52u);
    for (std::size_t i = 1; i <= 52; ++i) EXPECT_EQ(Riflessi_c.RcLookup(i), Word4{});
    EXPECT_EQ(Riflessi_c.RcIndices.rows(), 3u);
    EXPECT_EQ(Riflessi_c.RcIndices.cols(), 12u);
    EXPECT_EQ(Riflessi_c.Rc5.size(), 20u);
    EXPECT_FALSE(Riflessi_c.Rc6.allocated());
    EXPECT_FALSE(Riflessi_c.Rc10.allocated());
    // With the data flag set, arrays 6 to 10 by the saved operator count.
    MrCounts.DirectivesDataFlag = 1;
    SymmetryData.savedOpCount = 2;
    SymmetryData.savedCentro = 1;
    Riflessi_c.Rc3(12).SetInt(5);
    AllocRiflessi_c(1);
    EXPECT_EQ(Riflessi_c.Rc3(12), Word4{});
    EXPECT_EQ(Riflessi_c.Rc8.extent(1), 4u);
    EXPECT_EQ(Riflessi_c.Rc8.extent(2), 4u);
    EXPECT_EQ(Riflessi_c.Rc8.extent(3), 3u);
    EXPECT_EQ(Riflessi_c.Rc8.extent(4), 20u);
    EXPECT_EQ(Riflessi_c.Rc9.size(), 12u);
    // Array 11 belongs to its user and goes with the release.
    Riflessi_c.Rc11.Allocate(3);
    AllocRiflessi_c(2);
    EXPECT_FALSE(Riflessi_c.RcLookup.allocated());
    EXPECT_FALSE(Riflessi_c.Rc10.allocated());
    EXPECT_FALSE(Riflessi_c.Rc11.allocated());
}

TEST_F(MrWorkSetsTest, SavedCopiesComeBackAtTheRestore) {
    ReflectionStoreSize.nreflDim = 4;
    MrCounts.RiflessiCCount = 2;
    MrCounts.DirectivesDataFlag = 1;
    SymmetryData.savedOpCount = 1;
    SymmetryData.opCount = 2;
    MrCounts.RuotaRiflessiCount = 3;
    AllocRiflessi_c(1);
    AllocRuotaRiflessi(1);
    for (std::size_t i = 1; i <= 4; ++i) Riflessi_c.Rc5(i).SetReal(static_cast<float>(i));
    Riflessi_c.Rc8(4, 1, 3, 4).SetInt(7);
    RuotaRiflessi.Ruota4(2, 3).SetInt(-2);
    AllocRiflessi_mio(1);
    // The copies take the sources' shapes (array 8 by the saved operators).
    EXPECT_EQ(Riflessi_mio.Save3.extent(2), 1u);
    // The step changes the arrays, the restore gives the saved ones back.
    Riflessi_c.Rc5(2).SetReal(-9.0f);
    EXPECT_EQ(Riflessi_c.Rc6.Release(), 0);
    ASSERT_EQ(Riflessi_c.Rc6.Allocate(3, 2, 10), 0);
    Riflessi_c.Rc8(4, 1, 3, 4).SetInt(0);
    RuotaRiflessi.Ruota4(2, 3).SetInt(0);
    AllocRiflessi_mio(2);
    EXPECT_EQ(Riflessi_c.Rc5(2).f(), 2.0f);
    EXPECT_EQ(Riflessi_c.Rc6.extent(3), 4u);
    EXPECT_EQ(Riflessi_c.Rc8(4, 1, 3, 4).i(), 7);
    EXPECT_EQ(RuotaRiflessi.Ruota4(2, 3).i(), -2);
    for (bool a : {Riflessi_mio.Save1.allocated(), Riflessi_mio.Save2.allocated(), Riflessi_mio.Save3.allocated(),
                   Riflessi_mio.Save4.allocated(), Riflessi_mio.Save5.allocated()})
        EXPECT_FALSE(a);
    // A restore without a save does nothing.
    Riflessi_c.Rc5(1).SetReal(-1.0f);
    AllocRiflessi_mio(2);
    EXPECT_EQ(Riflessi_c.Rc5(1).f(), -1.0f);
    // Array 6 absent at the save: save array 1 goes, and the restore does
    // nothing; the other copies stay.
    AllocRiflessi_c(2);
    MrCounts.DirectivesDataFlag = 0;
    AllocRiflessi_c(1);
    AllocRiflessi_mio(1);
    EXPECT_FALSE(Riflessi_mio.Save1.allocated());
    EXPECT_TRUE(Riflessi_mio.Save4.allocated());
    Riflessi_c.Rc5(1).SetReal(6.0f);
    AllocRiflessi_mio(2);
    EXPECT_EQ(Riflessi_c.Rc5(1).f(), 6.0f);
    EXPECT_TRUE(Riflessi_mio.Save4.allocated());
}

TEST_F(MrWorkSetsTest, ARestoreWithoutRotationArraysStillFreesTheCopies) {
    // The rotation stage never ran: its array 4 is not allocated at the
    // save, so neither is the fifth copy; the restore frees the others and
    // goes on.
    ReflectionStoreSize.nreflDim = 3;
    MrCounts.RiflessiCCount = 2;
    MrCounts.DirectivesDataFlag = 1;
    AllocRiflessi_c(1);
    Riflessi_c.Rc7(3).SetInt(12);
    AllocRiflessi_mio(1);
    EXPECT_FALSE(Riflessi_mio.Save5.allocated());
    Riflessi_c.Rc7(3).SetInt(0);
    ::testing::internal::CaptureStdout();
    AllocRiflessi_mio(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(Riflessi_c.Rc7(3).i(), 12);
    EXPECT_FALSE(Riflessi_mio.Save1.allocated());
    EXPECT_FALSE(Riflessi_mio.Save2.allocated());
    EXPECT_FALSE(RuotaRiflessi.Ruota4.allocated());
}

TEST_F(MrWorkSetsTest, AuxiliaryReflectionArrays) {
    ::testing::internal::CaptureStdout();
    AllocRiflessi_App(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    ReflectionStoreSize.nreflDim = 8;
    AllocRiflessi_App(1);
    Riflessi_App.App3(8).SetReal(1.0f);
    AllocRiflessi_App(1);
    EXPECT_EQ(Riflessi_App.App3(8), Word4{});
    // Each release is attempted after a failure.
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocRiflessi_App(2); }), " Riflessi_App DeAllocation Error\n");
    EXPECT_TRUE(Riflessi_App.App1.allocated());
    EXPECT_FALSE(Riflessi_App.App2.allocated());
    EXPECT_FALSE(Riflessi_App.App3.allocated());
}

// The allocation and release messages of every set of this file, and the
// unit each goes to.
TEST_F(MrWorkSetsTest, EverySetNamesItselfOnFailure) {
    struct Case {
        const char* allocMessage;
        bool allocOnListing;
        const char* releaseMessage;
        std::function<void(int32_t)> alloc;
        int32_t releaseFaultAt = 1;
        std::function<void()> prepare = [] {};
    };
    auto setCounts = [] {
        ReflectionStoreSize.nreflDim = 3;
        MrCounts.RuotaRiflessiCount = 2;
        MrCounts.SolutionsCount = 2;
        MrCounts.MrSolutionCount = 2;
        MrCounts.FinalSolutionCount = 2;
        MrCounts.ModModelCount = 2;
        MrCounts.RiflessiCCount = 2;
    };
    const std::vector<Case> cases = {
        {"RuotaRiflessi Allocation error", true, "RuotaRiflessi DeAllocation Error", AllocRuotaRiflessi},
        {"AllocaTraslaSolution Allocation error", true, "AllocaTraslaSolution DeAllocation Error",
         AllocTraslaSolution},
        {"Solutions Allocation Error", false, "Solutions DeAllocation Error", AllocSolutions},
        {"Finale Allocation error", true, "Finale DeAllocation Error", AllocFinale},
        {"FinalSolution Allocation error", true, "FinalSolution DeAllocation Error", AllocFinalSolution,
         7}, // the record array, after the three components of two records
        {"ModModel Allocation error", true, "ModModel DeAllocation Error", AllocModModel},
        {"Riflessi_c Allocation error", true, "Riflessi_c DeAllocation Error", AllocRiflessi_c},
        {"Riflessi_mio Allocation error", true, "Riflessi_mio DeAllocation Error", AllocRiflessi_mio, 1,
         [] { // something to save: Riflessi_c with its arrays 6 to 10
             MrCounts.DirectivesDataFlag = 1;
             AllocRiflessi_c(1);
         }},
        {"Riflessi_App Allocation Error", false, "Riflessi_App DeAllocation Error", AllocRiflessi_App},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.allocMessage);
        setCounts();
        const std::string before = Listing();
        AllocationFaults.FailAllocationAt = 1;
        const std::string out = ExpectFatalStop([&] { c.alloc(1); });
        const std::string line = " " + std::string(c.allocMessage) + "\n";
        if (c.allocOnListing) {
            EXPECT_EQ(out, "");
            EXPECT_EQ(Listing().substr(before.size()), line);
        } else {
            EXPECT_EQ(out, line);
        }
        // The run would have ended: start again from nothing.
        AllocationFaults.Reset();
        testing_support::DropAllWorkSets();
        setCounts();
        c.prepare();
        c.alloc(1);
        AllocationFaults.FailReleaseAt = c.releaseFaultAt;
        EXPECT_EQ(ExpectFatalStop([&] { c.alloc(2); }), " " + std::string(c.releaseMessage) + "\n");
        AllocationFaults.Reset();
        c.alloc(2);
    }
}

} // namespace
} // namespace vek
