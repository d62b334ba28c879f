// The packing display: molecule copies in a box of cells, duplicates on
// special positions, the four keep modes and the bonds between copies.
#include "core/model/MoleculePacking.h"

#include "ImportTestSupport.h"
#include "ModelTestSupport.h"
#include "core/model/BondArrays.h"
#include "core/model/BondDistanceTable.h"
#include "core/model/AtomSetGeometry.h"
#include "core/model/Connectivity.h"
#include "core/model/SymmetryImages.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

class PackingTest : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        InitBondDistanceTable();
    }
};

// The copies of the display (runs of atoms with one operator and code).
std::vector<std::pair<int, int>> Copies(const AtomImageArray& images) {
    std::vector<std::pair<int, int>> out;
    for (const AtomImage& im : images)
        if (out.empty() || out.back() != std::make_pair(im.OperatorNumber, im.SymCode)) out.emplace_back(im.OperatorNumber, im.SymCode);
    return out;
}

TEST_F(PackingTest, SucroseCopiesCentredInTheCellAreShownOnceEach) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0);
    AtomArray shown;
    BondArray shownBonds;
    AtomImageArray images;
    PackMolecules(atoms, shown, bonds, shownBonds, images, {0, 0, 0}, 2);
    // P 21: two operators, one copy each whose centroid lies in the cell.
    ASSERT_EQ(shown.size(), 2 * atoms.size());
    ASSERT_EQ(images.size(), shown.size());
    EXPECT_EQ(Copies(images).size(), 2u);
    const AtomArray first(shown.begin(), shown.begin() + static_cast<std::ptrdiff_t>(atoms.size()));
    const AtomArray second(shown.begin() + static_cast<std::ptrdiff_t>(atoms.size()), shown.end());
    for (const AtomArray* copy : {&first, &second}) {
        const Vec3f c = ComputeCentroid(*copy);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_GE(c(k), 0.0f);
            EXPECT_LE(c(k), 1.0f);
        }
    }
    // The second copy is the screw-axis image of the model (moved by whole cells).
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        const Vec3f x = SymmetryImageOfPoint(2, PositionOf(atoms[i]));
        const Vec3f d = PositionOf(second[i]) - x;
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(d(k), std::round(d(k)), 1e-5f);
        EXPECT_EQ(images[atoms.size() + i].AtomNumber, static_cast<int>(i + 1));
        EXPECT_EQ(images[atoms.size() + i].OperatorNumber, 2);
    }
    // Each copy keeps the model's bonds; the two copies are joined by
    // whatever the table finds between them (hydrogen-bond distances are no bonds).
    EXPECT_GE(shownBonds.size(), 2 * bonds.size());
    // Range 0.5, centroids in the box: the copies of gemmi's symmetry
    // expansion (fixtures/README), each once.
    PackMolecules(atoms, shown, bonds, shownBonds, images, {0.5f, 0.5f, 0.5f}, 2);
    std::vector<std::array<float, 3>> mine, theirs;
    for (std::size_t k = 0; k < shown.size(); k += atoms.size()) {
        const AtomArray copy(shown.begin() + static_cast<std::ptrdiff_t>(k),
                             shown.begin() + static_cast<std::ptrdiff_t>(k + atoms.size()));
        const Vec3f c = ComputeCentroid(copy);
        mine.push_back({c(1), c(2), c(3)});
    }
    std::ifstream in(kFixtures + "sucrose_packing_gemmi.txt");
    std::array<float, 3> p{};
    while (in >> p[0] >> p[1] >> p[2]) theirs.push_back(p);
    ASSERT_EQ(theirs.size(), 16u);
    ASSERT_EQ(shown.size(), theirs.size() * atoms.size());
    std::sort(mine.begin(), mine.end());
    for (std::size_t k = 0; k < mine.size(); ++k)
        for (int x = 0; x < 3; ++x) EXPECT_NEAR(mine[k][static_cast<std::size_t>(x)], theirs[k][static_cast<std::size_t>(x)], 2e-4f) << k;
    // A wider box holds more whole copies; mode 4 keeps only whole ones inside.
    PackMolecules(atoms, shown, bonds, shownBonds, images, {0.5f, 0.5f, 0.5f}, 4);
    const auto copies = Copies(images);
    EXPECT_GT(copies.size(), 2u);
    for (const AtomRecord& a : shown)
        for (float x : {a.X, a.Y, a.Z}) {
            EXPECT_GE(x, -0.5f);
            EXPECT_LE(x, 1.5f);
        }
    EXPECT_EQ(shown.size(), copies.size() * atoms.size());
}

