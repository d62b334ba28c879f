// CIF files: displacement-parameter conversions, the block reader's item
// table and the phases of the data blocks, checked against gemmi's reading
// of a real small-molecule CIF.
#include "core/crystal/SpaceGroupRecord.h"
#include "core/model/CifReader.h"
#include "core/model/DisplacementParameters.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

TextFile FileOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    TextFile f;
    f.SetLines(lines);
    return f;
}

std::string Text(const CifItem& item, int i = 1) { return std::string(Trimmed(item.texts[static_cast<std::size_t>(i - 1)])); }

TEST(DisplacementParameters, RoundTripsAndIsotropicLimits) {
    const CellParams cells[] = {{7.773f, 8.722f, 10.86f, 90, 103, 90}, {8.0f, 9.372f, 14.74f, 82.62f, 81.53f, 81.73f},
                                {10, 10, 10, 90, 90, 90}};
    const Tensor6 u = {0.021f, 0.034f, 0.027f, -0.004f, 0.006f, 0.0015f};
    for (const auto& c : cells) {
        SCOPED_TRACE(c[3]);
        const Tensor6 back = BetaToUijOfCell(UijToBetaOfCell(u, c), c);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(back[k], u[k], 1e-6f * (1 + std::fabs(u[k]) * 1e3f));
        // An isotropic tensor in Cartesian form, U(ij) = U a*i a*j G(ij)... in
        // fractional form: U(ij) = Uiso (G*)ij / (a*i a*j) gives Beq = 8 pi² Uiso.
        const auto r = ReciprocalCell(c);
        const Mat3f gs = ReciprocalMetricTensor(c);
        const float uiso = 0.05f;
        const Tensor6 iso = {uiso, uiso, uiso, uiso * gs(1, 2) / (r[0] * r[1]), uiso * gs(1, 3) / (r[0] * r[2]),
                             uiso * gs(2, 3) / (r[1] * r[2])};
        EXPECT_NEAR(BetaToBeqOfCell(UijToBetaOfCell(iso, c), c), UisoToBiso(uiso), 2e-4f);
    }
    EXPECT_NEAR(UisoToBiso(0.05f), 3.947842f, 1e-6f);
    EXPECT_NEAR(BisoToUiso(UisoToBiso(0.05f)), 0.05f, 1e-7f);
    const struct {
        Tensor6 beta;
        bool pd;
    } cases[] = {{{1, 1, 1, 0, 0, 0}, true},     {{0, 1, 1, 0, 0, 0}, false}, {{1, -1, 1, 0, 0, 0}, false},
                 {{1, 1, 1, 1.2f, 0, 0}, false}, {{1, 1, 1, 0.9f, 0.9f, -0.9f}, false}, {{1, 1, 1, 0.9f, 0.9f, 0.9f}, true}, {{1, 1, 1, 0.5f, 0.5f, 0.5f}, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beta[3]);
        EXPECT_EQ(BetaPositiveDefinite(c.beta), c.pd);
    }
}

TEST(CrystalPhaseRecord, SetPhaseAndResize) {
    CrystalPhase p;
    EXPECT_FALSE(p.PhaseDefined());
    SpaceGroupRecord g;
    g.number = 14;
    AtomArray atoms(3);
    p.SetPhase(&atoms, nullptr, std::nullopt, &g);
    EXPECT_TRUE(p.PhaseDefined());
    p.SetPhase(nullptr, nullptr, std::string("  data_x  "));
    EXPECT_EQ(std::string(Trimmed(p.name)), "data_x");
    EXPECT_EQ(p.name.size(), 100u);
    EXPECT_EQ(p.atoms.size(), 3u);
    CrystalPhaseArray phases;
    ResizePhaseArray(phases, 10);
    phases[9] = p;
    ResizePhaseArray(phases, 20, true);
    EXPECT_EQ(phases[9].atoms.size(), 3u);
    EXPECT_TRUE(phases[19].atoms.empty());
    ResizePhaseArray(phases, 0);
    EXPECT_EQ(PhaseArraySize(phases), 0);

    // The report: the space group, two empty lines, the lattice parameters.
    std::FILE* out = std::tmpfile();
    ASSERT_NE(out, nullptr);
    AttachUnit(77, out);
    CrystalPhase q;
    q.SetPhase(nullptr, nullptr, std::nullopt, &g);
    q.ReportPhase(77);
    AttachUnit(77, nullptr);
    std::rewind(out);
    std::string text;
    for (int ch; (ch = std::fgetc(out)) != EOF;) text += static_cast<char>(ch);
    std::fclose(out);
    const auto sg = text.find(" Space Group Number:     14");
    const auto vol = text.find("Volume= ");
    ASSERT_NE(sg, std::string::npos) << text;
    ASSERT_NE(vol, std::string::npos) << text;
    EXPECT_LT(sg, vol);
    EXPECT_NE(text.find("\n\n\n"), std::string::npos);
}

