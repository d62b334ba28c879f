#include <gtest/gtest.h>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/KeptModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "TestSupport.h"

namespace vek {
namespace {

class CurrentModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ResetModelStores();
        ModelCopyCount.Reset();
        CurrentModelState.Reset();
        KeptModel.Reset();
        CurrentModel = 1;
    }
    void TearDown() override { SetUp(); }

    // A working model of two atoms: an anisotropic carbon and an isotropic
    // oxygen bonded to it. The slots are created by the first store.
    static void WorkingModel(int slots) {
        ImportState.ModelSlotCount = slots;
        ImportState.AtomsPerAsu = 2.0f;
        ReflectionCounts.SizeClass = 4; // N = 23
        AllocAtomi(1);
        AllocZubiModel(2); // the slots are created on demand by the store
        AllocConnectivity(99);
        AtomCounts.AtomCount = 2;
        AtomiSet& a = Atomi;
        const float pos[2][5] = {{0.1f, 0.2f, 0.3f, 60000.0f, 1.0f}, {0.4f, 0.5f, 0.6f, 80000.0f, 1.0f}};
        for (std::size_t i = 1; i <= 2; ++i)
            for (std::size_t k = 1; k <= 5; ++k) a.AtPosition(k, i) = pos[i - 1][k - 1];
        a.AtCode(1) = 10001;
        a.AtCode(2) = -20001;
        a.AtBiso(2) = 3.5f;
        const float u[6] = {0.02f, 0.001f, 0.002f, 0.03f, 0.003f, 0.04f};
        for (std::size_t k = 1; k <= 6; ++k) a.AtAniso(k, 1) = u[k - 1];
        a.AtLabel.Set(1, "C1");
        a.AtLabel.Set(2, "O1");
        a.AtLabelNumber(2) = 1;
        a.AtBondList(1) = 1;
        a.AtBondList(2) = 1;
        a.AtBondList(3) = 2;
        a.AtBondList(4) = 5;
        Molcom.McColour(1) = 3;
        Molcom.McColour(2) = 7;
        CurrentModelState.ModelTrialNumber = 12;
        CurrentModelState.ModelRFactor = 0.183f;
        CurrentModelState.OverallParameters[0] = 1.25f;
        CurrentModelState.OverallParameters[9] = 4.0f;
    }
};

TEST_F(CurrentModelTest, StoreCreatesTheSlotsAndLoadGivesTheModelBack) {
    WorkingModel(2);
    StoreCurrentModel();
    EXPECT_EQ(ZubiModel.ModelAtomCount(1), 2);
    EXPECT_EQ(ZubiModel.ModelAtomCount(2), AtomCounts.AtomCapacity); // other slot keeps the capacity
    EXPECT_EQ(ZubiModel.Record(1).MrAtomA.size(), static_cast<std::size_t>(AtomCounts.AtomCapacity));
    EXPECT_EQ(Connectivity.ConnectivityCount(1), 1);
    EXPECT_EQ(DataStatusFlags(15), 1);

    // Wipe the working side, then load.
    AllocAtomi(1);
    CurrentModelState.Reset();
    Molcom.McColour.fill(0);
    AtomCounts.AtomCount = 0;
    LoadCurrentModel();
    const AtomiSet& a = Atomi;
    EXPECT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_EQ(a.AtPosition(3, 2), 0.6f);
    EXPECT_EQ(a.AtCode(2), -20001);
    EXPECT_EQ(a.AtBiso(2), 3.5f);
    EXPECT_EQ(a.AtLabel.Get(1).substr(0, 3), "C1 ");
    EXPECT_EQ(a.AtLabelNumber(2), 1);
    EXPECT_EQ(Molcom.McColour(2), 7);
    EXPECT_EQ(a.AtDrawStructure(1), 1);
    EXPECT_EQ(a.AtDrawStructure(2), 2);
    // Kind flags and the tensor follow U11.
    EXPECT_EQ(a.AtThermalKind(1), 1);
    EXPECT_EQ(a.AtThermalKind(2), 2);
    EXPECT_EQ(a.AtUij(1, 2, 1), 0.001f);
    EXPECT_EQ(a.AtUij(3, 2, 1), 0.003f);
    EXPECT_EQ(a.AtUij(3, 3, 1), 0.04f);
    EXPECT_EQ(a.AtBondList(1), 1);
    EXPECT_EQ(a.AtBondList(4), 5);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 12);
    EXPECT_EQ(CurrentModelState.ModelRFactor, 0.183f);
    EXPECT_EQ(CurrentModelState.OverallParameters[0], 1.25f);
    EXPECT_EQ(CurrentModelState.OverallParameters[9], 4.0f);
}

