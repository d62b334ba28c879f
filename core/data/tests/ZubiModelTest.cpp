#include <gtest/gtest.h>

#include "core/data/Connectivity.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

class ZubiModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ThrowOnFatalStop();
        AllocationFaults.Reset();
        AllocZubiModel(2);
        AllocConnectivity(99);
        ImportState.Reset();
        AtomCounts.Reset();
        ModelCopyCount.Reset();
        CurrentModel = 1;
    }
    void TearDown() override { SetUp(); }
};

TEST_F(ZubiModelTest, ModeZeroGivesTheInitialSlotValuesAndNeverResizes) {
    ImportState.ModelSlotCount = 3;
    AllocZubiModel(0);
    for (std::size_t n = 1; n <= 3; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ZubiModel.ModelAtomCount(n), 0);
        EXPECT_EQ(ZubiModel.ModelScale(n), -1.0f);
        EXPECT_EQ(ZubiModel.ModelOverallB(n), 3.0f);
        EXPECT_EQ(ZubiModel.ModelExtinction(n), 0.0f);
        EXPECT_EQ(ZubiModel.ModelPolarity(n), 0.0f);
        EXPECT_EQ(ZubiModel.ModelTwinning(n), 0.0f);
        for (std::size_t i = 1; i <= 5; ++i) EXPECT_EQ(ZubiModel.ModelOverallExtra(i, n), 0.0f);
        EXPECT_FALSE(ZubiModel.Record(static_cast<int>(n)).Allocated());
    }
    ZubiModel.ModelScale(2) = 0.8f;
    ImportState.ModelSlotCount = 5;
    AllocZubiModel(0);
    EXPECT_EQ(ZubiModel.ModelScale.size(), 3u);
    EXPECT_EQ(ZubiModel.ModelRecords.size(), 3u);
    EXPECT_EQ(ZubiModel.ModelScale(2), 0.8f);
}

TEST_F(ZubiModelTest, RecordCreationShapesAndInitialValues) {
    ImportState.ModelSlotCount = 2;
    AllocZubiModel(0);
    ZubiModel.ModelAtomCount(2) = 4;
    ModelCopyCount.Set(2, 3);
    CurrentModel = 2;
    AllocZubiModel(1);
    ModelRecord& r = ZubiModel.Record(2);
    ASSERT_TRUE(r.Allocated());
    EXPECT_EQ(r.MrAtomLayer5.extent(1), 5u);
    EXPECT_EQ(r.MrAtomLayer5.extent(2), 4u);
    EXPECT_EQ(r.MrAtomLayer5.extent(3), 3u);
    EXPECT_EQ(r.MrFixed2.rows(), 18u);
    EXPECT_EQ(r.MrFixed2.cols(), 2u);
    EXPECT_EQ(r.MrLayerValue.size(), 3u);
    EXPECT_EQ(r.MrAtom4b.cols(), 4u);
    EXPECT_EQ(r.MrAtomText4c.extent(2), 3u);
    // Only the last layer receives initial values.
    EXPECT_EQ(r.MrAtomLayerF(4, 3), -1);
    EXPECT_EQ(r.MrAtomText4a.Get(2, 3), "    ");
    EXPECT_EQ(r.MrAtomLabel.Get(4), std::string(16, ' '));
    EXPECT_EQ(ZubiModel.Pair(2).MrSerial(3), 3);
    EXPECT_EQ(ZubiModel.Pair(2).MrActive(4), 1);
    EXPECT_FALSE(ZubiModel.Record(1).Allocated());
}

TEST_F(ZubiModelTest, ExistingRecordIsLeftAsItIs) {
    ImportState.ModelSlotCount = 1;
    AllocZubiModel(0);
    ZubiModel.ModelAtomCount(1) = 2;
    ModelCopyCount.Set(1, 1);
    AllocZubiModel(1);
    ZubiModel.Record(1).MrAtomLayerB(2, 1) = 4.5f;
    ZubiModel.ModelAtomCount(1) = 50;
    int32_t status = -1;
    AllocModelRecord(1, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ZubiModel.Record(1).MrAtomLayerB.rows(), 2u);
    EXPECT_EQ(ZubiModel.Record(1).MrAtomLayerB(2, 1), 4.5f);
}

TEST_F(ZubiModelTest, EmptyCountsStillGiveSpeciesTables) {
    ImportState.ModelSlotCount = 1;
    AllocZubiModel(0);
    for (auto [w, a] : {std::pair{0, 1}, std::pair{5, 0}, std::pair{-3, -1}}) {
        SCOPED_TRACE(::testing::Message() << w << " " << a);
        ZubiModel.ModelAtomCount(1) = w;
        ModelCopyCount.Set(1, a);
        int32_t status = -1;
        AllocModelRecord(1, status);
        EXPECT_EQ(status, 0);
        const ModelRecord& r = ZubiModel.Record(1);
        EXPECT_EQ(r.MrFixedA.size(), 18u);
        EXPECT_EQ(r.MrFixed4b.cols(), 18u);
        EXPECT_EQ(r.MrAtomA.size(), static_cast<std::size_t>(std::max(w, 0)));
        EXPECT_EQ(r.MrAtomLayerF.cols(), static_cast<std::size_t>(std::max(a, 0)));
        FreeModelRecord(1, status);
        EXPECT_EQ(status, 0);
    }
}

