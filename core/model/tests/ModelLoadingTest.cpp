// Loading the run's structure model into the test-model arrays: the
// sucrose model with and without its hydrogen atoms, checked against
// cctbx's reading of the same file, its bonds against the chemistry, and
// the failures.
#include "core/model/ModelLoading.h"

#include "ImportTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ModelSets.h"
#include "core/data/ZubiModel.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

namespace vek {
namespace {

const std::string kFixtures = std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/";

std::string Scratch(const std::string& name) { return ::testing::TempDir() + "/" + name; }

class ModelLoading : public ImportFixture {
protected:
    void SetUp() override {
        ImportFixture::SetUp();
        ThrowOnFatalStop();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
        ModelLoadSettings.Reset();
        TestModelCounts.Reset();
        AllocTestModel(2);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        AllocTestModel(2);
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
        AllocZubiModel(2);
        ModelLoadSettings.Reset();
        ImportFixture::TearDown();
    }
    std::string Listing() const {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, listing_)) > 0;) s.append(buf, n);
        std::fseek(listing_, 0, SEEK_END);
        // Message boxes wrap their text: frames and line breaks out.
        std::string flat;
        for (char c : s) {
            if (c == '*' || c == '\n') c = ' ';
            if (c == ' ' && !flat.empty() && flat.back() == ' ') continue;
            flat += c;
        }
        return flat;
    }
    int Load(const std::string& file, int keepHydrogens) {
        ModelLoadSettings.ModelFileName = Padded(file, 256);
        ModelLoadSettings.KeepHydrogens = keepHydrogens;
        int32_t status = 0;
        LoadStructureFile(status);
        return status;
    }
    static float Real(const Word4& w) { return std::bit_cast<float>(w.bits); }
    static int32_t Int(const Word4& w) { return static_cast<int32_t>(w.bits); }
    std::FILE* listing_ = nullptr;
};

