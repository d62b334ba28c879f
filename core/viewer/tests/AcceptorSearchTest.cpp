// The nearest acceptor image of a hydroxyl donor and the hydroxyl hydrogen
// that points at it.
#include "core/viewer/AcceptorSearch.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/crystal/UnitCell.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/HydrogenPlacement.h"
#include "core/viewer/ContactSearch.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

class AcceptorSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        HBondSettings.Reset();
        InitBondDistanceTable();
        if (ElementTable.count == 0)
            ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
        SymmetryData.SetSymbol("P -1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        const float p[13] = {10, 10, 10, 90, 90, 90, 0, 0, 0, 0, 0, 0, 0};
        SetCell(p);
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesZ(2) = 8;
        // Methanol: O1 on x 1.2 Å from the inversion centre, C1 bonded to it;
        // O2 2.8 Å from O1 but unbonded, in the identity image.
        atoms.resize(3);
        SetPosition(atoms[0], Vec3f(0.12f, 0, 0));
        SetPosition(atoms[1], Vec3f(0.22f, 0.10f, 0));
        SetPosition(atoms[2], Vec3f(0.12f, 0.28f, 0.5f));
        atoms[0].SpeciesCode = atoms[2].SpeciesCode = 20000;
        atoms[1].SpeciesCode = 10000;
        atoms[0].Label = "O1              ";
        atoms[1].Label = "C1              ";
        atoms[2].Label = "O2              ";
        bonds = {MakeBond(1, 2, 1.414f)};
    }
    void TearDown() override { SetHydrogenBondAcceptorSearch(nullptr); }
    AtomArray atoms;
    BondArray bonds;
};

TEST_F(AcceptorSearchTest, TheNearestImageOfAnAcceptorWins) {
    BondRecord result;
    AtomRecord image;
    NearestAcceptorImage(atoms, 1, result, image, bonds);
    // The donor's own inversion image, 2.4 Å away; the donor itself (0 Å)
    // never counts.
    ASSERT_EQ(result.Atom1, 1);
    EXPECT_EQ(result.Atom2, 1);
    EXPECT_NEAR(result.Length, 2.4f, 1e-4f);
    EXPECT_NEAR(image.X, -0.12f, 1e-6f);
    EXPECT_EQ(image.SpeciesCode, 20000);
    // Move O2 to 2.2 Å in the same image: unbonded, so skipped there; its
    // inverted image at -0.12, -0.22 lies farther than O1's.
    SetPosition(atoms[2], Vec3f(0.12f, 0.22f, 0));
    NearestAcceptorImage(atoms, 1, result, image, bonds);
    EXPECT_EQ(result.Atom2, 1);
    // Only acceptors at a bonding distance: nothing qualifies.
    AtomArray pair{atoms[0], atoms[1]};
    SetPosition(pair[0], Vec3f(0.3f, 0.3f, 0.3f));
    SetPosition(pair[1], Vec3f(0.44f, 0.3f, 0.3f));
    NearestAcceptorImage(pair, 1, result, image, {MakeBond(1, 2, 1.4f)});
    EXPECT_EQ(result.Atom1, 0);
    NearestAcceptorImage({}, 1, result, image, {});
    EXPECT_EQ(result.Atom1, 0);
}

TEST_F(AcceptorSearchTest, TheHydroxylHydrogenPointsAtTheAcceptor) {
    const CellRecord cell = NewCellRecord({10, 10, 10, 90, 90, 90});
    const std::vector<int32_t> list{1};
    auto hydrogenToAcceptor = [&]() {
        // The placement adds a hydrogen species to the content: start afresh.
        CrystalData.nSpecies = 2;
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesZ(2) = 8;
        AtomArray a = atoms;
        BondArray b = bonds;
        int failures = -1;
        PlaceHydrogens(a, b, cell, &list, nullptr, failures);
        EXPECT_EQ(failures, 0);
        EXPECT_EQ(a.size(), 4u);
        // The hydrogen follows its parent O1.
        return CartesianDistance(cell.orthMatrix * PositionOf(a[1]), cell.orthMatrix * Vec3f(-0.12f, 0, 0));
    };
    const float without = hydrogenToAcceptor();
    InstallAcceptorSearch();
    const float with = hydrogenToAcceptor();
    EXPECT_LT(with, without);
    EXPECT_LT(with, 2.4f - 0.6f);
}

} // namespace
} // namespace vek
