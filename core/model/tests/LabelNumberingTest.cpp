// Label numbering, atom duplication and the annealing services they use.
#include "core/model/LabelNumbering.h"

#include "ModelTestSupport.h"
#include "core/model/AnnealingServices.h"

namespace vek {
namespace {

class LabelNumberingTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = CrystalData;
        CrystalData.nSpecies = 2;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesSymbol(2) = "O   ";
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesZ(2) = 8;
    }
    void TearDown() override { CrystalData = saved_; }
    static AtomRecord Atom(const char* label, int32_t code) {
        AtomRecord a;
        a.Label = std::string(label) + std::string(16 - std::string(label).size(), ' ');
        a.SpeciesCode = code;
        return a;
    }
    CrystalDataBlock saved_;
};

std::string Trim(const std::string& s) { return s.substr(0, s.find_last_not_of(' ') + 1); }

TEST_F(LabelNumberingTest, NewAtomsContinueTheNumbering) {
    AtomArray atoms{Atom("C1", 10000), Atom("C2", 10000), Atom("O1", 20000), Atom("x", 10000), Atom("y", 10000), Atom("z", 0)};
    LabelAtomsBySpecies(atoms, {4, 5, 6});
    EXPECT_EQ(Trim(atoms[3].Label), "C3");
    EXPECT_EQ(Trim(atoms[4].Label), "C4");
    EXPECT_EQ(Trim(atoms[5].Label), "Q1");
    AtomArray lower{Atom("c7", 10000), Atom("new", 10000)};
    LabelAtomsBySpecies(lower, {2});
    EXPECT_EQ(Trim(lower[1].Label), "C8");
    EXPECT_EQ(AtomLabelNumber(Atom("C12", 0)), 12);
    EXPECT_EQ(AtomLabelNumber(Atom("C12A", 0)), -1);
    EXPECT_EQ(AtomLabelNumber(Atom("CA", 0)), -1);
    AtomArray twins{Atom("N1", 0), Atom("N4", 0), Atom("N1", 0)};
    RelabelDuplicateAtoms(twins);
    EXPECT_EQ(Trim(twins[0].Label), "N1");
    EXPECT_EQ(Trim(twins[2].Label), "N5");
    EXPECT_TRUE(LabelRepeatsEarlier(AtomArray{Atom("O1", 0), Atom("o1", 0)}, 2));
    EXPECT_EQ(HighestLabelNumber(twins, "N"), 5);
    EXPECT_EQ(HighestLabelNumber(twins, "N2"), 5);
    EXPECT_EQ(HighestLabelNumber(twins, "C"), 0);
}

TEST_F(LabelNumberingTest, DuplicationWithBondsAndOneShift) {
    AtomArray atoms{Atom("C1", 10000), Atom("C2", 10000), Atom("O1", 20000)};
    for (std::size_t i = 0; i < 3; ++i) SetPosition(atoms[i], Vec3f(0.2f + 0.1f * static_cast<float>(i), 0.3f, 0.4f));
    BondArray bonds{BondRecord{1, 2, 1.5f, 0.03f, 2}, MakeBond(2, 3, 1.4f)};
    DuplicateAtomsShifted(atoms, &bonds);
    ASSERT_EQ(atoms.size(), 6u);
    ASSERT_EQ(bonds.size(), 4u);
    EXPECT_EQ(bonds[2], (BondRecord{4, 5, 1.5f, 0.03f, 2}));
    const Vec3f s = PositionOf(atoms[3]) - PositionOf(atoms[0]);
    for (std::size_t i = 1; i < 3; ++i) {
        const Vec3f si = PositionOf(atoms[3 + i]) - PositionOf(atoms[i]);
        for (int k = 1; k <= 3; ++k) EXPECT_NEAR(si(k), s(k), 1e-6f);
    }
    EXPECT_EQ(Trim(atoms[3].Label), "C3");
    EXPECT_EQ(Trim(atoms[5].Label), "O2");
    const std::vector<int32_t> selection{3, 1, 9};
    DuplicateAtomsShifted(atoms, &bonds, &selection);
    ASSERT_EQ(atoms.size(), 9u); // the entry 9 copies no atom: a default record fills its place
    EXPECT_EQ(bonds.size(), 4u); // atoms 3 and 1 are not bonded
    EXPECT_EQ(Trim(atoms[6].Label), "O3");
    EXPECT_EQ(Trim(atoms[7].Label), "C5");

    std::vector<float> r;
    RandomNumbersInRange(r, 1000, 0.0f, 0.5f);
    EXPECT_EQ(r.size(), 1000u);
    for (float v : r) {
        EXPECT_GE(v, 0.0f);
        EXPECT_LT(v, 0.5f);
    }
    EXPECT_EQ(UnpackAnisoTerms({1, 2, 3, 4, 5, 6}), (std::array<float, 6>{1, 4, 6, 1, 1.5f, 2.5f}));
    AtomArray marked(3);
    EXPECT_EQ(OccupancySelection(marked).Mode, 0);
    marked[1].AnnealFlag = 1;
    EXPECT_EQ(OccupancySelection(marked).Atoms, (std::vector<int32_t>{2}));
    for (auto& a : marked) a.AnnealFlag = 1;
    EXPECT_EQ(OccupancySelection(marked).Mode, 1);
}

} // namespace
} // namespace vek
