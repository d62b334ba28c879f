// Whole runs with import sections: a SHELX model becomes the run's model in
// the core's shared structure arrays.
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/ViewerServices.h"
#include "RunTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

const fs::path kFixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";

// Two atoms in the sucrose cell, labels that the sucrose model also uses.
constexpr const char* kSmallRes =
    "TITL two atoms\n"
    "CELL 0.71073 7.773 8.722 10.86 90 103 90\n"
    "LATT -1\n"
    "SYMM -X,0.5+Y,-Z\n"
    "SFAC C O\n"
    "UNIT 2 2\n"
    "FVAR 1.0\n"
    "O1    2    0.10000    0.20000    0.30000    11.00000    0.02000\n"
    "C11   1    0.40000    0.50000    0.60000    11.00000    0.03000\n"
    "HKLF 4\n"
    "END\n";

std::string LabelOf(int i) { return std::string(Trimmed(Atomi.AtLabel.Get(static_cast<std::size_t>(i)))); }

class ImportRun : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        fs::copy_file(kFixtures / "sucrose.res", dir_ / "sucrose.res");
        WriteText(dir_ / "two.res", kSmallRes);
    }
    int HeavyAtoms() const {
        int n = 0;
        for (int i = 1; i <= AtomCounts.AtomCount; ++i) n += Atomi.AtPosition(4, static_cast<std::size_t>(i)) != 10000.0f;
        return n;
    }
};

TEST_F(ImportRun, SucroseModelFillsTheSharedStructureArrays) {
    WriteText("sucrose.vek", "%job Sucrose\n%structure sucrose\n%import sucrose.res\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    EXPECT_NE(ReadText(dir_ / "sucrose.out").find("Korvan ends OK on: sucrose"), std::string::npos);
    EXPECT_EQ(StatusFile(), "0 0\n");
    ASSERT_TRUE(Atomi.Exists());
    ASSERT_EQ(AtomCounts.AtomCount, 45);
    EXPECT_EQ(HeavyAtoms(), 23);
    EXPECT_EQ(LabelOf(1), "O10");
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.368389f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(4, 1), 80000.0f);
    EXPECT_EQ(LabelOf(45), "H26B");
    EXPECT_FLOAT_EQ(Atomi.AtPosition(4, 45), 10000.0f);
    // The file's cell, space group and content are the run's.
    EXPECT_FLOAT_EQ(CrystalData.cell(1), 7.772741f);
    EXPECT_EQ(std::string(Trimmed(SymmetryData.symbol)), "p 1 21 1");
    EXPECT_EQ(CrystalData.nSpecies, 3);
    EXPECT_EQ(CrystalData.speciesInCell(2), 24);
    EXPECT_EQ(Atomi.AtCode(1), 30000);
}

// Straight after another import section the file's atoms are added to the
// model, repeated labels renamed after the highest number of their letters
// (O up to O26, C up to C26, H up to H26 in sucrose).
TEST_F(ImportRun, TwoImportSectionsInARowHoldBothModels) {
    WriteText("sucrose.vek", "%structure sucrose\n%import sucrose.res\n%import two.res\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    ASSERT_EQ(AtomCounts.AtomCount, 47);
    EXPECT_EQ(HeavyAtoms(), 25);
    EXPECT_EQ(LabelOf(1), "O10");
    EXPECT_EQ(LabelOf(45), "H26B");
    EXPECT_EQ(LabelOf(46), "O27");
    EXPECT_EQ(LabelOf(47), "C27");
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 46), 0.1f);
    // The import gathers the lone C27 next to O27: its image by the screw
    // axis (-x, 1/2 + y, -z) and a lattice translation lies nearest.
    EXPECT_FLOAT_EQ(Atomi.AtPosition(3, 47), 0.4f);

    // The same file twice: every label once.
    WriteText("sucrose.vek", "%structure sucrose\n%import sucrose.res\n%import sucrose.res\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    ASSERT_EQ(AtomCounts.AtomCount, 90);
    EXPECT_EQ(HeavyAtoms(), 46);
    std::vector<std::string> labels;
    for (int i = 1; i <= 90; ++i) labels.push_back(LowerCaseCopy(LabelOf(i)));
    std::sort(labels.begin(), labels.end());
    EXPECT_EQ(std::adjacent_find(labels.begin(), labels.end()), labels.end());
    EXPECT_EQ(LabelOf(46), "O27");
    EXPECT_EQ(LabelOf(50), "H27");
}

