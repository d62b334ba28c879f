// The ligand record: model 2 of the model store keeps a copy of the
// working atom list after the ligand's placement and refinement.
#include <gtest/gtest.h>

#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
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

TEST_F(LigandRecord, AStoreOfOneSlotKeepsNoLigandRecord) {
    // The working list was allocated with the store of one slot.
    ASSERT_EQ(ZubiModel.ModelRecords.size(), 1u);
    StoreLigandRecord();
    EXPECT_EQ(CurrentModel, 1);
    EXPECT_EQ(ZubiModel.ModelRecords.size(), 1u);
    // Two model slots with a bond-table store of one: no record either.
    AllocZubiModel(2);
    AllocConnectivity(99);
    ImportState.ModelSlotCount = 1;
    AllocConnectivity(0);
    ImportState.ModelSlotCount = 2;
    AllocZubiModel(0);
    ASSERT_EQ(ZubiModel.ModelRecords.size(), 2u);
    StoreLigandRecord();
    EXPECT_EQ(CurrentModel, 1);
    EXPECT_FALSE(ZubiModel.Record(2).Allocated());
}

} // namespace
