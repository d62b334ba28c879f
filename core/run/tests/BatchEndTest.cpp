// The end of a run without a window: a run that leaves a model in memory
// stores it in its slot and closes the project, which writes the project
// file with the model; a run without a model writes nothing at the end.
#include "RunTestSupport.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"
#include "core/data/CurrentModel.h"
#include "core/model/ModelLoading.h"
#include "core/model/StructureFiles.h"

namespace vek::testing {
namespace {

const fs::path kFixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";

class BatchEnd : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        fs::copy_file(kFixtures / "sucrose.res", dir_ / "sucrose.res");
    }
};

// A run holding a current model stores it and writes the project file; the
// model read back into a clean core has every atom.
TEST_F(BatchEnd, ACurrentModelIsStoredAndTheProjectFileWritten) {
    WriteText("sucrose.vek", "%structure sucrose\n%import sucrose.res\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    ASSERT_EQ(AtomCounts.AtomCount, 45);

    // The import alone marks no current model: nothing is written.
    int status = 0;
    CloseBatchRunProject(status);
    EXPECT_EQ(status, 0);
    EXPECT_FALSE(fs::exists(dir_ / "sucrose.bin"));

    SetStatusFlag(FlagCurrentModel);
    CloseBatchRunProject(status);
    EXPECT_EQ(status, 0);
    ASSERT_TRUE(fs::exists(dir_ / "sucrose.bin"));

    ReleaseModel();
    ResetReflectionBlocks();
    SaveLoadProject(2, 1, status);
    ASSERT_GE(status, 0);
    EXPECT_EQ(AtomCounts.AtomCount, 45);
}

// The graphics section closes a run with its final model: the model of
// the run (here read after the data) goes to the atom-information file
// (<structure>.res), which our own reader takes back with every atom.
TEST_F(BatchEnd, TheGraphicsSectionWritesTheFinalModelFile) {
    CopySucroseFile("sucrose.hkl");
    WriteText("suc.vek", "%structure suc\n"
                         "%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n"
                         "%import sucrose.res\n%end\n");
    ASSERT_EQ(Run({"suc.vek"}, true), 0) << ReadText(dir_ / "suc.out");
    ASSERT_EQ(AtomCounts.AtomCount, 45);
    SetStatusFlag(FlagCurrentModel);
    StoreCurrentModel();

    auto& P = SectionProgram;
    P.SectionCount = 2;
    P.SectionCodes(1) = SecGraphics;
    P.SectionCodes(2) = SecEnd;
    P.SectionDirectiveCounts(1) = P.SectionDirectiveCounts(2) = 0;
    P.SectionPointer = 0;
    int stop = 0, status = 0;
    RunSectionProcedures(stop, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(stop, 1);
    ASSERT_TRUE(fs::exists(dir_ / "suc.res"));

    AtomArray atoms;
    BondArray bonds;
    int st = 0;
    ImportStructureFile((dir_ / "suc.res").string(), 0, atoms, bonds, false, st);
    EXPECT_EQ(st, 0);
    EXPECT_EQ(atoms.size(), 45u);
}

// A model file named with %coordinates is loaded after the data into the
// test model (hydrogen atoms only when asked for); the working model
// arrays are left empty for the procedures that follow.
TEST_F(BatchEnd, TheCoordinatesOfTheDataBecomeTheTestModel) {
    CopySucroseFile("sucrose.hkl");
    const std::string data =
        "%data\ncell 7.773 8.722 10.86 90 103 90\nspac P 1 21 1\ncont C 24 H 44 O 22\nrefl sucrose.hkl\nfosq\n";
    const struct {
        const char* coordinates;
        int atoms;
    } cases[] = {{"%coordinates sucrose.res\n", 23}, {"%coordinates sucrose.res hydrogens\n", 45}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.coordinates);
        ReleaseModel();
        WriteText("suc.vek", std::string("%structure suc\n") + c.coordinates + data + "%end\n");
        ASSERT_EQ(Run({"suc.vek"}, true), 0) << ReadText(dir_ / "suc.out");
        EXPECT_EQ(TestModelCounts.AtomCount, c.atoms);
        EXPECT_EQ(AtomCounts.AtomCount, 0);
    }
}

} // namespace
} // namespace vek::testing
