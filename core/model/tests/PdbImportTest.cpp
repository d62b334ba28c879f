// The PDB reader: atoms, cell and SCALE rows, elements from the element
// columns or the atom name, residues, chains given to atoms without one,
// labels in residue form, CONECT bonds, HELIX and SHEET ranges, and its
// failures; checked against gemmi on a real protein file.
#include "ImportTestSupport.h"

#include "core/model/PdbImport.h"
#include "core/model/StructureElements.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

// An ATOM or HETATM line in the fixed columns.
std::string AtomLine(const char* record, int serial, const char* name, const char* residue, char chain, int number,
                     double x, double y, double z, const char* occupancy = "1.00", const char* element = "",
                     char alt = ' ') {
    char line[100];
    std::snprintf(line, sizeof line, "%-6s%5d %-4s%c%3s %c%4d    %8.3f%8.3f%8.3f%6s%6.2f          %2s\n", record, serial,
                  name, alt, residue, chain, number, x, y, z, occupancy, 20.0, element);
    return line;
}

struct Read {
    AtomArray atoms;
    BondArray bonds;
    bool bondsRead = false;
    std::string symbol;
    ERROR_TYPE err;
    PdbResidueOutputs residues;
    CellParams cell{};
};

Read ReadFile(const std::string& path, bool cellKnown = false, CellParams cell = {}, bool withResidues = true) {
    Read r;
    r.cell = cell;
    ImportPdbFile(path, r.cell, cellKnown, r.atoms, r.bonds, r.bondsRead, r.symbol, r.err,
                  withResidues ? &r.residues : nullptr);
    return r;
}

class PdbImport : public ImportFixture {};

// The whole of entry 4HG7 (alternate locations, a ligand, sulphate and
// waters, HELIX and SHEET records, SCALE rows) equals gemmi's reading:
// residue-form labels, elements, fractional coordinates of the file's
// cell and the secondary-structure ranges.
TEST_F(PdbImport, RealProteinFileMatchesGemmi) {
    Read r = ReadFile(kFixtures + "4hg7.pdb");
    ASSERT_FALSE(r.err.error) << r.err.message;
    std::ifstream ref(kFixtures + "4hg7_atoms_gemmi.txt");
    std::string line;
    std::size_t i = 0;
    std::vector<SecondaryStructureRecord> ranges;
    while (std::getline(ref, line)) {
        std::istringstream in(line);
        std::string first;
        in >> first;
        if (first == "RANGE") {
            SecondaryStructureRecord s;
            std::string kind, chain;
            in >> kind >> chain >> s.FirstResidue >> s.LastResidue;
            s.Kind = kind[0];
            s.Chain = chain[0];
            ranges.push_back(s);
            continue;
        }
        std::string alt, residue, chain, element;
        int number = 0;
        double f[3];
        in >> alt >> residue >> number >> chain >> element >> f[0] >> f[1] >> f[2];
        ASSERT_LT(i, r.atoms.size());
        SCOPED_TRACE(line);
        const AtomRecord& a = r.atoms[i];
        std::string label = first + (alt == "." ? "" : "/" + alt) + "_" + residue + "_" + std::to_string(number) + "_" + chain;
        EXPECT_EQ(Label(a), label.substr(0, 16));
        EXPECT_EQ(static_cast<int>(std::lround(a.ZCode / 10000)), ElementOfSymbol(element));
        // The reader takes the SCALE rows (six decimals), gemmi the cell:
        // within 5e-7 per Å of coordinate.
        EXPECT_NEAR(a.X, f[0], 6e-5);
        EXPECT_NEAR(a.Y, f[1], 6e-5);
        EXPECT_NEAR(a.Z, f[2], 6e-5);
        const PdbResidueInfo& info = r.residues.Residues[i];
        EXPECT_EQ(std::string(Trimmed(info.ResidueName)), residue);
        EXPECT_EQ(info.ResidueNumber, number);
        EXPECT_EQ(info.Chain, chain[0]);
        EXPECT_EQ(info.AltLoc, alt == "." ? ' ' : alt[0]);
        ++i;
    }
    EXPECT_EQ(i, 932u);
    EXPECT_EQ(r.atoms.size(), 932u);
    EXPECT_FLOAT_EQ(r.cell[0], 71.45f);
    EXPECT_FLOAT_EQ(r.cell[5], 120.0f);
    EXPECT_EQ(std::string(Trimmed(r.symbol)), "P 65 2 2");
    EXPECT_TRUE(PdbResiduesFound(r.residues.Residues));
    ASSERT_EQ(r.residues.HelixSheetCount, static_cast<int32_t>(ranges.size()));
    ASSERT_EQ(r.residues.HelixSheet.size(), ranges.size());
    for (std::size_t k = 0; k < ranges.size(); ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.residues.HelixSheet[k].Kind, ranges[k].Kind);
        EXPECT_EQ(r.residues.HelixSheet[k].Chain, ranges[k].Chain);
        EXPECT_EQ(r.residues.HelixSheet[k].FirstResidue, ranges[k].FirstResidue);
        EXPECT_EQ(r.residues.HelixSheet[k].LastResidue, ranges[k].LastResidue);
    }
    // The codes of the atoms: helix 50-64 and strand 74-76 of chain A.
    const std::vector<char> codes = PdbStructureCodes(r.residues);
    ASSERT_EQ(codes.size(), r.atoms.size());
    for (std::size_t k = 0; k < codes.size(); ++k) {
        const int n = r.residues.Residues[k].ResidueNumber;
        if (r.residues.Residues[k].Chain != 'A') continue;
        const char expected = n >= 50 && n <= 64 ? 'H' : n >= 74 && n <= 76 ? 'S' : n == 30 || n == 200 ? ' ' : codes[k];
        EXPECT_EQ(codes[k], expected) << k;
    }
    // Without residue outputs the labels are the atom names.
    Read plain = ReadFile(kFixtures + "4hg7.pdb", false, {}, false);
    EXPECT_EQ(Label(plain.atoms[1]), "CA");
}

