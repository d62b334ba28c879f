#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "core/data/Maps.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/WorkSets.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

// Drops every set, whatever state a test left it in.
void ReleaseAll() {
    MapPatterson = MapPattersonSet{};
    RfacMatrix = RfacMatrixSet{};
    MapCont = MapContSet{};
    Contorno = ContornoSet{};
    MapPrint = MapPrintSet{};
    MappaCorrezione = MappaCorrezioneSet{};
    MapShi = MapShiSet{};
    CorrMod = CorrModSet{};
    C_EDM = C_EDMSet{};
}

class WorkSetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        ReleaseAll();
        MapGrids.Reset();
        ReflectionCounts.Reset();
        ReflectionStoreSize.Reset();
        RunFlags.Reset();
    }
    void TearDown() override {
        AllocationFaults.Reset();
        ReleaseAll();
        RunFlags.Reset();
    }
};

std::vector<Grid3*> PattersonMaps() {
    auto& s = MapPatterson;
    return {&s.Map1, &s.Map2, &s.Map3, &s.Map4, &s.Map5, &s.Map6, &s.Map7};
}

TEST_F(WorkSetsTest, PattersonMapsWithoutGridAreEmptyButAllocated) {
    MapGrids.MapGrid = {0, 6, 6};
    AllocMapPatterson(1);
    for (Grid3* g : PattersonMaps()) {
        EXPECT_TRUE(g->allocated());
        EXPECT_EQ(g->size(), 0u);
    }
    AllocMapPatterson(2);
    for (Grid3* g : PattersonMaps()) EXPECT_FALSE(g->allocated());
}

TEST_F(WorkSetsTest, PattersonMapsKeepTheirShapeUntilReleased) {
    MapGrids.MapGrid = {4, 5, 6};
    AllocMapPatterson(1);
    for (Grid3* g : PattersonMaps()) (*g)(3, 4, 5) = 7.0f;
    MapGrids.MapGrid = {8, 8, 8};
    AllocMapPatterson(1);
    // Old shape; maps 1 and 2 keep their data, maps 3 to 7 are cleared.
    const auto maps = PattersonMaps();
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(maps[i]->extent(1), 4);
        EXPECT_EQ(maps[i]->extent(3), 6);
        EXPECT_EQ((*maps[i])(3, 4, 5), i < 2 ? 7.0f : 0.0f);
    }
    AllocMapPatterson(2);
    AllocMapPatterson(1);
    for (Grid3* g : maps) EXPECT_EQ(g->extent(1), 8);
}

TEST_F(WorkSetsTest, EveryModeButOneReleases) {
    for (int32_t mode : {0, 2, 5, -1}) {
        SCOPED_TRACE(mode);
        MapGrids.MapGrid = {2, 2, 2};
        AllocMapPatterson(1);
        AllocMapPatterson(mode);
        for (Grid3* g : PattersonMaps()) EXPECT_FALSE(g->allocated());
    }
    // AllocCorrMod: mode 3 allocates, everything else but 1 and 3 releases.
    for (int32_t mode : {0, 2, 5, -1}) {
        SCOPED_TRACE(mode);
        AllocCorrMod(1);
        AllocCorrMod(3);
        AllocCorrMod(mode);
        EXPECT_FALSE(CorrMod.GridValues1.allocated());
        EXPECT_FALSE(CorrMod.AtomWords.allocated());
    }
}