TEST(CifBlockReader, SingleItemsAndLoops) {
    auto table = NewCifItemTable();
    TextFile f = FileOf("data_one\n"
                        "# comment\n"
                        "_CELL_LENGTH_A 10.123(4)\n"
                        "_cell_length_a 99\n"
                        "_cell_length_b ?\n"
                        "_cell_length_c\n"
                        "12.0\n"
                        "_symmetry_space_group_name_H-M 'P 21/c'\n"
                        "_space_group_name_Hall \"-P 2ybc\"\n"
                        "loop_\n"
                        "_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n_atom_site_fract_y\n"
                        "_atom_site_fract_z\n"
                        "C1 C 0.1(2) 0.2\n0.3\n"
                        "'C 1' \"C 1\" ? . # tail 1 2 3\n"
                        "loop_\n_atom_site_fract_x\n0.7\n0.8\n"
                        "data_two\n_cell_length_a 5\n");
    bool more = false;
    int lines = 0;
    std::string name;
    ERROR_TYPE err;
    ReadCifBlock(table, f, more, lines, &name, err);
    EXPECT_TRUE(more);
    EXPECT_EQ(name, "data_one");
    auto& t = table;
    auto item = [&](int pos) -> CifItem& { return t[static_cast<std::size_t>(pos - 1)]; };
    ASSERT_TRUE(item(CifCellA).found);
    EXPECT_FLOAT_EQ(item(CifCellA).values[0], 10.123f);
    EXPECT_EQ(item(CifCellA).count, 0);
    EXPECT_FALSE(item(CifCellB).found);
    EXPECT_FALSE(item(CifCellC).found);
    EXPECT_EQ(Text(item(CifHm)), "P 21/c");
    EXPECT_EQ(Text(item(CifHall)), "-P 2ybc");
    // Row 2: 'C 1' is one word, "C 1" two; the word after a full row that
    // begins with # ends the line.
    ASSERT_EQ(item(CifLabel).count, 2);
    EXPECT_EQ(Text(item(CifLabel), 2), "C 1");
    EXPECT_EQ(Text(item(CifTypeSymbol), 2), "\"C");
    EXPECT_FLOAT_EQ(item(CifFractX).values[0], 0.7f); // the second loop replaced the first
    EXPECT_EQ(item(CifFractX).count, 2);
    ASSERT_EQ(item(CifFractY).count, 2);
    EXPECT_FLOAT_EQ(item(CifFractY).values[0], 0.2f);
    EXPECT_FLOAT_EQ(item(CifFractY).values[1], kCifMissing);
    EXPECT_FLOAT_EQ(item(CifFractZ).values[0], 0.3f);
    EXPECT_FLOAT_EQ(item(CifFractZ).values[1], kCifMissing);
    // The next block.
    ReadCifBlock(table, f, more, lines, &name, err);
    EXPECT_FALSE(more);
    EXPECT_EQ(name, "data_two");
    EXPECT_FLOAT_EQ(item(CifCellA).values[0], 5.0f);
    EXPECT_FALSE(item(CifLabel).found);
}

