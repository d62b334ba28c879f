// Sorting, relabelling and merging atom lists.
#include "core/model/AtomListEditing.h"

#include "core/model/Connectivity.h"
#include "core/model/CrystalGeometry.h"
#include "core/util/Text.h"
#include "ModelTestSupport.h"

namespace vek {
namespace {

struct SpeciesSetUp {
    CrystalDataBlock saved = CrystalData;
    SpeciesSetUp() {
        CrystalData.nSpecies = 3;
        const int z[3] = {6, 8, 1};
        const char* symbols[3] = {"C   ", "O   ", "H   "};
        for (int s = 1; s <= 3; ++s) {
            CrystalData.speciesZ(s) = z[s - 1];
            CrystalData.speciesSymbol(s) = symbols[s - 1];
        }
    }
    ~SpeciesSetUp() { CrystalData = saved; }
};

AtomRecord Named(const char* label, int32_t species, Vec3f x = {0, 0, 0}) {
    AtomRecord a;
    a.Label = Padded(label, 16);
    a.SpeciesCode = species * 10000;
    SetPosition(a, x);
    return a;
}

std::vector<std::string> Labels(const AtomArray& atoms) {
    std::vector<std::string> out;
    for (const auto& a : atoms) out.emplace_back(Trimmed(a.Label));
    return out;
}

TEST(AtomListEditing, SortByElementRenumbersBonds) {
    SpeciesSetUp species;
    UseCell(8, 9, 10, 90, 90, 90);
    AtomArray atoms{Named("O1", 2, {0.1f, 0.1f, 0.1f}), Named("C2", 1, {0.2f, 0.1f, 0.1f}), Named("C1", 1),
                    Named("H1", 3), Named("Q1", 0)};
    BondArray bonds{MakeBond(1, 2, 9.9f)};
    std::vector<int32_t> permutation;
    SortAtomsByElement(atoms, &bonds, &permutation);
    EXPECT_EQ(Labels(atoms), (std::vector<std::string>{"O1", "C1", "C2", "H1", "Q1"}));
    EXPECT_EQ(bonds[0].Atom1, 1);
    EXPECT_EQ(bonds[0].Atom2, 3);
    EXPECT_NEAR(bonds[0].Length, 0.8f, 1e-5f);
    EXPECT_EQ(permutation, (std::vector<int32_t>{1, 3, 2, 4, 5}));
}

TEST(AtomListEditing, RelabelWithClashes) {
    SpeciesSetUp species;
    AtomArray atoms;
    for (int k = 1; k <= 10; ++k) atoms.push_back(Named(("X" + std::to_string(k)).c_str(), 1));
    atoms[6].SpeciesCode = 0;
    atoms[1].Label = Padded("C12", 16); // outside the list
    std::vector<int32_t> clashes;
    EXPECT_EQ(RelabelAtoms(atoms, {4, 7, 9}, "C", 10, &clashes), 1);
    EXPECT_EQ(Trimmed(atoms[3].Label), "C10");
    EXPECT_EQ(Trimmed(atoms[6].Label), "X7");
    EXPECT_EQ(Trimmed(atoms[8].Label), "C12");
    EXPECT_EQ(clashes, (std::vector<int32_t>{9}));
    // Inside the list nothing clashes; a blank prefix takes the species symbol.
    atoms[2].SpeciesCode = 20000;
    EXPECT_EQ(RelabelAtoms(atoms, {3, 4}, "  ", 1, &clashes), 0);
    EXPECT_EQ(Trimmed(atoms[2].Label), "O1");
    EXPECT_EQ(Trimmed(atoms[3].Label), "C2");
}

TEST(AtomListEditing, MergeEditedListAndSavedSet) {
    SpeciesSetUp species;
    UseCell(10, 10, 10, 90, 90, 90);
    UseGroup("P -1");
    AtomArray model{Named("C1", 1, {0.1f, 0.2f, 0.3f}), Named("O1", 2, {0.3f, 0.2f, 0.1f})};
    AtomArray edited = model;
    for (auto& e : edited) e.SpeciesCode = AtomicNumberOf(e);
    EXPECT_EQ(MergeEditedAtoms(model, edited), 0);
    edited[0].X += 0.5f;
    edited[0].Label = Padded("C7", 16);
    edited[1].Occupancy = 1.0005f;
    EXPECT_EQ(MergeEditedAtoms(model, edited), 2);
    EXPECT_FLOAT_EQ(model[0].X, 0.6f);
    EXPECT_EQ(Trimmed(model[0].Label), "C7");
    EXPECT_EQ(model[1].Occupancy, 1.0f);
    // A species change and an added hydrogen near the inversion centre, moved onto it.
    edited[1].SpeciesCode = 6;
    edited.push_back(Named("H9", 0, {0.5001f, 0.5f, 0.4999f}));
    edited.back().SpeciesCode = 1;
    edited.back().Occupancy = 0.3f;
    EXPECT_EQ(MergeEditedAtoms(model, edited), 2);
    EXPECT_EQ(model[1].SpeciesCode, 10000);
    ASSERT_EQ(model.size(), 3u);
    EXPECT_EQ(model[2].SpeciesCode, 30000);
    EXPECT_EQ(model[2].ZCode, 10000.0f);
    EXPECT_EQ(model[2].Occupancy, 1.0f);
    EXPECT_NEAR(model[2].X, 0.5f, 1e-6f);
    EXPECT_NEAR(model[2].SiteFactor, 0.5f, 1e-6f);

    AtomArray restored{Named("N1", 1)};
    int count = -1;
    ClearSavedAtomSet();
    RestoreAtomSet(restored, count);
    EXPECT_EQ(count, -1);
    EXPECT_EQ(restored.size(), 1u);
    SaveAtomSet(model);
    RestoreAtomSet(restored, count);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(restored, model);
    SaveAtomSet(AtomArray{});
    RestoreAtomSet(restored, count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(restored.empty());
    ClearSavedAtomSet();
}

} // namespace
} // namespace vek
