// The structure-file writers: the records each format's readers rely on,
// and export then import of sucrose (with its hydrogens, anisotropic
// atoms and bonds) giving back the same atoms to each format's precision.
#include "ImportTestSupport.h"

#include "core/crystal/SpaceGroupFromOps.h"
#include "core/model/AtomArrays.h"
#include "core/model/CrystalGeometry.h"
#include "core/model/ImportCrystalState.h"
#include "core/model/PovScene.h"
#include "core/model/StructureExport.h"
#include "core/model/StructureWriters.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <chrono>
#include <thread>
#include <sys/stat.h>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

std::vector<std::string> Lines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}


AtomRecord Atom(const char* label, float x, float y, float z, int species, float b = 3.947842f) {
    AtomRecord a;
    a.X = x;
    a.Y = y;
    a.Z = z;
    a.Biso = b;
    a.SpeciesCode = species * 10000;
    a.Label = Padded(label, 16);
    return a;
}

CellParams Cell(float a, float b, float c, float al = 90, float be = 90, float ga = 90) { return {a, b, c, al, be, ga}; }

// Cartesian distance of two fractional atoms.
float Distance(const AtomRecord& p, const AtomRecord& q, const CellParams& cell) {
    const Vec3f d = OrthMatrix_CstarZ(cell) * (PositionOf(q) - PositionOf(p));
    return std::sqrt(d(1) * d(1) + d(2) * d(2) + d(3) * d(3));
}

class StructureWriters : public ImportFixture {
protected:
    // Content C, H, N, O in the crystal data (species 1..4 in this order
    // of atomic number: H, C, N, O).
    void SetContent(std::initializer_list<std::pair<int, float>> entries) {
        ContentList content;
        for (const auto& [z, n] : entries) AddContentEntry(content, z, &n);
        CellContent = content;
        CellContentToCommon(content);
    }
    std::string Path(const std::string& name) const { return ::testing::TempDir() + name; }
};

TEST_F(StructureWriters, ShelxRecordsOrderTheElementsAndCutTheLabels) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    SetContent({{8, 1}, {7, 2}, {6, 8}, {1, 10}});
    ContentList content;
    CellContentFromCommon(content);
    // The crystal data keep the species by atomic number: H 1, C 2, N 3, O 4.
    AtomArray atoms{Atom("C1", 0.1f, 0.2f, 0.3f, 2), Atom("C12AB", 0.4f, 0.5f, 0.6f, 2), Atom("H1", 0.15f, 0.2f, 0.3f, 1),
                    Atom("H9", 0.9f, 0.9f, 0.9f, 1), Atom("O1", 0.3f, 0.3f, 0.3f, 4)};
    atoms[1].SiteFactor = 0.5f;
    atoms[4].Uaniso = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    const BondArray bonds{MakeBond(1, 3, 1.0f, 1)};
    const std::string file = Path("records.res");
    const std::array<float, 6> su{0.001f, 0.002f, 0.003f, 0, 0.01f, 0};
    ASSERT_TRUE(SaveShelxFile(file, atoms, bonds, Cell(10, 11, 12, 90, 100, 90), su, NewSpaceGroup("P 1 21/c 1"), 0.71073f,
                              content, "test   "));
    const auto lines = Lines(file);
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "TITL test");
    EXPECT_EQ(lines[1], "CELL    0.71073  10.00000  11.00000  12.00000   90.000  100.000   90.000");
    EXPECT_EQ(lines[2], "ZERR       4.00   0.00100   0.00200   0.00300    0.000    0.010    0.000");
    EXPECT_EQ(lines[3], "LATT 1");
    EXPECT_TRUE(HasLine(lines, "SFAC        C       H       N       O"));
    EXPECT_TRUE(HasLine(lines, "UNIT        8      10       2       1"));
    // C1 with its hydrogen after it; the unbonded H9 is not written.
    const auto c1 = std::find(lines.begin(), lines.end(), "C1      1   0.10000   0.20000   0.30000  11.00000   0.05000");
    ASSERT_NE(c1, lines.end());
    EXPECT_EQ(*(c1 + 1), "H1      2   0.15000   0.20000   0.30000  11.00000   0.05000");
    EXPECT_EQ(*(c1 + 2), "C12A    1   0.40000   0.50000   0.60000  10.50000   0.05000");
    EXPECT_EQ(*(c1 + 3), "O1      4   0.30000   0.30000   0.30000  11.00000   0.01000   0.02000 =");
    EXPECT_EQ(*(c1 + 4), "         0.03000   0.00600   0.00500   0.00400");
    EXPECT_EQ(lines.back(), "END");
    for (const auto& l : lines) EXPECT_EQ(l.find("H9"), std::string::npos);
    // Content listed O, N, C, H: C and H first, then the list order.
    ContentList listed(4);
    for (int k = 0; k < 4; ++k) listed[static_cast<std::size_t>(k)].atomicNumber = std::array<int, 4>{8, 7, 6, 1}[k];
    EXPECT_EQ(ShelxElementOrder(listed), (std::vector<int>{3, 4, 1, 2}));
    // No content: no SFAC, UNIT or atoms.
    ASSERT_TRUE(SaveShelxFile(file, atoms, bonds, Cell(10, 11, 12), su, NewSpaceGroup("P 1"), 0.71073f, {}, "empty"));
    const auto bare = Lines(file);
    EXPECT_EQ(bare.size(), 5u); // TITL CELL ZERR LATT END
    EXPECT_EQ(bare.back(), "END");
}

