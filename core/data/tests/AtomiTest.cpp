#include <gtest/gtest.h>

#include <map>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/Connectivity.h"
#include "core/data/GuiShare.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/ZubiModel.h"
#include "TestSupport.h"

namespace vek {
namespace {

using testing_support::ExpectFatalStop;

std::map<int, std::pair<int32_t*, int32_t>> sharedColumns;

class AtomiTest : public ::testing::Test {
protected:
    void SetUp() override {
        testing_support::ResetModelStores();
        sharedColumns.clear();
        GuiShareHooks.IntColumn = [](int32_t* v, int32_t code, int32_t n) { sharedColumns[code] = {v, n}; };
    }
    void TearDown() override {
        AllocationFaults.Reset();
        AllocAtomi(2);
        AllocZubiModel(2);
        AllocConnectivity(99);
        GuiShareHooks.Reset();
    }
    static void Species(std::initializer_list<std::pair<int, int>> zAndCount) {
        int j = 0;
        for (auto [z, n] : zAndCount) {
            ++j;
            CrystalData.speciesZ(j) = z;
            CrystalData.speciesInCell(j) = n;
        }
        CrystalData.nSpecies = j;
    }
};

TEST_F(AtomiTest, CapacitiesFromTheCellContent) {
    struct Case {
        int mode;
        float atomsPerAsu;
        int sizeClass, kindCode, atomCount;
        int n, m;
    };
    const Case cases[] = {
        {1, 10.3f, 3, 0, 0, 105, 9800},    // e = 15
        {0, 10.3f, 4, 0, 0, 35, 9800},
        {1, 1200.0f, 6, 0, 0, 1820, 16380},
        {1, 1200.0f, 6, 1, 0, 1820, 9800}, // macromolecular procedure
        {1, 7.0f, 3, 0, 0, 93, 9800},      // 10.5 rounds to 11
        {-1, 0.0f, 4, 0, 2999, 4699, 42291},
        {-2, 0.0f, 4, 0, 3000, 4520, 40680}, // the cell content is ignored
    };
    Species({{6, 40}, {7, 8}, {8, 12}});
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " atoms/asu " << c.atomsPerAsu);
        ImportState.AtomsPerAsu = c.atomsPerAsu;
        ImportState.StructureKindCode = c.kindCode;
        ReflectionCounts.SizeClass = c.sizeClass;
        AtomCounts.AtomCount = c.atomCount;
        const AtomCapacities k = AtomiCapacities(c.mode);
        EXPECT_EQ(k.N, c.n);
        EXPECT_EQ(k.M, c.m);
        EXPECT_EQ(k.W, 3 * c.m);
    }
}

TEST_F(AtomiTest, HydrogenFirstSpeciesAddsItsShareOfTheCell) {
    Species({{1, 16}, {6, 8}});
    SymmetryData.generalPositionCount = 4;
    ImportState.AtomsPerAsu = 3.0f; // 4.5 + 16 / 4 = 8.5 -> 9
    ReflectionCounts.SizeClass = 4;
    EXPECT_EQ(AtomiCapacities(1).N, 29);
}