TEST_F(WorkSetsTest, ReleaseLooksOnlyAtTheFirstArrayOfItsOrder) {
    // Nothing allocated: nothing happens, nothing is written.
    ::testing::internal::CaptureStdout();
    AllocMapPatterson(2);
    AllocC_EDM(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    // A map allocated by a procedure on its own stays when the set is not
    // allocated; mode 1 keeps its shape and clears it; the set's release
    // frees it with the others.
    MapGrids.MapGrid = {3, 3, 3};
    MapPatterson.Map6.Allocate(2, 2, 2);
    MapPatterson.Map6(1, 1, 1) = 4.0f;
    AllocMapPatterson(2);
    EXPECT_TRUE(MapPatterson.Map6.allocated());
    AllocMapPatterson(1);
    EXPECT_EQ(MapPatterson.Map6.extent(1), 2);
    EXPECT_EQ(MapPatterson.Map6(1, 1, 1), 0.0f);
    AllocMapPatterson(2);
    EXPECT_FALSE(MapPatterson.Map6.allocated());
    // C_EDM is released in the order 3-10, 1, 2, 11: arrays 1 and 2 alone do
    // not make the set allocated.
    C_EDM.SavedRestriction.Allocate(5);
    C_EDM.IndexList.Allocate(5);
    AllocC_EDM(2);
    EXPECT_TRUE(C_EDM.SavedRestriction.allocated());
    EXPECT_TRUE(C_EDM.IndexList.allocated());
}

TEST_F(WorkSetsTest, ReleaseStopsAtTheFirstFailureInReleaseOrder) {
    ReflectionStoreSize.nreflDim = 10;
    MapGrids.MapGrid = {2, 2, 2};
    AllocC_EDM(1);
    AllocationFaults.FailReleaseAt = 9; // the ninth release: array 1
    const std::string out = ExpectFatalStop([] { AllocC_EDM(2); });
    EXPECT_EQ(out, " C_EDM DeAllocation Error\n");
    for (AllocArray1<float>* a : {&C_EDM.FirstWeight, &C_EDM.KeptWeight, &C_EDM.NewWeight, &C_EDM.TrialWeight,
                                  &C_EDM.FixedTarget, &C_EDM.Target, &C_EDM.XSave, &C_EDM.Selected})
        EXPECT_FALSE(a->allocated());
    EXPECT_TRUE(C_EDM.SavedRestriction.allocated());
    EXPECT_TRUE(C_EDM.IndexList.allocated());
    EXPECT_TRUE(C_EDM.PattSave.allocated());
}

TEST_F(WorkSetsTest, EveryArrayIsAttemptedBeforeTheFailureIsReported) {
    MapGrids.MapGrid = {2, 3, 4};
    AllocationFaults.FailAllocationAt = 3;
    const std::string out = ExpectFatalStop([] { AllocMapPatterson(1); });
    EXPECT_EQ(out, " MapPatterson Allocation Error\n");
    const auto maps = PattersonMaps();
    for (std::size_t i = 0; i < maps.size(); ++i) {
        SCOPED_TRACE(i + 1);
        EXPECT_EQ(maps[i]->allocated(), i != 2);
    }
}

TEST_F(WorkSetsTest, ArraysOfFourGigabytesOrMoreAreRefused) {
    struct Case {
        std::array<int32_t, 3> grid;
        bool fails;
    };
    const Case cases[] = {
        {{1024, 1024, 1024}, true},      // exactly 2^32 bytes
        {{2000000000, 2000000000, 8}, true}, // the element count itself overflows 32 bits
        {{0, 2000000000, 2000000000}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.grid[0]);
        MapGrids.MapGrid = c.grid;
        if (c.fails) {
            EXPECT_EQ(ExpectFatalStop([] { AllocMapPatterson(1); }), " MapPatterson Allocation Error\n");
            EXPECT_FALSE(MapPatterson.Map1.allocated());
        } else {
            AllocMapPatterson(1);
            EXPECT_TRUE(MapPatterson.Map1.allocated());
        }
        AllocMapPatterson(2);
    }
    // A grid product that is not positive sizes CorrMod's first group at 0.
    MapGrids.MapGrid = {-2, 5, 5};
    AllocCorrMod(1);
    EXPECT_TRUE(CorrMod.GridValues1.allocated());
    EXPECT_EQ(CorrMod.GridValues1.size(), 0u);
    EXPECT_EQ(CorrMod.GridPairs.rows(), 2u);
    EXPECT_EQ(CorrMod.GridPairs.cols(), 0u);
}

// Each ensure-form set: allocation on the current counts with zeros, the
// failure messages of allocation and release on standard output.
TEST_F(WorkSetsTest, EnsureSetsAllocateZerosAndNameThemselvesOnFailure) {
    struct Case {
        const char* name;
        std::function<void(int32_t)> alloc;
        std::function<bool()> allocated;     // first array of the release order
        std::function<float()> firstValue;   // an element of the first array
        std::function<void()> scribble;      // writes into that element
        std::size_t firstSize;
        int32_t allocMode;
    };
    MapGrids.MapGrid = {3, 4, 5};
    ReflectionCounts.nrefl = 7;
    ReflectionStoreSize.nreflDim = 9;
    RunFlags.GuiUp = 1;
    const std::vector<Case> cases = {
        {"MapPatterson", AllocMapPatterson, [] { return MapPatterson.Map1.allocated(); },
         [] { return MapPatterson.Map3(2, 3, 4); }, [] { MapPatterson.Map3(2, 3, 4) = 1.0f; }, 60, 1},
        {"MapCont", AllocMapCont, [] { return MapCont.ContourMap.allocated(); },
         [] { return MapCont.ContourMap(2, 3, 4); }, [] { MapCont.ContourMap(2, 3, 4) = 1.0f; }, 60, 1},
        {"MapPrint", AllocMapPrint, [] { return MapPrint.PrintMap.allocated(); },
         [] { return MapPrint.PrintMap(0, 0, 0); }, [] { MapPrint.PrintMap(0, 0, 0) = 1.0f; }, 60, 1},
        {"MappaCorrezione", AllocMappaCorrezione, [] { return MappaCorrezione.CorrectionMap1.allocated(); },
         [] { return MappaCorrezione.CorrectionMap2(2, 0, 1); },
         [] { MappaCorrezione.CorrectionMap2(2, 0, 1) = 1.0f; }, 60, 1},
        {"MapShi", AllocMapShi, [] { return MapShi.ShiftMap1.allocated(); }, [] { return MapShi.ShiftMap4(1, 1, 1); },
         [] { MapShi.ShiftMap4(1, 1, 1) = 1.0f; }, 60, 1},
        {"CorrMod", AllocCorrMod, [] { return CorrMod.GridValues1.allocated(); },
         [] { return CorrMod.GridPairs(2, 60); }, [] { CorrMod.GridPairs(2, 60) = 1.0f; }, 60, 1},
        {"CorrMod", AllocCorrMod, [] { return CorrMod.AtomWords.allocated(); },
         [] { return CorrMod.ReflectionPairs2(2, 7).f(); }, [] { CorrMod.ReflectionPairs2(2, 7).SetReal(1.0f); }, 0,
         3},
        {"C_EDM", AllocC_EDM, [] { return C_EDM.FirstWeight.allocated(); }, [] { return C_EDM.Selected(9); },
         [] { C_EDM.Selected(9) = 1.0f; }, 9, 1},
        {"Contorno", AllocContorno, [] { return Contorno.ContourPoints.allocated(); },
         [] { return Contorno.ContourPoints(4, 380000); }, [] { Contorno.ContourPoints(4, 380000) = 1.0f; }, 4 * 380000,
         1},
    };
    auto firstSize = [](const Case& c) -> std::size_t {
        const std::string n = c.name;
        if (n == "MapPatterson") return MapPatterson.Map1.size();
        if (n == "MapCont") return MapCont.ContourMap.size();
        if (n == "MapPrint") return MapPrint.PrintMap.size();
        if (n == "MappaCorrezione") return MappaCorrezione.CorrectionMap1.size();
        if (n == "MapShi") return MapShi.ShiftMap1.size();
        if (n == "CorrMod") return c.allocMode == 1 ? CorrMod.GridValues1.size() : CorrMod.AtomWords.size();
        if (n == "C_EDM") return C_EDM.FirstWeight.size();
        return Contorno.ContourPoints.size();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.allocMode));
        c.alloc(c.allocMode);
        ASSERT_TRUE(c.allocated());
        EXPECT_EQ(firstSize(c), c.firstSize);
        c.scribble();
        c.alloc(c.allocMode); // kept, and cleared again
        EXPECT_EQ(c.firstValue(), 0.0f);
        c.alloc(2);
        EXPECT_FALSE(c.allocated());

        AllocationFaults.FailAllocationAt = 1;
        EXPECT_EQ(ExpectFatalStop([&] { c.alloc(c.allocMode); }), " " + std::string(c.name) + " Allocation Error\n");
        AllocationFaults.Reset();
        c.alloc(c.allocMode);
        AllocationFaults.FailReleaseAt = 1;
        EXPECT_EQ(ExpectFatalStop([&] { c.alloc(2); }), " " + std::string(c.name) + " DeAllocation Error\n");
        AllocationFaults.Reset();
        c.alloc(2);
    }
}

