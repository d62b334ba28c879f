// Adding a bonded atom at a parent's next hydrogen position, and the X-H
// normalisation.
#include "core/model/BondedAtoms.h"

#include "ModelTestSupport.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/HydrogenGeometry.h"

#include <cmath>

namespace vek {
namespace {

class BondedAtomsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitBondDistanceTable();
        ResetXHNormalisedDistances();
        UseGroup("P 1");
        UseCell(10, 11, 12, 80, 95, 100); // triclinic: frames must agree
        cell = NewCellRecord({10, 11, 12, 80, 95, 100});
        for (int z : {6, 1, 8, 2}) {
            ElementRecord e;
            e.atomicNumber = z;
            content.push_back(e);
        }
    }
    // An atom of species s (1 C, 2 H, 3 O, 4 He) at Cartesian p (cell frame).
    AtomRecord At(int s, const Vec3f& p) const {
        AtomRecord a;
        SetPosition(a, cell.FracMatrixOfCell() * p);
        a.SpeciesCode = 10000 * s;
        return a;
    }
    float Length(const AtomArray& atoms, int i, int j) const {
        return CartesianDistance(cell.orthMatrix * PositionOf(atoms, i), cell.orthMatrix * PositionOf(atoms, j));
    }
    const SpeciesList species{6, 1, 8, 2};
    CellRecord cell;
    ContentList content;
};

TEST_F(BondedAtomsTest, AParentIsCompletedOneAtomAtATime) {
    // Ethane's first carbon with its single bond.
    AtomArray atoms{At(1, {5, 5, 5}), At(1, {6.54f, 5, 5})};
    BondArray bonds{MakeBond(1, 2, 1.54f)};
    const float ch = NominalBondDistance(1, 6, 1);
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(k);
        int status = -1;
        AddBondedAtom(1, atoms, bonds, cell, content, 2, 1, status);
        ASSERT_EQ(status, 0);
        ASSERT_EQ(atoms.size(), 2u + static_cast<std::size_t>(k));
        ASSERT_EQ(bonds.size(), 1u + static_cast<std::size_t>(k));
        EXPECT_EQ(bonds.back().Atom1, 1);
        EXPECT_EQ(bonds.back().Atom2, 2 + k);
        EXPECT_NEAR(bonds.back().Length, ch, 1e-5f);
        EXPECT_NEAR(Length(atoms, 1, 2 + k), ch, 1e-3f);
        EXPECT_EQ(atoms.back().SpeciesCode, 20000);
        EXPECT_FLOAT_EQ(atoms.back().Biso, 6.0f);
        // The first one tetrahedral at the parent: 109.5 degrees to the other carbon.
        if (k == 1)
            EXPECT_NEAR(CartesianAngle(cell.orthMatrix * PositionOf(atoms, 2 + k), cell.orthMatrix * PositionOf(atoms, 1),
                                   cell.orthMatrix * PositionOf(atoms, 2)) * 57.295776f,
                    109.47f, 1.0f);
    }
    // Four bonds: nothing more.
    int status = -1;
    const AtomArray full = atoms;
    AddBondedAtom(1, atoms, bonds, cell, content, 2, 1, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(atoms, full);
    // A pair without a table entry takes 1.4 Å (C-He).
    AtomArray second{At(1, {5, 5, 5}), At(1, {6.54f, 5, 5})};
    BondArray secondBonds{MakeBond(1, 2, 1.54f)};
    AddBondedAtom(2, second, secondBonds, cell, content, 4, 1, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(Length(second, 2, 3), 1.4f, 1e-3f);
}

TEST_F(BondedAtomsTest, ParentsWithoutAConstructionAreRefused) {
    // A hydroxyl oxygen (code 7) and a carbon whose only bond is a double bond
    // by its length at a planar neighbour (code 6).
    AtomArray atoms{At(1, {5, 5, 5}), At(3, {6.43f, 5, 5}), At(1, {4.335f, 6.152f, 5})};
    BondArray bonds{MakeBond(1, 2, 1.43f), MakeBond(1, 3, 1.33f)};
    for (int parent : {2, 3}) {
        SCOPED_TRACE(parent);
        int status = -1;
        AtomArray a = atoms;
        BondArray b = bonds;
        AddBondedAtom(parent, a, b, cell, content, 2, 1, status);
        EXPECT_EQ(status, 1);
        EXPECT_EQ(a, atoms);
    }
}

TEST_F(BondedAtomsTest, HydrogensMoveAlongTheirBondsToTheNormalisedDistance) {
    AtomArray atoms{At(1, {5, 5, 5}), At(1, {6.54f, 5, 5}), At(3, {4.5f, 6.3f, 5})};
    BondArray bonds;
    int status = -1;
    NormaliseXHDistances(atoms, bonds, cell, status);
    EXPECT_EQ(status, 1);
    bonds = {MakeBond(1, 2, 1.54f), MakeBond(1, 3, 1.43f)};
    NormaliseXHDistances(atoms, bonds, cell, status);
    EXPECT_EQ(status, 2);
    // A methyl carbon with its three hydrogens and a hydroxyl hydrogen.
    for (int k = 0; k < 3; ++k) AddBondedAtom(2, atoms, bonds, cell, content, 2, 1, status);
    ASSERT_EQ(atoms.size(), 6u);
    AtomRecord h = At(2, {4.2f, 7.0f, 5.3f}); // on O at about 0.9 Å
    atoms.push_back(h);
    bonds.push_back(MakeBond(3, 7, 0.9f));
    const Vec3f before = cell.orthMatrix * PositionOf(atoms, 4) - cell.orthMatrix * PositionOf(atoms, 2);
    NormaliseXHDistances(atoms, bonds, cell, status);
    EXPECT_EQ(status, 0);
    for (int k = 4; k <= 6; ++k) EXPECT_NEAR(Length(atoms, 2, k), 1.10f, 1e-3f);
    EXPECT_NEAR(Length(atoms, 3, 7), 0.95f, 1e-3f);
    EXPECT_FLOAT_EQ(bonds.back().Length, 0.95f);
    // Along the old direction.
    const Vec3f after = cell.orthMatrix * PositionOf(atoms, 4) - cell.orthMatrix * PositionOf(atoms, 2);
    EXPECT_NEAR(after.dot(before) / std::sqrt(after.dot(after) * before.dot(before)), 1.0f, 1e-5f);
}

} // namespace
} // namespace vek
