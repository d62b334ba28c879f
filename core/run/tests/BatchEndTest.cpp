// The end of a run without a window: a run that leaves a model in memory
// stores it in its slot and closes the project, which writes the project
// file with the model; a run without a model writes nothing at the end.
#include "RunTestSupport.h"

#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/run/ProjectFile.h"
#include "core/run/RunDriver.h"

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

} // namespace
} // namespace vek::testing
