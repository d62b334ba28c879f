// The record sorts and the molecule numbering on small tables.
#include "core/geometry/GeometrySorting.h"
#include "core/geometry/tests/GeometryTestModel.h"

#include <gtest/gtest.h>

using namespace vek;
using namespace vek::testing_geometry;

namespace {

TEST(GeometrySorting, IntegerRecords) {
    // Descending on the first item: key -1 leaves 0 behind.
    std::vector<int32_t> t = {3, 1, 1, 2, 2, 0};
    int key = -1;
    SortIntegerRecords(t, 1, 3, 2, key);
    EXPECT_EQ(t, (std::vector<int32_t>{3, 1, 2, 0, 1, 2}));
    EXPECT_EQ(key, 0);
    // Ascending on the second item, records after a count in position 1.
    t = {3, 7, 5, 8, 2, 9, -4};
    key = 1;
    SortIntegerRecords(t, 2, 3, 2, key);
    EXPECT_EQ(t, (std::vector<int32_t>{3, 9, -4, 8, 2, 7, 5}));
    // One record: nothing, the key untouched; a table too short: nothing.
    key = -2;
    SortIntegerRecords(t, 1, 1, 2, key);
    EXPECT_EQ(key, -2);
    std::vector<int32_t> shortTable = {5, 4};
    key = 0;
    SortIntegerRecords(shortTable, 1, 3, 1, key);
    EXPECT_EQ(shortTable, (std::vector<int32_t>{5, 4}));
    // Many records: ascending afterwards.
    std::vector<int32_t> many;
    for (int i = 0; i < 101; ++i)
        many.push_back((i * 37) % 101 - 50);
    key = 0;
    SortIntegerRecords(many, 1, 101, 1, key);
    EXPECT_TRUE(std::is_sorted(many.begin(), many.end()));
}

TEST(GeometrySorting, KeysWithCompanion) {
    std::vector<float> keys = {0.5f, 0.5f};
    std::vector<int> companion = {1, 2};
    SortKeysWithCompanion(2, companion, keys);
    EXPECT_EQ(companion, (std::vector<int>{1, 2}));
    keys = {3, 1, 2, -1};
    companion = {30, 10, 20, -10};
    SortKeysWithCompanion(4, companion, keys);
    EXPECT_EQ(keys, (std::vector<float>{-1, 1, 2, 3}));
    EXPECT_EQ(companion, (std::vector<int>{-10, 10, 20, 30}));
}

TEST(GeometrySorting, MoleculeNumbers) {
    // Two bonded pairs and a lone atom.
    MoleculeNumbering r = NumberMolecules({10000, 20000, 10000, 10000, 30000}, {{1, 2}, {3, 4}});
    EXPECT_EQ(r.codes, (std::vector<int32_t>{10001, 20001, 10002, 10002, 30003}));
    EXPECT_EQ(r.count, 3);
    EXPECT_EQ(r.sizes, (std::vector<int32_t>{2, 2, 1}));
    // No bonds: every atom its own molecule, species or not.
    r = NumberMolecules({10005, 0, 20000}, {});
    EXPECT_EQ(r.codes, (std::vector<int32_t>{10001, 2, 20003}));
    EXPECT_EQ(r.count, 3);
    // A negative code keeps its sign and is not counted.
    r = NumberMolecules({10000, -20000, 10000}, {{1, 2}, {1, 3}});
    EXPECT_EQ(r.codes, (std::vector<int32_t>{10001, -20002, 10001}));
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.sizes, (std::vector<int32_t>{2, 0}));
    // A chain bonded out of order is still one molecule.
    r = NumberMolecules({10000, 10000, 10000, 10000}, {{3, 4}, {1, 2}, {2, 3}});
    EXPECT_EQ(r.count, 1);
    EXPECT_EQ(r.sizes, (std::vector<int32_t>{4}));
}

// Two sucrose molecules of the cell (the model and its 2-fold screw copy),
// their atoms interleaved so that only the bonds tell them apart: each
// molecule gets one number, its atoms the species part of their own code
// (or of their display parent's), and the codes land in the atoms'
// molecule-code column.
class ModelMolecules : public GeometryModelTest {};

TEST_F(ModelMolecules, TwoSucroseMoleculesOfTheCell) {
    std::array<float, 6> cell{};
    const std::vector<Site> one = ReadRes("sucrose.res", cell);
    ASSERT_EQ(one.size(), 45u);
    std::vector<Site> two;
    for (const Site& a : one) {
        two.push_back(a);
        two.push_back({a.label, -a.x, a.y + 0.5f, -a.z});
    }
    MakeRoom(two.size());
    Model(cell, two);
    ASSERT_GE(Atomi.Columns(), static_cast<int64_t>(two.size()));
    const int n = AtomCounts.AtomCount;
    auto species = [](int i) { return SpeciesOf(i); };
    ASSERT_EQ(BondByDistance(), 2 * 46); // 24 heavy-atom bonds and 22 X-H bonds per molecule
    MoleculeNumbering r = NumberModelMolecules();
    EXPECT_EQ(r.count, 2);
    EXPECT_EQ(r.sizes, (std::vector<int32_t>{45, 45}));
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Atomi.AtMoleculeCode(static_cast<Z>(i)), species(i) * 10000 + (i % 2 ? 1 : 2));
    }
    // A display parent outside the model is ignored; one inside gives the
    // parent's species part.
    Molcom.McParent(1) = n + 5;
    Molcom.McParent(3) = 2;
    r = NumberModelMolecules();
    EXPECT_EQ(Atomi.AtMoleculeCode(1), species(1) * 10000 + 1);
    EXPECT_EQ(Atomi.AtMoleculeCode(3), species(2) * 10000 + 1);
    // Without bonds every atom is a molecule of its own.
    Atomi.AtBondList(1) = 0;
    r = NumberModelMolecules();
    EXPECT_EQ(r.count, n);
    EXPECT_EQ(Atomi.AtMoleculeCode(static_cast<Z>(n)) % 10000, n);
}

} // namespace
