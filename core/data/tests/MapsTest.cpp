#include <gtest/gtest.h>

#include "core/data/Maps.h"
#include "core/data/ModelCounts.h"
#include "TestSupport.h"
#include "core/util/Errors.h"
#include "core/util/Listing.h"

#include <unistd.h>

#include <cstdio>

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

int planDrops = 0;

class MapsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocMappa(2);
        AllocMaps(2);
        AllocMaptest(2);
        AllocSkeleton(2);
        AllocClusterWork(2, 0);
        MapGrids.Reset();
        ImportState.Reset();
        planDrops = 0;
        MapFftPlanHooks.DestroyFftPlans = [] { ++planDrops; };
    }
    void TearDown() override {
        SetUp();
        MapFftPlanHooks.Reset();
    }
};

TEST_F(MapsTest, RealAndTransformGridExtents) {
    for (auto [nx, half] : {std::pair{7, 4}, std::pair{8, 5}}) {
        SCOPED_TRACE(nx);
        MapGrids.MapGrid = {nx, 6, 5};
        AllocMappa(1);
        EXPECT_EQ(Mappa.MapCurrent.extent(1), nx);
        EXPECT_EQ(Mappa.MapTransform.extent(1), half); // indices 0..nx/2
        EXPECT_EQ(Mappa.MapTransform.extent(3), 5);
        Mappa.MapTransform(half - 1, 5, 4) = {1.0f, 2.0f};
        AllocMappa(2);
    }
}

TEST_F(MapsTest, GridsTooLargeAreRefusedBeforeAllocating) {
    // 1000^3 points would take 20 GB in the five arrays; 2000^3 cannot be
    // indexed at all. Neither allocates anything, and the program stays up.
    std::FILE* listing = std::tmpfile();
    AttachUnit(6, listing);
    for (int32_t n : {2000, 1000}) {
        SCOPED_TRACE(n);
        MapGrids.MapGrid = {n, n, n};
        if (n == 1000 && sysconf(_SC_PHYS_PAGES) * static_cast<double>(sysconf(_SC_PAGESIZE)) > 2.0e10) continue;
        EXPECT_THROW(AllocMappa(1), ProcedureError);
        EXPECT_FALSE(Mappa.MapCurrent.allocated());
        EXPECT_FALSE(Mappa.MapTransform.allocated());
    }
    std::fflush(listing);
    std::rewind(listing);
    char buf[256] = {};
    ASSERT_NE(std::fgets(buf, sizeof buf, listing), nullptr);
    EXPECT_STREQ(buf, " Map grid 2000 x 2000 x 2000 (8000000000 points) is too large for the map arrays\n");
    AttachUnit(6, nullptr);
    std::fclose(listing);
}

TEST_F(MapsTest, MappaClearsAndDropsPlansAtEveryCall) {
    MapGrids.MapGrid = {4, 4, 4};
    AllocMappa(1);
    EXPECT_EQ(planDrops, 1);
    EXPECT_TRUE(Mappa.MapModify.allocated());
    Mappa.MapCurrent(3, 3, 3) = 5.0f;
    Mappa.MapModify(1, 1, 1) = 2.0f;
    AllocMappa(1);
    EXPECT_EQ(planDrops, 2);
    EXPECT_EQ(Mappa.MapCurrent(3, 3, 3), 0.0f);
    EXPECT_EQ(Mappa.MapModify(1, 1, 1), 2.0f); // created earlier: kept
    AllocMappa(2);
    ImportState.MrMode = 1;
    AllocMappa(1);
    EXPECT_FALSE(Mappa.MapModify.allocated());
}

TEST_F(MapsTest, MapsKeepsItsGridUntilFreed) {
    MapGrids.MapsGrid = {3, 3, 3};
    AllocMaps(1);
    Maps.MapsDensity(2, 2, 2) = 1.0f;
    MapGrids.MapsGrid = {9, 9, 9};
    AllocMaps(1);
    EXPECT_EQ(Maps.MapsDensity.extent(1), 3);
    EXPECT_EQ(Maps.MapsDensity(2, 2, 2), 1.0f);
    AllocMaps(2);
    AllocMaps(1);
    EXPECT_EQ(Maps.MapsDensity.extent(1), 9);
    EXPECT_EQ(Maps.MapsTransform.extent(1), 5);
}

TEST_F(MapsTest, ClusterWorkExtents) {
    const struct { int n; std::size_t steps, items; } cases[] = {{0, 0, 0}, {1, 0, 1}, {5, 4, 5}};
    for (auto c : cases) {
        SCOPED_TRACE(c.n);
        AllocClusterWork(1, c.n);
        EXPECT_EQ(ClusterWork.ClusterStepDistance.size(), c.steps);
        EXPECT_EQ(ClusterWork.ClusterStepSecond.size(), c.steps);
        EXPECT_EQ(ClusterWork.ClusterItemIndex.size(), c.items);
        AllocClusterWork(2, 0);
    }
}

TEST_F(MapsTest, FailuresNameTheirSetAndUnit) {
    MapGrids.MapGrid = {2, 2, 2};
    AllocationFaults.FailAllocationAt = 2;
    EXPECT_EQ(ExpectFatalStop([] { AllocMappa(1); }), " Map Allocation Error\n");
    AllocationFaults.Reset();
    AllocationFaults.FailAllocationAt = 1;
    // The listing goes to standard output before the run opens its file.
    EXPECT_EQ(ExpectFatalStop([] { AllocMaptest(1); }, " Allcation error"), " Maptest Allocation Error\n");
    AllocationFaults.FailAllocationAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocSkeleton(1); }, " Allocation error"), " Skeleton Allocation Error\n");
    AllocationFaults.Reset();
    // Freeing sets that were never allocated reports nothing.
    ::testing::internal::CaptureStdout();
    AllocMaps(2);
    AllocClusterWork(2, 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

} // namespace
} // namespace vek