TEST_F(StructureWriters, PdbRecordsInAnOrthogonalCell) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    SetContent({{8, 4}, {6, 4}});
    AtomArray atoms{Atom("O1W", 0.1f, 0.2f, 0.3f, 2, 4.0f), Atom("C1", 0.2f, 0.2f, 0.3f, 1), Atom("C2", 0.3f, 0.2f, 0.3f, 1),
                    Atom("C3", 0.5f, 0.5f, 0.5f, 1)};
    atoms[0].SiteFactor = 0.5f;
    const BondArray bonds{MakeBond(1, 2, 1, 1), MakeBond(2, 3, 1, 1), MakeBond(1, 3, 2, 1)};
    const std::string file = Path("records.pdb");
    ASSERT_TRUE(SavePdbFile(file, atoms, Cell(10, 20, 30), bonds, "P 21 21 21      "));
    const auto lines = Lines(file);
    ASSERT_EQ(lines.size(), 1u + 1 + 3 + 4 + 3 + 1);
    EXPECT_EQ(lines[0], "HEADER    This PDB file is created by Tolvo");
    EXPECT_EQ(lines[1], "CRYST1   10.000   20.000   30.000  90.00  90.00  90.00 P 21 21 21");
    EXPECT_EQ(lines[2], "SCALE1      0.100000  0.000000  0.000000        0.00000");
    EXPECT_EQ(lines[3], "SCALE2      0.000000  0.050000  0.000000        0.00000");
    EXPECT_EQ(lines[4], "SCALE3      0.000000  0.000000  0.033333        0.00000");
    EXPECT_EQ(lines[5], "HETATM    1 O1W  UNK     1       1.000   4.000   9.000  0.50  4.00           O");
    EXPECT_EQ(lines[5].substr(76, 2), " O");
    EXPECT_EQ(lines[9], "CONECT    1    2");
    EXPECT_EQ(lines[11], "CONECT    1    3");
    EXPECT_EQ(lines.back(), "END");
}

