// CCP4 map files: written in the current group or in P 1, read back by
// ccpmapin and by gemmi with the same cell, grid, symmetry and values.
#include "MapsTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "core/crystal/Seminvariants.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymmetryApplication.h"
#include "core/maps/Ccp4Maps.h"
#include "core/reflections/DataSection.h"

namespace mapstest {
namespace {

namespace fs = std::filesystem;

class Ccp4MapsTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        dir_ = fs::path(::testing::TempDir()) / "vek_ccp4maps";
        fs::create_directories(dir_);
    }
    void TearDown() override {
        AllocMaps(2);
        std::error_code ec;
        fs::remove_all(dir_, ec);
        MapsTest::TearDown();
    }
    static void Group(const char* symbol, float a, float b, float c, float beta) {
        SetCellEdges(a, b, c, 90, beta, 90);
        InterpretGroup(symbol);
        BuildOperatorTexts();
    }
    static std::vector<float> Map(const std::array<int32_t, 3>& g) {
        std::vector<float> m(static_cast<std::size_t>(g[0] * g[1] * g[2]));
        for (std::size_t i = 0; i < m.size(); ++i) m[i] = static_cast<float>((i * 37) % 101) - 40.0f;
        return m;
    }
    fs::path dir_;
};

TEST_F(Ccp4MapsTest, WrittenMapsReadBackWithTheirGridCellAndValues) {
    struct Case {
        const char* symbol;
        int32_t mode;
        int32_t number;
        std::array<int32_t, 3> order;
    } cases[] = {{"P 1 21 1", 0, 4, {3, 1, 2}}, {"P 21 21 21", 0, 19, {2, 1, 3}}, {"P 21 21 21", 1, 1, {3, 1, 2}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.symbol) + " mode " + std::to_string(c.mode));
        Group(c.symbol, 7.0f, 8.0f, 9.0f, c.number == 4 ? 100.0f : 90.0f);
        const std::string before = SymmetryData.symbol;
        const std::array<int32_t, 3> g{10, 12, 14};
        const std::vector<float> map = Map(g);
        const std::string file = (dir_ / "m.map").string();
        ASSERT_EQ(WriteCcp4Map(c.mode, map.data(), g, file, "test map"), 0);
        EXPECT_EQ(SymmetryData.symbol, before);
        EXPECT_EQ(Ccp4AxisOrder(c.number), c.order);
        std::array<int32_t, 3> fileGrid{};
        std::array<float, 6> cell{};
        int32_t group = 0, failMode = 1, status = 0;
        const float volume = CrystalData.volume;
        ccpmapin(file, g, fileGrid, cell, group, failMode, 1, status);
        ASSERT_EQ(status, 0);
        EXPECT_EQ(fileGrid, g);
        EXPECT_EQ(group, c.number);
        EXPECT_NEAR(CrystalData.volume, volume, 1e-2);
        for (int k = 0; k < g[2]; ++k)
            for (int j = 0; j < g[1]; ++j)
                for (int i = 0; i < g[0]; ++i)
                    ASSERT_NEAR(Maps.MapsDensity(i, j, k), map[static_cast<std::size_t>((k * g[1] + j) * g[0] + i)], 1e-3);
        EXPECT_NE(Listing().find(" ****  MAP READ SUCCESSFUL  **** "), std::string::npos);
    }
    EXPECT_EQ(Listing().find("inconsistent"), std::string::npos);
    // A missing file: reported, status -1, whatever failMode asked.
    std::array<int32_t, 3> fileGrid{};
    std::array<float, 6> cell{};
    int32_t group = 0, failMode = 0, status = 0;
    ccpmapin((dir_ / "none.map").string(), {4, 4, 4}, fileGrid, cell, group, failMode, 0, status);
    EXPECT_EQ(status, -1);
    EXPECT_LT(failMode, 0);
    // A file on another grid: reported, read on its own grid.
    const std::array<int32_t, 3> g{6, 4, 8};
    const std::vector<float> map = Map(g);
    ASSERT_EQ(WriteCcp4Map(1, map.data(), g, (dir_ / "o.map").string()), 0);
    ccpmapin((dir_ / "o.map").string(), {6, 4, 10}, fileGrid, cell, group, failMode, 0, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(fileGrid, g);
    EXPECT_NE(Listing().find("CCP4MAPIN - map grid sizes are inconsistent"), std::string::npos);
}