// cctbx reads the same SHELX file: non-hydrogen sites in file order, with
// their Cartesian coordinates (a along x, c* along z).
TEST_F(ModelLoading, SucroseWithoutHydrogensAsCctbxReadsIt) {
    if (!haveElements_) GTEST_SKIP() << "element table not available";
    if (std::system("/usr/bin/python3 -c 'from cctbx import xray' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "python3-cctbx not installed";
    ASSERT_EQ(Load(kFixtures + "sucrose.res", 0), 0);
    EXPECT_EQ(ModelLoadSettings.ModelLoaded, 1);
    const std::string out = Scratch("cctbx.txt"), script = Scratch("read.py");
    std::ofstream(script) << "import sys\nfrom cctbx import xray\n"
                             "xs = xray.structure.from_shelx(file=open(sys.argv[1]))\n"
                             "o = open(sys.argv[2], 'w')\n"
                             "for s in xs.scatterers():\n"
                             "    if s.scattering_type in ('H', 'D'): continue\n"
                             "    c = xs.unit_cell().orthogonalize(s.site)\n"
                             "    o.write('%s %.5f %.5f %.5f %.4f %.4f %.4f\\n' % (s.label, s.site[0], s.site[1], s.site[2], c[0], c[1], c[2]))\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + kFixtures + "sucrose.res " + out).c_str()), 0);
    std::ifstream in(out);
    std::vector<std::string> rows;
    for (std::string l; std::getline(in, l);) rows.push_back(l);
    ASSERT_EQ(TestModelCounts.AtomCount, static_cast<int32_t>(rows.size()));
    ASSERT_EQ(rows.size(), 23u);
    const auto& t = TestModel;
    for (std::size_t i = 1; i <= rows.size(); ++i) {
        std::istringstream s(rows[i - 1]);
        std::string label;
        float x, y, z, cx, cy, cz;
        s >> label >> x >> y >> z >> cx >> cy >> cz;
        SCOPED_TRACE(label);
        EXPECT_EQ(std::string(Trimmed(t.TmLabel.Get(i))), label);
        // The import may move the whole model by lattice vectors; the
        // differences to atom 1 are what the file fixes.
        const float fx = t.TmPosition(1, i) - t.TmPosition(1, 1), fy = t.TmPosition(2, i) - t.TmPosition(2, 1);
        const float fz = t.TmPosition(3, i) - t.TmPosition(3, 1);
        std::istringstream s1(rows[0]);
        std::string l1;
        float x1, y1, z1, cx1, cy1, cz1;
        s1 >> l1 >> x1 >> y1 >> z1 >> cx1 >> cy1 >> cz1;
        EXPECT_NEAR(fx, x - x1, 2e-5f);
        EXPECT_NEAR(fy, y - y1, 2e-5f);
        EXPECT_NEAR(fz, z - z1, 2e-5f);
        EXPECT_NEAR(Real(t.TmColumn9(1, i)) - Real(t.TmColumn9(1, 1)), cx - cx1, 2e-3f);
        EXPECT_NEAR(Real(t.TmColumn9(2, i)) - Real(t.TmColumn9(2, 1)), cy - cy1, 2e-3f);
        EXPECT_NEAR(Real(t.TmColumn9(3, i)) - Real(t.TmColumn9(3, 1)), cz - cz1, 2e-3f);
        EXPECT_GT(t.TmSpecies(i), 0);
        EXPECT_EQ(Int(t.TmColumn3(i)), 1); // no residue classes in a SHELX model
        // Site factor of a general position, B from the file.
        EXPECT_FLOAT_EQ(t.TmPosition(4, i), 1.0f);
        EXPECT_GT(t.TmPosition(5, i), 0.5f);
        EXPECT_LT(t.TmPosition(5, i), 10.0f);
    }
    // The working arrays are released after the load.
    EXPECT_FALSE(Atomi.Exists());
    EXPECT_EQ(AtomCounts.AtomCount, 0);
}

// Sucrose without hydrogens: 23 atoms, two rings, so 24 bonds, each a
// C-C or C-O single bond of 1.35-1.60 Å; with hydrogens 45 atoms and 22
// more bonds.
TEST_F(ModelLoading, BondsOfTheLoadedModel) {
    if (!haveElements_) GTEST_SKIP() << "element table not available";
    struct Case {
        int keep;
        int atoms;
        int bonds;
    };
    for (const Case c : {Case{0, 23, 24}, Case{1, 45, 46}}) {
        SCOPED_TRACE(c.keep);
        AllocTestModel(2);
        CrystalData = CrystalDataBlock{};
        SymmetryData = SymmetryDataBlock{};
        ASSERT_EQ(Load(kFixtures + "sucrose.res", c.keep), 0);
        EXPECT_EQ(TestModelCounts.AtomCount, c.atoms);
        ASSERT_EQ(TestModelCounts.BondCount, c.bonds);
        const auto& t = TestModel;
        for (int b = 1; b <= c.bonds; ++b) {
            const auto i = static_cast<std::size_t>(t.TmPairs(1, static_cast<std::size_t>(b)));
            const auto j = static_cast<std::size_t>(t.TmPairs(2, static_cast<std::size_t>(b)));
            ASSERT_GE(i, 1u);
            ASSERT_LE(i, static_cast<std::size_t>(c.atoms));
            ASSERT_LE(j, static_cast<std::size_t>(c.atoms));
            float d2 = 0;
            for (std::size_t r = 1; r <= 3; ++r) {
                const float d = Real(t.TmColumn9(r, i)) - Real(t.TmColumn9(r, j));
                d2 += d * d;
            }
            const bool hydrogen = t.TmLabel.Get(i)[0] == 'H' || t.TmLabel.Get(j)[0] == 'H';
            EXPECT_GT(std::sqrt(d2), hydrogen ? 0.7f : 1.35f) << t.TmLabel.Get(i) << "-" << t.TmLabel.Get(j);
            EXPECT_LT(std::sqrt(d2), hydrogen ? 1.15f : 1.60f) << t.TmLabel.Get(i) << "-" << t.TmLabel.Get(j);
        }
    }
}

// Failures and the blank name.
TEST_F(ModelLoading, MissingFileAndBlankName) {
    {
        SCOPED_TRACE("missing file");
        const std::string missing = Scratch("no_such_model.pdb");
        EXPECT_EQ(Load(missing, 0), -1);
        const std::string l = Listing();
        EXPECT_NE(l.find("Cannot load " + missing + " file"), std::string::npos) << l;
        EXPECT_EQ(ModelLoadSettings.ModelLoaded, 0);
    }
    {
        SCOPED_TRACE("blank and one-character names read nothing");
        for (const char* name : {"", "x"}) {
            ModelLoadSettings.ModelFileName = Padded(name, 256);
            int32_t status = 7;
            LoadStructureFile(status);
            EXPECT_EQ(status, 7);
        }
    }
    {
        SCOPED_TRACE("unreadable file");
        const std::string bad = Scratch("bad.res");
        std::ofstream(bad) << "TITL nothing\nCELL 0.71 x y z\nEND\n";
        EXPECT_EQ(Load(bad, 0), -1);
        const std::string l = Listing();
        EXPECT_NE(l.find("Problems reading the file."), std::string::npos) << l;
        EXPECT_NE(l.find("Cannot load " + bad + " file"), std::string::npos);
    }
}

// A PDB model whose atoms are all hydrogen leaves an empty test model.
TEST_F(ModelLoading, AllHydrogenModelIsEmpty) {
    if (!haveElements_) GTEST_SKIP() << "element table not available";
    const std::string file = Scratch("hydrogens.pdb");
    std::ofstream(file) << "CRYST1   10.000   10.000   10.000  90.00  90.00  90.00 P 1           1\n"
                           "HETATM    1  H1  HOH A   1       1.000   1.000   1.000  1.00  5.00           H\n"
                           "HETATM    2  H2  HOH A   1       1.000   1.900   1.000  1.00  5.00           H\n"
                           "END\n";
    ASSERT_EQ(Load(file, 0), 0);
    EXPECT_EQ(TestModelCounts.AtomCount, 0);
    EXPECT_EQ(TestModelCounts.BondCount, 0);
}

TEST_F(ModelLoading, KindsAndResidueClasses) {
    struct KindCase {
        const char* name;
        int32_t kind;
    };
    for (const KindCase& c : {KindCase{"a.res", ModelFileShelx}, KindCase{"a.INS", ModelFileShelx},
                              KindCase{"m.pdb", ModelFilePdb}, KindCase{"m.ent", ModelFilePdb},
                              KindCase{"x.cif", ModelFileCif}, KindCase{"frag.fra", ModelFileFragment},
                              KindCase{"noextension", ModelFileFragment}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelFileKindOf(Padded(c.name, 256)), c.kind);
    }
    struct ClassCase {
        const char* label;
        int32_t cls;
    };
    for (const ClassCase& c : {ClassCase{"CA_12", 3}, ClassCase{"ca_7", 3}, ClassCase{"CB_3", 2}, ClassCase{"N_1", 2},
                               ClassCase{"C_1", 2}, ClassCase{"O_1", 1}, ClassCase{"CA", 1}, ClassCase{"CAX_1", 1}}) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ResidueClassOfLabel(Padded(c.label, 16)), c.cls);
    }
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// Serial numbers within each species and the secondary-structure letters
// of the current model slot.
TEST(ModelSlotAtoms, SerialsBySpeciesAndStructureLetters) {
    AllocZubiModel(2);
    ModelCopyCount.Reset();
    ImportState.ModelSlotCount = 2;
    AllocZubiModel(0);
    ZubiModel.ModelAtomCount(2) = 6;
    ModelCopyCount.Set(2, 1);
    CurrentModel = 2;
    AllocZubiModel(1);
    ModelRecord& r = ZubiModel.Record(2);
    // Species codes with residue numbers: 1 (res 12), 2, 1, 0 (none), 2 (res -5), 1.
    const int32_t codes[6] = {10012, 20001, 10013, 0, -20005, 10002};
    const char* letters = "HE W H";
    for (std::size_t k = 1; k <= 6; ++k) {
        r.MrAtomLayerA(k, 1) = codes[k - 1];
        r.MrAtomChar1c.Set(k, 1, std::string(1, letters[k - 1]));
    }
    NumberAtomsBySpecies();
    const int32_t serial[6] = {1, 1, 2, 0, 2, 3};
    for (std::size_t k = 1; k <= 6; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(r.MrAtomA(k), serial[k - 1]);
        char c = '?';
        AtomStructureLetter(static_cast<int32_t>(k), c);
        EXPECT_EQ(c, letters[k - 1]);
    }
    char c = '?';
    AtomStructureLetter(7, c);
    EXPECT_EQ(c, ' ');
    AllocZubiModel(2);
    ModelCopyCount.Reset();
    ImportState.ModelSlotCount = 1;
    CurrentModel = 1;
}

} // namespace
} // namespace vek

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/RiflessiNew.h"
#include "core/reflections/DataSection.h"
#include "core/reflections/Normalisation.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/StoredList.h"
#include "core/reflections/Wilson.h"

