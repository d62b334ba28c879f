// A whole run with a geometry section: sucrose imported from its SHELX file,
// then torsions along a chain, the least-squares plane of the pyranose
// ring, and the bond lengths as CIF loops beside the project file.
#include "RunTestSupport.h"

#include "core/geometry/GeometryState.h"

namespace vek::testing {
namespace {

const fs::path kFixtures = fs::path(VEK_SOURCE_DIR) / "core" / "run" / "tests" / "fixtures";

class GeometryRun : public ModelRun {
protected:
    void SetUp() override {
        ModelRun::SetUp();
        if (IsSkipped()) return;
        GeometryState.Reset();
        fs::copy_file(kFixtures / "sucrose.res", dir_ / "sucrose.res");
    }
    void TearDown() override {
        GeometryState.Reset();
        ModelRun::TearDown();
    }
};

TEST_F(GeometryRun, SucroseTorsionsPlaneAndCifTables) {
    WriteText("sucrose.vek", "%job Sucrose\n%structure sucrose\n%import sucrose.res\n%geometry\n"
                             "atom o10\natom c11\natom c12\natom c13\ntor\n"
                             "atom o10 c11 c12 c13 c14 c15\npqm ring pyranose ring\n"
                             "cif\natom\ndist 1.2 1.6\nnonsense\nend\n%end\n");
    ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
    const std::string out = ReadText(dir_ / "sucrose.out");
    EXPECT_NE(out.find(" Geometry  calculations"), std::string::npos) << out;
    EXPECT_NE(out.find(" O10-C11-C12-C13\n Angle (degree)= 54.6"), std::string::npos) << out;
    EXPECT_NE(out.find(" pyranose ring\n ring  O10-C11-C12-C15-C14-C13        2.48515   0.40280   9.23807   4.41951"), std::string::npos) << out;
    EXPECT_NE(out.find(" Warning! (PirnGeom) Give correct information!\n Geometry line 11: nonsense\n"),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("Korvan ends OK on: sucrose"), std::string::npos) << out;
    const std::string cif = ReadText(dir_ / "sucrose.cif");
    EXPECT_NE(cif.find("loop_\n_geom_bond_atom_site_label_1\n"), std::string::npos) << cif;
    EXPECT_NE(cif.find("O10    C11   1.417        .    .    no"), std::string::npos) << cif;
}

// "help" and "?" print the geometry section of the installation's help file
// and end the section's lines there.
TEST_F(GeometryRun, HelpPrintsTheSectionText) {
    for (const char* word : {"help", "?"}) {
        SCOPED_TRACE(word);
        WriteText("sucrose.vek", std::string("%job Sucrose\n%structure sucrose\n%import sucrose.res\n%geometry\n") +
                                     word + "\natom o10 c11 c12 c13\ntor\nend\n%end\n");
        ASSERT_EQ(Run({"sucrose.vek"}, true), 0) << ReadText(dir_ / "sucrose.out");
        const std::string out = ReadText(dir_ / "sucrose.out");
        EXPECT_NE(out.find("  Geometry section: one command per line, ended by \"end\" or \"##\".\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("    abor               leave the section           help, ?     this text\n"),
                  std::string::npos)
            << out;
        // The lines after the help are not interpreted.
        EXPECT_EQ(out.find("Angle (degree)"), std::string::npos) << out;
    }
}

} // namespace
} // namespace vek::testing