TEST_F(PackingTest, SpecialPositionsModesAndBondsBetweenCopies) {
    UseGroup("P -1");
    UseCell(10, 10, 10, 90, 90, 90);
    const SpeciesList species({6, 8});
    // An O on the inversion centre at the origin and a C 1.4 Å from it.
    AtomArray atoms = AtomsAt({{0, 0, 0}, {0.14f, 0, 0}});
    atoms[0].SpeciesCode = 20000;
    atoms[1].SpeciesCode = 10000;
    BondArray bonds{MakeBond(1, 2, 1.4f)};
    AtomArray shown;
    BondArray shownBonds;
    AtomImageArray images;
    // Mode 1, range 0: only atoms inside the unit cell, the O at the origin
    // and its lattice images at the corners, each shown once.
    PackMolecules(atoms, shown, bonds, shownBonds, images, {0, 0, 0}, 1);
    int oxygens = 0;
    std::set<std::tuple<float, float, float>> places;
    for (const AtomRecord& a : shown) {
        for (float x : {a.X, a.Y, a.Z}) {
            EXPECT_GE(x, 0.0f);
            EXPECT_LE(x, 1.0f);
        }
        oxygens += a.SpeciesCode == 20000;
        EXPECT_TRUE(places.insert({a.X, a.Y, a.Z}).second) << "shown twice";
    }
    EXPECT_EQ(oxygens, 8); // the eight corners
    // The C of the inverted copy bonds to the O of the first through the
    // bonds between copies: C-O-C' around the origin (the copy whose O
    // falls on the shown one keeps its C, which lies in the wider box).
    PackMolecules(atoms, shown, bonds, shownBonds, images, {0, 0, 0}, 3);
    int origin = 0;
    for (std::size_t k = 0; k < shown.size(); ++k)
        if (shown[k].SpeciesCode == 20000 && std::fabs(shown[k].X) + std::fabs(shown[k].Y) + std::fabs(shown[k].Z) < 1e-6f)
            origin = static_cast<int>(k + 1);
    ASSERT_GT(origin, 0);
    EXPECT_EQ(BondCountOfAtom(shownBonds, origin), 1); // C' at x = -0.14 lies outside the unit cell
    PackMolecules(atoms, shown, bonds, shownBonds, images, {0.5f, 0.5f, 0.5f}, 3);
    int oAtOrigin = 0;
    for (std::size_t k = 0; k < shown.size(); ++k)
        if (shown[k].SpeciesCode == 20000 && std::fabs(shown[k].X) + std::fabs(shown[k].Y) + std::fabs(shown[k].Z) < 1e-6f)
            oAtOrigin = static_cast<int>(k + 1);
    ASSERT_GT(oAtOrigin, 0);
    EXPECT_EQ(BondCountOfAtom(shownBonds, oAtOrigin), 2);
    // Far apart molecules are never joined.
    atoms = AtomsAt({{0.25f, 0.25f, 0.25f}});
    atoms[0].SpeciesCode = 10000;
    PackMolecules(atoms, shown, {}, shownBonds, images, {0, 0, 0}, 2);
    EXPECT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shownBonds.empty());
    // An empty model leaves the outputs alone.
    PackMolecules({}, shown, {}, shownBonds, images, {0, 0, 0}, 2);
    EXPECT_EQ(shown.size(), 2u);
}

} // namespace
} // namespace vek