namespace vek {
namespace {

// The run's road: the sucrose data section (cell, group and content
// given), then its model file. The data's cell, space group, content and
// reflections stay as they are; the model is the test model.
TEST_F(ModelLoading, SucroseModelAfterItsDataSection) {
    if (!haveElements_) GTEST_SKIP() << "element table not available";
    ResetSymmetryState();
    CrystalData.Reset();
    ResetReflectionBlocks();
    ReflLimits.Reset();
    AllocRiflessi(2);
    AllocRiflessiNew(2);
    ReflectionStoreSize.Reset();
    DataSettings.Reset();
    LoaderResults.Reset();
    WilsonResults.Reset();
    NormalisationSwitches.Reset();
    const std::string example = std::string(VEK_SOURCE_DIR) + "/examples/sucrose/";
    int status = 0;
    RunDataSection({"cell 7.773 8.722 10.86 90 103 90", "spac P 1 21 1", "cont C 24 H 44 O 22",
                    "refl " + example + "sucrose.hkl", "fosq"},
                   status);
    ASSERT_EQ(status, 0);
    const CrystalDataBlock crystal = CrystalData;
    const std::string symbol = SymmetryData.symbol;
    const int n = ReflectionCounts.nrefl;
    std::vector<float> f(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) f[static_cast<std::size_t>(i - 1)] = Riflessi.fObs(static_cast<std::size_t>(i));

    ASSERT_EQ(Load(kFixtures + "sucrose.res", 0), 0) << Listing();
    EXPECT_EQ(TestModelCounts.AtomCount, 23);
    EXPECT_EQ(TestModelCounts.BondCount, 24);
    for (int k = 1; k <= 6; ++k) EXPECT_EQ(CrystalData.cell(k), crystal.cell(k)) << k;
    EXPECT_EQ(SymmetryData.symbol, symbol);
    ASSERT_EQ(CrystalData.nSpecies, crystal.nSpecies);
    for (int s = 1; s <= crystal.nSpecies; ++s) {
        SCOPED_TRACE(s);
        EXPECT_EQ(CrystalData.speciesSymbol(s), crystal.speciesSymbol(s));
        EXPECT_EQ(CrystalData.speciesInCell(s), crystal.speciesInCell(s));
    }
    // Species numbers of the test model are those of the data's content.
    for (int i = 1; i <= TestModelCounts.AtomCount; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        const int s = TestModel.TmSpecies(ii);
        ASSERT_GE(s, 1);
        EXPECT_EQ(std::toupper(static_cast<unsigned char>(CrystalData.speciesSymbol(s)[0])),
                  std::toupper(static_cast<unsigned char>(TestModel.TmLabel.Get(ii)[0])))
            << TestModel.TmLabel.Get(ii);
    }
    ASSERT_EQ(ReflectionCounts.nrefl, n);
    for (int i = 1; i <= n; ++i) ASSERT_EQ(Riflessi.fObs(static_cast<std::size_t>(i)), f[static_cast<std::size_t>(i - 1)]);
    AllocRiflessi(2);
    AllocRiflessiNew(2);
}

} // namespace
} // namespace vek
