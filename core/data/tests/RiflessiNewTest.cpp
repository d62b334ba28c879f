#include <gtest/gtest.h>

#include <cmath>

#include "core/crystal/CrystalData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class RiflessiNewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocRiflessiNew(2);
        ReflectionStoreSize.ProgramKind = 2;
        AllocRiflessi(2);
        AllocHistoMatc(2, 0);
        ResetReflectionBlocks();
        CrystalData.Reset();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(RiflessiNewTest, GroupsFollowDataKindAndProgram) {
    struct Case {
        int program, derivative, twin;
        bool b, c, d;
    };
    const Case cases[] = {
        {1, 0, 0, false, false, false}, {1, 1, 0, true, false, false}, {1, 0, 1, false, true, false},
        {1, 2, 0, true, true, false},   {2, 1, 0, true, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(::testing::Message() << k.program << " " << k.derivative << " " << k.twin);
        ReflectionStoreSize.ProgramKind = k.program;
        ReflectionStoreSize.nreflDim = 6;
        ReflectionStoreSize.ExtraColumnCount = k.twin == 1 ? 1 : 2;
        ReflectionCounts.DerivativeKind = k.derivative;
        ReflectionCounts.TwinFlag = k.twin;
        AllocRiflessiNew(1);
        EXPECT_EQ(RiflessiNew.RnIndices.cols(), 6u);
        EXPECT_EQ(RiflessiNew.RnAnomalous5.allocated(), k.b);
        EXPECT_EQ(RiflessiNew.RnDerivative9.allocated(), k.c);
        EXPECT_EQ(RiflessiNew.RnFreeClass.allocated(), k.d);
        if (k.c) {
            EXPECT_EQ(RiflessiNew.RnDerivative4.cols(), static_cast<std::size_t>(ReflectionStoreSize.ExtraColumnCount));
        }
        // Release with flags that no longer match what was allocated.
        ReflectionCounts.DerivativeKind = 0;
        ReflectionCounts.TwinFlag = 0;
        ReflectionStoreSize.ProgramKind = 1;
        AllocRiflessiNew(2);
        EXPECT_FALSE(RiflessiNew.Exists());
        EXPECT_FALSE(RiflessiNew.RnDerivative1.allocated());
        EXPECT_FALSE(RiflessiNew.RnFreeClass.allocated());
    }
}

TEST_F(RiflessiNewTest, AllocatingAgainClearsAndGrowsWhenTheCountGrows) {
    ReflectionStoreSize.nreflDim = 3;
    AllocRiflessiNew(1);
    RiflessiNew.RnFObs(2) = 5.0f;
    AllocRiflessiNew(1);
    EXPECT_EQ(RiflessiNew.RnFObs(2), 0.0f);
    // Generated reflections added: the list must hold more.
    ReflectionStoreSize.nreflDim = 8;
    AllocRiflessiNew(1);
    EXPECT_EQ(RiflessiNew.Capacity(), 8);
    EXPECT_EQ(RiflessiNew.RnColumn16.size(), 8u);
    // A smaller count keeps the extents.
    ReflectionStoreSize.nreflDim = 2;
    AllocRiflessiNew(1);
    EXPECT_EQ(RiflessiNew.Capacity(), 8);
    // Anomalous data declared later get their group.
    ReflectionCounts.DerivativeKind = 1;
    AllocRiflessiNew(1);
    EXPECT_TRUE(RiflessiNew.RnAnomalous1.allocated());
    EXPECT_EQ(RiflessiNew.Capacity(), 2);
}

TEST_F(RiflessiNewTest, EmptyListAndReleaseOfNothing) {
    ReflectionStoreSize.nreflDim = 0;
    AllocRiflessiNew(1);
    EXPECT_TRUE(RiflessiNew.Exists());
    EXPECT_EQ(RiflessiNew.RnFObs.size(), 0u);
    AllocRiflessiNew(2);
    ::testing::internal::CaptureStdout();
    AllocRiflessiNew(2);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
}

TEST_F(RiflessiNewTest, FailuresStopTheRun) {
    ReflectionStoreSize.nreflDim = 2;
    AllocationFaults.FailAllocationAt = 4;
    EXPECT_EQ(ExpectFatalStop([] { AllocRiflessiNew(1); }), " RiflessiNew Allocation Error\n");
    EXPECT_TRUE(RiflessiNew.RnColumn16.allocated());
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocRiflessiNew(2); }), " RiflessiNew DeAllocation Error\n");
}