// The coordinates: SCALE rows first (even with a known cell), else the
// caller's known cell, else CRYST1, else Cartesian in the cell 1 1 1.
TEST_F(PdbImport, CoordinatesFollowScaleCellOrCryst1) {
    const std::string cryst = "CRYST1   10.000   20.000   40.000  90.00  90.00  90.00 P 21 21 21    4\n";
    const std::string scale = "SCALE1      0.500000  0.000000  0.000000        0.10000\n"
                              "SCALE2      0.000000  0.250000  0.000000        0.00000\n"
                              "SCALE3      0.000000  0.000000  0.125000        0.00000\n";
    const std::string atom = AtomLine("ATOM", 1, " CA", "ALA", 'A', 1, 1.0, 2.0, 4.0);
    const CellParams known{5, 5, 5, 90, 90, 90};
    const struct {
        const char* name;
        std::string text;
        bool cellKnown;
        float x, y, z, a;
        const char* symbol;
    } cases[] = {
        {"scale", cryst + scale + atom, true, 0.6f, 0.5f, 0.5f, 5.0f, "P 21 21 21"},
        {"known", cryst + atom, true, 0.2f, 0.4f, 0.8f, 5.0f, "P 21 21 21"},
        {"cryst1", cryst + atom, false, 0.1f, 0.1f, 0.1f, 10.0f, "P 21 21 21"},
        {"none", atom, false, 1.0f, 2.0f, 4.0f, 1.0f, "P 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Read r = ReadFile(Scratch(std::string(c.name) + ".pdb", c.text), c.cellKnown, known);
        ASSERT_FALSE(r.err.error);
        ASSERT_EQ(r.atoms.size(), 1u);
        EXPECT_NEAR(r.atoms[0].X, c.x, 1e-6);
        EXPECT_NEAR(r.atoms[0].Y, c.y, 1e-6);
        EXPECT_NEAR(r.atoms[0].Z, c.z, 1e-6);
        EXPECT_FLOAT_EQ(r.cell[0], c.a);
        EXPECT_FLOAT_EQ(r.cell[3], 90.0f);
        EXPECT_EQ(std::string(Trimmed(r.symbol)), c.symbol);
    }
}

// Per atom: occupancy 0 read as 1, elements from the element columns or
// the atom name's position, chains given to atoms without one, labels.
TEST_F(PdbImport, AtomsResiduesChainsAndLabels) {
    std::string text = AtomLine("ATOM", 1, " CA", "ALA", 'A', 1, 0, 0, 0, "0.00");
    text += AtomLine("HETATM", 2, "CA", " CA", 'B', 2, 1, 0, 0);
    text += AtomLine("ATOM", 3, "1HB", "ALA", 'B', 3, 2, 0, 0);
    text += AtomLine("ATOM", 4, "HD21", "ASN", 'A', 1234, 3, 0, 0, "1.00", " H");
    text += AtomLine("HETATM", 5, " O", "HOH", ' ', 7, 4, 0, 0);
    text += AtomLine("HETATM", 6, " C1", "NAG", ' ', 8, 5, 0, 0);
    text += AtomLine("HETATM", 7, " S", "SO4", ' ', 9, 6, 0, 0);
    text += AtomLine("HETATM", 8, " C2", "NAG", ' ', 8, 7, 0, 0);
    text += AtomLine("ATOM", 9, " CA", "GLY", 'A', 12, 8, 0, 0, "1.00", "", 'b');
    text += AtomLine("HETATM", 10, " X", "UNL", ' ', 10, 9, 0, 0);
    Read r = ReadFile(Scratch("atoms.pdb", text));
    ASSERT_FALSE(r.err.error);
    ASSERT_EQ(r.atoms.size(), 10u);
    const struct {
        int z;
        const char* label;
        char chain;
        char kind;
    } expected[] = {
        {6, "CA_ALA_1_A", 'A', 'A'},      {20, "CA_CA_2_B", 'B', 'H'},   {1, "1HB_ALA_3_B", 'B', 'A'},
        {1, "HD21_ASN_1234_A", 'A', 'A'}, {8, "O_HOH_7_W", 'W', 'H'},    {6, "C1_NAG_8_Z", 'Z', 'H'},
        {16, "S_SO4_9_[", '[', 'H'},      {6, "C2_NAG_8_Z", 'Z', 'H'},   {6, "CA/B_GLY_12_A", 'A', 'A'},
        {0, "X_UNL_10_\\", '\\', 'H'},
    };
    // Chains used: A, B, W; the hetero groups CA, HOH, NAG, SO4 are 1 to 4
    // in the order met, so NAG and SO4 take W + 3 and W + 4 (CA and HOH
    // have their chains), and the unknown residue W + 4 + 1.
    for (std::size_t i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(std::lround(r.atoms[i].ZCode / 10000)), expected[i].z);
        EXPECT_EQ(Label(r.atoms[i]), expected[i].label);
        EXPECT_EQ(r.residues.Residues[i].Chain, expected[i].chain);
        EXPECT_EQ(r.residues.Residues[i].RecordKind, expected[i].kind);
    }
    EXPECT_FLOAT_EQ(r.atoms[0].Occupancy, 1.0f);
    EXPECT_FLOAT_EQ(r.atoms[1].Biso, 20.0f);
    EXPECT_EQ(r.residues.Residues[8].AltLoc, 'B');
    EXPECT_TRUE(PdbResiduesFound(r.residues.Residues));

    // Two ligands without chains in a file whose chains are A and B get
    // C and D; a file of hetero groups only is no macromolecule.
    std::string two = AtomLine("ATOM", 1, " CA", "ALA", 'A', 1, 0, 0, 0) + AtomLine("ATOM", 2, " CA", "ALA", 'B', 1, 3, 0, 0) +
                      AtomLine("HETATM", 3, " C1", "NAG", ' ', 1, 6, 0, 0) + AtomLine("HETATM", 4, " S", "SO4", ' ', 2, 9, 0, 0);
    Read l = ReadFile(Scratch("ligands.pdb", two));
    EXPECT_EQ(l.residues.Residues[2].Chain, 'C');
    EXPECT_EQ(l.residues.Residues[3].Chain, 'D');
    Read h = ReadFile(Scratch("hetero.pdb", AtomLine("HETATM", 1, " S", "SO4", ' ', 2, 9, 0, 0)));
    EXPECT_EQ(h.residues.Residues[0].Chain, 'A');
    EXPECT_FALSE(PdbResiduesFound(h.residues.Residues));
}

