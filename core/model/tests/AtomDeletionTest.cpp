// Deleting atoms from plain and expanded models.
#include "core/model/AtomDeletion.h"

#include "ModelTestSupport.h"

namespace vek {
namespace {

AtomArray Numbered(int n) {
    AtomArray atoms;
    ResizeAtomArray(atoms, n);
    for (int k = 0; k < n; ++k) {
        atoms[static_cast<std::size_t>(k)].X = static_cast<float>(k + 1);
        atoms[static_cast<std::size_t>(k)].SpeciesCode = 10000;
    }
    return atoms;
}

std::vector<float> Xs(const AtomArray& atoms) {
    std::vector<float> x;
    for (const auto& a : atoms) x.push_back(a.X);
    return x;
}

TEST(AtomDeletion, FlaggedAndListedAtoms) {
    AtomArray atoms = Numbered(5);
    BondArray bonds = Bonds({{3, 5}, {1, 2}, {1, 3}});
    std::vector<int32_t> map(5, -1);
    DeleteFlaggedAtoms(atoms, {0, 1, 0, 1, 0}, 7, &bonds, &map); // nothing flagged 7
    EXPECT_EQ(atoms.size(), 5u);
    EXPECT_EQ(bonds.size(), 3u);
    EXPECT_EQ(map, (std::vector<int32_t>{1, 2, 3, 4, 5}));
    DeleteFlaggedAtoms(atoms, {0, 1, 0, 1, 0}, 1, &bonds, &map);
    EXPECT_EQ(Xs(atoms), (std::vector<float>{1, 3, 5}));
    EXPECT_EQ(map, (std::vector<int32_t>{1, 0, 2, 0, 3}));
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[0].Atom1, 2);
    EXPECT_EQ(bonds[0].Atom2, 3);
    EXPECT_EQ(bonds[1].Atom1, 1);
    EXPECT_EQ(bonds[1].Atom2, 2);

    AtomArray all = Numbered(3);
    BondArray allBonds = Bonds({{1, 2}});
    DeleteFlaggedAtoms(all, {4, 4, 4}, 4, &allBonds);
    EXPECT_TRUE(all.empty());
    EXPECT_TRUE(allBonds.empty());

    AtomArray listed = Numbered(4);
    BondArray none;
    std::vector<int32_t> m2;
    DeleteListedAtoms(listed, none, {2}, &m2, true);
    EXPECT_EQ(Xs(listed), (std::vector<float>{2}));
    EXPECT_EQ(m2, (std::vector<int32_t>{0, 1, 0, 0}));
    AtomArray other = Numbered(4);
    DeleteListedAtoms(other, none, {2, 4});
    EXPECT_EQ(Xs(other), (std::vector<float>{1, 3}));
}

TEST(AtomDeletion, AnAtomAndAllItsImages) {
    AtomArray a = Numbered(3);
    a[2].SpeciesCode = 0; // no species: its image stays
    AtomArray b;
    AtomImageArray images;
    // Atom 2 has three images, atoms 1 and 3 one each.
    const int32_t src[5] = {1, 2, 2, 3, 2};
    for (int k = 0; k < 5; ++k) {
        AtomRecord r = a[static_cast<std::size_t>(src[k] - 1)];
        r.Y = static_cast<float>(k + 1);
        b.push_back(r);
        images.push_back({src[k], 1, 1555 + 100 * k});
    }
    BondArray bondsA = Bonds({{1, 2}, {1, 3}}), bondsB = Bonds({{1, 2}, {1, 4}, {4, 5}});
    std::vector<int32_t> map;
    DeleteAtomsWithImages(a, b, bondsA, bondsB, images, {3}, map);
    EXPECT_EQ(Xs(a), (std::vector<float>{1, 3}));
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0].Y, 1.0f);
    EXPECT_EQ(b[1].Y, 4.0f);
    ASSERT_EQ(images.size(), 2u);
    EXPECT_EQ(images[0], (AtomImage{1, 1, 1555}));
    EXPECT_EQ(images[1], (AtomImage{2, 1, 1855}));
    EXPECT_EQ(map, (std::vector<int32_t>{1, 0, 0, 2, 0}));
    EXPECT_EQ(bondsA, Bonds({{1, 2}}));
    EXPECT_EQ(bondsB, Bonds({{1, 2}}));
}

} // namespace
} // namespace vek