TEST(CifBlockReader, TextFieldsAndQuotedWords) {
    const struct {
        const char* line;
        std::vector<std::string> words;
    } cases[] = {{"a 'b c' d", {"a", "b c", "d"}},
                 {"'' x", {" ", "x"}},
                 {"O'Neil 'open quote", {"O'Neil", "open quote"}},
                 {"\t1\t2 ", {"1", "2"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(SplitQuotedWords(c.line), c.words);
    }
    auto table = NewCifItemTable();
    TextFile f = FileOf("data_t\n_publ_section_title\n;\nloop_ _cell_length_a 3\ndata_inside\nlast line\n;\n"
                        "_cell_length_b 7\n");
    bool more = true;
    int lines = 0;
    ERROR_TYPE err;
    ReadCifBlock(table, f, more, lines, nullptr, err);
    EXPECT_FALSE(more);
    EXPECT_FALSE(table[CifCellA - 1].found);
    EXPECT_TRUE(table[CifCellB - 1].found);
    int status = 0;
    std::string text;
    TextFile g = FileOf("one\n\ntwo\n;\n");
    ReadCifTextField(g, ";", status, text);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(text, "two");
    TextFile h = FileOf("never closed\n");
    ReadCifTextField(h, ";", status, text);
    EXPECT_EQ(status, -1);
}

// gemmi 0.5.7 reading the same file (fixtures/ca_tartrate_gemmi.txt).
TEST(CifPhases, RealFileAgreesWithAnIndependentReader) {
    TextFile f;
    ASSERT_TRUE(f.Open(kFixtures + "ca_tartrate_model.cif"));
    CrystalPhaseArray phases;
    ErrorArray errors;
    int n = 0;
    ReadCifPhases(f, phases, n, false, {}, errors);
    ASSERT_EQ(n, 1);
    ASSERT_EQ(phases.size(), 1u);
    EXPECT_FALSE(errors[0].error || errors[0].warning) << errors[0].message;
    const CrystalPhase& p = phases[0];
    EXPECT_EQ(std::string(Trimmed(p.name)), "data_timmy");
    EXPECT_EQ(p.spacegroup.number, 19);
    std::ifstream ref(kFixtures + "ca_tartrate_gemmi.txt");
    std::string word;
    float cell[6];
    int number = 0;
    ref >> word >> cell[0] >> cell[1] >> cell[2] >> cell[3] >> cell[4] >> cell[5] >> number;
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(p.cell.cellParams[k], cell[k], 1e-4f);
    EXPECT_EQ(p.spacegroup.number, number);
    std::size_t i = 0;
    for (std::string label, type; ref >> label >> type;) {
        SCOPED_TRACE(label);
        int z = 0;
        float x[3], uiso, u[6], occ;
        ref >> z >> x[0] >> x[1] >> x[2] >> uiso >> u[0] >> u[1] >> u[2] >> u[3] >> u[4] >> u[5] >> occ;
        ASSERT_LT(i, p.atoms.size());
        const AtomRecord& a = p.atoms[i++];
        EXPECT_EQ(std::string(Trimmed(a.Label)), label);
        EXPECT_FLOAT_EQ(a.ZCode, 10000.0f * static_cast<float>(z));
        EXPECT_NEAR(a.X, x[0], 1e-5f);
        EXPECT_NEAR(a.Y, x[1], 1e-5f);
        EXPECT_NEAR(a.Z, x[2], 1e-5f);
        EXPECT_NEAR(a.Biso, UisoToBiso(uiso), 1e-4f);
        for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(a.Uaniso[k], u[k], 1e-6f);
        EXPECT_FLOAT_EQ(a.Occupancy, occ);
    }
    EXPECT_EQ(i, p.atoms.size());
    EXPECT_EQ(i, 27u);
}

struct PhaseCase {
    const char* name;
    std::string text;
    const char* message; // "" no warning
    int code;
    bool strictError;
};

std::string Atoms(const char* rows = " C1 0.1 0.2 0.3\n") {
    return std::string("loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n") + rows;
}
const std::string kCell = "_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
                          "_cell_angle_beta 100\n_cell_angle_gamma 90\n";

TEST(CifPhases, SpaceGroupAndCellProblemsOfABlock) {
    const PhaseCase cases[] = {
        {"symbol", "data_a\n" + kCell + "_symmetry_space_group_name_H-M 'P 21/c'\n" + Atoms(), "", 0, false},
        {"no symmetry", "data_a\n" + kCell + Atoms(), "Missing space group!", 1001, true},
        {"unknown symbol", "data_a\n" + kCell + "_symmetry_space_group_name_H-M 'Q 7'\n" + Atoms(),
         "Unknown space group name: Q 7", 1002, true},
        {"operators against symbol",
         "data_a\n" + kCell + "_symmetry_space_group_name_H-M 'P 21/c'\nloop_\n_symmetry_equiv_pos_as_xyz\n"
                              "'x, y, z'\n'x+1/3, y, z'\n" + Atoms(),
         "Symbol P 21/c and symmetry operators are inconsistent", 0, false},
        {"no cell", "data_a\n_symmetry_space_group_name_H-M 'P 21/c'\n" + Atoms(), "Missing cell parameters", 1003, true},
        {"no atoms", "data_a\n" + kCell + "_symmetry_space_group_name_H-M 'P 21/c'\n",
         "Problems reading a CIF file: no structure found!", 1004, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (char mode : {' ', 's'}) {
            TextFile f = FileOf(c.text);
            CrystalPhaseArray phases;
            ErrorArray errors;
            int n = 0;
            ReadCifPhases(f, phases, n, false, {}, errors, mode);
            ASSERT_EQ(n, 1);
            EXPECT_EQ(std::string(Trimmed(errors[0].message)), c.message);
            EXPECT_EQ(errors[0].code, c.code);
            EXPECT_EQ(errors[0].error, mode == 's' && c.strictError);
        }
    }
    // No cell: the 10 Å cube; a monoclinic cell without alpha and gamma is
    // completed from the group.
    TextFile f = FileOf("data_a\n_symmetry_space_group_name_H-M 'P 21/c'\n" + Atoms() +
                        "data_b\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_beta 100\n"
                        "_symmetry_space_group_name_H-M 'P 1 21/c 1'\n" + Atoms() + "data_c\n");
    CrystalPhaseArray phases;
    ErrorArray errors;
    int n = 0;
    ReadCifPhases(f, phases, n, false, {}, errors);
    ASSERT_EQ(n, 3);
    EXPECT_EQ(phases[0].cell.cellParams, (CellParams{10, 10, 10, 90, 90, 90}));
    EXPECT_EQ(phases[1].cell.cellParams, (CellParams{10, 11, 12, 90, 100, 90}));
    EXPECT_FALSE(errors[1].warning) << errors[1].message;
    EXPECT_TRUE(errors[2].error); // neither cell nor group nor atoms
    EXPECT_EQ(errors[2].code, 1004);
}

TEST(CifPhases, AtomRowsCoordinatesAndDisplacements) {
    // Row 2 has no x: not an atom, the later rows stay aligned.
    const std::string rows = std::string("loop_\n_atom_site_label\n_atom_site_type_symbol\n_atom_site_fract_x\n"
                                         "_atom_site_fract_y\n_atom_site_fract_z\n_atom_site_U_iso_or_equiv\n"
                                         "_atom_site_adp_type\n") +
                             " O1 O 0.1 0.2 0.3 0.05 Uiso\n Q9 C ? 0.2 0.3 0.01 Uiso\n Fe2 Fe3+ 0.5 0.5 0.5 ? Uani\n"
                             " N3 N 0.6 0.6 0.6 ? Uani\n C4 C 0.7 0.7 0.7 0.02 Biso\n"
                             "loop_\n_atom_site_aniso_label\n_atom_site_aniso_U_11\n_atom_site_aniso_U_22\n"
                             "_atom_site_aniso_U_33\n_atom_site_aniso_U_12\n_atom_site_aniso_U_13\n"
                             "_atom_site_aniso_U_23\n FE2 0.02 0.03 0.04 0 0 0\n";
    TextFile f = FileOf("data_a\n_cell_length_a 10\n_cell_length_b 11\n_cell_length_c 12\n_cell_angle_alpha 90\n"
                        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n" + rows);
    CrystalPhaseArray phases;
    ErrorArray errors;
    int n = 0;
    ReadCifPhases(f, phases, n, false, {}, errors);
    ASSERT_EQ(n, 1);
    const AtomArray& a = phases[0].atoms;
    ASSERT_EQ(a.size(), 4u);
    EXPECT_EQ(std::string(Trimmed(a[1].Label)), "Fe2");
    EXPECT_FLOAT_EQ(a[1].ZCode, 260000.0f);
    EXPECT_NEAR(a[0].Biso, 3.947842f, 1e-5f);
    // B from the anisotropic values: 8 pi² (U11 + U22 + U33) / 3 in an orthogonal cell.
    EXPECT_NEAR(a[1].Biso, 78.95684f * 0.03f, 1e-4f);
    EXPECT_FLOAT_EQ(a[1].Uaniso[2], 0.04f);
    EXPECT_FLOAT_EQ(a[2].Biso, 3.0f); // nitrogen without any displacement value
    // The U item is a U whatever the type column says.
    EXPECT_NEAR(a[3].Biso, 78.95684f * 0.02f, 1e-5f);

    // Cartesian coordinates into fractions of the block's cell, centroid in the cell.
    TextFile g = FileOf("data_c\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n"
                        "loop_\n_atom_site_label\n_atom_site_Cartn_x\n_atom_site_Cartn_y\n_atom_site_Cartn_z\n"
                        " C1 -3 12 25\n C2 -1 14 27\n");
    ReadCifPhases(g, phases, n, false, {}, errors);
    ASSERT_EQ(phases[0].atoms.size(), 2u);
    EXPECT_NEAR(phases[0].atoms[0].X, 0.7f, 1e-6f);
    EXPECT_NEAR(phases[0].atoms[0].Y, 0.2f, 1e-6f);
    EXPECT_NEAR(phases[0].atoms[1].Z, 0.7f, 1e-6f);

    // A known cell of the run: fractions are moved into it.
    TextFile h = FileOf("data_k\n_cell_length_a 10\n_cell_length_b 10\n_cell_length_c 10\n_cell_angle_alpha 90\n"
                        "_cell_angle_beta 90\n_cell_angle_gamma 90\n_symmetry_space_group_name_H-M 'P 1'\n" +
                        Atoms(" C1 0.5 0.25 0.1\n"));
    ReadCifPhases(h, phases, n, true, {20, 5, 10, 90, 90, 90}, errors);
    EXPECT_NEAR(phases[0].atoms[0].X, 0.25f, 1e-6f);
    EXPECT_NEAR(phases[0].atoms[0].Y, 0.5f, 1e-6f);
    EXPECT_NEAR(phases[0].atoms[0].Z, 0.1f, 1e-6f);
}

// Without a type symbol the element comes from the label; with calculation
// flags in use an atom flagged "dum" has no element.
TEST(CifPhases, ElementsFromLabelsAndDummyAtoms) {
    const std::string text = "data_d\n" + kCell + "_symmetry_space_group_name_H-M 'P 1'\n" +
                             "loop_\n_atom_site_label\n_atom_site_fract_x\n_atom_site_fract_y\n_atom_site_fract_z\n"
                             "_atom_site_calc_flag\n Ca1 0 0 0 d\n CL2 0.1 0 0 d\n H3A 0.2 0 0 calc\n X4 0.3 0 0 DUM\n";
    for (bool flags : {false, true}) {
        SCOPED_TRACE(flags);
        TextFile f = FileOf(text);
        CrystalPhaseArray phases;
        ErrorArray errors;
        int n = 0;
        ReadCifPhases(f, phases, n, false, {}, errors, ' ', flags);
        const AtomArray& a = phases[0].atoms;
        ASSERT_EQ(a.size(), 4u);
        EXPECT_FLOAT_EQ(a[0].ZCode, 200000.0f);
        EXPECT_FLOAT_EQ(a[1].ZCode, 170000.0f);
        EXPECT_FLOAT_EQ(a[2].ZCode, 10000.0f);
        EXPECT_FLOAT_EQ(a[2].Biso, 6.0f);
        EXPECT_FLOAT_EQ(a[3].ZCode, 0.0f); // X4 names no element either way
        EXPECT_FLOAT_EQ(a[3].Biso, 1.0f);
    }
    TextFile f = FileOf(text + " C5 0.4 0 0 dum\n");
    CrystalPhaseArray phases;
    ErrorArray errors;
    int n = 0;
    ReadCifPhases(f, phases, n, false, {}, errors, ' ', true);
    EXPECT_FLOAT_EQ(phases[0].atoms[4].ZCode, 0.0f);
}

} // namespace
} // namespace vek
