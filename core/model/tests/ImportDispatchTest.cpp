// The structure import as a whole: the run's cell, space group and cell
// content after a file, the per-kind completion of the model (bonds,
// labels, displacement parameters, site factors, occupancies), the
// failures, and appending a second file.
#include "ImportTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupFromOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/ImportServices.h"
#include "core/model/StructureFiles.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

std::string Symbol() { return std::string(Trimmed(SymmetryData.symbol)); }

// Bonds per atom (1-based atom numbers).
std::vector<int> Valences(const AtomArray& atoms, const BondArray& bonds) {
    std::vector<int> v(atoms.size() + 1, 0);
    for (const auto& b : bonds) {
        ++v[static_cast<std::size_t>(b.Atom1)];
        ++v[static_cast<std::size_t>(b.Atom2)];
    }
    return v;
}

class ImportDispatch : public ImportFixture {};

// Sucrose, C12H22O11, one molecule in the asymmetric unit of P 1 21 1: 23
// heavy atoms in two rings give 24 bonds between them, and each of the 22
// hydrogen atoms has one bond.
TEST_F(ImportDispatch, ShelxFileSettlesCellGroupContentAndBonds) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(atoms.size(), 45u);
    EXPECT_FLOAT_EQ(CrystalData.cell(1), 7.772741f);
    EXPECT_FLOAT_EQ(CrystalData.cell(5), 102.9832f);
    EXPECT_EQ(Symbol(), "p 1 21 1");
    EXPECT_EQ(SymmetryData.generalPositionCount, 2);
    // Content per cell, ordered by atomic number: H 44, C 24, O 22 (the
    // file's UNIT).
    ASSERT_EQ(CrystalData.nSpecies, 3);
    EXPECT_EQ(CrystalData.speciesZ(1), 1);
    EXPECT_EQ(CrystalData.speciesInCell(1), 44);
    EXPECT_EQ(CrystalData.speciesInCell(2), 24);
    EXPECT_EQ(CrystalData.speciesInCell(3), 22);
    // Labels, positions and displacement parameters as the file has them.
    const AtomRecord& o10 = atoms.front();
    EXPECT_EQ(Label(o10), "O10");
    EXPECT_EQ(o10.SpeciesCode, 30000);
    EXPECT_FLOAT_EQ(o10.ZCode, 80000.0f);
    EXPECT_FLOAT_EQ(o10.X, 0.368389f);
    EXPECT_FLOAT_EQ(o10.Uaniso[0], 0.02726f);
    EXPECT_FLOAT_EQ(o10.Uaniso[3], -0.00056f); // U12
    EXPECT_FLOAT_EQ(o10.SiteFactor, 1.0f);
    EXPECT_FLOAT_EQ(o10.Z, 0.377369f);
    EXPECT_FLOAT_EQ(o10.Occupancy, 1.0f);
    EXPECT_FLOAT_EQ(o10.Uaniso[2], 0.02339f);
    EXPECT_FLOAT_EQ(o10.Uaniso[5], -0.00063f); // U23
    // H23 rides on O23 with 1.5 times its U: isotropic.
    EXPECT_EQ(Label(atoms[4]), "H23");
    EXPECT_EQ(atoms[4].SpeciesCode, 10000);
    EXPECT_FLOAT_EQ(atoms[4].Uaniso[0], 0.0f);
    EXPECT_GT(atoms[4].Biso, 0.0f);
    if (!haveElements_) GTEST_SKIP() << "no element table: no covalent radii";
    EXPECT_EQ(bonds.size(), 46u);
    const auto v = Valences(atoms, bonds);
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        SCOPED_TRACE(Label(atoms[i]));
        if (atoms[i].SpeciesCode == 10000) {
            EXPECT_EQ(v[i + 1], 1);
        } else {
            EXPECT_GE(v[i + 1], 1);
        }
    }
    EXPECT_TRUE(FindBondsOptions.AngleCheck);
    EXPECT_TRUE(FindBondsOptions.Regroup);
}