TEST_F(RiflessiNewTest, ScatteringTableFollowsDataAndSpecies) {
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesA(1) = {2.31f, 1.02f, 1.5886f, 0.865f};
    CrystalData.speciesB(1) = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
    CrystalData.speciesC(1) = 0.2156f;
    CrystalData.speciesZ(2) = 8;
    CrystalData.speciesA(2) = {3.0485f, 2.2868f, 1.5463f, 0.867f};
    CrystalData.speciesB(2) = {13.2771f, 5.7011f, 0.3239f, 32.9089f};
    CrystalData.speciesC(2) = 0.2508f;
    ReflectionStoreSize.nreflDim = 3;
    AllocRiflessi(1);
    Riflessi.sinTheta2(1) = 0.0f;
    Riflessi.sinTheta2(2) = 0.1f;
    Riflessi.sinTheta2(3) = 0.25f;
    ReflectionCounts.nrefl = 3;
    FillScatteringTable();
    ASSERT_EQ(ScatteringTable.Table.rows(), 2u);
    ASSERT_EQ(ScatteringTable.Table.cols(), 3u);
    // At s = 0 the form factor is the electron count (International Tables C 6.1.1.4).
    EXPECT_NEAR(ScatteringTable.Table(1, 1), 6.0f, 0.01f);
    EXPECT_NEAR(ScatteringTable.Table(2, 1), 8.0f, 0.01f);
    double f = 0.2508;
    for (int k = 0; k < 4; ++k) f += CrystalData.speciesA(2)[k] * std::exp(-CrystalData.speciesB(2)[k] * 0.1);
    EXPECT_NEAR(ScatteringTable.Table(2, 2), f, 1e-4);
    EXPECT_LT(ScatteringTable.Table(1, 3), ScatteringTable.Table(1, 2));
    // A new data set: the table follows it.
    Riflessi.sinTheta2(2) = 0.0f;
    ReflectionCounts.nrefl = 2;
    FillScatteringTable();
    EXPECT_EQ(ScatteringTable.Table.cols(), 2u);
    EXPECT_NEAR(ScatteringTable.Table(1, 2), 6.0f, 0.01f);
    // A new cell content: the table follows it.
    CrystalData.nSpecies = 1;
    FillScatteringTable();
    EXPECT_EQ(ScatteringTable.Table.rows(), 1u);
    // Unchanged inputs: the table is kept as it is.
    ScatteringTable.Table(1, 1) = -1.0f;
    FillScatteringTable();
    EXPECT_EQ(ScatteringTable.Table(1, 1), -1.0f);
}

TEST_F(RiflessiNewTest, HistoMatcGrowsOnlyAndClears) {
    AllocHistoMatc(1, 10);
    ASSERT_EQ(HistoMatc.HistoMatcRows.cols(), 10u);
    HistoMatc.HistoMatcRows(4, 9) = 2.0f;
    AllocHistoMatc(1, 5);
    EXPECT_EQ(HistoMatc.HistoMatcRows.cols(), 10u);
    EXPECT_EQ(HistoMatc.HistoMatcRows(4, 9), 0.0f);
    AllocHistoMatc(1, 12);
    EXPECT_EQ(HistoMatc.HistoMatcRows.cols(), 12u);
    AllocHistoMatc(2, 0);
    EXPECT_FALSE(HistoMatc.HistoMatcRows.allocated());
    AllocHistoMatc(2, 0);
    ::testing::internal::CaptureStderr();
    AllocationFaults.FailAllocationAt = 1;
    bool stopped = false;
    try {
        AllocHistoMatc(1, 3);
    } catch (const FatalStopCalled&) {
        stopped = true;
    }
    EXPECT_TRUE(stopped);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), " HistoMatc Allocation/Deallocation error\n");
}

TEST_F(RiflessiNewTest, MapArrayBoundsFromZero) {
    Grid3 map;
    AllocMapArray(1, map, {7, 4, 2});
    ASSERT_TRUE(map.allocated());
    EXPECT_EQ(map.extent(1), 7);
    map(6, 3, 1) = 1.5f;
    AllocMapArray(1, map, {9, 9, 9}); // allocated: nothing
    EXPECT_EQ(map.extent(1), 7);
    EXPECT_EQ(map(6, 3, 1), 1.5f);
    AllocMapArray(2, map, {0, 0, 0});
    EXPECT_FALSE(map.allocated());
    AllocationFaults.FailAllocationAt = 1;
    EXPECT_EQ(ExpectFatalStop([&] { AllocMapArray(1, map, {2, 2, 2}); }, " Allocation error"),
              " Map Allocation Error\n");
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST_F(RiflessiNewTest, ElectronDataUseTheMottBetheValueForXrayConstants) {
    // Carbon with X-ray constants standing in for electron ones.
    CrystalData.nSpecies = 1;
    CrystalData.radiationKind = 2;
    CrystalData.speciesXrayFallback(1) = 1;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesA(1) = {2.31f, 1.02f, 1.5886f, 0.865f};
    CrystalData.speciesB(1) = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
    CrystalData.speciesC(1) = 0.2156f;
    ReflectionStoreSize.nreflDim = 1;
    AllocRiflessi(1);
    Riflessi.sinTheta2(1) = 0.1f;
    ReflectionCounts.nrefl = 1;
    FillScatteringTable();
    double f = 0.2156;
    for (int k = 0; k < 4; ++k) f += CrystalData.speciesA(1)[k] * std::exp(-CrystalData.speciesB(1)[k] * 0.1);
    EXPECT_NEAR(ScatteringTable.Table(1, 1), 0.023934 * (6.0 - f) / 0.1, 1e-4);
    // The same constants taken as electron constants are used as they are.
    CrystalData.speciesXrayFallback(1) = 0;
    FillScatteringTable();
    EXPECT_NEAR(ScatteringTable.Table(1, 1), f, 1e-4);
}

} // namespace
} // namespace vek
