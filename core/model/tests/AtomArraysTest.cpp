// Whole-array transforms, labels numbered per species and the shared arrays.
#include "core/model/AtomArrays.h"

#include "core/crystal/CrystalData.h"
#include "core/data/ModelCounts.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

TEST(AtomArrays, PackKeepsOldFieldsAndLabelsNumberPerSpecies) {
    AtomArray atoms;
    ResizeAtomArray(atoms, 3);
    for (std::size_t i = 0; i < 3; ++i) {
        atoms[i].Label = "N" + std::to_string(i + 1) + std::string(14, ' ');
        atoms[i].SpeciesCode = 20000;
        atoms[i].Biso = 4.0f;
    }
    const std::vector<Vec3f> xyz{{0.1f, 0.2f, 0.3f}, {0.2f, 0.3f, 0.4f}, {0.3f, 0.4f, 0.5f}, {0.4f, 0.5f, 0.6f}};
    AtomColumns c;
    c.Coordinates = &xyz;
    PackAtomArray(atoms, c);
    ASSERT_EQ(CountAtoms(atoms), 4);
    EXPECT_EQ(atoms[2].Label.substr(0, 2), "N3");
    EXPECT_EQ(atoms[2].Biso, 4.0f);
    EXPECT_EQ(atoms[2].Z, 0.5f);
    AtomRecord fresh;
    fresh.X = 0.4f;
    fresh.Y = 0.5f;
    fresh.Z = 0.6f;
    EXPECT_EQ(atoms[3], fresh);
    const std::vector<Vec3f> none;
    c.Coordinates = &none;
    PackAtomArray(atoms, c);
    EXPECT_FALSE(atoms.Allocated());

    const int32_t saved = CrystalData.nSpecies;
    const auto savedSymbols = CrystalData.speciesSymbol;
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesSymbol(2) = "O   ";
    AtomArray seq;
    ResizeAtomArray(seq, 5);
    const int32_t codes[5] = {10000, 20000, 10000, 0, 10000};
    for (std::size_t i = 0; i < 5; ++i) seq[i].SpeciesCode = codes[i];
    NumberAtomLabels(seq);
    std::string joined;
    for (const auto& a : seq) joined += std::string(a.Label.substr(0, a.Label.find(' '))) + ",";
    EXPECT_EQ(joined, "C1,O1,C2,Q1,C3,");
    CrystalData.nSpecies = saved;
    CrystalData.speciesSymbol = savedSymbols;
}

TEST(AtomArrays, PositionsTransformsAndAppending) {
    EXPECT_TRUE(SamePosition(Vec3f(0.5f, 0.5f, 0.5f), Vec3f(0.5f, 0.5f, 0.5000001f)));
    EXPECT_FALSE(SamePosition(Vec3f(0.5f, 0.5f, 0.5f), Vec3f(0.5f, 0.5f, 0.5000002f)));
    AtomArray atoms;
    AtomRecord a;
    a.X = 1;
    a.Y = 2;
    a.Z = 3;
    a.Label = "C1              ";
    AppendOneAtom(atoms, a);
    ASSERT_EQ(CountAtoms(atoms), 1);
    BondArray bonds;
    const BondArray add{MakeBond(1, 2)};
    AppendOneAtom(atoms, a, &bonds, &add);
    EXPECT_EQ(CountAtoms(atoms), 2);
    EXPECT_EQ(CountBonds(bonds), 1);
    TransformAtoms(atoms, Mat3f::FromRows(0, 1, 0, 1, 0, 0, 0, 0, 2));
    EXPECT_EQ(atoms[0].X, 2.0f);
    EXPECT_EQ(atoms[0].Y, 1.0f);
    EXPECT_EQ(atoms[0].Z, 6.0f);
    EXPECT_EQ(atoms[0].Label, a.Label);
    ShiftAtoms(atoms, Vec3f(1, 0, 0));
    EXPECT_EQ(atoms[1].X, 3.0f);
    EXPECT_EQ(AtomAtOffset(Vec3f(1, 1, 1), Vec3f(0.5f, 0, 0)).X, 1.5f);
    const int32_t count = AtomCounts.AtomCount;
    AtomCounts.AtomCount = 0;
    EXPECT_EQ(UnpackAtomArray(atoms), 0);
    AtomCounts.AtomCount = count;
    IconnTable merged;
    MergeTripleLists(merged, IconnTable{1, 1, 2, 0}, IconnTable{2, 1, 2, 1, 2, 3, -1}, 5);
    EXPECT_EQ(merged, (IconnTable{3, 1, 2, 0, 6, 7, 1, 7, 8, -1}));
}

} // namespace
} // namespace vek