TEST_F(AtomiTest, CreationBuildsEverySetAndSharesTwoColumns) {
    ImportState.AtomsPerAsu = 10.3f;
    ReflectionCounts.SizeClass = 3;
    ImportState.ModelSlotCount = 2;
    AllocAtomi(1);
    const AtomiSet& a = Atomi;
    EXPECT_EQ(AtomCounts.AtomCapacity, 105);
    EXPECT_EQ(AtomCounts.BondCapacity, 9800);
    EXPECT_EQ(a.AtPosition.rows(), 5u);
    EXPECT_EQ(a.AtPosition.cols(), 105u);
    EXPECT_EQ(a.AtBondList.size(), 29401u);
    EXPECT_EQ(a.AtBondColumn18.size(), 29400u);
    EXPECT_EQ(a.AtUij.extent(3), 105u);
    EXPECT_EQ(a.AtDrawStructure.size(), 30000u);
    EXPECT_TRUE(a.AtSfTable5.allocated());
    EXPECT_FALSE(a.AtNeutronTable.allocated());
    EXPECT_EQ(a.AtThermalKind(105), 2);
    EXPECT_EQ(a.AtOccupancy(1), 1.0f);
    EXPECT_EQ(a.AtLabel(7), std::string(16, ' '));
    EXPECT_TRUE(Molcom.Exists());
    EXPECT_EQ(Molcom.MolcomCapacity, 30000);
    EXPECT_EQ(sharedColumns[4], std::make_pair(Atomi.AtSiteFlag.data(), 105));
    EXPECT_EQ(sharedColumns[3], std::make_pair(Atomi.AtDrawStructure.data(), 30000));
    // Model-slot and connectivity arrays come with the set.
    ASSERT_TRUE(ZubiModel.ModelAtomCount.allocated());
    EXPECT_EQ(ZubiModel.ModelAtomCount.size(), 2u);
    EXPECT_EQ(ZubiModel.ModelAtomCount(2), 105);
    EXPECT_EQ(ZubiModel.ModelScale(1), -1.0f);
    EXPECT_EQ(ZubiModel.ModelOverallB(2), 3.0f);
    EXPECT_EQ(ZubiModel.ModelRecords.size(), 2u);
    EXPECT_FALSE(ZubiModel.Record(1).Allocated());
    ASSERT_TRUE(Connectivity.ConnectivityCount.allocated());
    EXPECT_EQ(Connectivity.ConnectivityCount(2), 0);
    EXPECT_EQ(Connectivity.ModelConnectivity.size(), 2u);
}

TEST_F(AtomiTest, SmallerCapacityKeepsArraysLargerRecreatesThemAndBothReset) {
    ImportState.AtomsPerAsu = 10.3f;
    ReflectionCounts.SizeClass = 3;
    AllocAtomi(1);
    const float* before = Atomi.AtPosition.data();
    Atomi.AtPosition(1, 5) = 0.25f;
    Atomi.AtColumn8(3) = Word4::FromInt(77); // no reset value
    Atomi.AtBondList(1) = 4;
    ReflectionCounts.SizeClass = 4; // N = 35
    AllocAtomi(0);
    EXPECT_EQ(AtomCounts.AtomCapacity, 35);
    EXPECT_EQ(Atomi.AtPosition.data(), before);
    EXPECT_EQ(Atomi.AtPosition.cols(), 105u);
    EXPECT_EQ(Atomi.AtPosition(1, 5), 0.0f);
    EXPECT_EQ(Atomi.AtColumn8(3).i(), 77);
    EXPECT_EQ(Atomi.AtBondList(1), 0);

    ImportState.AtomsPerAsu = 100.0f; // N = 170
    Molcom.MolcomCount = 3;
    AllocAtomi(1);
    EXPECT_EQ(Atomi.AtPosition.cols(), 170u);
    EXPECT_EQ(Atomi.AtColumn8.size(), 170u);
    EXPECT_EQ(sharedColumns[4], std::make_pair(Atomi.AtSiteFlag.data(), 170));
    EXPECT_EQ(Molcom.MolcomCount, 0); // the display set was re-created
}

