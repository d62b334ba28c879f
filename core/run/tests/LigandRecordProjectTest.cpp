// The ligand record of a run solved in this process: the store of one
// model grows to two, and the project file saves and gives back both
// models with the first model's bond table.
#include "ProjectTestSupport.h"
#include "RunTestSupport.h"

#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "core/refine/LigandProcedure.h"
#include "core/run/ProjectFile.h"

namespace vek::testing {
namespace {

class LigandRecordProject : public ProjectRun {};

TEST_F(LigandRecordProject, GrownStoreSavesAndReloadsBothModels) {
    ImportState.ModelSlotCount = 1;
    AtomCounts.AtomCount = 3;
    AllocAtomi(-1);
    AllocZubiModel(0);
    AllocConnectivity(0);
    ASSERT_EQ(ZubiModel.ModelRecords.size(), 1u);
    // Model 1: three atoms, two bonds.
    for (std::size_t i = 1; i <= 3; ++i) {
        for (std::size_t k = 1; k <= 5; ++k)
            Atomi.AtPosition(k, i) = 0.1f * static_cast<float>(i) + 0.01f * static_cast<float>(k);
        Atomi.AtCode(i) = static_cast<int32_t>(60000 + i);
        Atomi.AtLabel.Set(i, "C" + std::to_string(i));
    }
    Atomi.AtBondList(1) = 2;
    const int32_t bonds[2][3] = {{1, 2, 1}, {2, 3, 2}};
    for (std::size_t b = 0; b < 2; ++b)
        for (std::size_t j = 0; j < 3; ++j)
            Atomi.AtBondList(2 + 3 * b + j) = bonds[b][j];
    ZubiModel.ModelAtomCount(1) = 3;
    ModelCopyCount.Set(1, 1);
    CurrentModel = 1;
    StoreCurrentModel();
    // The ligand's working list: the atoms moved, no bonds.
    for (std::size_t i = 1; i <= 3; ++i) {
        Atomi.AtPosition(1, i) = 5.0f + static_cast<float>(i);
        Atomi.AtLabel.Set(i, "FE" + std::to_string(i));
    }
    Atomi.AtBondList(1) = 0;
    StoreLigandRecord();
    ASSERT_EQ(ZubiModel.ModelRecords.size(), 2u);

    int status = 0;
    SaveLoadProject(1, 1, status);
    ASSERT_EQ(status, 0) << Listing();
    ReleaseProjectStores();
    EXPECT_FALSE(ZubiModel.RecordsAllocated);
    SaveLoadProject(2, 1, status);
    ASSERT_EQ(status, 0) << Listing();

    ASSERT_GE(ZubiModel.ModelRecords.size(), 2u);
    EXPECT_EQ(ZubiModel.ModelAtomCount(1), 3);
    EXPECT_EQ(ZubiModel.ModelAtomCount(2), 3);
    EXPECT_EQ(Connectivity.ConnectivityCount(1), 2);
    for (std::size_t b = 1; b <= 2; ++b)
        for (std::size_t j = 1; j <= 3; ++j)
            EXPECT_EQ(Connectivity.Slot(1).BondEntries(j, b), static_cast<float>(bonds[b - 1][j - 1]));
    const ModelRecord& one = ZubiModel.Record(1);
    const ModelRecord& two = ZubiModel.Record(2);
    for (std::size_t i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_FLOAT_EQ(one.MrAtomLayer5(1, i, 1), 0.1f * static_cast<float>(i) + 0.01f);
        EXPECT_FLOAT_EQ(two.MrAtomLayer5(1, i, 1), 5.0f + static_cast<float>(i));
        EXPECT_EQ(one.MrAtomLayerA(i, 1), static_cast<int32_t>(60000 + i));
        EXPECT_EQ(one.MrAtomLabel.Get(i).substr(0, 2), "C" + std::to_string(i));
        EXPECT_EQ(two.MrAtomLabel.Get(i).substr(0, 3), "FE" + std::to_string(i));
    }
}

} // namespace
} // namespace vek::testing
