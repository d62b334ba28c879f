// The ligand record: model 2 of the model store keeps a copy of the
// working atom list after the ligand's placement and refinement.
#include <gtest/gtest.h>

#include <vector>

#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "core/refine/LigandProcedure.h"

using namespace vek;

namespace {

class LigandRecord : public ::testing::Test {
  protected:
    void SetUp() override {
        AllocZubiModel(2);
        AllocConnectivity(99);
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        ImportState.AtomsPerAsu = 4;
        ReflectionCounts.SizeClass = 2;
        AllocAtomi(1);
        AtomCounts.AtomCount = 3;
        for (std::size_t i = 1; i <= 3; ++i) {
            for (std::size_t k = 1; k <= 5; ++k)
                Atomi.AtPosition(k, i) = 0.1f * static_cast<float>(i) + 0.01f * static_cast<float>(k);
            Atomi.AtCode(i) = static_cast<int32_t>(10000 * i + i);
        }
        CurrentModel = 1;
    }
    void TearDown() override {
        AllocZubiModel(2);
        AllocConnectivity(99);
        AllocAtomi(2);
        ImportState.Reset();
        CurrentModel = 1;
    }
};

TEST_F(LigandRecord, TheWorkingListGoesToModelTwo) {
    // A store of two slots, as a project file with two models opens it.
    AllocZubiModel(2);
    AllocConnectivity(99);
    ImportState.ModelSlotCount = 2;
    AllocZubiModel(0);
    for (const bool earlierRecord : {false, true}) {
        SCOPED_TRACE(earlierRecord);
        if (earlierRecord) {
            // A smaller record of an earlier placement is sized afresh.
            AtomCounts.AtomCount = 1;
            StoreLigandRecord();
            AtomCounts.AtomCount = 3;
            CurrentModel = 1;
        }
        StoreLigandRecord();
        EXPECT_EQ(CurrentModel, 2);
        ASSERT_GE(ZubiModel.ModelRecords.size(), 2u);
        EXPECT_EQ(ZubiModel.ModelAtomCount(2), 3);
        const ModelRecord& r = ZubiModel.Record(2);
        ASSERT_TRUE(r.Allocated());
        for (std::size_t i = 1; i <= 3; ++i) {
            for (std::size_t k = 1; k <= 5; ++k)
                EXPECT_EQ(r.MrAtomLayer5(k, i, 1), Atomi.AtPosition(k, i)) << i << " " << k;
            EXPECT_EQ(r.MrAtomLayerA(i, 1), Atomi.AtCode(i));
        }
    }
}

// A store of one slot (the model of a run solved in this process) grows to
// two: model 1 keeps its atoms, bond table and overall values, model 2
// takes the working list. The same when only the bond-table store has one.
TEST_F(LigandRecord, AStoreOfOneSlotGrowsAndKeepsItsModel) {
    for (const bool modelSlotsFirst : {false, true}) {
        SCOPED_TRACE(modelSlotsFirst);
        TearDown();
        SetUp();
        if (modelSlotsFirst) {
            AllocZubiModel(2);
            AllocConnectivity(99);
            ImportState.ModelSlotCount = 1;
            AllocConnectivity(0);
            ImportState.ModelSlotCount = 2;
            AllocZubiModel(0);
        }
        ASSERT_EQ(Connectivity.ModelConnectivity.size(), 1u);
        // Model 1 with two bonds, stored from the working list.
        Atomi.AtBondList(1) = 2;
        const int32_t bonds[2][3] = {{1, 2, 1}, {2, 3, 2}};
        for (std::size_t b = 0; b < 2; ++b)
            for (std::size_t j = 0; j < 3; ++j)
                Atomi.AtBondList(2 + 3 * b + j) = bonds[b][j];
        ZubiModel.ModelAtomCount(1) = 3;
        ModelCopyCount.Set(1, 1);
        CurrentModel = 1;
        StoreCurrentModel();
        ZubiModel.ModelOverallB(1) = 4.5f;
        // The working list moves on: the placed ligand.
        std::vector<float> before;
        for (std::size_t i = 1; i <= 3; ++i) {
            before.push_back(Atomi.AtPosition(1, i));
            Atomi.AtPosition(1, i) += 1.0f;
        }
        Atomi.AtBondList(1) = 0;
        StoreLigandRecord();
        EXPECT_EQ(CurrentModel, 2);
        EXPECT_EQ(ImportState.ModelSlotCount, 2);
        ASSERT_EQ(ZubiModel.ModelRecords.size(), 2u);
        ASSERT_EQ(Connectivity.ModelConnectivity.size(), 2u);
        ASSERT_EQ(ZubiModel.ModelAtomCount.size(), 2u);
        ASSERT_EQ(Connectivity.ConnectivityCount.size(), 2u);
        const ModelRecord& one = ZubiModel.Record(1);
        const ModelRecord& two = ZubiModel.Record(2);
        ASSERT_TRUE(one.Allocated());
        ASSERT_TRUE(two.Allocated());
        EXPECT_EQ(ZubiModel.ModelAtomCount(1), 3);
        EXPECT_EQ(ZubiModel.ModelOverallB(1), 4.5f);
        EXPECT_EQ(ZubiModel.ModelOverallB(2), 3.0f);
        EXPECT_EQ(Connectivity.ConnectivityCount(1), 2);
        EXPECT_EQ(Connectivity.ConnectivityCount(2), 0);
        for (std::size_t b = 1; b <= 2; ++b)
            for (std::size_t j = 1; j <= 3; ++j)
                EXPECT_EQ(Connectivity.Slot(1).BondEntries(j, b), static_cast<float>(bonds[b - 1][j - 1]));
        for (std::size_t i = 1; i <= 3; ++i) {
            EXPECT_EQ(one.MrAtomLayer5(1, i, 1), before[i - 1]);
            EXPECT_EQ(two.MrAtomLayer5(1, i, 1), Atomi.AtPosition(1, i));
        }
    }
}

} // namespace