TEST_F(AtomiTest, LargerBondCapacityRecreatesTheSet) {
    // A macromolecular procedure creates the set with the fixed bond
    // capacity; a later ordinary run on the same large model needs more.
    ImportState.AtomsPerAsu = 1200.0f;
    ReflectionCounts.SizeClass = 6;
    ImportState.StructureKindCode = 1;
    AllocAtomi(1);
    EXPECT_EQ(Atomi.AtBondList.size(), 29401u);
    EXPECT_FALSE(Atomi.AtSfTable1.allocated());
    ImportState.StructureKindCode = 0;
    AllocAtomi(1);
    EXPECT_EQ(AtomCounts.BondCapacity, 16380);
    EXPECT_EQ(Atomi.AtBondList.size(), 3u * 16380u + 1u);
    EXPECT_EQ(Atomi.AtBondColumn19.size(), 3u * 16380u + 1u);
    EXPECT_TRUE(Atomi.AtSfTable1.allocated());
    for (std::size_t i = 1; i <= Atomi.AtBondList.size() - 1; ++i) ASSERT_EQ(Atomi.AtBondList(i), 0);
}

TEST_F(AtomiTest, TablesThatBecomeDueAreAddedToAnExistingSet) {
    ImportState.AtomsPerAsu = 10.3f;
    ReflectionCounts.SizeClass = 3;
    ImportState.StructureKindCode = 2;
    AllocAtomi(1);
    EXPECT_FALSE(Atomi.AtSfTable3.allocated());
    EXPECT_FALSE(Atomi.AtNeutronTable.allocated());
    ImportState.StructureKindCode = 0;
    ReflectionCounts.RadiationKind = 1;
    AllocAtomi(1);
    ASSERT_TRUE(Atomi.AtSfTable3.allocated());
    EXPECT_EQ(Atomi.AtSfTable3.cols(), 105u);
    ASSERT_TRUE(Atomi.AtNeutronTable.allocated());
    EXPECT_EQ(Atomi.AtNeutronTable.rows(), 5u);
    AllocAtomi(2);
    EXPECT_FALSE(Atomi.AtSfTable3.allocated());
    EXPECT_FALSE(Atomi.AtNeutronTable.allocated());
}

TEST_F(AtomiTest, ReleaseZeroesCountsKeepsModelSlotsAndWithdrawsSharedColumns) {
    ImportState.AtomsPerAsu = 10.3f;
    ReflectionCounts.SizeClass = 3;
    AllocAtomi(1);
    AtomCounts.AtomCount = 12;
    Molcom.MolcomCount = 12;
    AllocAtomi(2);
    EXPECT_FALSE(Atomi.Exists());
    EXPECT_FALSE(Atomi.AtDrawStructure.allocated());
    EXPECT_FALSE(Molcom.Exists());
    EXPECT_EQ(AtomCounts.AtomCount, 0);
    EXPECT_EQ(AtomCounts.AtomCapacity, 0);
    EXPECT_EQ(Molcom.MolcomCount, 0);
    EXPECT_TRUE(ZubiModel.ModelAtomCount.allocated());
    EXPECT_EQ(sharedColumns[4].first, nullptr);
    EXPECT_EQ(sharedColumns[3].first, nullptr);
    AtomCounts.AtomCount = 3;
    Molcom.MolcomCount = 3;
    AllocAtomi(3);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
    EXPECT_EQ(Molcom.MolcomCount, 0);
}

TEST_F(AtomiTest, FailuresStopTheRun) {
    ImportState.AtomsPerAsu = 2.0f;
    ReflectionCounts.SizeClass = 4;
    AllocationFaults.FailAllocationAt = 30;
    EXPECT_EQ(ExpectFatalStop([] { AllocAtomi(1); }), " Atomi Allocation Error\n");
    AllocationFaults.Reset();
    AllocAtomi(2);
    AllocAtomi(1);
    AllocationFaults.FailReleaseAt = 1;
    EXPECT_EQ(ExpectFatalStop([] { AllocAtomi(2); }), " Atomi DeAllocation Error\n");
    EXPECT_TRUE(Atomi.AtPosition.allocated()); // first of its group of six failed
    EXPECT_TRUE(Atomi.AtBiso.allocated());
    EXPECT_FALSE(Atomi.AtColumn7.allocated()); // the next group went
    EXPECT_FALSE(Molcom.Exists());             // the display set is released first
}

} // namespace
} // namespace vek