// Numbered maps beside the project: "<.bin name before .bin>_CCP4_NN.map"
// in P 1; numbers outside 0..99 write nothing.
TEST_F(Ccp4MapsTest, NumberedMapsAreNamedAfterTheProjectAndWrittenInP1) {
    DataSectionContext.BinStem = (dir_ / "lyso_task1").string();
    for (const auto& [number, suffix] : std::vector<std::pair<int32_t, std::string>>{{0, "_CCP4_00.map"}, {9, "_CCP4_09.map"},
                                                                                     {10, "_CCP4_10.map"}, {99, "_CCP4_99.map"}}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(NumberedMapFileName(number), DataSectionContext.BinStem + suffix);
    }
    Group("P 21 21 21", 7.0f, 8.0f, 9.0f, 90.0f);
    MapGrids.MapGrid = {10, 12, 14};
    const std::vector<float> map = Map(MapGrids.MapGrid);
    WriteNumberedMap(map.data(), 11);
    EXPECT_EQ(SymmetryData.spaceGroupNumber, 19);
    EXPECT_NE(Listing().find(" ... exporting map in CCP4 format ...  MapNumber =   11"), std::string::npos);
    std::array<int32_t, 3> fileGrid{};
    std::array<float, 6> cell{};
    int32_t group = 0, failMode = 1, status = 0;
    ccpmapin(NumberedMapFileName(11), MapGrids.MapGrid, fileGrid, cell, group, failMode, 0, status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(group, 1);
    EXPECT_NEAR(Maps.MapsDensity(3, 2, 1), map[static_cast<std::size_t>((1 * 12 + 2) * 10 + 3)], 1e-3);
    for (int32_t number : {-1, 100}) {
        SCOPED_TRACE(number);
        WriteNumberedMap(map.data(), number);
        EXPECT_FALSE(fs::exists(NumberedMapFileName(number)));
    }
    EXPECT_NE(Listing().find("ERROR: MapNumber  must be in range 0-99"), std::string::npos);
    DataSectionContext.BinStem.clear();
}

TEST_F(Ccp4MapsTest, GemmiReadsTheSameCellGridSymmetryAndValues) {
    if (std::system("/usr/bin/python3 -c 'import gemmi' >/dev/null 2>&1") != 0) GTEST_SKIP() << "python3-gemmi not installed";
    // P 1 21/n 1: its own operators, not those of P 1 21/c 1.
    Group("P 1 21/n 1", 6.9f, 14.6f, 9.7f, 90.64f);
    const std::array<int32_t, 3> g{12, 24, 16};
    const std::vector<float> map = Map(g);
    const std::string file = (dir_ / "n.map").string();
    ASSERT_EQ(WriteCcp4Map(0, map.data(), g, file), 0);
    const std::string script = (dir_ / "read.py").string(), out = (dir_ / "out.txt").string();
    std::ofstream(script) << "import sys, gemmi\n"
                             "m = gemmi.read_ccp4_map(sys.argv[1])\n"
                             "m.setup(float('nan'))\n"
                             "g = m.grid\n"
                             "ops = sorted(op.triplet() for op in gemmi.GroupOps([gemmi.Op(m.header_str(257 + 20 * i, 80).strip().lower()) for i in range(m.header_i32(24) // 80)]))\n"
                             "with open(sys.argv[2], 'w') as f:\n"
                             "    print(g.nu, g.nv, g.nw, round(g.unit_cell.a, 3), round(g.unit_cell.beta, 2), g.spacegroup.number, file=f)\n"
                             "    print(' '.join(ops), file=f)\n"
                             "    print(sum(abs(g.get_value(i, j, k) * g.unit_cell.volume - ((((k * g.nv + j) * g.nu + i) * 37) % 101 - 40)) for i in range(g.nu) for j in range(g.nv) for k in range(g.nw)), file=f)\n";
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script + " " + file + " " + out).c_str()), 0);
    std::ifstream in(out);
    int nu = 0, nv = 0, nw = 0, number = 0;
    float a = 0, beta = 0;
    in >> nu >> nv >> nw >> a >> beta >> number;
    EXPECT_EQ(nu, 12);
    EXPECT_EQ(nv, 24);
    EXPECT_EQ(nw, 16);
    EXPECT_NEAR(a, 6.9f, 1e-3);
    EXPECT_NEAR(beta, 90.64f, 1e-2);
    EXPECT_EQ(number, 14);
    std::string line;
    std::getline(in, line);
    std::getline(in, line);
    EXPECT_NE(line.find("-x+1/2,y+1/2,-z+1/2"), std::string::npos) << line;
    double diff = 1;
    in >> diff;
    EXPECT_LT(diff, 0.5);
}

} // namespace
} // namespace mapstest
