// The PDB writer: the exact records, the rules for chains, names, residue
// numbers and selections, and the file as gemmi (Debian's python3-gemmi)
// and our own PDB import read it back.
#include "core/model/PdbWriter.h"

#include "ImportTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/data/ModelCounts.h"
#include "core/data/ZubiModel.h"
#include "core/util/Listing.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <vector>

namespace vek {
namespace {

constexpr int32_t kUnit = 41;

std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string Scratch(const std::string& name) { return ::testing::TempDir() + "/" + name; }

struct TestAtom {
    float x, y, z, occ, b;
    int species;                 // species index (0: none)
    const char* name;            // atom name
    const char* residue;
    char chain;
    int residueNumber;
    int hetero;
    std::array<float, 6> aniso;  // stored order 11 12 13 22 23 33 (beta, cross terms doubled)
};

class PdbWriter : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        float p[13] = {7.773f, 8.722f, 10.86f, 90.0f, 103.0f, 90.0f, 0, 0, 0, 0, 0, 0, 0};
        SetCell(p);
        SymmetryData.SetSymbol("p 1 21 1");
        int status = 0;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0);
        CrystalData.nSpecies = 3;
        CrystalData.speciesSymbol(1) = "c   ";
        CrystalData.speciesSymbol(2) = "o   ";
        CrystalData.speciesSymbol(3) = "cl  ";
        PdbWriterInputs.Reset();
        AllocZubiModel(2);
        ModelCopyCount.Reset();
    }
    void TearDown() override {
        AllocZubiModel(2);
        ModelCopyCount.Reset();
        ImportState.ModelSlotCount = 1;
        PdbWriterInputs.Reset();
        ImportFixture::TearDown();
    }
    // Model slots with the given atoms in every copy.
    static void MakeModels(const std::vector<std::vector<TestAtom>>& models, int copies) {
        ImportState.ModelSlotCount = static_cast<int32_t>(models.size());
        AllocZubiModel(0);
        for (std::size_t m = 1; m <= models.size(); ++m) {
            const auto& atoms = models[m - 1];
            ZubiModel.ModelAtomCount(m) = static_cast<int32_t>(atoms.size());
            ModelCopyCount.Set(static_cast<int>(m), copies);
            CurrentModel = static_cast<int32_t>(m);
            AllocZubiModel(1);
            ModelRecord& r = ZubiModel.Record(static_cast<int>(m));
            for (int j = 1; j <= copies; ++j) {
                for (std::size_t k = 1; k <= atoms.size(); ++k) {
                    const TestAtom& a = atoms[k - 1];
                    const auto jj = static_cast<std::size_t>(j);
                    r.MrAtomLayer5(1, k, jj) = a.x;
                    r.MrAtomLayer5(2, k, jj) = a.y;
                    r.MrAtomLayer5(3, k, jj) = a.z;
                    r.MrAtomLayer5(5, k, jj) = a.occ;
                    r.MrAtomLayerB(k, jj) = a.b;
                    r.MrAtomLayerA(k, jj) = a.species * 10000 + std::abs(a.residueNumber);
                    r.MrAtomText4a.Set(k, jj, a.name);
                    r.MrAtomText4b.Set(k, jj, a.residue);
                    r.MrAtomChar1b.Set(k, jj, std::string(1, a.chain));
                    r.MrAtomLayerC(k, jj) = a.residueNumber;
                    r.MrAtomLayerF(k, jj) = a.hetero;
                    for (std::size_t q = 1; q <= 6; ++q) r.MrAtomLayer6a(q, k, jj) = a.aniso[q - 1];
                }
            }
        }
    }
    std::vector<std::string> Write(int titleCount = 0, int selection = 0, const std::string& file = "") {
        const std::string name = file.empty() ? Scratch("model.pdb") : file;
        std::FILE* f = std::fopen(name.c_str(), "w");
        AttachUnit(kUnit, f);
        int32_t unit = kUnit, u1 = -1, u2 = 0, t = titleCount, s = selection;
        WritePdbFile(unit, u1, u2, t, s);
        AttachUnit(kUnit, nullptr);
        std::fclose(f);
        return Lines(name);
    }
    // U11 U22 U33 U12 U13 U23 (Å²) as the stored beta terms of the cell.
    static std::array<float, 6> BetaOf(float u11, float u22, float u33, float u12, float u13, float u23) {
        const auto& f = CrystalData.uToBetaFactors; // 11 22 33 23 13 12
        return {u11 * f(1), u12 * f(6), u13 * f(5), u22 * f(2), u23 * f(4), u33 * f(3)};
    }
};

const std::array<float, 6> kIso{};

