// Structure files into atom arrays, duplicate labels, and the copy of a
// model into the core's shared structure arrays.
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/ModelRecords.h"
#include "core/model/StructureFiles.h"
#include "ImportTestSupport.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace vek {
namespace {

namespace fs = std::filesystem;

const std::string kSucrose = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res";



AtomRecord Atom(const std::string& label) {
    AtomRecord a;
    a.Label = Padded(label, 16);
    return a;
}

TEST(FileKindFromExtension, ByTheTextAfterTheLastDot) {
    const struct {
        std::string name;
        int kind;
    } cases[] = {{"x.Cif", KindCif},   {"x.cif", KindCif},       {"x.CIF", KindCif},        {"a.pdb   ", KindPdb},
                 {"a.ent", KindPdb},   {"a.res", KindShelx},     {"a.INS", KindShelx},      {"a.fra", KindFractional},
                 {"a.frac", KindFractional}, {"a.xyz", KindXyz}, {"a.zmt", KindZMatrix},    {"a.fh", KindZMatrix},
                 {"a.FHZ", KindZMatrix}, {"a.mol", KindMol},     {"a.mol2", KindMol2},      {"x.ml2", KindMol2},
                 {"a.mop", KindMopac}, {"a.pov", KindPov},       {"a.log", KindLog},        {"a.out", KindOut},
                 {"x", KindUnknown},   {"x.", KindUnknown},      {"a.txt", KindUnknown},    {"dir.pdb/a", KindUnknown},
                 {"a.xres", KindUnknown}, {std::string("a.cif\0.pdb", 10), KindCif}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FileKindFromExtension(c.name), c.kind);
    }
}

