// Permitted origin shifts and the reference map work file.
#include "MapsTestSupport.h"

#include <filesystem>

#include "core/maps/ReferenceMap.h"
#include "core/reflections/DataSection.h"

namespace mapstest {
namespace {

class ReferenceMapTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        OriginShiftTable.Reset();
    }
};

TEST_F(ReferenceMapTest, GeneralShiftsFollowThePolarAxes) {
    struct Case {
        std::array<int32_t, 3> polar;
        int count;
        std::array<float, 3> second;
    } cases[] = {{{0, 0, 0}, 8, {0, 0, 0.5f}}, {{0, 1, 0}, 4, {0, 256, 0.5f}}, {{1, 1, 1}, 1, {0, 0, 0}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        OriginShiftTable.Reset();
        for (int a = 1; a <= 3; ++a) SymmetryData.mapPolarFlags(a) = c.polar[static_cast<std::size_t>(a - 1)];
        FillGeneralOriginShifts();
        EXPECT_EQ(OriginShiftTable.Count, c.count);
        if (c.count > 1) {
            for (int a = 0; a < 3; ++a) EXPECT_EQ(OriginShiftTable.Shift[static_cast<std::size_t>(a)][1], c.second[static_cast<std::size_t>(a)]);
        }
    }
    EXPECT_EQ(OriginShiftTable.Shift[0][0], 256.0f);
}

TEST_F(ReferenceMapTest, TheMapFileReadsBackAndAFailureLeavesTheProgramUp) {
    MapGrids.MapGrid = {3, 4, 5};
    AllocMappa(1);
    for (std::size_t i = 0; i < Mappa.MapCurrent.size(); ++i) Mappa.MapCurrent.data()[i] = static_cast<float>(i) * 0.5f;
    const std::vector<float> map(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    const std::string stem = ::testing::TempDir() + "vek_refmap";
    DataSectionContext.ProjectStem = stem;
    ASSERT_EQ(Scrivi_Mappa_Vera(1), 0);
    EXPECT_EQ(std::filesystem::file_size(stem + ".pat"), map.size() * sizeof(float));
    Mappa.MapCurrent.fill(0.0f);
    ASSERT_EQ(Leggi_Mappa_Vera(1), 0);
    EXPECT_TRUE(std::equal(map.begin(), map.end(), Mappa.MapCurrent.data()));
    // Kind 2 outside test mode writes nothing.
    EXPECT_EQ(Scrivi_Mappa_Vera(2), 0);
    EXPECT_FALSE(std::filesystem::exists(stem + ".mpt"));
    EXPECT_EQ(Leggi_Mappa_Vera(2), -1);
    EXPECT_NE(Listing().find("Errore in Leggi_Mappa_Vera"), std::string::npos);
    DataSectionContext.ProjectStem = "/nonexistent/dir/x";
    EXPECT_EQ(Scrivi_Mappa_Vera(1), -1);
    EXPECT_NE(Listing().find("Errore in Scrivi_Mappa_Vera"), std::string::npos);
    std::filesystem::remove(stem + ".pat");
    DataSectionContext.ProjectStem.clear();
}

TEST_F(ReferenceMapTest, ZeroingAroundAtomsClearsTheWholeSphereInAnObliqueCell) {
    SetCellEdges(6.0f, 6.0f, 6.0f, 90, 125, 90);
    InterpretGroup("P 1");
    MapGrids.MapGrid = {18, 18, 18};
    AllocMappa(1);
    AllocPeakTable(10);
    AtomCounts.AtomCount = 1;
    Atomi.AtPosition(1, 1) = 0.0f; // a corner: the sphere wraps over all eight
    Atomi.AtPosition(2, 1) = 0.0f;
    Atomi.AtPosition(3, 1) = 0.0f;
    Mappa.MapCurrent.fill(1.0f);
    ZeroMapAroundAtoms(2.0f, Mappa.MapCurrent.data());
    for (int k = 0; k < 18; ++k)
        for (int j = 0; j < 18; ++j)
            for (int i = 0; i < 18; ++i) {
                Vec3f diff;
                const bool inside = ShortestDistance(Vec3f(i / 18.0f, j / 18.0f, k / 18.0f), Vec3f(0, 0, 0), diff) <= 1.999f;
                if (inside) {
                    ASSERT_EQ(Mappa.MapCurrent(i, j, k), 0.0f) << i << " " << j << " " << k;
                }
            }
    EXPECT_EQ(Mappa.MapCurrent(17, 17, 17), 0.0f);
    EXPECT_EQ(Mappa.MapCurrent(9, 9, 9), 1.0f);
    ReleasePeakTable();
}

} // namespace
} // namespace mapstest
