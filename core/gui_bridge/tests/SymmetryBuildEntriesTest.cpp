// The aided build on sucrose (P 21): operator 2 without translation adds a
// copy of every atom, the identity adds nothing (every image within 0.1 Å
// of a shown item), a condition taken back by its position rebuilds the
// display, and the asymmetric unit alone empties the list.
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/Molcom.h"
#include "core/gui_bridge/SymmetryBuildEntries.h"
#include "core/model/Display2D.h"
#include "core/crystal/ElementTable.h"
#include "core/model/StructureFiles.h"
#include "core/model/ModelRecords.h"
#include "core/util/Messages.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace vek {
namespace {

TEST(SymmetryBuildEntries, ConditionsAddTakeBackAndReset) {
    const std::string xen = std::string(VEK_SOURCE_DIR) + "/data/Vek.xen";
    if (ElementTable.count == 0) ASSERT_EQ(ReadElementConfiguration(xen), 0);
    CrystalData = CrystalDataBlock{};
    SymmetryData = SymmetryDataBlock{};
    AtomCounts.Reset();
    Display2D.Reset();
    AllocMolcom(1);
    AidedBuild.Reset();
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res", 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    SyncMainModelToCore(atoms, bonds);
    ASSERT_EQ(AtomCounts.AtomCount, 45);
    Display2D.AsymAtomCount = 45;

    EXPECT_EQ(ResetAidedBuild2D(), 2);
    EXPECT_EQ(Display2D.DisplayAtomCount, 45);
    EXPECT_FALSE(AidedBuildOperatorText(2).empty());
    int32_t code = 2555;
    ApplySymmetryCode(code);
    EXPECT_EQ(AidedBuild.Codes, (std::vector<int32_t>{2555}));
    EXPECT_EQ(Display2D.DisplayAtomCount, 90);
    EXPECT_EQ(Molcom.McSymmetry(46), 2555);
    EXPECT_EQ(Molcom.McParent(46), 1);
    EXPECT_EQ(AidedBuild.SymmetryState, 1);
    code = 1555; // the identity: every image is already shown
    ApplySymmetryCode(code);
    EXPECT_EQ(Display2D.DisplayAtomCount, 90);
    code = -1; // take back the first condition
    ApplySymmetryCode(code);
    EXPECT_EQ(code, 1);
    EXPECT_EQ(AidedBuild.Codes, (std::vector<int32_t>{1555}));
    EXPECT_EQ(Display2D.DisplayAtomCount, 45);
    EXPECT_EQ(AidedBuild.SymmetryState, 0);
    code = 2556; // operator 2, one cell along c
    ApplySymmetryCode(code);
    EXPECT_EQ(Display2D.DisplayAtomCount, 90);
    ShowAsymmetricUnitOnly();
    EXPECT_TRUE(AidedBuild.Codes.empty());
    EXPECT_EQ(Display2D.DisplayAtomCount, 45);
    EXPECT_EQ(AidedBuild.SymmetryState, 0);

    AllocMolcom(2);
    Display2D.Reset();
    AllocAtomi(2);
    AtomCounts.Reset();
    CrystalData = CrystalDataBlock{};
    SymmetryData = SymmetryDataBlock{};
    AidedBuild.Reset();
}

} // namespace
} // namespace vek
