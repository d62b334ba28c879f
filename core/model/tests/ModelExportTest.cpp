// The SHELX instruction file, the CRYSTALS atom file and the reflection
// list written from the current model: read back by our own import and by
// cctbx (Debian's python3-cctbx), and the exact lines of each layout.
#include "core/model/ModelExport.h"
#include "core/model/FinalModelFiles.h"

#include "ImportTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/RiflessiNew.h"
#include "core/data/Riflessi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ZubiModel.h"
#include "core/model/ModelRecords.h"
#include "core/util/CoreBlocks.h"
#include "core/util/Listing.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";
constexpr int kUnit = 47;

std::string Scratch(const std::string& name) { return ::testing::TempDir() + "/" + name; }

std::vector<std::string> Lines(const std::string& file) {
    std::ifstream in(file);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::string Trim(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    const auto p = s.find_first_not_of(' ');
    return p == std::string::npos ? "" : s.substr(p);
}

template <class Writer> std::vector<std::string> WriteTo(const std::string& file, Writer w) {
    EXPECT_EQ(ConnectUnit(kUnit, file, OpenSpec{}), 0);
    w();
    CloseUnit(kUnit);
    return Lines(file);
}

class ModelExport : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        DataStatusFlags.Reset();
        ReflectionCounts.Reset();
        AtomCounts.AtomCount = 0;
        SymmetryCards.Reset();
        ReadSpeciesList.Reset();
        SpaceGroupListPath.Path = std::string(VEK_SOURCE_DIR) + "/data/Vek.spg";
        SpaceGroupListPath.Path.resize(SpaceGroupListPathBlock::kLength, ' ');
        id_.BinName = Padded("struct.bin");
        id_.JobName = Padded("sucrose test");
    }
    static std::string Padded(const std::string& s) {
        std::string t = s;
        t.resize(80, ' ');
        return t;
    }
    // The file's atoms as the current model, kept as the current model
    // record.
    void LoadFile(const std::string& file, AtomArray& atoms) {
        BondArray bonds;
        int status = 1;
        ImportStructureFile(file, 0, atoms, bonds, false, status);
        ASSERT_EQ(status, 0) << MessageText;
        SyncMainModelToCore(atoms, bonds);
        StoreAsRecord(atoms);
    }
    static void StoreAsRecord(const AtomArray&) {
        CurrentModel = 1;
        StoreCurrentModel();
    }
    void SetGroup(const std::string& symbol, const float cell[6]) {
        float p[13] = {};
        for (int k = 0; k < 6; ++k) p[k] = cell[k];
        SetCell(p);
        SymmetryData.SetSymbol(symbol);
        int status = 1;
        InterpretSpaceGroupSymbol(status);
        ASSERT_EQ(status, 0) << symbol;
    }
    ExportIdentity id_;
};

// Sucrose written and read back by our import: cell, group, content and
// every atom with its position and displacement parameters.
TEST_F(ModelExport, ShelxFileReadsBackWithTheSameModel) {
    AtomArray before;
    LoadFile(kFixtures + "sucrose.res", before);
    ASSERT_FALSE(HasFailure());
    const std::array<float, 6> cell = {CrystalData.cell(1), CrystalData.cell(2), CrystalData.cell(3),
                                       CrystalData.cell(4), CrystalData.cell(5), CrystalData.cell(6)};
    const std::string file = Scratch("sucrose_out.res");
    const auto lines = WriteTo(file, [&] { WriteShelxIns(kUnit, id_); });
    ASSERT_GT(lines.size(), 10u);
    EXPECT_EQ(lines[2], "REM  Structure name: struct");
    EXPECT_EQ(lines[4], "TITL    sucrose test");
    EXPECT_EQ(lines[7], "LATT -1");
    EXPECT_EQ(lines[8], std::string("SYMM -X,1/2+Y,-Z") + std::string(55 - 16, ' '));
    EXPECT_EQ(lines[9], "SFAC C H O");
    EXPECT_EQ(lines[10], "UNIT 24 44 22");

    AtomArray after;
    BondArray bonds;
    int status = 1;
    SetUp();
    ImportStructureFile(file, 0, after, bonds, false, status);
    ASSERT_EQ(status, 0) << MessageText;
    for (int k = 1; k <= 6; ++k) EXPECT_NEAR(CrystalData.cell(k), cell[static_cast<std::size_t>(k - 1)], 1e-4f);
    EXPECT_EQ(SymmetryData.SymbolTrimmed(), "p 1 21 1");
    ASSERT_EQ(after.size(), before.size());
    for (std::size_t i = 0; i < after.size(); ++i) {
        const AtomRecord &a = before[i], &b = after[i];
        SCOPED_TRACE(a.Label);
        EXPECT_EQ(Trim(b.Label), Trim(a.Label).substr(0, 4));
        EXPECT_EQ(b.SpeciesCode / 10000, a.SpeciesCode / 10000);
        EXPECT_NEAR(b.X, a.X, 1e-5f);
        EXPECT_NEAR(b.Y, a.Y, 1e-5f);
        EXPECT_NEAR(b.Z, a.Z, 1e-5f);
        EXPECT_NEAR(b.SiteFactor, a.SiteFactor, 1e-5f);
        if (a.Uaniso[0] > 0) {
            for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(b.Uaniso[k], a.Uaniso[k], 1e-5f) << k;
        } else {
            EXPECT_NEAR(b.Biso, a.Biso, 8 * 9.87f * 1e-5f);
        }
    }
}

