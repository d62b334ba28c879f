// The model's .fra file and the reading of fractional-coordinate files.
#include "MapsTestSupport.h"

#include <filesystem>
#include <fstream>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/maps/FractionalFiles.h"
#include "core/reflections/DataSection.h"

namespace mapstest {
namespace {

namespace fs = std::filesystem;

class FractionalFilesTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        SetCellEdges(10, 10, 10);
        InterpretGroup("P 1");
        auto& cd = CrystalData;
        cd.nSpecies = 3;
        const char* symbols[] = {"H   ", "C   ", "CL  "};
        const int z[] = {1, 6, 17};
        for (int s = 1; s <= 3; ++s) {
            cd.speciesSymbol(s) = symbols[s - 1];
            cd.speciesZ(s) = z[s - 1];
            cd.speciesInCell(s) = 2;
        }
        dir_ = fs::path(::testing::TempDir()) / "vek_fra";
        fs::create_directories(dir_);
        DataSectionContext.ProjectStem = (dir_ / "proj").string();
    }
    void TearDown() override {
        if (Atomi.Exists()) AllocAtomi(2);
        AtomCounts.Reset();
        DataSectionContext.ProjectStem.clear();
        std::error_code ec;
        fs::remove_all(dir_, ec);
        MapsTest::TearDown();
    }
    fs::path dir_;
};

TEST_F(FractionalFilesTest, ModesChooseTheSpeciesAndCoordinatesAreReducedIntoTheCell) {
    AtomCounts.AtomCount = 3;
    AllocAtomi(-1);
    const float xyz[3][3] = {{-0.25f, 1.0f, 0.5f}, {0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}};
    const int codes[3] = {20001, 10001, 30001}; // C, H, Cl
    for (std::size_t i = 1; i <= 3; ++i) {
        for (std::size_t a = 1; a <= 3; ++a) Atomi.AtPosition(a, i) = xyz[i - 1][a - 1];
        Atomi.AtCode(i) = codes[i - 1];
    }
    struct Case {
        int mode;
        std::vector<std::string> lines;
    } cases[] = {
        {3, {"C        0.75000     0.00000     0.50000", "H        0.10000     0.20000     0.30000", "CL       0.40000     0.50000     0.60000"}},
        {2, {"C        0.75000     0.00000     0.50000", "CL       0.40000     0.50000     0.60000"}},
        {1, {"CL       0.40000     0.50000     0.60000"}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_EQ(WriteModelFra(c.mode), 0);
        std::ifstream in(dir_ / "proj.fra");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        EXPECT_EQ(lines, c.lines);
    }
}

TEST_F(FractionalFilesTest, ReadingFindsSpeciesFromTheLabelAndTakesTheDataB) {
    ReflectionCounts.WilsonB = 2.5f;
    std::ofstream(dir_ / "in.fra") << "! a comment\n  C     0.1 0.2 0.3\nCl1 1.25 0.5 -0.5 4.0\n> another\nC1 0.3 0.3 0.3\n";
    ReadFractionalCoordinates((dir_ / "in.fra").string());
    ASSERT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_EQ(Atomi.AtCode(1), 20000);
    EXPECT_EQ(Atomi.AtCode(2), 30000);
    EXPECT_EQ(Atomi.AtCode(3), 0);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(1, 2), 0.25f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(3, 2), 0.5f);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(1), 2.5f);
    EXPECT_FLOAT_EQ(Atomi.AtBiso(2), 4.0f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(4, 2), 300.0f);
    EXPECT_FLOAT_EQ(Atomi.AtPosition(5, 1), 1.0f);
    ReadFractionalCoordinates((dir_ / "none.fra").string());
    EXPECT_EQ(AtomCounts.AtomCount, 3);
    EXPECT_NE(Listing().find(" ERROR in file: " + (dir_ / "none.fra").string()), std::string::npos);
}

} // namespace
} // namespace mapstest