TEST_F(ZubiModelTest, FreeingTwiceReportsTheSecondTime) {
    ImportState.ModelSlotCount = 1;
    AllocZubiModel(0);
    ZubiModel.ModelAtomCount(1) = 3;
    ModelCopyCount.Set(1, 1);
    AllocZubiModel(1);
    int32_t status = -1;
    FreeModelRecord(1, status);
    EXPECT_EQ(status, 0);
    FreeModelRecord(1, status);
    EXPECT_EQ(status, 37);
    EXPECT_FALSE(ZubiModel.Record(1).Allocated());
}

TEST_F(ZubiModelTest, SequenceAndAllocationErrors) {
    EXPECT_EQ(ExpectFatalStop([] { AllocZubiModel(1); }), " ZubiModel Allocation-sequence Error\n");
    ImportState.ModelSlotCount = 1;
    AllocZubiModel(0);
    ZubiModel.ModelAtomCount(1) = 3;
    AllocationFaults.FailAllocationAt = 12;
    EXPECT_EQ(ExpectFatalStop([] { AllocZubiModel(1); }), " ZubiModel Allocation Error\n");
    // Freeing a never-allocated set does nothing.
    AllocationFaults.Reset();
    AllocZubiModel(2);
    AllocZubiModel(2);
    EXPECT_FALSE(ZubiModel.ModelAtomCount.allocated());
}

TEST_F(ZubiModelTest, ConnectivityModes) {
    EXPECT_EQ(ExpectFatalStop([] { AllocConnectivity(1); }), " Connectivity Allocation-sequence Error\n");
    AllocConnectivity(99); // never allocated: nothing
    ImportState.ModelSlotCount = 2;
    AtomCounts.BondCapacity = 9800;
    AllocConnectivity(0);
    ASSERT_EQ(Connectivity.ConnectivityCount.size(), 2u);
    CurrentModel = 2;
    AllocConnectivity(2); // no table yet: nothing
    Connectivity.ConnectivityCount(2) = 0;
    AllocConnectivity(1);
    AllocArray2<float>& t = Connectivity.Slot(2).BondEntries;
    ASSERT_EQ(t.rows(), 4u);
    ASSERT_EQ(t.cols(), 9800u);
    for (std::size_t j = 1; j <= 4; ++j)
        for (std::size_t i = 1; i <= 4; ++i) t(i, j) = 7.0f;
    Connectivity.ConnectivityCount(2) = 2;
    AtomCounts.BondCapacity = 20000; // an existing table keeps its capacity
    AllocConnectivity(1);
    EXPECT_EQ(t.cols(), 9800u);
    EXPECT_EQ(t(4, 2), 0.0f);
    EXPECT_EQ(t(1, 3), 7.0f);
    // Mode 0 again changes nothing, even with more slots.
    ImportState.ModelSlotCount = 4;
    AllocConnectivity(0);
    EXPECT_EQ(Connectivity.ModelConnectivity.size(), 2u);
    AllocConnectivity(2);
    EXPECT_FALSE(Connectivity.Slot(2).BondEntries.allocated());
    AllocConnectivity(99);
    EXPECT_FALSE(Connectivity.ConnectivityCount.allocated());
    EXPECT_FALSE(Connectivity.RecordsAllocated);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST_F(ZubiModelTest, FreeingTheSetReleasesEveryRecordAndReportsFailures) {
    ImportState.ModelSlotCount = 3;
    AllocZubiModel(0);
    for (int n : {1, 3}) {
        ZubiModel.ModelAtomCount(static_cast<std::size_t>(n)) = 4;
        ModelCopyCount.Set(n, 2);
        CurrentModel = n;
        AllocZubiModel(1);
    }
    AllocZubiModel(2);
    EXPECT_FALSE(ZubiModel.ModelAtomCount.allocated());
    EXPECT_FALSE(ZubiModel.RecordsAllocated);
    EXPECT_TRUE(ZubiModel.ModelRecords.empty());
    EXPECT_FALSE(ZubiModel.PairsAllocated);
    // A set sized anew after the slot count changed.
    ImportState.ModelSlotCount = 5;
    AllocZubiModel(0);
    EXPECT_EQ(ZubiModel.ModelRecords.size(), 5u);
    AllocationFaults.FailReleaseAt = 2;
    EXPECT_EQ(testing_support::ExpectFatalStop([] { AllocZubiModel(2); }), " ZubiModel DeAllocation Error\n");
}

} // namespace
} // namespace vek