TEST_F(WorkSetsTest, ContourSetsWaitForTheGraphicsArea) {
    MapGrids.MapGrid = {4, 4, 4};
    Contorno.ContourCapacity = 17;
    RunFlags.GuiUp = 0;
    AllocMapCont(1);
    AllocContorno(1);
    EXPECT_FALSE(MapCont.ContourMap.allocated());
    EXPECT_FALSE(Contorno.ContourPoints.allocated());
    EXPECT_EQ(Contorno.ContourCapacity, 17);
    // Allocated while the area is open, the sets survive a release asked
    // for after it closed.
    RunFlags.GuiUp = 1;
    AllocMapCont(1);
    AllocContorno(1);
    EXPECT_EQ(Contorno.ContourCapacity, 380000);
    EXPECT_EQ(Contorno.ContourPoints.rows(), 4u);
    EXPECT_EQ(Contorno.ContourPoints.cols(), 380000u);
    RunFlags.GuiUp = 0;
    AllocMapCont(2);
    AllocContorno(2);
    EXPECT_TRUE(MapCont.ContourMap.allocated());
    EXPECT_TRUE(Contorno.ContourPoints.allocated());
}

TEST_F(WorkSetsTest, CorrModGroupsAreIndependent) {
    MapGrids.MapGrid = {2, 2, 2};
    ReflectionCounts.nrefl = 5;
    AllocCorrMod(1);
    AllocCorrMod(3);
    EXPECT_TRUE(CorrMod.GridValues1.allocated());
    EXPECT_EQ(CorrMod.ReflectionPairs1.cols(), 5u);
    EXPECT_EQ(CorrMod.ReflectionWords.size(), 5u);
    AllocCorrMod(2);
    EXPECT_FALSE(CorrMod.GridPairs.allocated());
    EXPECT_FALSE(CorrMod.ReflectionWords.allocated());
    // Only the second group allocated: mode 2 releases it.
    AllocCorrMod(3);
    AllocCorrMod(2);
    EXPECT_FALSE(CorrMod.AtomWords.allocated());
    EXPECT_FALSE(CorrMod.ReflectionPairs2.allocated());
    // A failure in the second group's release is reported after the first
    // group went.
    AllocCorrMod(1);
    AllocCorrMod(3);
    AllocationFaults.FailReleaseAt = 4;
    EXPECT_EQ(ExpectFatalStop([] { AllocCorrMod(2); }), " CorrMod DeAllocation Error\n");
    EXPECT_FALSE(CorrMod.GridPairs.allocated());
    EXPECT_TRUE(CorrMod.AtomWords.allocated());
}

