// The skeleton-guided peak model: the thinning of the skeleton points, the
// filter of peaks by their distance to the skeleton, and the whole cycle on
// the map of sucrose (the 23 non-hydrogen atoms of the published model in
// P 1 21 1), whose peaks on the skeleton are the known atoms.
#include "DensityTestSupport.h"

#include "core/crystal/CrystalData.h"
#include "core/data/Atomi.h"
#include "core/data/ModelCounts.h"
#include "core/data/ReflectionBlocks.h"
#include "core/density/ElementTyping.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/density/SkeletonMapControl.h"
#include "core/maps/AtomDensityMap.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/Skeleton.h"
#include "core/reflections/DataSection.h"

#include <cmath>
#include <filesystem>

namespace densitytest {
namespace {

TEST(SkeletonThinning, ClosePointsWithinTenPlacesAreDropped) {
    struct Case {
        const char* what;
        std::vector<Vec3f> points;
        std::vector<float> weights;
        int32_t dropped;
        std::size_t left;
    } cases[] = {
        {"apart", {{0, 0, 0}, {1.5f, 0, 0}, {3, 0, 0}}, {3, 3, 3}, 0, 3},
        {"close neighbour", {{0, 0, 0}, {0.5f, 0, 0}, {3, 0, 0}}, {3, 3, 3}, 1, 2},
        // A point eleven places on is not compared, however close.
        {"eleven places on",
         {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {15, 0, 0}, {20, 0, 0}, {25, 0, 0}, {30, 0, 0}, {35, 0, 0}, {40, 0, 0},
          {45, 0, 0}, {50, 0, 0}, {0.2f, 0, 0}},
         std::vector<float>(12, 2.0f), 0, 12},
        // A dropped point drops nothing itself.
        {"chain of close points", {{0, 0, 0}, {0.6f, 0, 0}, {1.2f, 0, 0}}, {3, 3, 3}, 1, 2},
        // Weight 0.01 takes part in the comparisons but goes when the list
        // is packed; below 0.01 it takes no part.
        {"weight 0.01", {{0, 0, 0}, {5, 0, 0}, {5.5f, 0, 0}}, {0.01f, 0.01f, 2}, 1, 0},
        {"weight below 0.01", {{0, 0, 0}, {5, 0, 0}, {5.5f, 0, 0}}, {2, 0.005f, 2}, 0, 3},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ThinSkeletonPoints(c.points, c.weights), c.dropped);
        EXPECT_EQ(c.points.size(), c.left);
        EXPECT_EQ(c.weights.size(), c.left);
    }
}

class SkeletonPeaks : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        SpeciesCounts.Reset();
        SkeletonParameters.Reset();
        Bones.Reset();
    }
    void TearDown() override {
        AllocAtomi(2);
        AtomCounts.Reset();
        ImportState.Reset();
        SpeciesCounts.Reset();
        Bones.Reset();
        if (Skeleton.SkeletonGrid.allocated()) Skeleton.SkeletonGrid.Release();
        DataSectionContext.ProjectStem.clear();
        DensityTest::TearDown();
    }
};