TEST_F(StructureWriters, CifRecordsRadiationAndLoops) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    struct Case {
        int kind;
        float lambda;
        const char* text;
    };
    for (const Case& c : {Case{0, 1.54056f, "'Cu K\\a~1~'"}, Case{0, 1.5418f, "?"}, Case{0, 0.7093f, "'Mo K\\a~1~'"},
                          Case{0, 0, "?"}, Case{1, 1.2f, "neutron"}, Case{2, 0.025f, "electron"}}) {
        SCOPED_TRACE(c.lambda);
        EXPECT_EQ(RadiationTypeText(c.kind, c.lambda), c.text);
    }
    SetContent({{6, 4}});
    AtomArray atoms{Atom("C1", 0.1f, 0.2f, 0.3f, 1), Atom("C123456789AB", 0.2f, 0.2f, 0.3f, 1)};
    const SpaceGroupRecord group = NewSpaceGroup("P 1");
    CifWriteInputs in;
    in.Cell = Cell(10, 10, 10);
    in.Program = "Qandor 15.07   ";
    in.Group = &group;
    CellContentFromCommon(in.Content);
    in.Wavelength = 1.54056f;
    const std::string file = Path("records.cif");
    ASSERT_TRUE(WriteCifFile(file, atoms, in));
    auto lines = Lines(file);
    EXPECT_EQ(lines[0], "#" + std::string(77, '='));
    EXPECT_EQ(lines[1], "data_global");
    EXPECT_TRUE(HasLine(lines, "_audit_creation_method              Qandor 15.07"));
    EXPECT_TRUE(HasLine(lines, "_diffrn_radiation_type          'Cu K\\a~1~'"));
    EXPECT_TRUE(HasLine(lines, "_diffrn_radiation_wavelength     1.540560"));
    EXPECT_TRUE(HasLine(lines, "_cell_length_a                          10.00000"));
    EXPECT_TRUE(HasLine(lines, Padded("_cell_volume", 33) + "       1000.000"));
    EXPECT_TRUE(HasLine(lines, Padded("_cell_angle_beta", 33) + "         90.000"));
    bool sawC1 = false, sawCut = false;
    for (const auto& l : lines) {
        EXPECT_EQ(l.find("_atom_site_aniso_"), std::string::npos);
        EXPECT_EQ(l.find("_geom_"), std::string::npos);
        if (l.rfind("C        C1        0.1000 0.2000 0.3000 0.0500 ", 0) == 0) sawC1 = true;
        // A long label is written whole, one blank before the numbers.
        if (l.rfind("C        C123456789AB 0.2000", 0) == 0) sawCut = true;
    }
    EXPECT_TRUE(sawC1);
    EXPECT_TRUE(sawCut);
    // With bonds: the bond loop (two atoms bonded, no angle, no torsion).
    const BondArray bonds{MakeBond(1, 2, 0, 1)};
    in.Bonds = &bonds;
    in.Title = "a title";
    ASSERT_TRUE(WriteCifFile(file, atoms, in));
    lines = Lines(file);
    EXPECT_EQ(lines[0], "# a title");
    EXPECT_TRUE(HasLine(lines, "C1 C123456789AB . . 1"));
}

TEST_F(StructureWriters, MolfileAndZmatrixRecords) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    SetContent({{6, 4}});
    const CellParams cell = Cell(10, 10, 10);
    SetCellFromArray(cell);
    // A zig-zag chain of four carbons: C4-C3-C2-C1 torsion -60 degrees.
    AtomArray chain;
    {
        const float d = 0.154f; // 1.54 Å in the 10 Å cell
        chain.push_back(Atom("C1", 0.3f, 0.3f, 0.3f, 1));
        chain.push_back(Atom("C2", 0.3f + d, 0.3f, 0.3f, 1));
        const float a = 109.5f * 3.14159265f / 180;
        chain.push_back(Atom("C3", 0.3f + d - d * std::cos(a), 0.3f + d * std::sin(a), 0.3f, 1));
    }
    {
        Vec3f p;
        const Vec3f o = OrthMatrix_CstarZ(cell) * PositionOf(chain[2]);
        const Vec3f b = OrthMatrix_CstarZ(cell) * PositionOf(chain[1]);
        const Vec3f c = OrthMatrix_CstarZ(cell) * PositionOf(chain[0]);
        PlaceAtomByInternalCoordinates(Vec3f(1.54f, 109.5f, -60.0f), p, o, b, c);
        chain.push_back(Atom("C4", p(1) / 10, p(2) / 10, p(3) / 10, 1));
    }
    const BondArray bonds{MakeBond(1, 2, 1.54f, 1), MakeBond(2, 3, 1.54f, 1), MakeBond(3, 4, 1.54f, 1)};
    std::vector<std::array<int, 3>> refs;
    std::vector<std::array<float, 3>> values;
    AtomArray cart = chain;
    TransformAtoms(cart, OrthMatrix_CstarZ(cell));
    BuildInternalCoordinates(cart, bonds, refs, values);
    EXPECT_EQ(refs[3], (std::array<int, 3>{3, 2, 1}));
    EXPECT_NEAR(values[3][2], -60.0f, 0.01f);

    const std::string zmt = Path("chain.zmt");
    ASSERT_TRUE(WriteZmtFile(zmt, chain, bonds, cell));
    const auto z = Lines(zmt);
    ASSERT_EQ(z.size(), 6u);
    EXPECT_EQ(z[0], "");
    EXPECT_EQ(z[1], "4");
    EXPECT_EQ(z[2], "C              1");
    EXPECT_EQ(z[5].substr(z[5].size() - 10), "     300.0");

    const std::string mol = Path("chain.mol");
    ERROR_TYPE err;
    ASSERT_TRUE(WriteMolFile(mol, cell, chain, bonds, "Qandor 15.07   ", err));
    EXPECT_FALSE(err.error);
    const auto m = Lines(mol);
    ASSERT_EQ(m.size(), 3u + 1 + 4 + 3 + 1);
    EXPECT_EQ(m[1].substr(0, 14), "  Qandor 15.07");
    EXPECT_EQ(m[1].size(), 24u);
    EXPECT_EQ(m[3], "  4  3  0  0  0" + std::string(15, ' ') + "  1 V2000");
    EXPECT_EQ(m[4].substr(30), " C   0  0  0  0  0  0");
    EXPECT_EQ(m[8], "  1  2  1  0");
    EXPECT_EQ(m.back(), "M  END");
    // Too many atoms: the error and the three header lines only.
    AtomArray many(1000, chain[0]);
    ASSERT_TRUE(WriteMolFile(mol, cell, many, {}, "Qandor 15.07", err));
    EXPECT_TRUE(err.error);
    EXPECT_EQ(Trimmed(err.message), "Number of atoms is too high");
    EXPECT_EQ(Lines(mol).size(), 3u);
}