// The record of the current model is made when it is missing and left
// alone when it exists.
TEST_F(CurrentModelTest, InitMakesAMissingRecordAndKeepsAnExistingOne) {
    WorkingModel(2);
    CurrentModel = 2;
    InitCurrentModel();
    ASSERT_TRUE(ZubiModel.RecordsAllocated);
    ASSERT_TRUE(ZubiModel.Record(2).Allocated());
    EXPECT_TRUE(Connectivity.RecordsAllocated);
    EXPECT_EQ(DataStatusFlags(15), 0); // nothing is stored

    CurrentModel = 1;
    StoreCurrentModel();
    const float x = ZubiModel.Record(1).MrAtomLayer5(1, 1, 1);
    Atomi.AtPosition(1, 1) = 0.9f;
    InitCurrentModel();
    EXPECT_EQ(ZubiModel.Record(1).MrAtomLayer5(1, 1, 1), x);
}

TEST_F(CurrentModelTest, ArrayAccessCodes) {
    WorkingModel(1);
    StoreCurrentModel();
    ModelRecord& r = ZubiModel.Record(1);
    r.MrAtomLayerA(2, 1) = -60012;
    r.MrAtomLayer5(4, 2, 1) = 0.7f;
    ModelArrayAccess(2, 0, "", 7, {0.11f, 0.22f, 0.33f, 0.0f, 0.0f, 0.0f});
    EXPECT_EQ(r.MrAtomLayerA(2, 1), -70012);
    EXPECT_EQ(r.MrAtomLayer5(1, 2, 1), 0.11f);
    EXPECT_EQ(r.MrAtomLayer5(4, 2, 1), 0.7f);
    EXPECT_EQ(r.MrAtomLayerB(2, 1), 3.5f);
    EXPECT_EQ(r.MrAtomLabel.Get(2).substr(0, 2), "O1");

    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(2) = "O   ";
    CurrentModelState.CurrentPlotStyle = 4;
    ModelArrayAccess(1, 1, "O2", 2, {0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 2.0f});
    ModelArrayAccess(1, 1, "X1", 0, {0, 0, 0, 0, 0, 0});
    EXPECT_EQ(ZubiModel.ModelAtomCount(1), 4);
    EXPECT_EQ(r.MrAtomLayerA(3, 1), 20000);
    EXPECT_EQ(r.MrAtomText4c.Get(3, 1), "O   ");
    EXPECT_EQ(r.MrAtomText4c.Get(4, 1), "    ");
    EXPECT_EQ(r.MrAtomB(3), 4);
    EXPECT_EQ(r.MrAtomLayerF(3, 1), 0);

    // Delete atom 2: atoms 3 and 4 move down.
    ModelArrayAccess(2, 2, "", 0, {});
    EXPECT_EQ(ZubiModel.ModelAtomCount(1), 3);
    EXPECT_EQ(r.MrAtomLabel.Get(2).substr(0, 2), "O2");
    EXPECT_EQ(r.MrAtomLayerB(2, 1), 2.0f);

    // Make atom 1 isotropic: 0.5 truncates to 0, so the equivalent value.
    for (int k = 1; k <= 6; ++k) CrystalData.betaEqFactors(k) = static_cast<float>(k);
    ModelArrayAccess(1, 3, "", 0, {0, 0, 0, 0, 0, 0.5f});
    const float expected = 0.02f * 1 + 0.001f * 2 + 0.002f * 3 + 0.03f * 4 + 0.003f * 5 + 0.04f * 6;
    EXPECT_NEAR(r.MrAtomLayerB(1, 1), expected, 1e-6f);
    EXPECT_EQ(r.MrAtomLayerD(1, 1), 2);
    EXPECT_EQ(r.MrAtomLayer6a(1, 1, 1), 0.0f);
    ModelArrayAccess(1, 3, "", 0, {0, 0, 0, 0, 0, 2.5f});
    EXPECT_EQ(r.MrAtomLayerB(1, 1), 2.5f);

    // Bonds: a count outside 0..9998 changes nothing; 0 leaves no bond.
    Atomi.AtBondList(1) = 9999;
    ModelArrayAccess(1, 100, "", 0, {});
    EXPECT_EQ(Connectivity.ConnectivityCount(1), 1);
    Atomi.AtBondList(1) = -1;
    ModelArrayAccess(1, 100, "", 0, {});
    EXPECT_EQ(Connectivity.ConnectivityCount(1), 1);
    Atomi.AtBondList(1) = 0;
    ModelArrayAccess(1, 100, "", 0, {});
    EXPECT_EQ(Connectivity.ConnectivityCount(1), 0);
}