// With another section between them the second import replaces the model.
TEST_F(ImportRun, AnImportAfterADataSectionReplacesTheModel) {
    CopySucroseFile("sucrose.hkl");
    WriteText("sucrose.vek",
              "%structure sucrose\n%import sucrose.res\n"
              "%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n"
              "%import two.res\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    ASSERT_EQ(AtomCounts.AtomCount, 2);
    EXPECT_EQ(LabelOf(1), "O1");
    EXPECT_EQ(LabelOf(2), "C11");
    // The import rebuilds the cell content from the file's atoms, by atomic
    // number: C, then O, two of each per cell of P 1 21 1.
    EXPECT_EQ(Atomi.AtCode(1), 20000);
    EXPECT_EQ(Atomi.AtCode(2), 10000);
    EXPECT_EQ(CrystalData.nSpecies, 2);
    EXPECT_EQ(CrystalData.speciesInCell(1), 2);
    // The cell of the data section stands.
    EXPECT_FLOAT_EQ(CrystalData.cell(1), 7.773f);
}

// A file that cannot be read ends the run in error and keeps the model; a
// POV-Ray scene is a kind the import does not read.
TEST_F(ImportRun, AFailedImportKeepsTheModel) {
    WriteText(dir_ / "model.pov", "camera { location <0, 0, -10> }\n");
    const struct {
        const char* second;
        const char* message;
    } cases[] = {{"missing.res", "Cannot open: missing.res"}, {"model.pov", "Unknown file format. File model.pov"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.second);
        WriteText("sucrose.vek", std::string("%structure sucrose\n%import sucrose.res\n%import ") + c.second + "\n%end\n");
        EXPECT_NE(Run({"sucrose.vek"}, true), 0);
        EXPECT_NE(ReadText(dir_ / "sucrose.out").find(c.message), std::string::npos);
        EXPECT_EQ(StatusFile(), "-1 0\n");
        EXPECT_EQ(AtomCounts.AtomCount, 45);
        EXPECT_EQ(LabelOf(1), "O10");
    }
}

// With the window up the model still becomes the run's; the viewer that
// would show it is said to be missing.
// With the window up the structure goes to the viewer as model 1, titled
// with the file's name; without the window the viewer is not asked.
TEST_F(ImportRun, WithTheWindowUpTheStructureIsShownInTheViewer) {
    static int opened = 0;
    static std::string title;
    static std::size_t loaded = 0;
    ViewerServiceTable viewer;
    viewer.CreateViewer = [] { ++opened; };
    viewer.ViewerWindowShown = [] { return opened > 0 ? 1 : 0; };
    viewer.SetViewerTitle = [](const char* t) { title = t; };
    viewer.LoadModelFromCore = [](const ModelTransfer& m) { loaded = m.Atoms.size(); };
    InstallViewerServices(&viewer);
    for (int gui : {0, 1}) {
        SCOPED_TRACE(gui);
        ResetMessageTexts();
        opened = 0;
        loaded = 0;
        title.clear();
        RunFlags.GuiUp = gui;
        int status = 1;
        ImportSectionFile("two.res", status, 0);
        RunFlags.GuiUp = 0;
        EXPECT_EQ(status, 0);
        EXPECT_EQ(AtomCounts.AtomCount, 2);
        EXPECT_EQ(MessageText.find("viewer is not available"), std::string::npos) << MessageText;
        EXPECT_EQ(opened, gui);
        EXPECT_EQ(loaded, gui == 1 ? 2u : 0u);
        EXPECT_EQ(title, gui == 1 ? "two.res" : "");
    }
    InstallViewerServices(nullptr);
    ViewerModelSlots.Reset();
}

TEST_F(ImportRun, UnknownExtensionNamesTheFileOnItsOwnLine) {
    int status = 0;
    ImportSectionFile("model.txt  ", status, 0);
    EXPECT_EQ(status, -1);
    EXPECT_NE(MessageText.find("File:model.txt\nUnrecognized file type"), std::string::npos) << MessageText;
    EXPECT_FALSE(Atomi.Exists());
}

} // namespace
} // namespace vek::testing