std::vector<TestAtom> Peptide() {
    return {
        {0.10f, 0.20f, 0.30f, 1.00f, 12.5f, 1, "CA", "GLY", 'A', 5, 0, kIso},
        {0.15f, 0.25f, 0.35f, 0.50f, 20.0f, 2, "O", "GLY", 'A', 5, 0, kIso},
        {0.40f, 0.10f, 0.60f, 1.00f, 30.0f, 3, "CL", "CL", 'B', 0, 1, kIso},
        {0.70f, 0.80f, 0.90f, 1.00f, 5.0f, 0, "X", "GLY", 'A', 6, 0, kIso},
    };
}

// The fixed records: header, titles, crystal, origin and scale rows, one
// atom record, END.
TEST_F(PdbWriter, RecordLayout) {
    MakeModels({Peptide()}, 1);
    PdbWriterInputs.JobName.replace(0, 8, "  sucrose");
    PdbWriterInputs.TitleLines = {std::string(780, ' '), "REMARK   1 second" + std::string(763, ' ')};
    const auto l = Write(2);
    ASSERT_GE(l.size(), 12u);
    EXPECT_EQ(l[0], "HEADER    sucrose");
    EXPECT_EQ(l[1], " ");
    EXPECT_EQ(l[2], "REMARK   1 second");
    EXPECT_EQ(l[3], "CRYST1    7.773    8.722   10.860  90.00 103.00  90.00 P 1 21 1      2");
    EXPECT_EQ(l[4], "ORIGX1      1.000000  0.000000  0.000000        0.00000");
    EXPECT_EQ(l[6], "ORIGX3      0.000000  0.000000  1.000000        0.00000");
    // Fractionalisation of the monoclinic cell: 1/a, 0, a* cos(beta*) ...
    const double beta = 103.0 * 3.14159265358979 / 180.0;
    char buf[100];
    std::snprintf(buf, sizeof buf, "SCALE1    %10.6f%10.6f%10.6f     %10.5f", 1 / 7.773, 0.0, -std::cos(beta) / (7.773 * std::sin(beta)), 0.0);
    EXPECT_EQ(l[7], buf);
    std::snprintf(buf, sizeof buf, "SCALE3    %10.6f%10.6f%10.6f     %10.5f", 0.0, 0.0, 1 / (10.86 * std::sin(beta)), 0.0);
    EXPECT_EQ(l[9], buf);
    // x = a x + c cos(beta) z, y = b y, z = c sin(beta) z.
    const double x = 7.773 * 0.1 + 10.86 * std::cos(beta) * 0.3, y = 8.722 * 0.2, z = 10.86 * std::sin(beta) * 0.3;
    std::snprintf(buf, sizeof buf, "ATOM      1  CA  GLY A   5    %8.3f%8.3f%8.3f  1.00 12.50           C", x, y, z);
    EXPECT_EQ(l[10], buf);
    EXPECT_EQ(l[11].substr(0, 30), "ATOM      2  O   GLY A   5    ");
    // Hetero flag 1: HETATM, the name as it stands; residue number 0 is the
    // atom's index; a chain change.
    EXPECT_EQ(l[12].substr(0, 30), "HETATM    3 CL   CL  B   3    ");
    EXPECT_EQ(l[12].substr(76), "CL");
    // The atom without species has no record and no serial.
    EXPECT_EQ(l[13], "END");
    EXPECT_EQ(l.size(), 14u);
}

