// The atom and bond records and the resize family's keep rule.
#include "core/model/ModelRecords.h"

#include "core/crystal/CrystalData.h"

#include <gtest/gtest.h>

namespace vek {
namespace {

AtomArray FiveAtoms() {
    AtomArray a;
    ResizeAtomArray(a, 5);
    for (int i = 0; i < 5; ++i) {
        a[static_cast<std::size_t>(i)].X = static_cast<float>(i + 1);
        a[static_cast<std::size_t>(i)].Label = "C" + std::to_string(i + 1) + std::string(14, ' ');
        a[static_cast<std::size_t>(i)].Occupancy = 0.5f;
    }
    return a;
}

TEST(ModelRecords, ResizeKeepRule) {
    struct Case {
        const char* what;
        int n;
        bool keep;
        int size;
        bool allocated;
        int keptX; // atoms 1..keptX keep their X
    };
    const Case cases[] = {
        {"same size without keep leaves the atoms", 5, false, 5, true, 5},
        {"other size without keep gives defaults", 6, false, 6, true, 0},
        {"shrink with keep", 3, true, 3, true, 3},
        {"grow with keep", 7, true, 7, true, 5},
        {"zero releases", 0, true, 0, false, 0},
        {"negative leaves an allocated empty array", -2, true, 0, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AtomArray a = FiveAtoms();
        ResizeAtomArray(a, c.n, c.keep);
        EXPECT_EQ(CountAtoms(a), c.size);
        EXPECT_EQ(a.Allocated(), c.allocated);
        for (int i = 0; i < c.size; ++i) {
            const AtomRecord& r = a[static_cast<std::size_t>(i)];
            if (i < c.keptX) {
                EXPECT_EQ(r.X, static_cast<float>(i + 1));
                EXPECT_EQ(r.Occupancy, 0.5f);
            } else {
                EXPECT_EQ(r, AtomRecord{});
            }
        }
    }
    // Shrink then grow back: atoms 4 and 5 are default atoms.
    AtomArray a = FiveAtoms();
    ResizeAtomArray(a, 3);
    ResizeAtomArray(a, 5);
    EXPECT_EQ(a[2].X, 3.0f);
    EXPECT_EQ(a[3].Occupancy, 1.0f);
    EXPECT_EQ(a[3].SiteFactor, 1.0f);
    EXPECT_EQ(a[4].Label, std::string(16, ' '));
    // The other members rebuild without keep even at the same size.
    IntArray ints;
    ResizeIntegerArray(ints, 3);
    ints[0] = 7;
    ResizeIntegerArray(ints, 3, false);
    EXPECT_EQ(ints[0], 0);
    NeighbourListArray lists;
    ResizeNeighbourListArray(lists, 2);
    lists[1].Neighbours = {4, 5};
    lists[1].Count = 2;
    ResizeNeighbourListArray(lists, 4);
    EXPECT_EQ(lists[1].Neighbours, (std::vector<int32_t>{4, 5}));
    EXPECT_EQ(lists[3].Count, 0);
}

TEST(ModelRecords, DefaultsAndCopies) {
    BondArray bonds;
    ResizeBondArray(bonds, 1);
    EXPECT_EQ(bonds[0], (BondRecord{0, 0, 0.0f, 0.3f, 0}));
    EXPECT_EQ(sizeof(AtomImage), 12u);

    // An unallocated source releases a target with atoms and leaves an
    // allocated empty target as it is.
    AtomArray none;
    AtomArray full = FiveAtoms();
    CopyAtomArray(none, full);
    EXPECT_FALSE(full.Allocated());
    AtomArray empty;
    ResizeAtomArray(empty, -1);
    CopyAtomArray(none, empty);
    EXPECT_TRUE(empty.Allocated());
    AtomArray target;
    CopyAtomArray(FiveAtoms(), target);
    EXPECT_EQ(target, FiveAtoms());
}

TEST(ModelRecords, SpeciesAndDefaultB) {
    const int32_t saved = CrystalData.nSpecies;
    const auto savedZ = CrystalData.speciesZ;
    CrystalData.nSpecies = 3;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesZ(2) = 8;
    CrystalData.speciesZ(3) = 26;
    AtomRecord a;
    a.SpeciesCode = -20000;
    EXPECT_EQ(AtomicNumberOf(a), 8);
    EXPECT_EQ(SetAtomicNumberCode(a), 80000);
    EXPECT_EQ(a.ZCode, 80000.0f);
    a.SpeciesCode = 190000; // a peak species beyond the list
    EXPECT_EQ(AtomicNumberOf(a), 0);
    a.SpeciesCode = 40000;
    EXPECT_EQ(AtomicNumberOf(a), 0);
    struct Case {
        int32_t z;
        float b;
    } const cases[] = {{1, 6.0f}, {8, 3.0f}, {35, 3.0f}, {86, 3.0f}, {26, 1.0f}, {0, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.z);
        SetDefaultBfactor(a, c.z);
        EXPECT_EQ(a.Biso, c.b);
    }
    a.SpeciesCode = 30000;
    EXPECT_EQ(SetDefaultBfactor(a), 26);
    EXPECT_EQ(a.Biso, 1.0f);
    a.SpeciesCode = 0;
    EXPECT_EQ(SetDefaultBfactor(a), 0);
    EXPECT_EQ(a.Biso, 1.0f);
    CrystalData.nSpecies = saved;
    CrystalData.speciesZ = savedZ;
}

} // namespace
} // namespace vek