// An independent reader of the written file: cctbx's SHELX parser gives
// the same cell, space group, scatterers and displacement parameters (U
// as U(cif) from its U*).
TEST_F(ModelExport, ShelxFileAsCctbxReadsIt) {
    if (std::system("/usr/bin/python3 -c 'from cctbx import xray' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-cctbx not installed";
    AtomArray before;
    LoadFile(kFixtures + "sucrose.res", before);
    ASSERT_FALSE(HasFailure());
    const std::string file = Scratch("sucrose_cctbx.res");
    WriteTo(file, [&] { WriteShelxIns(kUnit, id_); });
    const std::string out = Scratch("cctbx.txt");
    const std::string script = Scratch("read.py");
    std::ofstream(script) << "import sys\nfrom cctbx import xray, adptbx\n"
                             "xs = xray.structure.from_shelx(file=open(sys.argv[1]))\n"
                             "o = open(sys.argv[2], 'w')\n"
                             "o.write(' '.join('%.5f' % v for v in xs.unit_cell().parameters()) + '\\n')\n"
                             "o.write(str(xs.space_group_info()).replace(' ', '') + '\\n')\n"
                             "for s in xs.scatterers():\n"
                             "    if s.flags.use_u_aniso():\n"
                             "        u = adptbx.u_star_as_u_cif(xs.unit_cell(), s.u_star)\n"
                             "    else:\n"
                             "        u = (s.u_iso,)\n"
                             "    o.write('%s %s %.5f %.5f %.5f %.5f %s\\n' % (s.label, s.scattering_type, s.site[0], s.site[1], s.site[2], s.occupancy, ' '.join('%.6f' % v for v in u)))\n";
    const int rc = std::system(("/usr/bin/python3 " + script + " " + file + " " + out + " 2>" + Scratch("err.txt")).c_str());
    if (rc != 0) {
        std::string err;
        for (const auto& l : Lines(Scratch("err.txt"))) err += l + "\n";
        for (const auto& l : Lines(file)) err += l + "\n";
        FAIL() << err;
    }
    const auto got = Lines(out);
    ASSERT_EQ(got.size(), 2 + before.size());
    std::istringstream c(got[0]);
    for (int k = 1; k <= 6; ++k) {
        float v = 0;
        c >> v;
        EXPECT_NEAR(v, CrystalData.cell(k), 1e-4f) << k;
    }
    EXPECT_EQ(got[1], "P1211");
    for (std::size_t i = 0; i < before.size(); ++i) {
        const AtomRecord& a = before[i];
        SCOPED_TRACE(a.Label);
        std::istringstream s(got[2 + i]);
        std::string label, type;
        float x, y, z, occ;
        std::vector<float> u;
        s >> label >> type >> x >> y >> z >> occ;
        for (float v; s >> v;) u.push_back(v);
        EXPECT_EQ(label, Trim(a.Label).substr(0, 4));
        EXPECT_EQ(type, a.SpeciesCode / 10000 == 1 ? "H" : a.SpeciesCode / 10000 == 2 ? "C" : "O");
        EXPECT_NEAR(x, a.X, 1e-5f);
        EXPECT_NEAR(y, a.Y, 1e-5f);
        EXPECT_NEAR(z, a.Z, 1e-5f);
        EXPECT_NEAR(occ, 1.0f, 1e-6f);
        if (a.Uaniso[0] > 0) {
            ASSERT_EQ(u.size(), 6u);
            for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(u[k], a.Uaniso[k], 1e-5f) << k;
        } else {
            ASSERT_EQ(u.size(), 1u);
            EXPECT_NEAR(u[0], a.Biso / 78.956835f, 1e-5f);
        }
    }
}

// LATT numbers and SYMM lines of several groups, the symmetry cards left
// behind and the identity's card without a line.
TEST_F(ModelExport, LatticeAndSymmetryLines) {
    const float cell[6] = {10, 11, 12, 90, 90, 90};
    const float hex[6] = {10, 10, 12, 90, 90, 120};
    const struct {
        const char* symbol;
        const float* cell;
        const char* latt;
        std::vector<std::string> symm;
        std::vector<std::string> centring;
    } cases[] = {
        {"p 1", cell, "LATT -1", {}, {}},
        {"p -1", cell, "LATT  1", {}, {}},
        {"p 1 21/c 1", cell, "LATT  1", {"SYMM -X,1/2+Y,1/2-Z"}, {"    0,0,0"}},
        {"c 1 2/c 1", cell, "LATT  7", {"SYMM -X,Y,1/2-Z"}, {"    0,0,0", "    1/2,1/2,0"}},
        {"p 31", hex, "LATT -1", {"SYMM -Y,X-Y,1/3+Z", "SYMM -X+Y,-X,2/3+Z"}, {"    0,0,0"}},
        {"f d d 2", cell, "LATT -4", {"SYMM -X,-Y,Z", "SYMM 1/4-X,1/4+Y,1/4+Z", "SYMM 1/4+X,1/4-Y,1/4+Z"},
         {"    0,0,0", "    0,1/2,1/2", "    1/2,0,1/2", "    1/2,1/2,0"}},
        {"i 41/a", cell, "LATT  2", {}, {"    0,0,0", "    1/2,1/2,1/2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        SetUp();
        SetGroup(c.symbol, c.cell);
        ASSERT_FALSE(HasFailure());
        const auto lines = WriteTo(Scratch("g.res"), [&] { WriteShelxIns(kUnit, id_); });
        ASSERT_GT(lines.size(), 7u);
        EXPECT_EQ(lines[7], c.latt);
        std::vector<std::string> symm;
        for (const auto& l : lines)
            if (l.rfind("SYMM", 0) == 0) {
                EXPECT_EQ(l.size(), 55u);
                symm.push_back(Trim(l));
            }
        if (!c.symm.empty()) {
            EXPECT_EQ(symm, c.symm);
        } else {
            EXPECT_EQ(symm.size(), static_cast<std::size_t>(std::max(0, SymmetryData.opCount - 1)));
        }
        const int ops = SymmetryData.opCount;
        for (std::size_t k = 0; k < c.centring.size(); ++k)
            EXPECT_EQ(Trim(SymmetryCards(ops + 1 + static_cast<int>(k))), Trim(c.centring[k]));
        if (ops <= 1) {
            EXPECT_EQ(Trim(SymmetryCards(1)), "");
        } else {
            EXPECT_EQ(SymmetryCards(1).substr(0, 4), "    ");
        }
    }
}

// LATT and SYMM as cctbx reads them: the space group of every file is the
// one the symbol named.
TEST_F(ModelExport, SpaceGroupAsCctbxReadsIt) {
    if (std::system("/usr/bin/python3 -c 'from cctbx import xray' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-cctbx not installed";
    const float cell[6] = {10, 11, 12, 90, 90, 90};
    const float mono[6] = {10, 11, 12, 90, 105, 90};
    const float hex[6] = {10, 10, 12, 90, 90, 120};
    const float tetra[6] = {10, 10, 12, 90, 90, 90};
    const float cubic[6] = {10, 10, 10, 90, 90, 90};
    const struct {
        const char* symbol;
        const float* cell;
        int number;
    } cases[] = {
        {"p 1", cell, 1},           {"p -1", cell, 2},        {"p 1 21/c 1", mono, 14}, {"c 1 2/c 1", mono, 15},
        {"p 21 21 21", cell, 19},   {"f d d 2", cell, 43},    {"i 41/a", tetra, 88},    {"p 31", hex, 144},
        {"r -3", hex, 148},         {"p 63/m m c", hex, 194}, {"p 61 2 2", hex, 178},   {"i a -3 d", cubic, 230},
    };
    std::string files;
    std::vector<int> expected;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        SetUp();
        SetGroup(c.symbol, c.cell);
        ASSERT_FALSE(HasFailure());
        CrystalData.nSpecies = 1;
        CrystalData.speciesSymbol(1) = "C   ";
        CrystalData.speciesZ(1) = 6;
        CrystalData.speciesInCell(1) = SymmetryData.generalPositionCount;
        AtomArray atoms(1);
        atoms[0].SpeciesCode = 10001;
        atoms[0].Label = "C1";
        atoms[0].X = 0.11f;
        atoms[0].Y = 0.17f;
        atoms[0].Z = 0.23f;
        atoms[0].Biso = 3.0f;
        SyncMainModelToCore(atoms, {});
        const std::string file = Scratch("sg" + std::to_string(c.number) + ".res");
        WriteTo(file, [&] { WriteShelxIns(kUnit, id_); });
        files += " " + file;
        expected.push_back(c.number);
    }
    const std::string script = Scratch("sg.py"), out = Scratch("sg.txt");
    std::ofstream(script) << "import sys\nfrom cctbx import xray\n"
                             "o = open(sys.argv[1], 'w')\n"
                             "for f in sys.argv[2:]:\n"
                             "    try:\n"
                             "        xs = xray.structure.from_shelx(file=open(f))\n"
                             "        o.write('%d\\n' % xs.space_group_info().type().number())\n"
                             "    except Exception as e:\n"
                             "        o.write('-1 %s %s\\n' % (f, str(e).replace(chr(10), ' ')))\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + out + files + " 2>/dev/null").c_str()), 0);
    std::vector<int> got;
    for (const auto& l : Lines(out)) {
        got.push_back(std::stoi(l));
        if (got.back() < 0) ADD_FAILURE() << l;
    }
    EXPECT_EQ(got, expected);
}

// Atom lines: SFAC order (carbon, hydrogen, then the rest), labels cut to
// four upper-case characters, peaks after END with their list position,
// 10 + site factor; without a model record, and above 500 atoms, every
// atom isotropic.
TEST_F(ModelExport, AtomLinesPeaksAndSfacOrder) {
    const float cell[6] = {10, 10, 10, 90, 90, 90};
    SetGroup("p -1", cell);
    ASSERT_FALSE(HasFailure());
    CrystalData.nSpecies = 3;
    const struct {
        const char* sym;
        int z, n;
    } species[] = {{"O   ", 8, 4}, {"H   ", 1, 10}, {"C   ", 6, 8}};
    for (int k = 1; k <= 3; ++k) {
        CrystalData.speciesSymbol(k) = species[k - 1].sym;
        CrystalData.speciesZ(k) = species[k - 1].z;
        CrystalData.speciesInCell(k) = species[k - 1].n;
    }
    ReflectionCounts.WilsonB = 3.947842f;
    ReflectionCounts.AmplitudeKind = 1;
    AtomArray atoms(8);
    const char* labels[] = {"c12ab", "o1", "Q", "h1", "C2", "Q", "Q", "O2"};
    const int codes[] = {30001, 10001, 0, 20001, 30002, 0, 0, 10002};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        atoms[i].Label = labels[i];
        atoms[i].Label.resize(16, ' ');
        atoms[i].SpeciesCode = codes[i];
        atoms[i].X = 0.1f;
        atoms[i].Y = 0.2f;
        atoms[i].Z = 0.3f;
        atoms[i].Biso = 3.947842f;
        atoms[i].SiteFactor = i == 4 ? 0.5f : 1.0f;
    }
    atoms[7].Uaniso = {0.01f, 0.02f, 0.03f, 0.004f, 0.005f, 0.006f};
    SyncMainModelToCore(atoms, {});
    const float u[3][3] = {{0.01f, 0.004f, 0.005f}, {0.004f, 0.02f, 0.006f}, {0.005f, 0.006f, 0.03f}};
    for (std::size_t p = 1; p <= 3; ++p)
        for (std::size_t q = 1; q <= 3; ++q) Atomi.AtUij(p, q, 8) = u[p - 1][q - 1];
    auto lines = WriteTo(Scratch("a.res"), [&] { WriteShelxIns(kUnit, id_); });
    std::vector<std::string> tail(lines.begin() + 8, lines.end());
    const std::vector<std::string> expect = {
        "SFAC C H O",
        "UNIT 8 10 4",
        "L.S.      5",
        "WGHT    0.1",
        "FMAP      2",
        "PLAN     25",
        "FVAR    1.0",
        "C12A    1   0.10000   0.20000   0.30000  11.00000   0.05000",
        "O1      3   0.10000   0.20000   0.30000  11.00000   0.05000",
        "H1      2   0.10000   0.20000   0.30000  11.00000   0.05000",
        "C2      1   0.10000   0.20000   0.30000  10.50000   0.05000",
        // Without a model record every atom is written isotropic.
        "O2      3   0.10000   0.20000   0.30000  11.00000   0.05000",
        "           ",
        "HKLF      3",
        "END        ",
        "Q003    1   0.10000   0.20000   0.30000  11.00000   0.05000",
        "Q006    1   0.10000   0.20000   0.30000  11.00000   0.05000",
        "Q007    1   0.10000   0.20000   0.30000  11.00000   0.05000",
    };
    EXPECT_EQ(tail, expect);
    EXPECT_EQ(Atomi.AtThermalKind(8), 2);
    ASSERT_EQ(ReadSpeciesList.Count, 3);
    EXPECT_EQ(ReadSpeciesList.Symbol[0], "C   ");
    EXPECT_EQ(ReadSpeciesList.Symbol[2], "O   ");
    EXPECT_FLOAT_EQ(ReadSpeciesList.PerCell[1], 10.0f);

    // Above 500 atoms every atom is written isotropic.
    AtomArray many(501, atoms[7]);
    SyncMainModelToCore(many, {});
    for (std::size_t p = 1; p <= 3; ++p)
        for (std::size_t q = 1; q <= 3; ++q) Atomi.AtUij(p, q, 1) = u[p - 1][q - 1];
    Atomi.AtThermalKind(1) = 1;
    lines = WriteTo(Scratch("b.res"), [&] { WriteShelxIns(kUnit, id_); });
    for (const auto& l : lines) EXPECT_EQ(l.find(" ="), std::string::npos) << l;
}

// A model record present: its atoms replace the list's, its anisotropic
// terms give the U matrix (the cross terms halved).
TEST_F(ModelExport, ModelRecordAtomsWithTheirUMatrix) {
    const float cell[6] = {10, 10, 10, 90, 90, 90};
    SetGroup("p 1", cell);
    ASSERT_FALSE(HasFailure());
    CrystalData.nSpecies = 1;
    CrystalData.speciesSymbol(1) = "C   ";
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 2;
    AtomArray atoms(2);
    for (auto& a : atoms) {
        a.SpeciesCode = 10001;
        a.Label = std::string("C9") + std::string(14, ' ');
    }
    atoms[0].X = 0.25f;
    atoms[1].X = 0.5f;
    atoms[0].Label = "C1";
    atoms[1].Label = "C2";
    atoms[0].Uaniso = {0.02f, 0.03f, 0.04f, 0.001f, 0.0f, 0.0f};
    atoms[1].Biso = 2.0f;
    SyncMainModelToCore(atoms, {});
    StoreAsRecord(atoms);
    // The atom list differs from the record until the writer copies it.
    Atomi.AtPosition(1, 1) = 0.9f;
    Atomi.AtLabel.Set(2, "XX");
    SetStatusFlag(FlagCurrentModel);
    const auto lines = WriteTo(Scratch("r.res"), [&] { WriteShelxIns(kUnit, id_); });
    std::vector<std::string> atomLines;
    for (const auto& l : lines)
        if (l.rfind("C", 0) == 0 && l.rfind("CELL", 0) != 0) atomLines.push_back(l);
    const std::vector<std::string> expect = {
        "C1      1   0.25000   0.00000   0.00000  11.00000   0.02000   0.03000 =",
        "C2      1   0.50000   0.00000   0.00000  11.00000   0.02533",
    };
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(atomLines, expect);
    EXPECT_EQ(Atomi.AtThermalKind(1), 1);
    EXPECT_EQ(Atomi.AtThermalKind(2), 2);
    EXPECT_NEAR(Atomi.AtUij(1, 2, 1), 0.001f, 1e-6f);
    bool second = false;
    for (const auto& l : lines) second = second || l == "        0.04000   0.00000   0.00000   0.00100";
    EXPECT_TRUE(second);
}

// CRYSTALS list 5: the scale from K, atoms without species skipped, serial
// numbers given species by species when none has one, U = B / 8 pi^2.
TEST_F(ModelExport, CrystalsAtomFile) {
    CrystalData.nSpecies = 2;
    CrystalData.speciesSymbol(1) = "CL  ";
    CrystalData.speciesSymbol(2) = "C   ";
    AtomArray atoms(4);
    const int codes[] = {20000, 0, 10000, 20000};
    for (std::size_t i = 0; i < atoms.size(); ++i) {
        atoms[i].SpeciesCode = codes[i];
        atoms[i].X = 0.125f;
        atoms[i].Y = -0.5f;
        atoms[i].Z = 1.0f;
        atoms[i].Biso = 3.0f;
    }
    SyncMainModelToCore(atoms, {});
    for (std::size_t i = 1; i <= 4; ++i) Atomi.AtLabelNumber(i) = 0;
    const struct {
        float k;
        const char* scale;
    } scales[] = {{0.0f, "overall scale =    1.00000"}, {4.0f, "overall scale =    0.50000"}, {-1.0f, "overall scale =    1.00000"}};
    for (const auto& s : scales) {
        SCOPED_TRACE(s.k);
        ReflectionCounts.WilsonK = s.k;
        int32_t flag = 5;
        const auto lines = WriteTo(Scratch("x.cry"), [&] { WriteCrystalsAtomFile(kUnit, id_, flag); });
        EXPECT_EQ(flag, 0);
        ASSERT_EQ(lines.size(), 11u);
        EXPECT_EQ(lines[0], "#   ");
        EXPECT_EQ(lines[1].rfind("# Crystals file produced by ", 0), 0u);
        EXPECT_EQ(lines[2], "# Structure name: struct");
        EXPECT_EQ(lines[4], "#list 5 ");
        EXPECT_EQ(lines[5], s.scale);
        EXPECT_EQ(lines[6], "read natom =      3");
        EXPECT_EQ(lines[7], "atom C         1     x =     0.1250   -0.5000    1.0000  0.037995");
        EXPECT_EQ(lines[8], "atom Cl        1     x =     0.1250   -0.5000    1.0000  0.037995");
        EXPECT_EQ(lines[9], "atom C         2     x =     0.1250   -0.5000    1.0000  0.037995");
        EXPECT_EQ(lines[10], "end ");
    }
    // No atoms: the header, the block header with 0 atoms and the end.
    AtomCounts.AtomCount = 0;
    int32_t flag = 1;
    const auto lines = WriteTo(Scratch("e.cry"), [&] { WriteCrystalsAtomFile(kUnit, id_, flag); });
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[6], "read natom =      0");
    EXPECT_EQ(lines[7], "end ");
}

TEST_F(ModelExport, StructureNameOfBinName) {
    EXPECT_EQ(StructureNameOfBin("struct.bin     "), "struct");
    EXPECT_EQ(StructureNameOfBin("a.bin.bin"), "a");
    EXPECT_EQ(StructureNameOfBin("struct.res"), "");
    EXPECT_EQ(StructureNameOfBin(".bin"), "");
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Three stored reflections, one of them left out (negative status) and one
// unobserved, as the list the structure files append.
class ReflectionListExport : public ModelExport {
protected:
    void SetUp() override {
        ModelExport::SetUp();
        const float cell[6] = {10, 10, 10, 90, 90, 90};
        SetGroup("p 1", cell);
        ReflectionCounts.NStored = 0;
        ReflectionCounts.nrefl = 0;
        ReflectionStoreSize.nreflDim = 3;
        if (RiflessiNew.Exists()) AllocRiflessiNew(2);
        AllocRiflessiNew(1);
        ASSERT_TRUE(RiflessiNew.Exists());
    }
    void Fill(int n) {
        const struct {
            int h, k, l;
            float f, s, fc;
            int phase, tag;
        } rows[] = {{1, 0, 0, 12.5f, 0.25f, 11.75f, 0, 0}, {0, 2, -1, 3.0f, 1.5f, 2.0f, 90, 1}, {1, 1, 1, 7.0f, 0.5f, 6.0f, 45, -1}};
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const auto& r = rows[i - 1];
            RiflessiNew.RnIndices(1, ii) = r.h;
            RiflessiNew.RnIndices(2, ii) = r.k;
            RiflessiNew.RnIndices(3, ii) = r.l;
            RiflessiNew.RnFObs(ii) = r.f;
            RiflessiNew.RnSigmaF(ii) = r.s;
            RiflessiNew.RnFCalc(ii) = r.fc;
            RiflessiNew.RnPhase(ii) = r.phase;
            RiflessiNew.RnReflTag(ii) = r.tag;
        }
        ReflectionCounts.NStored = n;
        ReflectionCounts.nrefl = n;
        SaveReflectionCounts();
        ReflectionDataState = 2;
    }
};

TEST_F(ReflectionListExport, CifLoopAndPlainRecords) {
    Fill(3);
    auto lines = WriteTo(Scratch("r.cif"), [&] { WriteReflectionList(-1, kUnit); });
    const std::vector<std::string> cif = {
        " ",
        "# Intensity data ##################################",
        "",
        " ",
        "loop_",
        "_refln_index_h",
        "_refln_index_k",
        "_refln_index_l",
        "_refln_F_meas ",
        "_refln_F_sigma",
        "_refln_F_calc",
        "_refln_phase_calc",
        "_refln_observed_status",
        "",
        "   1   0   0        12.5000         0.2500        11.7500       360      o ",
        "   0   2  -1         3.0000         1.5000         2.0000        90      < ",
        " 512 512 512        -1.0000        -1.0000        -1.0000         1      < ",
    };
    EXPECT_EQ(lines, cif);
    lines = WriteTo(Scratch("r.txt"), [&] { WriteReflectionList(0, kUnit); });
    const std::vector<std::string> plain = {
        "   1   0   0   12.5000    0.2500   11.7500       360",
        "   0   2  -1    3.0000    1.5000    2.0000        90",
        " 512 512 512   -1.0000   -1.0000   -1.0000         1",
    };
    EXPECT_EQ(lines, plain);
}

TEST_F(ReflectionListExport, EmptyStoreGivesTheClosingRecordOnly) {
    Fill(0);
    const auto lines = WriteTo(Scratch("e.txt"), [&] { WriteReflectionList(0, kUnit); });
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], " 512 512 512   -1.0000   -1.0000   -1.0000         1");
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST(FinalRText, NotAvailableAndPercent) {
    const struct {
        float r;
        int cycles;
        const char* text;
    } cases[] = {
        {0.0f, -1, " n.a.      "}, {0.0f, 0, " n.a.      "},     {9999.0f, -1, " n.a.      "},
        {9999.0f, 0, " 999900.00%"}, {0.2534f, 3, "     25.34%"}, {-0.1f, 0, " n.a.      "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(FinalRText(c.r, c.cycles), c.text);
    }
}

// The end of a phasing run on the sucrose model with three stored
// reflections: R reported, the atom file written and listed, the plot file
// created, the best-trial store asked in the order of the run.
class FinalModel : public ReflectionListExport {
protected:
    void SetUp() override {
        ReflectionListExport::SetUp();
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        latticeType = 0;
        AtomArray atoms;
        LoadFile(kFixtures + "sucrose.res", atoms);
        ASSERT_FALSE(HasFailure());
        // The sucrose cell and group replace the list's P 1 from here on.
        Fill(3);
        SetStatusFlag(FlagModelAtoms);
        SetStatusFlag(FlagReflections);
        CurrentModelState.ModelRFactor = 0.2534f;
        CurrentModelState.ModelTrialNumber = 17;
        ZubiModel.Record(1).Scalars[3] = Word4::FromReal(0.2534f);
        ZubiModel.Record(1).Scalars[2] = Word4::FromInt(17);
        run_ = FinalModelRun{};
        run_.LsqCycles = -1;
        run_.ReflectionsUsed = 3;
        run_.ResName = Scratch("struct.res");
        run_.PltName = Scratch("struct.plt");
        run_.Identity = id_;
        run_.ExportUnit = kUnit;
        ReflectionCounts.SizeClass = 2;
        calls_.clear();
        services_.StoreBestTrials = [this](int mode) { calls_.push_back(mode); };
        services_.BestTrialCount = [this] { return kept_; };
        listing_ = Scratch("listing.out");
        stream_ = std::fopen(listing_.c_str(), "w");
        AttachUnit(6, stream_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        if (stream_) std::fclose(stream_);
        stream_ = nullptr;
        ReflectionListExport::TearDown();
    }
    std::vector<std::string> Listing() {
        std::fflush(stream_);
        return Lines(listing_);
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& l) {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }
    // The atoms the written file reads back with (-1 when it cannot be read).
    static long AtomsReadBack(const std::string& file) {
        AtomArray back;
        BondArray bonds;
        int st = 1;
        ImportStructureFile(file, 0, back, bonds, false, st);
        return st == 0 ? static_cast<long>(back.size()) : -1;
    }
    FinalModelRun run_;
    FinalModelServices services_;
    std::vector<int> calls_;
    int kept_ = 0;
    std::string listing_;
    std::FILE* stream_ = nullptr;
};

TEST_F(FinalModel, ShelxAtomFileWrittenAndListed) {
    // An older, longer file of the same name leaves nothing behind.
    {
        std::ofstream old(run_.ResName);
        for (int i = 0; i < 500; ++i) old << "stale line " << i << "\n";
    }
    std::ofstream(run_.PltName) << "kept\n";
    int32_t status = 0, work = 0;
    WriteFinalModelFiles(status, work, run_, services_);
    EXPECT_EQ(status, 0);
    // No trial kept: the list reset, the report asked for, no model taken from it.
    EXPECT_EQ(calls_, (std::vector<int>{10, 4}));
    EXPECT_EQ(run_.StatusText, "No structural model available");
    // The model-present flag went down with the empty list: nothing written.
    EXPECT_EQ(AtomCounts.AtomCount, 0);

    // With a kept trial the model stays and the files are written.
    SetUp();
    kept_ = 1;
    run_.BestTrialSwitch = 1;
    int countCalls = 0;
    services_.BestTrialCount = [&] { return ++countCalls == 1 ? 1 : 0; };
    status = 0;
    WriteFinalModelFiles(status, work, run_, services_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(work, 4);
    EXPECT_EQ(calls_, (std::vector<int>{4, 2}));
    EXPECT_EQ(AtomCounts.AtomCount, 45);
    EXPECT_EQ(run_.RText, "     25.34%");
    EXPECT_EQ(run_.StatusText, " Final R value is 25.34% in trial 17");
    const auto listing = Listing();
    EXPECT_TRUE(Has(listing, " Final R value is      25.34% using      3 reflections"));
    EXPECT_TRUE(Has(listing, "   Atoms informations files produced:"));
    EXPECT_TRUE(Has(listing, "   SHELX         " + run_.ResName));
    const auto res = Lines(run_.ResName);
    ASSERT_FALSE(res.empty());
    EXPECT_EQ(res[0], "REM  ");
    EXPECT_EQ(res.back(), "END        ");
    EXPECT_EQ(Lines(run_.PltName), (std::vector<std::string>{"kept"}));
    // The file reads back with every atom.
    EXPECT_EQ(AtomsReadBack(run_.ResName), 45) << MessageText;
}

TEST_F(FinalModel, CrystalsFileNamedByTheDirectiveAndEmptyPlotFile) {
    run_.LsqCycles = 0; // no best-trial report
    run_.CrystalsSwitch = 1;
    run_.ResName = Scratch("named.cry");
    run_.PltName = Scratch("new.plt");
    std::filesystem::remove(run_.PltName);
    int32_t status = 0, work = 0;
    WriteFinalModelFiles(status, work, run_, services_);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(calls_, (std::vector<int>{10}));
    const auto listing = Listing();
    EXPECT_TRUE(Has(listing, "   CRYSTALS      " + run_.ResName));
    // R printed only with least-squares cycles.
    EXPECT_FALSE(Has(listing, " Final R value is      25.34% using      3 reflections"));
    const auto cry = Lines(run_.ResName);
    ASSERT_GE(cry.size(), 8u);
    EXPECT_EQ(cry[6], "read natom =     45");
    EXPECT_TRUE(std::filesystem::exists(run_.PltName));
    EXPECT_EQ(std::filesystem::file_size(run_.PltName), 0u);
}

TEST_F(FinalModel, NothingWrittenWithoutModelOrCoordinatesOrWithTrialsKept) {
    const struct {
        const char* name;
        int derivative, atoms, coordinates, kept, status;
    } cases[] = {
        {"derivative data", 2, 45, 1, 0, 0},
        {"no coordinates", 0, 0, 0, 0, -1},
        {"trials kept", 0, 45, 1, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        run_.LsqCycles = 0;
        ReflectionCounts.DerivativeKind = c.derivative;
        ZubiModel.ModelAtomCount(1) = c.atoms;
        DataStatusFlags(FlagModelAtoms) = c.coordinates;
        kept_ = c.kept;
        std::filesystem::remove(run_.ResName);
        int32_t status = 0, work = 0;
        WriteFinalModelFiles(status, work, run_, services_);
        EXPECT_EQ(status, c.status);
        EXPECT_FALSE(std::filesystem::exists(run_.ResName));
        if (c.derivative != 0) {
            EXPECT_EQ(AtomCounts.AtomCount, 0);
        }
        if (c.status == -1) {
            EXPECT_EQ(MessageText.substr(0, 24), "No coordinates available");
        }
    }
}

// A VLD or MDM run that kept phase sets but accepted no model: the final
// model is built from the kept phases and written, as a run with a model
// is; without kept sets, on another route, quietly or on derivative data
// nothing is built.
TEST_F(FinalModel, ModelFromTheKeptPhasesWhenTheRouteAcceptedNone) {
    const struct {
        const char* name;
        int source, kept, quiet, derivative;
        bool built;
    } cases[] = {
        {"kept sets of the VLD route", 1, 2, 0, 0, true},
        {"no kept set", 1, 0, 0, 0, false},
        {"direct methods", 0, 2, 0, 0, false},
        {"quiet", 1, 2, 1, 0, false},
        {"derivative data", 1, 2, 0, 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        // No trial in the best-trial store: step 3 clears the model flag.
        run_.ModelSourceSwitch = c.source;
        run_.KeptPhaseSets = c.kept;
        run_.QuietSwitch = c.quiet;
        ReflectionCounts.DerivativeKind = c.derivative;
        AtomCounts.AtomCount = 0;
        int built = 0;
        services_.FinalModelFromKeptPhases = [&] {
            ++built;
            LoadCurrentModel();
            CurrentModelState.ModelRFactor = 0.3125f;
        };
        std::filesystem::remove(run_.ResName);
        int32_t status = 0, work = 0;
        WriteFinalModelFiles(status, work, run_, services_);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(built, c.built ? 1 : 0);
        EXPECT_EQ(std::filesystem::exists(run_.ResName), c.built);
        if (!c.built) {
            EXPECT_EQ(AtomCounts.AtomCount, 0);
            continue;
        }
        EXPECT_EQ(AtomCounts.AtomCount, 45);
        EXPECT_EQ(run_.RText, "     31.25%");
        const auto listing = Listing();
        EXPECT_TRUE(Has(listing, " Final R value is      31.25% using      3 reflections"));
        EXPECT_TRUE(Has(listing, "   SHELX         " + run_.ResName));
        EXPECT_EQ(AtomsReadBack(run_.ResName), 45) << MessageText;
    }
}

TEST_F(FinalModel, EveryCandidateButTheLastReleasesTheReflections) {
    run_.CandidateCount = 2;
    run_.CurrentCandidate = 1;
    int32_t status = 0, work = 0;
    WriteFinalModelFiles(status, work, run_, services_);
    EXPECT_EQ(status, 0);
    // Not the last candidate: no best-trial report.
    EXPECT_EQ(calls_, (std::vector<int>{10}));
    EXPECT_TRUE(run_.CandidateReset);
    EXPECT_FALSE(Riflessi.hkl.allocated());
    EXPECT_EQ(ReflectionCounts.SizeClass, 0);

    SetUp();
    run_.CandidateCount = 2;
    run_.CurrentCandidate = 2;
    run_.LsqCycles = 0;
    WriteFinalModelFiles(status, work, run_, services_);
    EXPECT_FALSE(run_.CandidateReset);
    EXPECT_TRUE(Riflessi.hkl.allocated());
}

} // namespace
} // namespace vek