// The space group from LATT and SYMM, the content multiplied by its
// general positions, and site factors of atoms on symmetry elements.
TEST_F(ImportDispatch, ShelxSymmetryGivesGroupAndSiteFactors) {
    const struct {
        const char* latt;
        const char* symm;
        int positions;
        float siteOnAxis; // the atom at 0, y, 0
        float siteAtOrigin;
    } cases[] = {
        {"LATT -1", "SYMM -X,Y,-Z", 2, 0.5f, 0.5f},    // P 2
        {"LATT 1", "SYMM -X,Y,-Z", 4, 0.5f, 0.25f},    // P 2/m
        {"LATT -7", "SYMM -X,Y,-Z", 4, 0.5f, 0.5f},    // C 2
        {"LATT 1", "REM none", 2, 1.0f, 0.5f},         // P -1
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.latt) + " " + c.symm);
        SetUp();
        const std::string file = Scratch("g.res", std::string("TITL g\nCELL 1 6 7 8 90 100 90\n") + c.latt + "\n" + c.symm +
                                                      "\nSFAC C O\nUNIT 1 1\n"
                                                      "C1 1 0.1 0.2 0.3 11 0.02\nO1 2 0 0.3 0 11 0.02\nO2 2 0 0 0 11 0.02\nEND\n");
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(file, KindShelx, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        EXPECT_EQ(SymmetryData.generalPositionCount, c.positions);
        EXPECT_EQ(CrystalData.speciesInCell(1), c.positions);     // C
        EXPECT_EQ(CrystalData.speciesInCell(2), 2 * c.positions); // O
        EXPECT_FLOAT_EQ(atoms[0].SiteFactor, 1.0f);
        EXPECT_FLOAT_EQ(atoms[1].SiteFactor, c.siteOnAxis);
        EXPECT_FLOAT_EQ(atoms[2].SiteFactor, c.siteAtOrigin);
    }
}

// The CIF of calcium tartrate against gemmi's reading of it: cell, group
// and the content per cell (atoms of each element times the four general
// positions of P 21 21 21).
TEST_F(ImportDispatch, CifBlockAgainstAnIndependentReader) {
    std::ifstream ref(kFixtures + "ca_tartrate_gemmi.txt");
    std::string line, word;
    std::getline(ref, line);
    std::istringstream head(line);
    float cell[6];
    int number = 0;
    head >> word;
    for (float& p : cell) head >> p;
    head >> number;
    std::map<int, int> perElement;
    int sites = 0;
    while (std::getline(ref, line)) {
        std::istringstream w(line);
        std::string label, type;
        int z = 0;
        if (w >> label >> type >> z) {
            ++perElement[z];
            ++sites;
        }
    }
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "ca_tartrate_model.cif", 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(static_cast<int>(atoms.size()), sites);
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(CrystalData.cell(k), cell[k - 1], 1e-4f);
    EXPECT_EQ(number, 19);
    EXPECT_EQ(Symbol(), "p 21 21 21");
    ASSERT_EQ(CrystalData.nSpecies, static_cast<int>(perElement.size()));
    int k = 1;
    for (const auto& [z, n] : perElement) {
        SCOPED_TRACE(z);
        EXPECT_EQ(CrystalData.speciesZ(k), z);
        EXPECT_EQ(CrystalData.speciesInCell(k), 4 * n);
        ++k;
    }
    // Labels stay; species follow the content's order.
    EXPECT_EQ(Label(atoms[0]), "Ca1");
    EXPECT_EQ(atoms[0].SpeciesCode, 10000 * CrystalData.nSpecies);
    if (haveElements_) {
        EXPECT_FALSE(bonds.empty());
    }
}