// RfacMatrix: replaced at the current counts by every mode 1, messages on
// the listing.
class RfacMatrixTest : public WorkSetsTest {
protected:
    void SetUp() override {
        WorkSetsTest::SetUp();
        listing_ = std::tmpfile();
        ASSERT_NE(listing_, nullptr);
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        WorkSetsTest::TearDown();
    }
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        for (int c; (c = std::fgetc(listing_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::FILE* listing_ = nullptr;
};

TEST_F(RfacMatrixTest, EveryAllocationTakesTheCurrentCounts) {
    // No phasing block planned: two empty tables, nothing reported.
    RfacMatrix.ntrial = -4;
    RfacMatrix.nblock = 0;
    AllocRfacMatrix(1);
    EXPECT_TRUE(RfacMatrix.TrialChartTable.allocated());
    EXPECT_EQ(RfacMatrix.SavedChartTable.size(), 0u);
    RfacMatrix.ntrial = 50;
    RfacMatrix.nblock = 3;
    AllocRfacMatrix(1);
    for (AllocArray3<float>* t : {&RfacMatrix.TrialChartTable, &RfacMatrix.SavedChartTable}) {
        EXPECT_EQ(t->extent(1), 8u);
        EXPECT_EQ(t->extent(2), 50u);
        EXPECT_EQ(t->extent(3), 3u);
    }
    RfacMatrix.ntrial = 10;
    AllocRfacMatrix(1);
    EXPECT_EQ(RfacMatrix.TrialChartTable.extent(2), 10u);
    EXPECT_EQ(Listing(), "");
}

TEST_F(RfacMatrixTest, FailuresAreWrittenToTheListing) {
    RfacMatrix.ntrial = 5;
    RfacMatrix.nblock = 1;
    AllocationFaults.FailAllocationAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocRfacMatrix(1); }), "");
    EXPECT_EQ(Listing(), " RfacMatrix Allocation Error\n");
    AllocationFaults.Reset();
    AllocRfacMatrix(1);
    AllocationFaults.FailReleaseAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocRfacMatrix(2); }), "");
    EXPECT_NE(Listing().find(" RfacMatrix DeAllocation Error\n"), std::string::npos);
}

TEST_F(RfacMatrixTest, AFailedReleaseBeforeTheNewAllocation) {
    RfacMatrix.ntrial = 5;
    RfacMatrix.nblock = 2;
    AllocRfacMatrix(1);
    // The second table's release fails: it counts as freed and is allocated
    // anew without complaint.
    AllocationFaults.FailReleaseAt = 2;
    RfacMatrix.ntrial = 6;
    AllocRfacMatrix(1);
    EXPECT_EQ(RfacMatrix.SavedChartTable.extent(2), 6u);
    EXPECT_EQ(Listing(), "");
    // The first table's release fails: the second is still allocated, so its
    // allocation fails and the run stops.
    AllocationFaults.FailReleaseAt = 1;
    ExpectFatalStop([] { AllocRfacMatrix(1); });
    EXPECT_EQ(Listing(), " RfacMatrix Allocation Error\n");
}

} // namespace
} // namespace vek