// CONECT partners make the bonds only when they are more than half the
// atoms; unknown serials are ignored.
TEST_F(PdbImport, ConectBondsNeedEnoughPartners) {
    for (const int partners : {10, 60}) {
        SCOPED_TRACE(partners);
        std::string text;
        for (int i = 1; i <= 100; ++i) text += AtomLine("HETATM", i, " C", "LIG", 'A', 1, 1.5 * i, 0, 0);
        for (int i = 1; i <= partners; ++i) text += "CONECT" + std::string(5 - std::to_string(i).size(), ' ') + std::to_string(i) +
                                                   std::string(5 - std::to_string(i + 1).size(), ' ') + std::to_string(i + 1) +
                                                   "  999\n";
        Read r = ReadFile(Scratch("conect.pdb", text));
        EXPECT_EQ(r.bondsRead, partners == 60);
        if (partners == 60) {
            ASSERT_EQ(r.bonds.size(), 60u);
            EXPECT_EQ(r.bonds[0].Atom1, 1);
            EXPECT_EQ(r.bonds[0].Atom2, 2);
        } else {
            EXPECT_TRUE(r.bonds.empty());
        }
    }
}

// A file without atoms, an unreadable CRYST1 or coordinate: the message
// names the file and the line; the atoms read before are kept.
TEST_F(PdbImport, FailuresNameFileAndLine) {
    const std::string atom = AtomLine("ATOM", 1, " CA", "ALA", 'A', 1, 0, 0, 0);
    std::string bad = atom + AtomLine("ATOM", 2, " CB", "ALA", 'A', 1, 0, 0, 0);
    bad.replace(bad.size() - 81 + 30, 8, "   x.000");
    const struct {
        const char* name;
        std::string text;
        const char* message;
        std::size_t atoms;
    } cases[] = {
        {"empty.pdb", "REMARK nothing\n", "Cannot read this PDB file", 0},
        {"cryst.pdb", "CRYST1   10.000   xx.000   14.000  90.00  90.00  90.00 P 1\n" + atom,
         "Error on reading line 1 of PDB file", 0},
        {"coord.pdb", bad, "Error on reading line 2 of PDB file", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ResetMessageTexts();
        const std::string path = Scratch(c.name, c.text);
        Read r = ReadFile(path);
        EXPECT_TRUE(r.err.error);
        EXPECT_NE(MessageText.find(c.message), std::string::npos) << MessageText;
        EXPECT_NE(MessageText.find(path), std::string::npos) << MessageText;
        EXPECT_EQ(r.atoms.size(), c.atoms);
    }
}

// Through the structure import: the residue outputs are filled only when
// asked for, and the atoms keep their residue-form labels.
TEST_F(PdbImport, ImportPassesResidueOutputsThrough) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    PdbResidueOutputs residues;
    ImportStructureFile(kFixtures + "4hg7.pdb", 0, atoms, bonds, false, status, &residues);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(atoms.size(), 932u);
    EXPECT_EQ(residues.Residues.size(), 932u);
    EXPECT_EQ(residues.HelixSheetCount, 9);
    EXPECT_EQ(Label(atoms[1]), "CA_GLN_18_A");
    EXPECT_FLOAT_EQ(CrystalData.cell(3), 104.204f);
    PdbResidueOutputs none;
    none.HelixSheetCount = 3;
    SetUp();
    ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status, &none);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(none.Residues.empty());
    EXPECT_EQ(none.HelixSheetCount, 0);
}

} // namespace
} // namespace vek
