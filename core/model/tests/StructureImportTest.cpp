// Structure files into atom arrays, duplicate labels, and the copy of a
// model into the core's shared structure arrays.
#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/model/ModelRecords.h"
#include "core/model/StructureFiles.h"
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

std::string Scratch(const std::string& name, const std::string& text) {
    const std::string path = ::testing::TempDir() + "/" + name;
    std::ofstream(path) << text;
    return path;
}

std::string Label(const AtomRecord& a) { return std::string(Trimmed(a.Label)); }

AtomRecord Atom(const std::string& label) {
    AtomRecord a;
    a.Label = Padded(label, 16);
    return a;
}

TEST(StructureFileKind, ByExtensionCaseIgnored) {
    const struct {
        const char* name;
        int kind;
    } cases[] = {{"a.res", KindShelx},  {"a.INS", KindShelx}, {"dir.x/a.pdb", KindPdb}, {"a.ent", KindPdb},
                 {"a.cif", KindCif},    {"a.frac", KindFractional}, {"a.fra", KindFractional},
                 {"a.ml2", KindMol2},   {"a.mol2", KindMol2}, {"a.out", KindLog},    {"a.txt", KindUnknown},
                 {"a", KindUnknown},    {"dir.pdb/a", KindUnknown}, {"a.pdb   ", KindPdb}, {"a.xres", KindUnknown}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StructureFileKind(c.name), c.kind);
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

TEST(ImportStructureFile, SucroseResultFile) {
    AtomArray atoms;
    BondArray bonds;
    StructureFileCrystal crystal;
    int status = 1;
    ImportStructureFile(kSucrose, atoms, bonds, crystal, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(atoms.size(), 45u);
    int heavy = 0;
    for (const auto& a : atoms) heavy += a.ZCode != 10000.0f ? 1 : 0;
    EXPECT_EQ(heavy, 23);
    EXPECT_FLOAT_EQ(crystal.cell[0], 7.772741f);
    EXPECT_FLOAT_EQ(crystal.cell[4], 102.9832f);
    // O10 3 0.368389 0.539239 0.377369 11 U11 U22 = U33 U23 U13 U12.
    const AtomRecord& o10 = atoms.front();
    EXPECT_EQ(Label(o10), "O10");
    EXPECT_FLOAT_EQ(o10.ZCode, 80000.0f);
    EXPECT_FLOAT_EQ(o10.X, 0.368389f);
    EXPECT_FLOAT_EQ(o10.Z, 0.377369f);
    EXPECT_FLOAT_EQ(o10.Occupancy, 1.0f);
    EXPECT_FLOAT_EQ(o10.Uaniso[0], 0.02726f);
    EXPECT_FLOAT_EQ(o10.Uaniso[2], 0.02339f);
    EXPECT_FLOAT_EQ(o10.Uaniso[3], -0.00056f); // U12
    EXPECT_FLOAT_EQ(o10.Uaniso[5], -0.00063f); // U23
    // H23 rides on O23 with 1.5 times its U: isotropic.
    const AtomRecord& h23 = atoms[4];
    EXPECT_EQ(Label(h23), "H23");
    EXPECT_FLOAT_EQ(h23.Uaniso[0], 0.0f);
    EXPECT_GT(h23.Biso, 0.0f);
}

// Orthogonal coordinates of a PDB file come back as fractions of the
// file's CRYST1 cell (monoclinic: X = a x + c cos(beta) z, Y = b y,
// Z = c sin(beta) z).
TEST(ImportStructureFile, PdbCoordinatesBecomeFractionsOfTheFileCell) {
    const float a = 10, b = 12, c = 14, beta = 105;
    const float frac[2][3] = {{0.1f, 0.2f, 0.3f}, {0.75f, 0.5f, 0.9f}};
    const double cb = std::cos(beta * M_PI / 180), sb = std::sin(beta * M_PI / 180);
    std::string text = "CRYST1   10.000   12.000   14.000  90.00 105.00  90.00 P 1 21 1      2\n";
    for (int i = 0; i < 2; ++i) {
        const double x = a * frac[i][0] + c * cb * frac[i][2], y = b * frac[i][1], z = c * sb * frac[i][2];
        char line[100];
        std::snprintf(line, sizeof line, "HETATM%5d  O   HOH A%4d    %8.3f%8.3f%8.3f  1.00 20.00           O\n", i + 1,
                      i + 1, x, y, z);
        text += line;
    }
    const std::string file = Scratch("two.pdb", text);
    AtomArray atoms;
    BondArray bonds;
    StructureFileCrystal crystal;
    int status = 1;
    ImportStructureFile(file, atoms, bonds, crystal, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(crystal.spaceGroup, "P 1 21 1");
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(atoms[static_cast<std::size_t>(i)].X, frac[i][0], 2e-4);
        EXPECT_NEAR(atoms[static_cast<std::size_t>(i)].Y, frac[i][1], 2e-4);
        EXPECT_NEAR(atoms[static_cast<std::size_t>(i)].Z, frac[i][2], 2e-4);
        EXPECT_FLOAT_EQ(atoms[static_cast<std::size_t>(i)].Biso, 20.0f);
        EXPECT_EQ(Label(atoms[static_cast<std::size_t>(i)]), "O");
    }
}

TEST(ImportStructureFile, FailuresNameTheFileAndLeaveTheArrays) {
    const std::string noCell = Scratch("nocell.pdb", "ATOM      1  CA  ALA A   1      1.000   2.000   3.000  1.00 10.00           C\n");
    const std::string badCell = Scratch("badcell.pdb", "CRYST1   10.000   xx.000   14.000  90.00  90.00  90.00 P 1\n"
                                                       "ATOM      1  CA  ALA A   1      1.000   2.000   3.000  1.00 10.00           C\n");
    const std::string empty = Scratch("empty.res", "TITL x\nCELL 1 5 5 5 90 90 90\nSFAC C\nEND\n");
    const struct {
        std::string file, message;
    } cases[] = {
        {"model.txt", "Unrecognized file type"},
        {Scratch("model.pov", "camera {}\n"), "not available in this build"},
        {Scratch("model.cif", "data_x\n"), "no structure found"},
        {::testing::TempDir() + "/missing.res", "cannot be opened"},
        {empty, "no atoms"},
        {noCell, "no readable CRYST1"},
        {badCell, "no readable CRYST1"},
    };
    CrystalData.cellSetFlag = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        AtomArray atoms{Atom("C1")};
        BondArray bonds{BondRecord{1, 1, 1}};
        StructureFileCrystal crystal;
        int status = 0;
        ImportStructureFile(c.file, atoms, bonds, crystal, status);
        EXPECT_EQ(status, -1);
        EXPECT_NE(MessageText.find("File:" + c.file), std::string::npos) << MessageText;
        EXPECT_NE(MessageText.find(c.message), std::string::npos) << MessageText;
        ASSERT_EQ(atoms.size(), 1u);
        EXPECT_EQ(bonds.size(), 1u);
    }
}

TEST(MergeStructureFile, AppendsTheAtomsAndMovesBondNumbers) {
    AtomArray atoms{Atom("X1"), Atom("X2")};
    BondArray bonds{BondRecord{1, 2, 1}};
    int status = 1;
    MergeStructureFile(kSucrose, atoms, bonds, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(atoms.size(), 47u);
    EXPECT_EQ(Label(atoms[2]), "O10");
    ASSERT_EQ(bonds.size(), 1u);
    // A failed merge keeps what was there.
    MergeStructureFile("none.txt", atoms, bonds, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(atoms.size(), 47u);
}

class SharedModel : public ::testing::Test {
protected:
    void SetUp() override { Release(); }
    void TearDown() override { Release(); }
    static void Release() {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
    }
};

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
    SyncMainModelToCore(atoms, {BondRecord{1, 2, 1}, BondRecord{2, 3, 2}});
    ASSERT_TRUE(Atomi.Exists());
    EXPECT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_GE(AtomCounts.AtomCapacity, 3);
    // U12 0.01 is held doubled between U11 and U13.
    EXPECT_FLOAT_EQ(Atomi.AtAniso(1, 2), 0.03f);
    EXPECT_FLOAT_EQ(Atomi.AtAniso(2, 2), 0.02f);
    EXPECT_FLOAT_EQ(Atomi.AtAniso(6, 2), 0.05f);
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
    EXPECT_EQ(bondsBack[1].Order, 2);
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
        for (std::size_t k = 0; k < 6; ++k) EXPECT_FLOAT_EQ(back[i].Uaniso[k], atoms[i].Uaniso[k]);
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