TEST_F(StructureWriters, UnwritableFilesAndUnknownKindsAreReported) {
    SetContent({{6, 4}});
    SetCellFromArray(Cell(10, 10, 10));
    SetSpaceGroupFromRecord(NewSpaceGroup("P 1"));
    const AtomArray atoms{Atom("C1", 0.1f, 0.2f, 0.3f, 1)};
    const BondArray bonds;
    const std::string dir = Path("no-such-dir/");
    for (const char* name : {"x.cif", "x.pdb", "x.res", "x.zmt", "x.mol", "x.xyz"}) {
        SCOPED_TRACE(name);
        const ERROR_TYPE err = WriteStructureFile(dir + name, atoms, &bonds, 0);
        EXPECT_TRUE(err.error);
        EXPECT_EQ(Trimmed(err.message), "Cannot write the file " + dir + name);
    }
    for (const char* name : {"x.mol2", "x.ml2", "x.log", "x.out", "x"}) {
        SCOPED_TRACE(name);
        // Other tests of the program leave input files of these names in
        // the shared temporary folder.
        std::filesystem::remove(Path(name));
        const ERROR_TYPE err = WriteStructureFile(Path(name), atoms, &bonds, 0);
        EXPECT_EQ(Trimmed(err.message), "Unknown file format. File " + Path(name));
        EXPECT_FALSE(std::filesystem::exists(Path(name)));
    }
}

int Count(const std::vector<std::string>& lines, const std::string& prefix) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
}