// Cases of the atom loop, each on one model of one or more copies.
TEST_F(PdbWriter, AtomRules) {
    struct Case {
        const char* what;
        std::vector<TestAtom> atoms;
        int copies;
        int selection;
        int keepZero;
        std::vector<std::string> heads; // columns 1-27 of the atom records in order
    };
    const std::vector<Case> cases = {
        {"blank residue name, hetero flag 0: residue HET in an ATOM record",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "C1", "", 'A', 1, 0, kIso}}, 1, 0, 0, {"ATOM      1  C1  HET A   1 "}},
        {"blank residue name, negative hetero flag written: HETATM",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "C1", "", 'A', 1, -1, kIso}}, 1, 0, 0, {"HETATM    1  C1  HET A   1 "}},
        {"selection 1 leaves out negative hetero flags",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "C1", "", 'A', 1, -1, kIso}, {0.2f, 0.1f, 0.1f, 1, 1, 2, "O1", "HOH", 'A', 2, 1, kIso}},
         1, 1, 0, {"HETATM    1 O1   HOH A   2 "}},
        {"blank atom name becomes the element (right-justified, then shifted), blank chain A",
         {{0.1f, 0.1f, 0.1f, 1, 1, 2, "", "ALA", ' ', 7, 0, kIso}}, 1, 0, 0, {"ATOM      1   O  ALA A   7 "}},
        {"residue number 0 kept when the flag is set",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "C", "ALA", 'A', 0, 0, kIso}, {0.1f, 0.1f, 0.1f, 1, 1, 1, "C", "ALA", 'A', 0, 0, kIso}},
         1, 0, 1, {"ATOM      1  C   ALA A   0 ", "ATOM      2  C   ALA A   0 "}},
        {"four-character names start in column 13",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "HG12", "VAL", 'A', 3, 0, kIso}}, 1, 0, 0, {"ATOM      1 HG12 VAL A   3 "}},
        {"chains of later copies are offset by the running count of chain changes",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "CA", "GLY", 'A', 1, 0, kIso}, {0.2f, 0.1f, 0.1f, 1, 1, 1, "CA", "GLY", 'B', 1, 0, kIso}},
         3, 0, 0,
         {"ATOM      1  CA  GLY A   1 ", "ATOM      2  CA  GLY B   1 ", "ATOM      3  CA  GLY C   1 ",
          "ATOM      4  CA  GLY D   1 ", "ATOM      5  CA  GLY G   1 ", "ATOM      6  CA  GLY H   1 "}},
        {"a chain beyond Z is written as its character code",
         {{0.1f, 0.1f, 0.1f, 1, 1, 1, "CA", "GLY", 'Y', 1, 0, kIso}, {0.2f, 0.1f, 0.1f, 1, 1, 1, "CA", "GLY", 'Z', 1, 0, kIso}},
         2, 0, 0,
         {"ATOM      1  CA  GLY Y   1 ", "ATOM      2  CA  GLY Z   1 ", "ATOM      3  CA  GLY [   1 ",
          "ATOM      4  CA  GLY \\   1 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AllocZubiModel(2);
        ModelCopyCount.Reset();
        MakeModels({c.atoms}, c.copies);
        PdbWriterInputs.KeepZeroResidueNumbers = c.keepZero;
        std::vector<std::string> heads;
        for (const auto& line : Write(0, c.selection))
            if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) heads.push_back(line.substr(0, 27));
        EXPECT_EQ(heads, c.heads);
    }
}

// A job name of more than 51 characters ends at column 61; no title lines.
TEST_F(PdbWriter, LongJobName) {
    MakeModels({Peptide()}, 1);
    PdbWriterInputs.JobName = std::string(70, 'x') + std::string(10, ' ');
    const auto l = Write();
    EXPECT_EQ(l[0], "HEADER    " + std::string(51, 'x'));
    EXPECT_EQ(l[1].substr(0, 6), "CRYST1");
}

// Copies the import leaves out (negative entry) take no serial numbers.
TEST_F(PdbWriter, ImportCopySelection) {
    MakeModels({Peptide()}, 2);
    PdbWriterInputs.SelectionFlag = 1;
    PdbWriterInputs.CopySelection = {{-1, 0}};
    int atoms = 0;
    for (const auto& line : Write())
        if (line.rfind("ATOM", 0) == 0 || line.rfind("HETATM", 0) == 0) ++atoms;
    EXPECT_EQ(atoms, 3);
}

// ANISOU only for a positive first term, U x 10^4 truncated, in the order
// 11 22 33 12 13 23.
TEST_F(PdbWriter, AnisotropicRecords) {
    std::vector<TestAtom> atoms = Peptide();
    atoms[0].aniso = BetaOf(0.0312f, 0.0250f, 0.0401f, -0.0011f, 0.0052f, 0.0023f);
    atoms[1].aniso = {0.0f, 0.01f, 0.01f, 0.01f, 0.01f, 0.01f};
    MakeModels({atoms}, 1);
    const auto l = Write();
    ASSERT_EQ(l[9].substr(0, 6), "ANISOU");
    EXPECT_EQ(l[9].substr(0, 27), "ANISOU    1  CA  GLY A   5 ");
    std::istringstream s(l[9].substr(28, 42));
    std::vector<int> u(6);
    for (int& v : u) s >> v;
    const std::vector<int> want = {312, 250, 401, -11, 52, 23};
    for (int q = 0; q < 6; ++q) EXPECT_NEAR(u[static_cast<std::size_t>(q)], want[static_cast<std::size_t>(q)], 1) << q;
    EXPECT_EQ(l[9].substr(70), "       C");
    EXPECT_EQ(l[10].substr(0, 4), "ATOM"); // the second atom: no ANISOU
    EXPECT_EQ(l[11].substr(0, 6), "HETATM");
}

