// Whole runs whose import sections read CIF and molecule files into the
// run's model.
#include "RunTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/reflections/SpaceGroupChoice.h"
#include "core/model/ModelRecords.h"
#include "core/run/RunDriver.h"

namespace vek::testing {
namespace {

const fs::path kModelFixtures = fs::path(VEK_SOURCE_DIR) / "core" / "model" / "tests" / "fixtures";

std::string LabelAt(int i) { return std::string(Trimmed(Atomi.AtLabel.Get(static_cast<std::size_t>(i)))); }

class StructureReadersRun : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        // No cell from an earlier run in this process: the files' own
        // cells (or the 10 Å cube) are used.
        CrystalData = CrystalDataBlock{};
        fs::copy_file(kModelFixtures / "ca_tartrate_model.cif", dir_ / "tartrate.cif");
        WriteText(dir_ / "water.xyz", "3\nwater\nO 0 0 0\nH 0.96 0 0\nH -0.24 0.93 0\n");
        WriteText(dir_ / "empty.cif", "data_empty\n_cell_length_a 5\n");
    }
};

TEST_F(StructureReadersRun, CifModelThenAMoleculeAddedToIt) {
    WriteText("tart.vek", "%structure tart\n%import tartrate.cif\n%import water.xyz\n%end\n");
    ASSERT_EQ(Run({"tart.vek"}, true), 0) << ReadText(dir_ / "tart.out");
    EXPECT_EQ(StatusFile(), "0 0\n");
    ASSERT_EQ(AtomCounts.AtomCount, 30);
    EXPECT_EQ(LabelAt(1), "Ca1");
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 1), 0.81362f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(4, 1), 200000.0f);
    AtomArray back;
    PackSharedAtoms(back);
    ASSERT_EQ(back.size(), 30u);
    EXPECT_NEAR(back[0].Uaniso[0], 0.00652f, 1e-7f); // U11 through the beta terms of the run's cell
    EXPECT_EQ(Atomi.AtThermalKind(1), 1);
    EXPECT_NEAR(Atomi.AtBiso(2), 78.95684f * 0.046f, 1e-4f); // H4, Uiso 0.046
    EXPECT_EQ(Atomi.AtThermalKind(2), 2);
    // The CIF's cell became the run's, and the water is read into it (O-H
    // 0.96 Å along a of 9.1718 Å), labelled by species; labels the model
    // already has are renamed.
    EXPECT_NEAR(CrystalData.cell(1), 9.1718f, 1e-4f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(4, 28), 80000.0f);
    EXPECT_NEAR(Atomi.AtPosition(1, 29) - Atomi.AtPosition(1, 28), 0.96f / 9.1718f, 1e-5f);
    EXPECT_EQ(LabelAt(28), "O7");
    EXPECT_EQ(LabelAt(29), "H1");
    EXPECT_NE(LabelAt(30), "H2");
}

TEST_F(StructureReadersRun, ACifWithoutAtomsEndsInErrorAndKeepsTheModel) {
    WriteText("tart.vek", "%structure tart\n%import water.xyz\n%import empty.cif\n%end\n");
    EXPECT_NE(Run({"tart.vek"}, true), 0);
    const std::string out = ReadText(dir_ / "tart.out");
    EXPECT_NE(out.find("no structure found"), std::string::npos) << out;
    EXPECT_EQ(StatusFile(), "-1 0\n");
    ASSERT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_EQ(LabelAt(1), "O1");
}

} // namespace
} // namespace vek::testing