// The scene: colours declared per species, half-bonds meeting at the
// midpoint in their atoms' colours, no sphere for an atom without species,
// the twelve cell edges, and the scale of a set without extent in x and y.
TEST_F(StructureWriters, PovSceneDrawsAtomsBondsAndCell) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    SetContent({{6, 4}, {8, 4}});
    ContentList content;
    CellContentFromCommon(content);
    const CellParams cell = Cell(10, 10, 10);
    AtomArray atoms{Atom("C1", 0.1f, 0.1f, 0.1f, 1), Atom("O1", 0.1f, 0.1f, 0.24f, 2), Atom("Q1", 0.1f, 0.1f, 0.4f, 0)};
    const BondArray bonds{MakeBond(1, 2, 1.4f, 1), MakeBond(2, 3, 1.6f, 1)};
    PovViewParameters view;
    view.SpeciesColour = {{0.5f, 0.5f, 0.5f}, {1, 0, 0}};
    const std::string file = Path("scene.pov");
    ASSERT_TRUE(WriteViewerPovScene(file, atoms, bonds, cell, content, {0.77f, 0.66f}, view));
    auto lines = Lines(file);
    EXPECT_EQ(lines[0], "#include \"colors.inc\"");
    EXPECT_TRUE(HasLine(lines, "#declare color_C = rgb < 0.50,0.50,0.50 >;"));
    EXPECT_TRUE(HasLine(lines, "#declare color_O = rgb < 1.00,0.00,0.00 >;"));
    EXPECT_TRUE(HasLine(lines, "#declare Wire =0.100; // Wire thickness"));
    EXPECT_EQ(Count(lines, "sphere{"), 2); // Q1 has no species
    EXPECT_TRUE(HasLine(lines, "// Bond C1-O1"));
    EXPECT_TRUE(HasLine(lines, "// Bond O1-Q1"));
    EXPECT_EQ(Count(lines, "cylinder{"), 4);
    const auto bond = std::find(lines.begin(), lines.end(), "// Bond C1-O1");
    ASSERT_NE(bond, lines.end());
    EXPECT_EQ(*(bond + 3), "       texture { pigment { color color_C } finish { Surface } } }");
    EXPECT_EQ(*(bond + 6), "       texture { pigment { color color_O } finish { Surface } } }");
    // The second cylinder ends where the first does: the midpoint.
    EXPECT_EQ((bond + 2)->substr(0, 40), (bond + 5)->substr(0, 40));
    // All points on one line along z: no extent in x and y, scale 0.5.
    EXPECT_TRUE(HasLine(lines, "         scale     < 0.50000,0.50000,0.50000 >"));
    EXPECT_EQ(Count(lines, "// Cell"), 0);
    // With the cell: its colour, the twelve edges, a scale from the cell.
    view.CellShown = true;
    view.CellColour = {1, 1, 0};
    ASSERT_TRUE(WriteViewerPovScene(file, atoms, bonds, cell, content, {0.77f, 0.66f}, view));
    lines = Lines(file);
    EXPECT_TRUE(HasLine(lines, "#declare color_cell = rgb < 1.00,1.00,0.00 >;"));
    EXPECT_EQ(Count(lines, "cylinder{"), 4 + 12);
    EXPECT_TRUE(HasLine(lines, "         scale     < 0.05000,0.05000,0.05000 >"));
    // No atoms, no cell: declarations, camera, light and an empty union.
    view.CellShown = false;
    ASSERT_TRUE(WriteViewerPovScene(file, {}, {}, cell, content, {}, view));
    lines = Lines(file);
    EXPECT_TRUE(HasLine(lines, "#declare molecule = union {"));
    EXPECT_EQ(Count(lines, "sphere{") + Count(lines, "cylinder{"), 0);
    EXPECT_FALSE(WriteViewerPovScene(Path("no-such-dir/x.pov"), atoms, bonds, cell, content, {}, view));
}

// The export of a scene starts the configured renderer with "+I" and the
// scene's name as one argument, no shell in between; a renderer that
// cannot be started is reported and the scene stays.
TEST_F(StructureWriters, PovExportStartsTheRendererWithoutAShell) {
    SetContent({{6, 4}});
    SetCellFromArray(Cell(10, 10, 10));
    SetSpaceGroupFromRecord(NewSpaceGroup("P 1"));
    const std::string dir = Path("pov dir/");
    std::filesystem::create_directories(dir);
    const std::string record = dir + "args.txt";
    const std::string program = dir + "povray";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\nmv \"$0.tmp\" '" << record << "'\n";
    }
    ::chmod(program.c_str(), 0755);
    PovraySettings.Program = program;
    const AtomArray atoms{Atom("C1", 0.1f, 0.2f, 0.3f, 1)};
    // A name a shell would split and run.
    const std::string scene = dir + "x;touch hacked.pov";
    EXPECT_FALSE(WriteStructureFile(scene, atoms, nullptr, 0).error) << MessageText;
    for (int k = 0; k < 200 && !std::filesystem::exists(record); ++k) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const auto args = Lines(record);
    ASSERT_EQ(args.size(), 1u);
    EXPECT_EQ(args[0], "+I" + scene);
    EXPECT_TRUE(std::filesystem::exists(scene));
    EXPECT_FALSE(std::filesystem::exists("hacked.pov"));

    PovraySettings.Program = dir + "missing-renderer";
    const std::string other = dir + "y.pov";
    const ERROR_TYPE err = WriteStructureFile(other, atoms, nullptr, 0);
    EXPECT_TRUE(err.error);
    EXPECT_NE(err.message.find("could not be started"), std::string::npos) << err.message;
    EXPECT_TRUE(std::filesystem::exists(other));
    PovraySettings.Reset();
}