TEST(RenameDuplicateLabels, RepeatsTakeOneMoreThanTheHighestNumberOfTheirLetters) {
    const struct {
        std::vector<std::string> in, out;
    } cases[] = {
        {{"C1", "C2", "C1"}, {"C1", "C2", "C3"}},
        {{"O1", "C7", "O1", "O1"}, {"O1", "C7", "O2", "O3"}},
        {{"C5", "C1", "C1", "CL1", "Cl1"}, {"C5", "C1", "C6", "CL1", "Cl2"}},
        {{"N", "N"}, {"N", "N1"}},
        {{"H1A", "H1A", "H4"}, {"H1A", "H5", "H4"}},
        {{"O1", "O2"}, {"O1", "O2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.in.front() + "...");
        AtomArray atoms;
        for (const auto& l : c.in) atoms.push_back(Atom(l));
        RenameDuplicateLabels(atoms);
        std::vector<std::string> got;
        for (const auto& a : atoms) got.push_back(Label(a));
        EXPECT_EQ(got, c.out);
    }
}

class SharedModel : public ::testing::Test {
protected:
    // An orthorhombic cell: a* = 1/10, b* = 1/12, c* = 1/15.
    void SetUp() override {
        Release();
        float p[13] = {10, 12, 15, 90, 90, 90};
        SetCell(p);
    }
    void TearDown() override {
        Release();
        CrystalData = CrystalDataBlock{};
    }
    static void Release() {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
    }
};

// Without a cell the U of a record cannot become beta terms: the atom is
// kept isotropic with its B rather than with terms in the wrong units.
TEST_F(SharedModel, WithoutACellAnAnisotropicAtomStaysIsotropic) {
    CrystalData = CrystalDataBlock{};
    AtomRecord r = Atom("C1");
    r.Biso = 3.0f;
    r.SpeciesCode = 10000;
    r.Uaniso = {0.03f, 0.04f, 0.05f, 0.01f, 0.0f, 0.0f};
    SyncMainModelToCore({r}, {});
    EXPECT_EQ(Atomi.AtThermalKind(1), 2);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(1), 3.0f);
    for (std::size_t k = 1; k <= 6; ++k) EXPECT_EQ(Atomi.AtAniso(k, 1), 0.0f);
}

TEST_F(SharedModel, RecordsGoIntoTheSharedArraysAndComeBack) {
    AtomArray atoms;
    for (int i = 1; i <= 3; ++i) {
        AtomRecord r = Atom("C" + std::to_string(i));
        r.X = 0.1f * static_cast<float>(i);
        r.Y = 0.2f;
        r.Z = 0.3f;
        r.ZCode = 60000;
        r.Occupancy = 0.5f;
        r.Biso = 3.0f;
        r.SpeciesCode = 10000;
        atoms.push_back(r);
    }
    atoms[1].Uaniso = {0.03f, 0.04f, 0.05f, 0.01f, 0.002f, -0.003f};
    SyncMainModelToCore(atoms, {MakeBond(1, 2, 0, 1), MakeBond(2, 3, 0, 2)});
    ASSERT_TRUE(Atomi.Exists());
    EXPECT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_GE(AtomCounts.AtomCapacity, 3);
    // The shared arrays hold beta = 2 pi^2 a*_i a*_j U_ij, the cross terms
    // doubled, in the order 11, 12, 13, 22, 23, 33.
    const double tp2 = 2.0 * M_PI * M_PI;
    EXPECT_NEAR(Atomi.AtAniso(1, 2), tp2 * 0.03 / 100.0, 1e-7);
    EXPECT_NEAR(Atomi.AtAniso(2, 2), 2.0 * tp2 * 0.01 / 120.0, 1e-7);
    EXPECT_NEAR(Atomi.AtAniso(3, 2), 2.0 * tp2 * 0.002 / 150.0, 1e-7);
    EXPECT_NEAR(Atomi.AtAniso(4, 2), tp2 * 0.04 / 144.0, 1e-7);
    EXPECT_NEAR(Atomi.AtAniso(5, 2), 2.0 * tp2 * -0.003 / 180.0, 1e-7);
    EXPECT_NEAR(Atomi.AtAniso(6, 2), tp2 * 0.05 / 225.0, 1e-7);
    EXPECT_EQ(Atomi.AtThermalKind(2), 1);
    EXPECT_EQ(Atomi.AtThermalKind(1), 2);
    EXPECT_EQ(Atomi.AtBondList(1), 2);
    EXPECT_EQ(Atomi.AtBondList(5), 2);
    EXPECT_EQ(Atomi.AtBondList(6), 3);
    EXPECT_EQ(Atomi.AtBondList(7), 2);
    BondArray bondsBack;
    PackSharedBonds(bondsBack);
    ASSERT_EQ(bondsBack.size(), 2u);
    EXPECT_EQ(bondsBack[1].Atom1, 2);
    EXPECT_EQ(bondsBack[1].Atom2, 3);
    EXPECT_EQ(bondsBack[1].Flag, 2);
    AtomArray back;
    PackSharedAtoms(back);
    ASSERT_EQ(back.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Label(back[i]), Label(atoms[i]));
        EXPECT_FLOAT_EQ(back[i].X, atoms[i].X);
        EXPECT_FLOAT_EQ(back[i].ZCode, atoms[i].ZCode);
        EXPECT_FLOAT_EQ(back[i].Occupancy, atoms[i].Occupancy);
        EXPECT_EQ(back[i].SpeciesCode, atoms[i].SpeciesCode);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(back[i].Uaniso[k], atoms[i].Uaniso[k], 1e-7f);
    }

    // The same count keeps the arrays; another count sizes them anew.
    const float* before = &Atomi.AtPosition(1, 1);
    atoms[0].X = 0.9f;
    SyncMainModelToCore(atoms, {});
    EXPECT_EQ(&Atomi.AtPosition(1, 1), before);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.9f);
    EXPECT_EQ(Atomi.AtBondList(1), 0);
    atoms.resize(200, atoms[0]);
    SyncMainModelToCore(atoms, {});
    EXPECT_EQ(AtomCounts.AtomCount, 200);
    EXPECT_GE(AtomCounts.AtomCapacity, 200);

    // An empty model changes nothing.
    SyncMainModelToCore({}, {});
    EXPECT_EQ(AtomCounts.AtomCount, 200);
}

} // namespace
} // namespace vek