// gemmi reads the file with our cell, space group, positions, occupancies,
// B values, elements and anisotropic U.
TEST_F(PdbWriter, AsGemmiReadsIt) {
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-gemmi not installed";
    std::vector<TestAtom> atoms = Peptide();
    atoms[0].aniso = BetaOf(0.0312f, 0.0250f, 0.0401f, -0.0011f, 0.0052f, 0.0023f);
    MakeModels({atoms}, 1);
    const std::string file = Scratch("gemmi.pdb");
    Write(0, 0, file);
    const std::string out = Scratch("gemmi.txt"), script = Scratch("read_pdb.py");
    std::ofstream(script) << "import sys, gemmi\n"
                             "st = gemmi.read_structure(sys.argv[1])\n"
                             "o = open(sys.argv[2], 'w')\n"
                             "o.write(' '.join('%.4f' % v for v in st.cell.parameters) + '\\n')\n"
                             "o.write(st.find_spacegroup().hm + '\\n')\n"
                             "for r in st[0].all():\n"
                             "    a = r.atom\n"
                             "    f = st.cell.fractionalize(a.pos)\n"
                             "    o.write('%s %s %s %d %.4f %.4f %.4f %.2f %.2f %.4f %.4f\\n' % (a.name, a.element.name,"
                             " r.residue.name, r.residue.seqid.num, f.x, f.y, f.z, a.occ, a.b_iso,"
                             " a.aniso.u11 if a.aniso.nonzero() else -1, a.aniso.u13 if a.aniso.nonzero() else -1))\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + file + " " + out).c_str()), 0);
    const auto got = Lines(out);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], "7.7730 8.7220 10.8600 90.0000 103.0000 90.0000");
    EXPECT_EQ(got[1], "P 1 21 1");
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        std::istringstream s(got[2 + k]);
        std::string name, element, residue;
        int num = 0;
        float x, y, z, occ, b, u11, u13;
        s >> name >> element >> residue >> num >> x >> y >> z >> occ >> b >> u11 >> u13;
        const TestAtom& a = atoms[k];
        EXPECT_EQ(name, a.name);
        EXPECT_EQ(element, k == 0 ? "C" : k == 1 ? "O" : "Cl");
        EXPECT_EQ(residue, a.residue);
        EXPECT_EQ(num, a.residueNumber == 0 ? static_cast<int>(k) + 1 : a.residueNumber);
        EXPECT_NEAR(x, a.x, 2e-4f);
        EXPECT_NEAR(y, a.y, 2e-4f);
        EXPECT_NEAR(z, a.z, 2e-4f);
        EXPECT_FLOAT_EQ(occ, a.occ);
        EXPECT_FLOAT_EQ(b, a.b);
        if (k == 0) {
            EXPECT_NEAR(u11, 0.0312f, 1.1e-4f);
            EXPECT_NEAR(u13, 0.0052f, 1.1e-4f);
        } else {
            EXPECT_EQ(u11, -1.0f);
        }
    }
}

// Our PDB import reads the file back: the file's cell and space group, the
// fractional positions and B (the import sets PDB occupancies to 1).
TEST_F(PdbWriter, ReadBackByOurImport) {
    if (!haveElements_) GTEST_SKIP() << "element table not available";
    std::vector<TestAtom> atoms = Peptide();
    atoms.pop_back();
    MakeModels({atoms}, 1);
    const std::string file = Scratch("readback.pdb");
    Write(0, 0, file);
    CrystalData = CrystalDataBlock{};
    SymmetryData = SymmetryDataBlock{};
    AtomArray read;
    BondArray bonds;
    int status = 0;
    ImportStructureFile(file, KindPdb, read, bonds, false, status);
    ASSERT_EQ(status, 0);
    ASSERT_EQ(read.size(), 3u);
    EXPECT_NEAR(CrystalData.cell(5), 103.0f, 1e-3f);
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 1 21 1");
    for (std::size_t k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        // The import may move the set by whole cells to bring its centroid
        // into the cell: compare differences of positions.
        const float dx = read[k].X - read[0].X, dy = read[k].Y - read[0].Y, dz = read[k].Z - read[0].Z;
        EXPECT_NEAR(dx, atoms[k].x - atoms[0].x, 2e-4f);
        EXPECT_NEAR(dy, atoms[k].y - atoms[0].y, 2e-4f);
        EXPECT_NEAR(dz, atoms[k].z - atoms[0].z, 2e-4f);
        EXPECT_NEAR(read[k].Biso, atoms[k].b, 1e-3f);
    }
}

// The symbol of CRYST1: ten characters in upper case; R becomes H for a
// rhombohedral group on hexagonal axes.
TEST_F(PdbWriter, RhombohedralSymbol) {
    MakeModels({Peptide()}, 1);
    struct Case {
        const char* symbol;
        int rhombohedralAxes;
        const char* written;
    };
    for (const Case& c : {Case{"r -3 c", 0, "H -3 C    "}, Case{"r -3 c", 1, "R -3 C    "}, Case{"p 21 21 21", 0, "P 21 21 21"}}) {
        SCOPED_TRACE(c.symbol);
        SymmetryData.SetSymbol(c.symbol);
        SymmetryData.rhombohedralAxes = c.rhombohedralAxes;
        const auto l = Write();
        EXPECT_EQ(l[1].substr(55, 11), std::string(c.written) + " ");
    }
}

} // namespace
} // namespace vek