// Sucrose exported in every format and read back into a fresh run.
TEST_F(StructureWriters, SucroseExportThenImportGivesTheSameAtoms) {
    if (!haveElements_) GTEST_SKIP() << "no element table";
    AtomArray original;
    BondArray originalBonds;
    int status = 1;
    ImportStructureFile(kFixtures + "sucrose.res", 0, original, originalBonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    ASSERT_EQ(original.size(), 45u);
    const CellParams cell{CrystalData.cell(1), CrystalData.cell(2), CrystalData.cell(3),
                          CrystalData.cell(4), CrystalData.cell(5), CrystalData.cell(6)};
    const int anisotropic =
        static_cast<int>(std::count_if(original.begin(), original.end(), [](const AtomRecord& a) { return a.Uaniso[0] > 0; }));
    ASSERT_GT(anisotropic, 0);

    struct Case {
        const char* name;
        bool crystal;   // cell and group come back from the file
        float tolerance; // Å on positions (crystal) or distances (molecular)
        bool labels;    // labels come back (cut to 4 characters for SHELX and PDB)
    };
    for (const Case& c : {Case{"s.cif", true, 0.001f, true}, Case{"s.res", true, 0.0002f, true}, Case{"s.pdb", true, 0.002f, true},
                          Case{"s.mol", false, 0.001f, false}, Case{"s.zmt", false, 0.02f, false}}) {
        SCOPED_TRACE(c.name);
        const std::string file = Path(c.name);
        // Back to the sucrose run for the export.
        SetUp();
        AtomArray atoms;
        BondArray bonds;
        ImportStructureFile(kFixtures + "sucrose.res", 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0);
        ASSERT_FALSE(WriteStructureFile(file, atoms, &bonds, 0, "sucrose").error) << MessageText;
        // A fresh run for the import, except that the molecular formats
        // carry no cell: they are read into the sucrose cell.
        SetUp();
        if (!c.crystal) {
            SetCellFromArray(cell);
            SetSpaceGroupFromRecord(NewSpaceGroup("P 1 21 1"));
        }
        AtomArray back;
        BondArray backBonds;
        ImportStructureFile(file, 0, back, backBonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        ASSERT_EQ(back.size(), original.size());
        // The PDB's CRYST1 keeps angles to 0.01 degree.
        for (int k = 1; k <= 6; ++k) EXPECT_NEAR(CrystalData.cell(k), cell[static_cast<std::size_t>(k - 1)], 6e-3f);
        if (c.crystal) {
            // Atom by label; the import may move the model by whole cells.
            std::map<std::string, const AtomRecord*> byLabel;
            for (const auto& a : back) byLabel[Label(a)] = &a;
            for (const auto& a : original) {
                const std::string label = Label(a).substr(0, std::string(c.name) == "s.cif" ? 16 : 4);
                SCOPED_TRACE(label);
                ASSERT_TRUE(byLabel.count(label));
                const AtomRecord& b = *byLabel[label];
                AtomRecord shifted = b;
                const Vec3f d = PositionOf(b) - PositionOf(a);
                SetPosition(shifted, PositionOf(b) - Vec3f(std::round(d(1)), std::round(d(2)), std::round(d(3))));
                EXPECT_LT(Distance(a, shifted, cell), c.tolerance);
                EXPECT_EQ(AtomicNumberOf(b) > 0 ? static_cast<int>(b.ZCode) : -1, static_cast<int>(a.ZCode));
                if (std::string(c.name) != "s.pdb") {
                    EXPECT_NEAR(b.Occupancy, a.Occupancy, 1e-4f);
                    EXPECT_EQ(b.Uaniso[0] > 0, a.Uaniso[0] > 0);
                    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(b.Uaniso[k], a.Uaniso[k], 1e-5f);
                    if (!(a.Uaniso[0] > 0)) EXPECT_NEAR(b.Biso, a.Biso, 0.01f);
                }
            }
        } else {
            // The molecule's shape: every distance up to 3 Å comes back.
            for (std::size_t i = 0; i < original.size(); ++i)
                for (std::size_t j = i + 1; j < original.size(); ++j) {
                    const float d0 = Distance(original[i], original[j], cell);
                    if (d0 > 3.0f) continue;
                    EXPECT_NEAR(Distance(back[i], back[j], cell), d0, c.tolerance) << i + 1 << " " << j + 1;
                    EXPECT_EQ(back[i].ZCode, original[i].ZCode);
                }
            if (std::string(c.name) == "s.mol") EXPECT_EQ(backBonds.size(), originalBonds.size());
        }
    }
}

} // namespace
} // namespace vek