// A peak exactly t from the skeleton stays; farther ones go, the others
// keep their order; without skeleton points every peak goes.
TEST_F(SkeletonPeaks, PeaksFartherThanTheLimitAreDropped) {
    Grid(40, 40, 40, 10, 10, 10);
    metricMarker = -1;
    SetupCellMetric();
    ImportState.AtomsPerAsu = 20.0f;
    AllocAtomi(1);
    const std::vector<std::array<float, 3>> peaks{{0.5f, 0.25f, 0.25f}, {0.75f, 0.25f, 0.25f}, {0.25f, 0.5f, 0.25f},
                                                  {0.25f, 0.25f, 0.375f}};
    auto load = [&] {
        for (std::size_t j = 1; j <= peaks.size(); ++j) {
            for (int c = 1; c <= 3; ++c) Atomi.AtPosition(c, j) = peaks[j - 1][static_cast<std::size_t>(c - 1)];
            Atomi.AtPosition(4, j) = static_cast<float>(j);
        }
        AtomCounts.AtomCount = static_cast<int32_t>(peaks.size());
    };
    const std::vector<Vec3f> skeleton{{2.5f, 2.5f, 2.5f}};
    struct Case {
        float t;
        int32_t dropped;
        std::vector<float> heights;  // the peaks kept, by their height
    } cases[] = {{2.5f, 1, {1, 3, 4}}, {2.49f, 3, {4}}, {1.25f, 3, {4}}, {1.24f, 4, {}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        load();
        EXPECT_EQ(FilterPeaksBySkeleton(skeleton, c.t), c.dropped);
        ASSERT_EQ(AtomCounts.AtomCount, static_cast<int32_t>(c.heights.size()));
        for (std::size_t j = 1; j <= c.heights.size(); ++j) EXPECT_EQ(Atomi.AtPosition(4, j), c.heights[j - 1]);
    }
    load();
    EXPECT_EQ(FilterPeaksBySkeleton({}, 3.0f), 4);
    EXPECT_EQ(AtomCounts.AtomCount, 0);
    EXPECT_NE(Listing().find("icont"), std::string::npos);
}

// The map of sucrose (B 3): the skeleton runs through the molecule, the
// peaks on it are its 23 atoms, the cycles add nothing far from it, and
// the typing by difference density fills the oxygens' places.
TEST_F(SkeletonPeaks, SucroseMapGivesTheKnownAtoms) {
    SetCellEdges(7.773f, 8.722f, 10.86f, 90, 103, 90);
    InterpretGroup("P 1 21 1");
    MapGrids.MapGrid = {26, 30, 36};
    AllocMappa(2);
    AllocMappa(1);
    float merge2 = 0;
    SetUpPeakSearch_Fixed(merge2);
    // Oxygens first (species 2), then carbons (species 1).
    const std::vector<std::array<float, 3>> oxygens{
        {0.368389f, 0.539239f, 0.377369f},  {0.391197f, 0.591047f, 0.171178f}, {0.316258f, 0.843499f, 0.212242f},
        {0.204581f, 0.620430f, -0.074205f}, {0.620706f, 0.702513f, 0.029751f}, {0.747321f, 0.502058f, 0.228826f},
        {-0.088909f, 0.840436f, -0.021863f}, {0.039391f, 0.699819f, 0.326643f}, {0.702843f, 0.190098f, 0.308936f},
        {0.286158f, 0.392266f, 0.581343f},  {0.355628f, 0.124353f, 0.348459f}};
    const std::vector<std::array<float, 3>> carbons{
        {0.485653f, 0.580517f, 0.300139f}, {0.369616f, 0.745723f, 0.124248f}, {0.214297f, 0.747393f, 0.007034f},
        {0.055412f, 0.771095f, 0.065305f}, {0.635492f, 0.463010f, 0.312734f}, {0.295586f, 0.385813f, 0.359166f},
        {0.127952f, 0.876577f, 0.176063f}, {0.442265f, 0.267283f, 0.373887f}, {0.543489f, 0.807283f, 0.103063f},
        {0.564451f, 0.302261f, 0.285412f}, {0.183947f, 0.366955f, 0.456924f}, {0.046743f, 0.856204f, 0.289093f}};
    CrystalData.nSpecies = 2;
    const int z[2] = {6, 8};
    const int inCell[2] = {24, 22};
    for (int s = 1; s <= 2; ++s) {
        CrystalData.speciesZ(s) = z[s - 1];
        CrystalData.speciesInCell(s) = inCell[s - 1];
        CrystalData.speciesA(s) = {static_cast<float>(z[s - 1]), 0.0f, 0.0f, 0.0f};
        CrystalData.speciesB(s) = {0.0f, 0.0f, 0.0f, 0.0f};
        CrystalData.speciesC(s) = 0.0f;
    }
    ImportState.AtomsPerAsu = 23.0f;
    ReflectionCounts.WilsonB = 3.0f;
    std::vector<std::array<float, 5>> rows;
    std::vector<float> b;
    std::vector<int32_t> codes;
    for (const auto& o : oxygens) rows.push_back({o[0], o[1], o[2], 0.0f, 1.0f}), codes.push_back(20000);
    for (const auto& c : carbons) rows.push_back({c[0], c[1], c[2], 0.0f, 1.0f}), codes.push_back(10000);
    b.assign(rows.size(), 3.0f);
    MapFromAtoms(0.0f, 2.5f, static_cast<int32_t>(rows.size()), rows, b, codes, Mappa.MapCurrent.data());
    Grid3 entry = Mappa.MapCurrent;
    const std::string stem = ::testing::TempDir() + "vek_skeleton_peaks";
    DataSectionContext.ProjectStem = stem;
    const int32_t rings = SkeletonMapControl();
    for (const char* suffix : {"_mask_sk.map", "_mask_sk_new.map", "_skeleton.pdb"}) std::filesystem::remove(stem + suffix);
    std::filesystem::remove("planarsel.map");
    EXPECT_GE(rings, 0);
    // The ring analysis clears the atoms that are not planar; the current
    // map is the model map of the atoms as the cycles left them. It is the
    // map of sucrose: every known atom, typed near enough to give back the
    // observed map.
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    const std::size_t points = entry.size();
    for (std::size_t p = 0; p < points; ++p) {
        const double x = entry.data()[p], y = Mappa.MapCurrent.data()[p];
        sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
    }
    const double m = static_cast<double>(points);
    const double cc = (sxy - sx * sy / m) / std::sqrt((sxx - sx * sx / m) * (syy - sy * sy / m));
    EXPECT_GT(cc, 0.9);
    // At least the 23 atoms; the oxygens fill the places the cell content
    // gives them (22 x 23 / 46 = 11), the rest stay carbon.
    EXPECT_GE(AtomCounts.AtomCount, 23);
    EXPECT_EQ(SpeciesCounts.count[1], 11);
    EXPECT_EQ(SpeciesCounts.count[0] + SpeciesCounts.count[1], AtomCounts.AtomCount);
    // The observed map is kept in the second map.
    for (std::size_t p = 0; p < entry.size(); p += 53) ASSERT_EQ(Mappa.MapSecond.data()[p], entry.data()[p]) << p;
    for (const char* text : {"controllo skeleton", "mappa def     ", "controllo", "icont", "occhio"})
        EXPECT_NE(Listing().find(text), std::string::npos) << text;
}

// Without a map or a skeleton nothing is built.
TEST_F(SkeletonPeaks, WithoutAMapNothingIsBuilt) {
    MapGrids.MapGrid = {20, 20, 20};
    EXPECT_EQ(SkeletonMapControl(), -1);
    Grid(20, 20, 20, 10, 10, 10);
    std::fill(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size(), 1.0f);
    EXPECT_EQ(SkeletonMapControl(), -1);
    EXPECT_NE(Listing().find("no skeleton of the map"), std::string::npos);
}

} // namespace
} // namespace densitytest