// With the cube left by an XYZ import, a CIF of another cell is abandoned
// unless the cell is trusted; then the atoms are read into the old cell.
TEST_F(ImportDispatch, ACellLeftByAnEarlierImportAndTheCifCell) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(Scratch("w.xyz", "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n"), 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_FLOAT_EQ(CrystalData.cell(1), 10.0f);
    const std::string cif = kFixtures + "ca_tartrate_model.cif";

    ResetMessageTexts();
    AtomArray cifAtoms{AtomRecord{}};
    ImportStructureFile(cif, 0, cifAtoms, bonds, false, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(MessageText.find("Previous and actual cell parameters differ. File is abandoned."), std::string::npos)
        << MessageText;
    EXPECT_EQ(cifAtoms.size(), 1u);
    for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(CrystalData.cell(k), 10.0f);
    EXPECT_EQ(Symbol(), "p 1");

    ImportStructureFile(cif, 0, cifAtoms, bonds, true, status);
    ASSERT_EQ(status, 0) << MessageText;
    for (int k = 1; k <= 3; ++k) EXPECT_FLOAT_EQ(CrystalData.cell(k), 10.0f);
    // Ca1 at 0.81362 0.31706 0.82362 of the 9.1718 x 9.5882 x 10.5502 cell.
    ASSERT_EQ(Label(cifAtoms[0]), "Ca1");
    EXPECT_NEAR(cifAtoms[0].X, 0.81362f * 9.1718f / 10, 1e-4f);
    EXPECT_NEAR(cifAtoms[0].Y, 0.31706f * 9.5882f / 10, 1e-4f);
    EXPECT_NEAR(cifAtoms[0].Z, 0.82362f * 10.5502f / 10, 1e-4f);
}

// A cell the user gave stands for every kind; the file's cell never
// replaces it.
TEST_F(ImportDispatch, AGivenCellAndGroupStand) {
    SetCellFromArray({7.8f, 8.7f, 10.9f, 90, 103, 90});
    SetSpaceGroupFromRecord(NewSpaceGroup(std::string_view("P 1 21 1")));
    MarkCellGiven();
    MarkSpaceGroupGiven();
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    EXPECT_FLOAT_EQ(CrystalData.cell(1), 7.8f);
    EXPECT_EQ(Symbol(), "p 1 21 1");
}

// PDB files: CONECT bonds are kept; without them the bond search runs with
// both options off. Occupancies become 1 and the centroid is brought into
// the cell.
TEST_F(ImportDispatch, PdbBondsOccupanciesAndCentroid) {
    const std::string crystal = "CRYST1   20.000   20.000   20.000  90.00  90.00  90.00 P 1           1\n";
    const std::string atomsText =
        "HETATM    5  O   HOH A   1     -10.000  -2.000   3.000  0.50 20.00           O\n"
        "HETATM    7  H1  HOH A   1      -9.040  -2.000   3.000  0.50 20.00           H\n"
        "HETATM    9  H2  HOH A   1     -10.240  -1.070   3.000  0.50 20.00           H\n";
    for (const bool conect : {true, false}) {
        SCOPED_TRACE(conect);
        SetUp();
        const std::string file =
            Scratch("w.pdb", crystal + atomsText + (conect ? "CONECT    5    9\nCONECT    9    5\n" : "") + "END\n");
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(file, 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        ASSERT_EQ(atoms.size(), 3u);
        EXPECT_FALSE(FindBondsOptions.AngleCheck);
        EXPECT_FALSE(FindBondsOptions.Regroup);
        if (conect) {
            ASSERT_EQ(bonds.size(), 1u);
            EXPECT_EQ(bonds[0].Atom1, 1);
            EXPECT_EQ(bonds[0].Atom2, 3);
        } else if (haveElements_) {
            EXPECT_EQ(bonds.size(), 2u);
        }
        // Centroid x = -0.488 moves by one cell; y = -0.0845 too.
        EXPECT_NEAR(atoms[0].X, 0.5f, 1e-5f);
        EXPECT_NEAR(atoms[0].Y, 0.9f, 1e-5f);
        EXPECT_NEAR(atoms[0].Z, 0.15f, 1e-5f);
        for (const auto& a : atoms) {
            EXPECT_FLOAT_EQ(a.Occupancy, 1.0f);
            EXPECT_FLOAT_EQ(a.Biso, 20.0f);
        }
        EXPECT_EQ(Label(atoms[0]), "O");
    }
}

// Orthogonal coordinates of a PDB file come back as fractions of the
// file's CRYST1 cell (monoclinic: X = a x + c cos(beta) z, Y = b y,
// Z = c sin(beta) z), and its space group becomes the run's.
TEST_F(ImportDispatch, PdbCoordinatesBecomeFractionsOfTheFileCell) {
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
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(Scratch("two.pdb", text), 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(atoms.size(), 2u);
    EXPECT_EQ(Symbol(), "p 1 21 1");
    EXPECT_FLOAT_EQ(CrystalData.cell(5), 105.0f);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const AtomRecord& r = atoms[static_cast<std::size_t>(i)];
        EXPECT_NEAR(r.X, frac[i][0], 2e-4);
        EXPECT_NEAR(r.Y, frac[i][1], 2e-4);
        EXPECT_NEAR(r.Z, frac[i][2], 2e-4);
        EXPECT_FLOAT_EQ(r.Biso, 20.0f);
        EXPECT_EQ(Label(r), "O");
    }
}

// A file that reads without error but holds no atom: empty sets, status 0,
// and the file's cell.
TEST_F(ImportDispatch, AFileWithoutAtomsGivesEmptySets) {
    AtomArray atoms(2);
    BondArray bonds{MakeBond(1, 2, 0, 1)};
    int status = 1;
    ImportStructureFile(Scratch("empty.res", "TITL x\nCELL 1 5 5 5 90 90 90\nSFAC C\nEND\n"), 0, atoms, bonds, false, status);
    EXPECT_EQ(status, 0) << MessageText;
    EXPECT_TRUE(atoms.empty());
    EXPECT_TRUE(bonds.empty());
    EXPECT_FLOAT_EQ(CrystalData.cell(1), 5.0f);
}

// More than 500 atoms switch the angle check and regrouping off.
TEST_F(ImportDispatch, FiveHundredAtomsKeepTheBondOptions) {
    for (const int n : {500, 501}) {
        SCOPED_TRACE(n);
        SetUp();
        std::string text = std::to_string(n) + "\nneon\n";
        for (int i = 0; i < n; ++i) text += "Ne " + std::to_string(4 * (i % 10)) + " " + std::to_string(4 * ((i / 10) % 10)) + " " +
                                            std::to_string(4 * (i / 100)) + "\n";
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(Scratch("ne.xyz", text), 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        EXPECT_EQ(static_cast<int>(atoms.size()), n);
        EXPECT_TRUE(bonds.empty());
        EXPECT_EQ(FindBondsOptions.AngleCheck, n <= 500);
        EXPECT_EQ(FindBondsOptions.Regroup, n <= 500);
    }
}

// XYZ molecules: labels from species, occupancy 1, default B.
TEST_F(ImportDispatch, XyzAtomsAreLabelledBySpecies) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(Scratch("m.xyz", "4\nm\nC 1 1 1\nO 2.2 1 1\nH 0.5 1.9 1\nH 0.5 0.1 1\n"), 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    std::vector<std::string> labels;
    for (const auto& a : atoms) labels.push_back(Label(a));
    EXPECT_EQ(labels, (std::vector<std::string>{"C1", "O1", "H1", "H2"}));
    EXPECT_FLOAT_EQ(atoms[0].Biso, 3.0f);
    EXPECT_FLOAT_EQ(atoms[2].Biso, 6.0f);
    EXPECT_EQ(atoms[0].SpeciesCode, 20000);
    EXPECT_EQ(atoms[2].SpeciesCode, 10000);
    if (haveElements_) {
        EXPECT_EQ(bonds.size(), 3u);
    }
}

// A mol2 file's Cartesian coordinates go into the current cell, even one
// kept from before.
TEST_F(ImportDispatch, Mol2CoordinatesUseTheKeptCell) {
    SetCellFromArray({20, 20, 20, 90, 90, 90});
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(Scratch("x.mol2", "@<TRIPOS>MOLECULE\nm\n 1 0\n@<TRIPOS>ATOM\n 1 C1 5 5.5 6 C.3\n"
                                          "@<TRIPOS>BOND\n@<TRIPOS>CRYSIN\n 10 11 12 90 90 90 19 1\n"),
                        0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    EXPECT_FLOAT_EQ(CrystalData.cell(2), 20.0f);
    EXPECT_NEAR(atoms[0].X, 0.25f, 1e-6f);
    EXPECT_NEAR(atoms[0].Y, 0.275f, 1e-6f);
    EXPECT_EQ(Symbol(), "p 21 21 21");
}

const char* kThreeBlocks =
    "data_empty\n_cell_length_a 5\n_cell_length_b 5\n_cell_length_c 5\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
    "data_one\n_cell_length_a 6\n_cell_length_b 6\n_cell_length_c 6\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "C1 C 0.1 0.2 0.3\n"
    "data_two\n_cell_length_a 6\n_cell_length_b 6\n_cell_length_c 6\n"
    "_cell_angle_alpha 90\n_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P -1'\n"
    "loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
    "N1 N 0.1 0.2 0.3\nN2 N 0.3 0.2 0.1\n";

// Two of three blocks hold atoms: with the window up the user chooses
// among them; without it the first is taken.
TEST_F(ImportDispatch, CifBlocksWithAtomsAreOffered) {
    const std::string file = Scratch("three.cif", kThreeBlocks);
    for (const int gui : {0, 1}) {
        SCOPED_TRACE(gui);
        SetUp();
        std::vector<std::string> offered;
        std::string title, message;
        SetCifBlockChoice([&](const std::string& t, const std::string& m, const std::vector<std::string>& items) {
            title = t;
            message = m;
            offered = items;
            return 2;
        });
        RunFlags.GuiUp = gui;
        AtomArray atoms;
        BondArray bonds;
        int status = 1;
        ImportStructureFile(file, 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        if (gui == 1) {
            EXPECT_EQ(title, "CIF file");
            EXPECT_EQ(message, "2 crystal structures. Select one of them.");
            ASSERT_EQ(offered.size(), 2u);
            EXPECT_NE(offered[0].find("one ("), std::string::npos) << offered[0];
            EXPECT_NE(offered[1].find("two ("), std::string::npos) << offered[1];
            EXPECT_EQ(atoms.size(), 2u);
            EXPECT_EQ(SymmetryData.generalPositionCount, 2);
        } else {
            EXPECT_TRUE(offered.empty());
            EXPECT_EQ(atoms.size(), 1u);
            EXPECT_EQ(SymmetryData.generalPositionCount, 1);
        }
        EXPECT_FLOAT_EQ(CrystalData.cell(1), 6.0f);
    }
}

// Failures: the import's own words, status 1, the arrays and the run's
// crystal as they were.
TEST_F(ImportDispatch, FailuresAreReportedAndChangeNothing) {
    const std::string noCell =
        Scratch("nocell.pdb", "ATOM      1  CA  ALA A   1      1.000   2.000   3.000  1.00 10.00           C\n");
    const struct {
        std::string file;
        std::string message;
    } cases[] = {
        {Scratch("model.pov", "camera {}\n"), "Unknown file format. File "},
        {Scratch("model.log", "x\n"), "Unknown file format. File "},
        {Scratch("model.out", "x\n"), "Unknown file format. File "},
        {Scratch("model", "x\n"), "Unknown file format. File "},
        {Scratch("model.", "x\n"), "Unknown file format. File "},
        {::testing::TempDir() + "/missing.res", "Cannot open: "},
        {Scratch("model.cif", "data_x\n"), "no structure found"},
        {noCell, "no readable CRYST1"},
        {Scratch("badcell.pdb", "CRYST1   10.000   xx.000   14.000  90.00  90.00  90.00 P 1\n"
                                "ATOM      1  CA  ALA A   1      1.000   2.000   3.000  1.00 10.00           C\n"),
         "Error on reading line 1 of PDB file"},
        {Scratch("bad.res", "TITL x\nCELL 1 5 5 5 90 90 90\nLATT -1\nSYMM x,y\nSFAC C\nC1 1 0 0 0 11 0.02\nEND\n"),
         "line 4: SYMM unreadable"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SetUp();
        AtomArray atoms(1);
        BondArray bonds{MakeBond(1, 1, 0, 1)};
        int status = 0;
        ImportStructureFile(c.file, 0, atoms, bonds, false, status);
        EXPECT_EQ(status, 1);
        EXPECT_NE(MessageText.find(c.message), std::string::npos) << MessageText;
        EXPECT_NE(MessageText.find(c.file), std::string::npos) << MessageText;
        EXPECT_EQ(atoms.size(), 1u);
        EXPECT_EQ(bonds.size(), 1u);
        EXPECT_EQ(CrystalData.cell(1), 0.0f);
    }
    // All blocks failing: the first block's message.
    SetUp();
    AtomArray atoms;
    BondArray bonds;
    int status = 0;
    ImportStructureFile(Scratch("two.cif", "data_first\n_cell_length_a 5\ndata_second\n"), 0, atoms, bonds, false, status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(MessageText.find("no structure found"), std::string::npos) << MessageText;
}

// A damaged cell in a CIF, PDB or mol2 file: refused with the file and the
// line of the cell named, status 1, the arrays and the run's crystal as
// they were. A sound cell of the same files is taken.
TEST_F(ImportDispatch, DamagedCellsAreRefusedWithFileAndLine) {
    auto cif = [](const char* a, const char* b, const char* beta) {
        return std::string("data_x\n_symmetry_space_group_name_H-M 'P 1'\n_cell_length_a ") + a + "\n_cell_length_b " + b +
               "\n_cell_length_c 7\n_cell_angle_alpha 90\n_cell_angle_beta " + beta +
               "\n_cell_angle_gamma 90\nloop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n"
               "_atom_site_fract_z\nC1 0.1 0.2 0.3\n";
    };
    auto cifLooped = [](const char* c) {
        return std::string("data_x\nloop_\n_cell_length_a\n_cell_length_b\n_cell_length_c\n_cell_angle_alpha\n"
                           "_cell_angle_beta\n_cell_angle_gamma\n5 6 ") + c + " 90 90 90\n"
               "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\nC1 0.1 0.2 0.3\n";
    };
    auto pdb = [](const char* cryst) {
        return std::string("REMARK   1 damaged\n") + cryst +
               "\nATOM      1  CA  ALA A   1      1.000   2.000   3.000  1.00 10.00           C\n";
    };
    auto mol2 = [](const char* crysin) {
        return std::string("@<TRIPOS>MOLECULE\nm\n 1 0\n@<TRIPOS>ATOM\n 1 C1 5 5.5 6 C.3\n@<TRIPOS>BOND\n"
                           "@<TRIPOS>CRYSIN\n") + crysin + "\n";
    };
    const struct {
        const char* name;
        std::string text;
        const char* message; // empty: the file is taken
    } cases[] = {
        {"sound.cif", cif("5", "6", "100"), ""},
        {"hugeb.cif", cif("5", "871032.6", "100"),
         "Error on reading line 4 of CIF file: cell edge b = 871033 is beyond the largest cell a map can hold"},
        {"negative.cif", cif("-5", "6", "100"), "Error on reading line 3 of CIF file: cell edge a = -5 is not a positive"},
        {"zero.cif", cif("0", "6", "100"), "Error on reading line 3 of CIF file: cell edge a = 0 is not a positive"},
        {"infinite.cif", cif("5", "1e39", "100"), "Error on reading line 4 of CIF file: cell edge b = inf is not a positive"},
        {"angle.cif", cif("5", "6", "200"), "Error on reading line 7 of CIF file: cell angle beta = 200 is not between 0 and 180"},
        {"flat.cif", cif("5", "6", "179.9999"), "Error on reading line 7 of CIF file: cell angles 90 180 90 enclose no volume"},
        {"looped.cif", cifLooped("7"), ""},
        {"loopedhuge.cif", cifLooped("3e6"), "Error on reading line 9 of CIF file: cell edge c = 3e+06 is beyond"},
        {"sound.pdb", pdb("CRYST1    5.000    6.000    7.000  90.00 100.00  90.00 P 1"), ""},
        // The placeholder cell of a file without one passes the check and
        // is then refused for want of a cell.
        {"placeholder.pdb", pdb("CRYST1    1.000    1.000    1.000  90.00  90.00  90.00 P 1"), "no readable CRYST1"},
        {"hugeb.pdb", pdb("CRYST1    5.000999999.00    7.000  90.00 100.00  90.00 P 1"),
         "Error on reading line 2 of PDB file: CRYST1 cell edge b = 999999 is beyond"},
        {"negative.pdb", pdb("CRYST1   -5.000    6.000    7.000  90.00 100.00  90.00 P 1"),
         "Error on reading line 2 of PDB file: CRYST1 cell edge a = -5 is not a positive"},
        {"zero.pdb", pdb("CRYST1    0.000    0.000    0.000   0.00   0.00   0.00 P 1"),
         "Error on reading line 2 of PDB file: CRYST1 cell edge a = 0 is not a positive"},
        {"angle.pdb", pdb("CRYST1    5.000    6.000    7.000  90.00 190.00  90.00 P 1"),
         "Error on reading line 2 of PDB file: CRYST1 cell angle beta = 190 is not between"},
        {"sound.mol2", mol2(" 10 11 12 90 90 90 19 1"), ""},
        {"huge.mol2", mol2(" 10 11 1e7 90 90 90 19 1"),
         "Error on reading line 8 of mol2 file: CRYSIN cell edge c = 1e+07 is beyond"},
        {"negative.mol2", mol2(" 10 -11 12 90 90 90 19 1"),
         "Error on reading line 8 of mol2 file: CRYSIN cell edge b = -11 is not a positive"},
        {"nan.mol2", mol2(" nan 11 12 90 90 90 19 1"), "Error on reading line 8 of mol2 file: CRYSIN holds no six cell numbers"},
        {"flat.mol2", mol2(" 10 11 12 0 90 90 19 1"), "Error on reading line 8 of mol2 file: CRYSIN cell angle alpha = 0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        const std::string path = Scratch(c.name, c.text);
        AtomArray atoms(1);
        BondArray bonds{MakeBond(1, 1, 0, 1)};
        int status = 0;
        ImportStructureFile(path, 0, atoms, bonds, false, status);
        if (*c.message == 0) {
            EXPECT_EQ(status, 0) << MessageText;
            EXPECT_GT(CrystalData.cell(1), 0.0f);
            continue;
        }
        EXPECT_EQ(status, 1);
        EXPECT_NE(MessageText.find(c.message), std::string::npos) << MessageText;
        EXPECT_NE(MessageText.find(path), std::string::npos) << MessageText;
        EXPECT_EQ(atoms.size(), 1u);
        EXPECT_EQ(bonds.size(), 1u);
        EXPECT_EQ(CrystalData.cell(1), 0.0f);
    }
}

// A fragment appended to a model: the existing atoms take species codes
// against the content of the new file, 0 for their other elements.
TEST_F(ImportDispatch, AppendedFragment) {
    AtomArray atoms;
    BondArray bonds;
    int status = 1;
    ImportStructureFile(Scratch("cn.xyz", "2\ncn\nC 1 1 1\nN 2.15 1 1\n"), 0, atoms, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    const std::size_t oldBonds = bonds.size();
    AppendStructureFile(Scratch("w.xyz", "3\nwater\nO 3 3 3\nH 3.96 3 3\nH 2.76 3.93 3\n"), atoms, bonds, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(atoms.size(), 5u);
    EXPECT_EQ(atoms[0].SpeciesCode, 0); // C
    EXPECT_EQ(atoms[1].SpeciesCode, 0); // N
    EXPECT_EQ(atoms[2].SpeciesCode, 20000); // O
    EXPECT_EQ(atoms[3].SpeciesCode, 10000); // H
    EXPECT_EQ(Label(atoms[2]), "O1");
    if (haveElements_) {
        ASSERT_EQ(bonds.size(), oldBonds + 2);
        for (std::size_t k = oldBonds; k < bonds.size(); ++k) {
            EXPECT_EQ(bonds[k].Atom1, 3);
            EXPECT_GE(bonds[k].Atom2, 4);
        }
    }
    // A failed append keeps the set.
    AppendStructureFile("none.txt", atoms, bonds, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(atoms.size(), 5u);
}

} // namespace
} // namespace vek