TEST_F(CurrentModelTest, AddModelAndCopies) {
    WorkingModel(3);
    StoreCurrentModel();
    AddModel(1); // into slot 2
    EXPECT_EQ(CurrentModel, 1);
    EXPECT_EQ(ZubiModel.ModelAtomCount(2), 2);
    EXPECT_EQ(DataStatusFlags(32), 1);
    ModelCopyCount.Set(3, 1);
    ZubiModel.ModelAtomCount(3) = AtomCounts.AtomCapacity;
    CurrentModel = 3;
    AllocZubiModel(1);
    AllocConnectivity(1);
    CurrentModel = 1;
    CopyModelRecord(1, 3);
    EXPECT_EQ(Connectivity.Slot(3).BondEntries(3, 1), 5.0f);
    EXPECT_EQ(ZubiModel.ModelAtomCount(3), 2);
    EXPECT_EQ(ZubiModel.Record(3).MrAtomLayer5(2, 2, 1), 0.5f);
    EXPECT_EQ(ZubiModel.Record(3).Scalars[2].i(), 12);

    // Loading the next slot makes it the kept model; a VLD run with another
    // trial number marks its R as unknown.
    ZubiModel.Record(2).Scalars[2].SetInt(99);
    SolveOptions.VldRun = 1;
    CurrentModelState.ModelTrialNumber = 5;
    AddModel(2);
    EXPECT_EQ(CurrentModel, 1);
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 5);
    EXPECT_EQ(KeptModel.Kept.Reals[0], 9999.0f);
    EXPECT_EQ(KeptModel.Kept.Count, 2);

    Array1<int32_t> marks(2, 0);
    marks(1) = 1;
    DeleteMarkedAtoms(3, marks);
    EXPECT_EQ(ZubiModel.ModelAtomCount(3), 1);
    EXPECT_EQ(ZubiModel.Record(3).MrAtomLayerA(1, 1), -20001);
}

TEST_F(CurrentModelTest, KeptModelAndBackup) {
    WorkingModel(1);
    int32_t value = 2;
    SaveModelFigures(1, value);
    Atomi.AtBondList(1) = 0;
    int32_t back = 0;
    SaveModelFigures(2, back);
    EXPECT_EQ(back, 2);
    EXPECT_EQ(Atomi.AtBondList(1), 0); // bonds travel only with value 1
    EXPECT_EQ(CurrentModelState.ModelTrialNumber, 12);

    Atomi.AtBondList(1) = 5;
    for (std::size_t k = 2; k <= 16; ++k) Atomi.AtBondList(k) = static_cast<int32_t>(k);
    value = 1;
    CurrentModelState.RefinementCounter1 = 3;
    SaveModelFigures(1, value);
    EXPECT_EQ(Atomi.AtBondColumn15(16), 16);
    EXPECT_EQ(Atomi.AtBondColumn15(17), 0); // 3 x 5 + 1 words
    KeepModelFigures(1);
    EXPECT_EQ(DataStatusFlags(30), 1);
    DataStatusFlags(30) = 0;
    KeepModelFigures(2);
    EXPECT_EQ(DataStatusFlags(30), 0);

    // The backup's atoms into the comparison list, with the kept model's figures.
    CurrentModelState.ModelTrialNumber = 17;
    AtomCounts.AtomCount = 1;
    value = 4;
    SaveModelFigures(1, value);
    int32_t count = 0, trial = 0, v = 0;
    FetchBackupModel(count, trial, v);
    EXPECT_EQ(count, 2); // the backup still holds two atoms
    EXPECT_EQ(trial, 17);
    EXPECT_EQ(v, 4);
    EXPECT_EQ(Atomi.AtOldCode(2), -20001);
    EXPECT_EQ(Atomi.AtOldPosition(1, 2), 0.4f);

    // Restoring an empty kept model numbers the cell-corner items only.
    KeptModel.Reset();
    Molcom.CellCornerItemCount = 8;
    Molcom.McOrder.fill(0);
    DataStatusFlags(15) = 0;
    SaveModelFigures(2, back);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
    EXPECT_EQ(Molcom.MolcomCount, 0);
    EXPECT_EQ(DataStatusFlags(15), 0);
    EXPECT_EQ(Molcom.McOrder(8), 8);
    EXPECT_EQ(Molcom.McOrder(9), 0);
}

} // namespace
} // namespace vek
