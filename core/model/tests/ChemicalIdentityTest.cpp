// Species and element queries.
#include "core/model/ChemicalIdentity.h"

#include "core/crystal/CrystalData.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(ChemicalIdentity, SymbolsCountsAndCodes) {
    const CrystalDataBlock saved = CrystalData;
    CrystalData.nSpecies = 3;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesZ(2) = 1;
    CrystalData.speciesZ(3) = 6; // a second carbon species
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesSymbol(2) = "H   ";
    CrystalData.speciesSymbol(3) = "C   ";
    AtomArray atoms;
    ResizeAtomArray(atoms, 5);
    const int32_t codes[5] = {10000, 20000, 0, 30000, -20000};
    for (std::size_t i = 0; i < 5; ++i) {
        atoms[i].SpeciesCode = codes[i];
        atoms[i].Element = static_cast<int32_t>(i % 2 + 1);
    }
    EXPECT_EQ(SpeciesSymbolOfAtom(atoms[2]), "Q       ");
    EXPECT_EQ(SpeciesSymbolOfAtom(atoms[0]), "C       ");
    EXPECT_EQ(CountAtomsWithSymbol(atoms, "c"), 2);
    EXPECT_EQ(CountAtomsWithSymbol(atoms, " Q "), 1);
    EXPECT_EQ(CountAtomsOfAtomicNumber(atoms, 6), 2);
    EXPECT_EQ(CountHydrogens(atoms), 2);
    EXPECT_TRUE(HasHydrogen(atoms));
    EXPECT_TRUE(IsHydrogen(atoms[4]));
    EXPECT_TRUE(AtomSymbolInList(atoms[1], {"O", "h"}));
    EXPECT_FALSE(AtomSymbolInList(atoms[1], {}));
    EXPECT_TRUE(AnyAtomOfAtomicNumbers(atoms, {8, 6}));
    EXPECT_FALSE(AnyAtomOfAtomicNumbers(atoms, {8}));
    EXPECT_EQ(AtomsOfElement(2, atoms), (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(SpeciesCodesFromAtomicNumbers({6, 1, 8}), (std::vector<int32_t>{10000, 20000, 0}));
    EXPECT_EQ(ValueForKey(5, {3, 5, 5}, {1, 2, 3}), 2);
    EXPECT_EQ(ValueForKey(9, {3, 5}, {1, 2}), 0);
    AtomRecord s;
    EXPECT_FALSE(HasCoordinateSigmas(s));
    s.SigmaXYZ[2] = 0.001f;
    EXPECT_TRUE(HasCoordinateSigmas(s));
    CrystalData = saved;
}

} // namespace
} // namespace vek
