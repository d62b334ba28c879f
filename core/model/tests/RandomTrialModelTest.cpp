// Random trial model and species of peaks.
#include "core/model/RandomTrialModel.h"

#include "core/model/AnnealingServices.h"
#include "core/model/Neighbours.h"
#include "core/model/SymmetryImages.h"
#include "ModelTestSupport.h"

namespace vek {
namespace {

struct ContentGuard {
    CrystalDataBlock saved = CrystalData;
    ~ContentGuard() { CrystalData = saved; }
};

float CartesianDistance(const AtomRecord& a, const AtomRecord& b) {
    const Vec3f d = ModelCellMatrices.Orth * (PositionOf(a) - PositionOf(b));
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

TEST(RandomTrialModel, FragmentsSpeciesAndLabels) {
    ContentGuard guard;
    UseCell(9, 11, 13, 90, 100, 90);
    UseGroup("P 1 21/c 1");
    CrystalData.nSpecies = 2;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 12;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(2) = 1;
    CrystalData.speciesInCell(2) = 10;
    CrystalData.speciesSymbol(2) = "H   ";
    RandomGenerator.Reset();

    AtomArray atoms;
    BondArray bonds{MakeBond(1, 2)};
    // C12 H10 over 4 general positions, hydrogens left out: 3 carbon atoms.
    ASSERT_TRUE(BuildRandomTrialModel(1, atoms, bonds, 1.5f, 109.5f));
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_TRUE(bonds.empty());
    for (const auto& a : atoms) {
        EXPECT_EQ(a.SpeciesCode, 10000);
        EXPECT_GE(a.X, 0.0f);
        EXPECT_LT(a.X, 1.0f);
    }
    EXPECT_EQ(atoms[2].Label.substr(0, 3), "C3 ");

    // Seven atoms as triples: two triples and one single atom, four bonds
    // of length d; with hydrogens, the heaviest species comes first
    // whatever order the content was written in: 3 C, then 3 H (10/4
    // rounded), the last atom a hydrogen as well.
    RandomTrialOptions o;
    o.AtomCount = 7;
    o.IncludeHydrogens = true;
    ASSERT_TRUE(BuildRandomTrialModel(3, atoms, bonds, 1.5f, 109.5f, o));
    ASSERT_EQ(atoms.size(), 7u);
    ASSERT_EQ(bonds.size(), 4u);
    for (const auto& b : bonds)
        EXPECT_NEAR(CartesianDistance(atoms[static_cast<std::size_t>(b.Atom1 - 1)], atoms[static_cast<std::size_t>(b.Atom2 - 1)]), 1.5f,
                    1e-3f);
    EXPECT_EQ(atoms[0].SpeciesCode, 10000);
    EXPECT_EQ(atoms[2].SpeciesCode, 10000);
    EXPECT_EQ(atoms[3].SpeciesCode, 20000);
    EXPECT_EQ(atoms[6].SpeciesCode, 20000);
    EXPECT_EQ(atoms[0].Label.substr(0, 3), "C1 ");
    EXPECT_EQ(atoms[6].Label.substr(0, 3), "H4 ");

    // Five atoms as pairs: two pairs and one single atom; eight as triples:
    // the remainder is one more bonded pair.
    o.AtomCount = 5;
    ASSERT_TRUE(BuildRandomTrialModel(2, atoms, bonds, 1.2f, 0, o));
    EXPECT_EQ(atoms.size(), 5u);
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_NEAR(CartesianDistance(atoms[2], atoms[3]), 1.2f, 1e-3f);
    o.AtomCount = 8;
    ASSERT_TRUE(BuildRandomTrialModel(3, atoms, bonds, 1.5f, 120, o));
    EXPECT_EQ(atoms.size(), 8u);
    ASSERT_EQ(bonds.size(), 5u);
    EXPECT_EQ(bonds[4].Atom1 + bonds[4].Atom2, 7 + 8);
    EXPECT_NEAR(CartesianDistance(atoms[6], atoms[7]), 1.5f, 1e-3f);

    // Single atoms with a contact distance keep apart from each other and
    // their images.
    o.AtomCount = 12;
    o.ContactDistance = 1.5f;
    ASSERT_TRUE(BuildRandomTrialModel(1, atoms, bonds, 1.5f, 109.5f, o));
    ASSERT_EQ(atoms.size(), 12u);
    for (int k = 2; k <= 12; ++k) {
        AtomArray placed(atoms.begin(), atoms.begin() + k);
        EXPECT_TRUE(AtomsWithinDistance(placed, k, 1.5f, 2).empty()) << k;
    }
    EXPECT_FALSE(BuildRandomTrialModel(4, atoms, bonds, 1.5f, 109.5f, o));
}

TEST(RandomTrialModel, SpeciesOfPeaksFromTheLastEntry) {
    ContentGuard guard;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesSymbol(2) = "O   ";
    ContentList content(2);
    content[0].atomicNumber = 6;
    content[0].countInCell = 8;
    content[0].tableIndex = 7;
    content[1].atomicNumber = 8;
    content[1].countInCell = 4;
    content[1].tableIndex = 9;
    AtomArray peaks(5);
    AssignSpeciesToPeaks(peaks, content, 4, false);
    const std::vector<int32_t> species{20000, 10000, 10000, 10000, 10000};
    const std::vector<int32_t> element{9, 7, 7, 7, 7};
    for (std::size_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(peaks[k].SpeciesCode, species[k]);
        EXPECT_EQ(peaks[k].Element, element[k]);
    }
    EXPECT_EQ(peaks[0].Label.substr(0, 3), "O1 ");
    EXPECT_EQ(peaks[4].Label.substr(0, 3), "C4 ");
    // Only hydrogens, left out: nothing is given, the peaks stay Q.
    ContentList hydrogen(1);
    hydrogen[0].atomicNumber = 1;
    hydrogen[0].countInCell = 8;
    AtomArray more(2);
    AssignSpeciesToPeaks(more, hydrogen, 4, false);
    EXPECT_EQ(more[1].SpeciesCode, 0);
    EXPECT_EQ(more[1].Label.substr(0, 3), "Q2 ");
}

} // namespace
} // namespace vek
