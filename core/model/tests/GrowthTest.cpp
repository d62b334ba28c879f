// Growth of an expanded model by bonded symmetry images.
#include "core/model/Growth.h"

#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/BondDistanceTable.h"

#include "ModelTestSupport.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(Growth, BondedImagesAcrossTheCellEdgeJoinOnce) {
    UseCell(5, 5, 5, 90, 90, 90);
    UseGroup("P 1");
    InitBondDistanceTable();
    const CarbonSpecies carbon;
    AtomArray a;
    ResizeAtomArray(a, 2);
    a[0].X = 0.15f;
    a[1].X = 0.85f; // 1.5 Å from atom 1 across the cell edge
    for (auto& r : a) {
        r.SpeciesCode = 10000;
        r.Y = r.Z = 0.5f;
        r.Biso = 2.5f;
    }
    AtomArray b = a;
    AtomImageArray images{{1, 1, 1555}, {2, 1, 1555}};
    BondArray bonds;
    const int added = GrowBySymmetry(a, NewCellRecord({5, 5, 5, 90, 90, 90}), b, images, bonds);
    ASSERT_EQ(added, 2);
    ASSERT_EQ(b.size(), 4u);
    ASSERT_EQ(images.size(), 4u);
    // Atom 2 one cell back (x = -0.15) bonds to atom 1, atom 1 one cell on
    // (x = 1.15) to atom 2.
    EXPECT_EQ(images[2], (AtomImage{1, 1, 1655}));
    EXPECT_EQ(images[3], (AtomImage{2, 1, 1455}));
    EXPECT_NEAR(b[2].X, 1.15f, 1e-6f);
    EXPECT_NEAR(b[3].X, -0.15f, 1e-6f);
    EXPECT_EQ(b[2].Biso, 2.5f);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[0].Atom1, 3);
    EXPECT_EQ(bonds[0].Atom2, 2);
    EXPECT_NEAR(bonds[0].Length, 1.5f, 1e-4f);
    EXPECT_EQ(bonds[1].Atom1, 4);
    EXPECT_EQ(bonds[1].Atom2, 1);
    // Grown again: every bonded image is held already (the next images lie
    // 3.5 Å from the ends), so nothing changes.
    AtomArray b2 = b;
    AtomImageArray i2 = images;
    BondArray bonds2;
    EXPECT_EQ(GrowBySymmetry(a, NewCellRecord({5, 5, 5, 90, 90, 90}), b2, i2, bonds2), 0);
    EXPECT_EQ(b2, b);
    EXPECT_EQ(i2, images);
    EXPECT_TRUE(bonds2.empty());
    // An atom without species never bonds.
    AtomArray ghost = a;
    for (auto& r : ghost) r.SpeciesCode = 0;
    AtomArray b3 = ghost;
    AtomImageArray i3{{1, 1, 1555}, {2, 1, 1555}};
    BondArray bonds3;
    EXPECT_EQ(GrowBySymmetry(ghost, NewCellRecord({5, 5, 5, 90, 90, 90}), b3, i3, bonds3), 0);
    EXPECT_EQ(b3.size(), 2u);
    EXPECT_EQ(i3.size(), 2u);
}

} // namespace
} // namespace vek
