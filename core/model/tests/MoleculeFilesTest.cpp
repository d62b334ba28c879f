// Structure files without symmetry: fractional lists, XYZ, Molfile, mol2,
// Z-matrix and MOPAC input, and their import into a model.
#include "core/crystal/CrystalData.h"
#include "core/model/MoleculeFiles.h"
#include "core/model/StructureFiles.h"
#include "ImportTestSupport.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace vek {
namespace {

TextFile FileOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    TextFile f;
    f.SetLines(lines);
    return f;
}

std::string Message(const ERROR_TYPE& e) { return std::string(Trimmed(e.message)); }

const CellParams kCube = {10, 10, 10, 90, 90, 90};

using V3 = std::array<double, 3>;
V3 Cart(const AtomRecord& a, const CellParams& c = kCube) {
    const Vec3f x = OrthMatrix_CstarZ(c) * Vec3f(a.X, a.Y, a.Z);
    return {x(1), x(2), x(3)};
}
V3 Sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
double Dot(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 Cross(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double Dist(V3 a, V3 b) { return std::sqrt(Dot(Sub(a, b), Sub(a, b))); }
double Angle(V3 a, V3 b, V3 c) { // a-b-c, degrees
    const V3 u = Sub(a, b), v = Sub(c, b);
    return std::acos(Dot(u, v) / std::sqrt(Dot(u, u) * Dot(v, v))) * 180 / M_PI;
}
// IUPAC dihedral a-b-c-d (Blondel & Karplus, J. Comput. Chem. 17 (1996) 1132).
double Dihedral(V3 a, V3 b, V3 c, V3 d) {
    const V3 f = Sub(a, b), g = Sub(b, c), h = Sub(d, c);
    const V3 A = Cross(f, g), B = Cross(h, g);
    const double gl = std::sqrt(Dot(g, g));
    return std::atan2(Dot(Cross(B, A), g) / gl, Dot(A, B)) * 180 / M_PI;
}

TEST(FractionalFiles, ListAndCellList) {
    AtomArray atoms;
    bool bGiven = true, occGiven = true;
    ERROR_TYPE err;
    TextFile f = FileOf("> comment\n\nC1 0.1 0.2 0.3\n  ! another\nFe 0.5 0.5 0.5 2.1 0.5 extra\n");
    ImportFractionalList(f, atoms, bGiven, occGiven, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_FALSE(bGiven);
    EXPECT_FALSE(occGiven);
    EXPECT_EQ(Label(atoms[0]), "C1");
    EXPECT_FLOAT_EQ(atoms[0].ZCode, 0.0f); // C1 is no element symbol
    EXPECT_FLOAT_EQ(atoms[0].Occupancy, 1.0f);
    EXPECT_FLOAT_EQ(atoms[1].ZCode, 260000.0f);
    EXPECT_FLOAT_EQ(atoms[1].Biso, 2.1f);
    EXPECT_FLOAT_EQ(atoms[1].Occupancy, 0.5f);

    const std::string cellFile = "NaCl\n5.0 5.0 5.0 90 90 90\nNa 0 0 0\n\nCl 0.5(1) 0.5 0.5\n";
    TextFile g = FileOf(cellFile);
    ImportFractionalList(g, atoms, bGiven, occGiven, err);
    EXPECT_EQ(Message(err), "Error on reading line 1");
    CellParams cell{};
    ImportFractionalCellList(g, cell, false, atoms, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(cell, (CellParams{5, 5, 5, 90, 90, 90}));
    EXPECT_FLOAT_EQ(atoms[1].X, 0.5f);
    EXPECT_FLOAT_EQ(atoms[1].ZCode, 170000.0f);
    // A known cell of 10 Å: the same atoms at half the fractions.
    cell = kCube;
    ImportFractionalCellList(g, cell, true, atoms, err);
    EXPECT_NEAR(atoms[1].X, 0.25f, 1e-6f);
    EXPECT_EQ(cell, kCube);

    const struct {
        std::string text, message;
    } bad[] = {{"t\n5 5 5 90 90\nNa 0 0 0\n", "Error on reading line 2"},
               {"t\n5 5 5 90 90 90\nNa 0 0 0\nC1 0 0 0\n", "Error on reading line 4"},
               {"t\n5 5 5 90 90 90\nCL1 0 0 0\n", "Error on reading line 3"},
               {"t\n5 5 5 90 90 90\nNa 0 0 0 1\n", "Error on reading line 3"},
               {"t\n", "Error on reading line 2"},
               {"t\n5 5 5 90 90 90\n\n", "Cannot read this file"}};
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        TextFile h = FileOf(c.text);
        ImportFractionalCellList(h, cell, false, atoms, err);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(Message(err), c.message);
    }
}

TEST(XyzFiles, ReadWriteAndFaults) {
    AtomArray atoms;
    ERROR_TYPE err;
    const CellParams mono = {7.773f, 8.722f, 10.86f, 90, 103, 90};
    TextFile f = FileOf("5\nthree of five\nO 0.1 0.2 0.3\nC -1.5 2.25 4\nCl 3 3 -3\n");
    ReadXyzFile(f, mono, atoms, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_FLOAT_EQ(atoms[2].ZCode, 170000.0f);
    const V3 c = Cart(atoms[1], mono);
    EXPECT_NEAR(c[0], -1.5, 1e-5);
    EXPECT_NEAR(c[2], 4.0, 1e-5);
    const std::string path = ::testing::TempDir() + "/round.xyz";
    ASSERT_TRUE(WriteXyzFile(path, atoms, mono, "Structure test"));
    TextFile back;
    ASSERT_TRUE(back.Open(path));
    AtomArray again;
    ReadXyzFile(back, mono, again, err);
    ASSERT_EQ(again.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(Cart(again[i], mono)[k], Cart(atoms[i], mono)[k], 1e-5);
    const std::string fra = ::testing::TempDir() + "/one.fra";
    AtomArray one(1);
    one[0].X = 0.1f;
    one[0].Y = 0.2f;
    one[0].Z = 0.3f;
    one[0].ZCode = 60000;
    ASSERT_TRUE(WriteFraFile(fra, one, mono, "Structure test"));
    std::ifstream in(fra);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Structure test");
    EXPECT_EQ(lines[2].substr(0, 2), "C ");

    // The row-by-row fractionalisation matrix is that of the cell geometry.
    for (const CellParams& cc : {mono, CellParams{8.0f, 9.372f, 14.74f, 82.62f, 81.53f, 81.73f}}) {
        const auto rows = FracMatrixRowwise(cc);
        const Mat3f fm = FracMatrixOfParams(cc);
        for (int i = 1; i <= 3; ++i)
            for (int j = 1; j <= 3; ++j)
                EXPECT_NEAR(rows[static_cast<std::size_t>(3 * (i - 1) + j - 1)], fm(i, j), 1e-6f) << i << j;
    }
    const struct {
        const char* text;
        const char* message;
    } bad[] = {{"2\nq\nO 0 0 0 -1\n", "Error on reading line 3"},
               {"2\nq\nO 0 0 0\nCL1 0 0 0\n", "Error on reading line 4"},
               {"2\nq\nOxy 0 0 0\n", "Error on reading line 3"},
               {"0\nq\n", "Cannot read this file"},
               {"two\n", "Error on reading line 1"},
               {"2\n", "Error on reading line 2"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        TextFile h = FileOf(b.text);
        ReadXyzFile(h, kCube, atoms, err);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(Message(err), b.message);
    }
}

TEST(MolFiles, AtomsBondsAndOrders) {
    const std::string mol = "ethene\n  prog\n\n"
                            "  3  4  0  0  0  0  0  0  0  0999 V2000\n"
                            "    0.0000    0.0000    0.0000 C   0  0  0  0  0  0\n"
                            "    1.3300    0.0000    0.0000 C   0  0  0  0  0  0\n"
                            "    2.0000    1.0000    0.0000 Cl  0  0  0  0  0  0\n"
                            "  1  2  4  0\n  2  5  1  0\n  2  3  3  0\n  1  3  6  0\n"
                            "M  CHG  1   1   0\nM  END\n";
    AtomArray atoms;
    BondArray bonds;
    ERROR_TYPE err;
    TextFile f = FileOf(mol);
    ReadMolFile(f, kCube, atoms, bonds, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(Label(atoms[2]), "Cl");
    EXPECT_FLOAT_EQ(atoms[2].ZCode, 170000.0f);
    EXPECT_NEAR(atoms[1].X, 0.133f, 1e-6f);
    ASSERT_EQ(bonds.size(), 3u); // the bond to atom 5 is left out
    EXPECT_EQ(bonds[0].Flag, 2);
    EXPECT_EQ(bonds[1].Flag, 3);
    EXPECT_EQ(bonds[2].Flag, 1);
    const struct {
        std::string text, message;
    } cases[] = {{"a\nb\nc\n  0  0  0  0  0  0  0  0  0  0999 V3000\nM  END\n", "File is not MDL Molfile"},
                 {"a\nb\nc\n  0  0  0  0  0  0  0  0  0  0999\nM  END\n", ""},
                 {"a\nb\nc\n  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000\n",
                  "Error on reading line 5 of MDL MolFile"},
                 {"a\nb\nc\n  1  0  0  0  0  0  0  0  0  0999 V2000\n    0.0000    0.0000    x.0000 C\n",
                  "Error on reading line 5 of MDL MolFile"},
                 {"a\nb\n", "Error on reading line 3 of MDL MolFile"},
                 {"a\nb\nc\n  x  0\n", "Error on reading line 4 of MDL MolFile"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextFile g = FileOf(c.text);
        ReadMolFile(g, kCube, atoms, bonds, err);
        EXPECT_EQ(err.error, !c.message.empty());
        EXPECT_EQ(Message(err), c.message);
    }
}

TEST(Mol2Files, RecordsCrystalAndFaults) {
    const std::string mol2 = "# made by hand\n@<TRIPOS>MOLECULE\nbenzene part\n 3 3 1\nSMALL\n\n"
                             "@<TRIPOS>ATOM\n"
                             "  1 C1  0.0 0.0 0.0 C.ar 1 BEN 0.0\n"
                             "  2 C2  1.39 0.0 0.0 C.ar 1 BEN 0.0\n"
                             "  3 N3  2.0 1.2 0.0 .odd 1 BEN 0.0\n"
                             "@<TRIPOS>BOND\n 1 1 2 ar\n 2 2 3 1\n 3 1 9 1\n"
                             "@<TRIPOS>CRYSIN\n 10 11 12 90 100 90 4 1\n";
    AtomArray atoms;
    BondArray bonds;
    ERROR_TYPE err;
    int number = 0, setting = 0;
    CellParams cell{};
    TextFile f = FileOf(mol2);
    ReadMol2File(f, atoms, bonds, number, setting, cell, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 3u);
    EXPECT_EQ(Label(atoms[0]), "C");
    EXPECT_EQ(Label(atoms[2]), ".odd");
    EXPECT_FLOAT_EQ(atoms[1].X, 1.39f); // Cartesian as read
    ASSERT_EQ(bonds.size(), 2u);
    EXPECT_EQ(bonds[1].Atom2, 3);
    EXPECT_EQ(cell, (CellParams{10, 11, 12, 90, 100, 90}));
    EXPECT_EQ(number, 4);
    EXPECT_EQ(setting, 1);
    const struct {
        std::string text, message;
    } cases[] = {{"nothing\n", "It does not seem mol2 file"},
                 {"@<TRIPOS>MOLECULE\nm\n 0 0\n", "Error on reading line 3 of mol2 file"},
                 {"@<TRIPOS>MOLECULE\nm\n 1\n", "Error on reading line 3 of mol2 file"},
                 {"@<TRIPOS>MOLECULE\nm\n 1 0\n@<TRIPOS>ATOM\n 1 C 0 0 0 C.3\n", "Cannot find <TRIPOS>BOND section"},
                 {"@<TRIPOS>MOLECULE\nm\n 1 0\n@<TRIPOS>ATOM\n 1 C 0 0\n", "Error on reading line 5 of mol2 file"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        TextFile g = FileOf(c.text);
        ReadMol2File(g, atoms, bonds, number, setting, cell, err);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(Message(err), c.message);
    }
    // Seven numbers on the crystal line: no crystal.
    TextFile h = FileOf("@<TRIPOS>MOLECULE\nm\n 1 0\n@<TRIPOS>ATOM\n 1 C 0 0 0 C.3\n@<TRIPOS>BOND\n"
                        "@<TRIPOS>CRYSIN\n 10 11 12 90 100 90 4\n");
    ReadMol2File(h, atoms, bonds, number, setting, cell, err);
    EXPECT_FALSE(err.error);
    EXPECT_EQ(number, 0);
    EXPECT_EQ(cell, kCube);
}

TEST(ZMatrix, BuiltModelReproducesTheInternalCoordinates) {
    EXPECT_FLOAT_EQ(NormaliseTorsion(420), 60);
    EXPECT_FLOAT_EQ(NormaliseTorsion(-300), 60);
    EXPECT_FLOAT_EQ(NormaliseTorsion(180), 180);
    EXPECT_FLOAT_EQ(NormaliseTorsion(-180), 180);
    EXPECT_FLOAT_EQ(NormaliseTorsion(-179), -179);

    // Water, then a chain whose later atoms use every reference pattern.
    const std::string zmt = "title line\n7\nO 1\nH 1 0.96\nH 1 0.96 2 104.5\nC 1 1.43 2 109.0 3 60\n"
                            "C 4 1.52 1 111.0 2 -75\nN 5 1.47 4 109.5 1 420\nC 3 1.50 1 100.0 4 179.9\n";
    AtomArray atoms;
    ERROR_TYPE err;
    TextFile f = FileOf(zmt);
    ReadZmtFile(f, kCube, atoms, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 7u);
    std::vector<V3> x;
    for (const auto& a : atoms) x.push_back(Cart(a));
    EXPECT_NEAR(x[0][0], 0, 1e-6);
    EXPECT_NEAR(x[1][0], 0.96, 1e-5);
    EXPECT_NEAR(x[2][0], 0.96 * std::cos(104.5 * M_PI / 180), 1e-5);
    EXPECT_NEAR(x[2][1], 0.96 * std::sin(104.5 * M_PI / 180), 1e-5);
    const struct {
        int atom, r1, r2, r3;
        double d, theta, phi;
    } rows[] = {{4, 1, 2, 3, 1.43, 109.0, 60},  {5, 4, 1, 2, 1.52, 111.0, -75},
                {6, 5, 4, 1, 1.47, 109.5, 60},  {7, 3, 1, 4, 1.50, 100.0, 179.9}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.atom);
        const V3 a = x[static_cast<std::size_t>(r.atom - 1)], b = x[static_cast<std::size_t>(r.r1 - 1)],
                 c = x[static_cast<std::size_t>(r.r2 - 1)], d = x[static_cast<std::size_t>(r.r3 - 1)];
        EXPECT_NEAR(Dist(a, b), r.d, 1e-4);
        EXPECT_NEAR(Angle(a, b, c), r.theta, 1e-2);
        EXPECT_NEAR(Dihedral(a, b, c, d), r.phi, 2e-2);
    }
    // A third atom bonded to atom 2 takes the angle 3-2-1.
    TextFile g = FileOf("\n3\nO 1\nH 1 1.0\nH 2 1.5 1 100\n");
    ReadZmtFile(g, kCube, atoms, err);
    ASSERT_FALSE(err.error);
    EXPECT_NEAR(Angle(Cart(atoms[2]), Cart(atoms[1]), Cart(atoms[0])), 100, 1e-3);
    EXPECT_NEAR(Dist(Cart(atoms[2]), Cart(atoms[1])), 1.5, 1e-5);

    const struct {
        const char* text;
        const char* message;
    } bad[] = {{"t\n0\n", "Error in zmt file: not atoms are defined"},
               {"t\n2\nOxy 1\n", "Error on reading line 3 of zmt file"},
               {"t\n2\nO 1\nH 1\n", "Error on reading line 4 of zmt file"},
               {"t\n3\nO 1\nH 1 1.0\n", "Error on reading line 5 of zmt file"},
               {"t\n4\nO 1\nH 1 1\nH 1 1 2 100\nC 5 1 2 100 3 60\n", "Error on reading line 6 of zmt file"},
               {"t\n4\nO 1\nH 1 1\nH 1 1 2 100\nC 1 1 1 100 3 60\n", "Error on reading line 6 of zmt file"},
               {"t\n", "Error on reading line 2 of zmt file"},
               {"t\n2000000000\nO 1\n", "Error on reading line 4 of zmt file"},
               {"t\n2\nOxy 1\n", "Error on reading line 3 of zmt file"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.text);
        TextFile h = FileOf(b.text);
        ReadZmtFile(h, kCube, atoms, err);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(Message(err), b.message);
    }
}

TEST(MopacFiles, InternalAndCartesianForms) {
    const std::string internal = "PM6\nwater and methanol part\n\n"
                                 "O  0.0 0 0.0 0 0.0 0 0 0 0\n"
                                 "H  0.96 1 0.0 0 0.0 0 1 0 0\n"
                                 "H  0.96 1 104.5 1 0.0 0 1 2 0\n"
                                 "C  1.43 1 109.0 1 60.0 1 1 2 3\n\nsymmetry 1 2 3\n";
    AtomArray atoms;
    ERROR_TYPE err;
    TextFile f = FileOf(internal);
    ReadMopacZmt(f, kCube, atoms, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(atoms.size(), 4u);
    EXPECT_NEAR(Dihedral(Cart(atoms[3]), Cart(atoms[0]), Cart(atoms[1]), Cart(atoms[2])), 60, 2e-2);
    EXPECT_NEAR(Angle(Cart(atoms[2]), Cart(atoms[0]), Cart(atoms[1])), 104.5, 1e-3);

    // Cartesian atom lines: the internal reader fails on the first, the
    // Cartesian one reads them; no header at all, and one title line.
    {
        const std::string four = "O 0.0 1 0.0 1 0.0 1\nH 0.96 1 0.5 1 -1.0 1\nH 0 1 0.9 1 0 1\nC 1 1 1 1 1 1\n";
        TextFile g = FileOf(four);
        ReadMopacZmt(g, kCube, atoms, err);
        EXPECT_EQ(Message(err), "Error on reading line 4 of zmt file");
        ReadMopacCartesian(g, kCube, atoms, err);
        ASSERT_FALSE(err.error) << Message(err);
        ASSERT_EQ(atoms.size(), 4u);
        EXPECT_NEAR(Cart(atoms[1])[2], -1.0, 1e-5);
        // One title line: h = 1.
        TextFile t = FileOf("title\n" + four);
        ReadMopacCartesian(t, kCube, atoms, err);
        ASSERT_FALSE(err.error) << Message(err);
        EXPECT_EQ(atoms.size(), 4u);
    }
    // Written and read back.
    const std::string path = ::testing::TempDir() + "/two.mop";
    ASSERT_TRUE(WriteMopacFile(path, AtomArray(atoms.begin(), atoms.begin() + 2), kCube, "Structure test   "));
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[1], "Structure test");
    EXPECT_EQ(lines[2], "All coordinates are cartesian");
    EXPECT_EQ(lines[4].substr(0, 8), "H       ");
    EXPECT_EQ(lines[4].substr(lines[4].size() - 5), "    1");
    TextFile w;
    ASSERT_TRUE(w.Open(path));
    AtomArray back;
    ReadMopacCartesian(w, kCube, back, err);
    ASSERT_FALSE(err.error) << Message(err);
    ASSERT_EQ(back.size(), 2u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(Cart(back[1])[k], Cart(atoms[1])[k], 1e-4);
    TextFile h = FileOf("k\nt\nc\nOxy 0 1 0 1 0 1\n");
    ReadMopacCartesian(h, kCube, atoms, err);
    EXPECT_EQ(Message(err), "Error on reading line 4 of MOPAC file");
    // An atom reference beyond any integer is refused, not converted.
    TextFile big = FileOf("PM3\nt\n\nO 0.0 0 0.0 0 0.0 0 0 0 0\nH 0.96 1 0.0 0 0.0 0 1e39 0 0\n");
    ReadMopacZmt(big, kCube, atoms, err);
    EXPECT_EQ(Message(err), "Error on reading line 5 of zmt file");
    TextFile e = FileOf("k\nt\nc\n");
    ReadMopacCartesian(e, kCube, atoms, err);
    EXPECT_FALSE(err.error);
    EXPECT_TRUE(atoms.empty());
}

// Each kind through the import: atoms in the 10 Å cube when the run has no
// cell, the file named in every failure, the arrays kept.
class ImportMoleculeFiles : public ImportFixture {};

TEST_F(ImportMoleculeFiles, EveryKindReadsAndFailuresKeepTheModel) {
    const struct {
        const char* name;
        std::string text;
        std::size_t atoms;
        std::size_t bonds;
    } good[] = {
        {"a.xyz", "2\n\nO 0 0 0\nH 0.96 0 0\n", 2, 1},
        {"a.fra", "O1 0.1 0.1 0.1 2.0\nH1 0.2 0.1 0.1\n", 2, 1},
        {"b.frac", "t\n5 5 5 90 90 90\nO 0 0 0\n", 1, 0},
        {"a.zmt", "\n2\nO 1\nH 1 0.96\n", 2, 1},
        {"a.mop", "PM6\nt\nc\nO 0 1 0 1 0 1\nH 0.96 1 0 1 0 1\n", 2, 1},
        {"b.mop", "title\nO 0 1 0 1 0 1\nH 0.96 1 0 1 0 1\n", 2, 1},
        {"a.mol", "a\nb\nc\n  2  1  0  0  0  0  0  0  0  0999 V2000\n"
                  "    0.0000    0.0000    0.0000 O   0  0\n    0.9600    0.0000    0.0000 H   0  0\n  1  2  1  0\n"
                  "M  END\n", 2, 1},
        {"a.mol2", "@<TRIPOS>MOLECULE\nm\n 2 1\n@<TRIPOS>ATOM\n 1 O1 0 0 0 O.3\n 2 H1 0.96 0 0 H\n"
                   "@<TRIPOS>BOND\n 1 1 2 1\n", 2, 1},
    };
    for (const auto& g : good) {
        SCOPED_TRACE(g.name);
        SetUp();
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(Scratch(g.name, g.text), 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        ASSERT_EQ(atoms.size(), g.atoms);
        if (haveElements_) {
            EXPECT_EQ(bonds.size(), g.bonds);
        }
        EXPECT_FLOAT_EQ(atoms[0].ZCode, 80000.0f);
        EXPECT_GT(atoms[0].Biso, 0.0f);
        const CellParams cell = {CrystalData.cell(1), CrystalData.cell(2), CrystalData.cell(3),
                                 CrystalData.cell(4), CrystalData.cell(5), CrystalData.cell(6)};
        if (std::string(g.name) != "b.frac") {
            EXPECT_EQ(cell, kCube);
        } else {
            EXPECT_EQ(cell, (CellParams{5, 5, 5, 90, 90, 90}));
        }
        // The default space group P 1.
        EXPECT_EQ(SymmetryData.generalPositionCount, 1);
        if (g.atoms == 2 && std::string(g.name) != "a.fra") {
            EXPECT_NEAR(atoms[1].X - atoms[0].X, 0.096f, 1e-6f);
        }
    }
    // A mol2 crystal record gives the cell and the space group when the run
    // has no cell.
    {
        SetUp();
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(Scratch("x.mol2", "@<TRIPOS>MOLECULE\nm\n 1 0\n@<TRIPOS>ATOM\n 1 C1 5 5.5 6 C.3\n"
                                              "@<TRIPOS>BOND\n@<TRIPOS>CRYSIN\n 10 11 12 90 90 90 19 1\n"),
                            0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        EXPECT_FLOAT_EQ(CrystalData.cell(2), 11.0f);
        EXPECT_EQ(std::string(Trimmed(SymmetryData.symbol)), "p 21 21 21");
        EXPECT_NEAR(atoms[0].Y, 0.5f, 1e-6f);
    }
    const struct {
        const char* name;
        std::string text;
        const char* message;
    } bad[] = {{"c.xyz", "2\n\nO 0 0 0 1\n", "Error on reading line 3"},
               {"c.zmt", "\n0\n", "not atoms are defined"},
               {"c.mop", "PM6\nt\nc\nOxy 0 1 0 1 0 1\n", "Error on reading line 4 of MOPAC file"},
               {"c.mol", "a\n", "Error on reading line 2 of MDL MolFile"},
               {"c.mol2", "x\n", "It does not seem mol2 file"},
               {"c.fra", "t\n5 5 5\nO 0 0 0\n", "Error on reading line 2"},
               {"c.fh", "x\n", "Error on reading"}};
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        SetUp();
        const std::string path = Scratch(b.name, b.text);
        AtomArray atoms(1);
        BondArray bonds{MakeBond(1, 1, 0, 1)};
        int status = 0;
        ImportStructureFile(path, 0, atoms, bonds, false, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(MessageText.find("File:" + path), std::string::npos) << MessageText;
        EXPECT_NE(MessageText.find(b.message), std::string::npos) << MessageText;
        EXPECT_EQ(atoms.size(), 1u);
        EXPECT_EQ(bonds.size(), 1u);
        // A failed read leaves the run without the default cell it set.
        EXPECT_EQ(CrystalData.cell(1), 0.0f);
    }
}

} // namespace
} // namespace vek
