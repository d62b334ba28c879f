// Planar atoms and rings of a peak model; distance spread to the model.
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "core/data/ZubiModel.h"
#include "core/density/PlanarRings.h"

#include <filesystem>
#include <unistd.h>
#include "core/density/tests/DensityTestSupport.h"

namespace densitytest {
namespace {

class PlanarRingsTest : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        PlanarRings.Reset();
        SetCellEdges(20, 20, 20);
        SetOperators(OpsP1(), 0);
        metricMarker = -1;
        SetupCellMetric();
    }
    void TearDown() override {
        ReleasePeakTable();
        ZubiModel.ModelRecords.clear();
        ZubiModel.RecordsAllocated = false;
        DensityTest::TearDown();
    }
    // The Cartesian points (Å) as a peak list in the 20 Å cube, site factor 1.
    static void Load(const std::vector<Vec3f>& cartesian) {
        const int n = static_cast<int>(cartesian.size());
        AllocPeakTable(n);
        AtomCounts.AtomCount = n;
        for (int i = 1; i <= n; ++i) {
            for (int k = 1; k <= 3; ++k) Atomi.AtPosition(k, i) = cartesian[static_cast<std::size_t>(i - 1)](k) / 20.0f;
            Atomi.AtPosition(4, i) = 60000.0f;
            Atomi.AtPosition(5, i) = 1.0f;
        }
    }
    // A flat hexagon of 1.39 Å bonds around c, in the plane normal to z.
    static void Hexagon(const Vec3f& c, std::vector<Vec3f>& points) {
        for (int k = 0; k < 6; ++k) {
            const double a = k * M_PI / 3.0;
            points.push_back(c + Vec3f{static_cast<float>(1.39 * std::cos(a)), static_cast<float>(1.39 * std::sin(a)), 0});
        }
    }
    // A tetrahedral centre with four neighbours at 1.5 Å.
    static void Tetrahedron(const Vec3f& c, std::vector<Vec3f>& points) {
        const float e = 1.5f / std::sqrt(3.0f);
        points.push_back(c);
        for (Vec3f v : {Vec3f{e, e, e}, Vec3f{e, -e, -e}, Vec3f{-e, e, -e}, Vec3f{-e, -e, e}}) points.push_back(c + v);
    }
};

TEST_F(PlanarRingsTest, FlatRingsAreFoundAndOtherAtomsCleared) {
    std::vector<Vec3f> p;
    Hexagon({10, 10, 10}, p);         // atoms 1-6
    Tetrahedron({4, 4, 4}, p);         // atoms 7-11
    Hexagon({15, 4, 15}, p);          // atoms 12-17
    Load(p);
    EXPECT_EQ(DetectPlanarRings(), 2);
    for (int i = 1; i <= 17; ++i) {
        SCOPED_TRACE(i);
        const bool ring = i <= 6 || i >= 12;
        EXPECT_EQ(PlanarRings.PlanarFlag[static_cast<std::size_t>(i - 1)], ring ? 1.0f : 0.0f);
        EXPECT_EQ(PlanarRings.RingLabel[static_cast<std::size_t>(i - 1)], ring ? (i <= 6 ? 1.0f : 2.0f) : 0.0f);
        if (ring) {
            // Neighbours exactly in the plane: l2/l1 far above any real ratio.
            EXPECT_GT(Atomi.AtPosition(5, i), 100.0f);
            EXPECT_NEAR(std::fabs(PlanarRings.PlaneNormal[static_cast<std::size_t>(i - 1)](3)), 1.0f, 1e-3f);
            EXPECT_NEAR(Atomi.AtPosition(1, i), p[static_cast<std::size_t>(i - 1)](1) / 20.0f, 1e-6f);
        } else {
            for (int k = 1; k <= 5; ++k) EXPECT_EQ(Atomi.AtPosition(k, i), 0.0f);
        }
    }
    EXPECT_EQ(AtomCounts.AtomCount, 17);
    const std::string out = Listing();
    EXPECT_NE(out.find("anello    1 contiene    6 atomi"), std::string::npos);
    EXPECT_NE(out.find("anello    2 contiene    6 atomi"), std::string::npos);
    EXPECT_NE(out.find("numero totale di atomi coinvolti"), std::string::npos);
    EXPECT_NE(out.find("planarsel.map): no map grid"), std::string::npos);
    // Each hexagon atom has five neighbours within 3 Å; the tetrahedron's
    // centre four, its corners four (the centre and three corners).
    EXPECT_NE(out.find("volum     1    5"), std::string::npos);
    EXPECT_NE(out.find("volum     7    4"), std::string::npos);
}

TEST_F(PlanarRingsTest, RingAcrossTheCellEdgeUsesLatticeImages) {
    std::vector<Vec3f> p;
    Hexagon({0.5f, 10, 10}, p);
    for (Vec3f& x : p)
        if (x(1) < 0) x(1) += 20.0f;
    Load(p);
    EXPECT_EQ(DetectPlanarRings(), 1);
    for (int i = 1; i <= 6; ++i) EXPECT_EQ(PlanarRings.RingLabel[static_cast<std::size_t>(i - 1)], 1.0f) << i;
}

TEST_F(PlanarRingsTest, SeedWithOnePlanarNeighbourFormsNoRing) {
    // Two flat centres 2.5 Å apart, each with three end atoms 2.5 Å away
    // (the ends have one neighbour only): both centres are planar, but the
    // first has one planar neighbour and the second none after it.
    std::vector<Vec3f> p{{10, 10, 10}, {12.5f, 10, 10}};
    for (float a : {180.0f, 100.0f, 260.0f}) {
        const float r = a * static_cast<float>(M_PI) / 180.0f;
        p.push_back(Vec3f{10 + 2.5f * std::cos(r), 10 + 2.5f * std::sin(r), 10});
        p.push_back(Vec3f{12.5f - 2.5f * std::cos(r), 10 + 2.5f * std::sin(r), 10});
    }
    Load(p);
    EXPECT_EQ(DetectPlanarRings(), 0);
    for (int i = 1; i <= 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PlanarRings.PlanarFlag[static_cast<std::size_t>(i - 1)], i <= 2 ? 1.0f : 0.0f);
        EXPECT_EQ(PlanarRings.RingLabel[static_cast<std::size_t>(i - 1)], 0.0f);
    }
    const std::string out = Listing();
    EXPECT_NE(out.find(" uffa1                    1"), std::string::npos) << out;
    EXPECT_NE(out.find(" uffa1                    2"), std::string::npos);
}

// The model map of the atoms, the planar ones weighted by their l2/l1, goes
// to the envelope array and to "planarsel.map" in the working directory.
TEST_F(PlanarRingsTest, ModelMapOfThePlanarAtomsIsWritten) {
    std::vector<Vec3f> p;
    Hexagon({10, 10, 10}, p);
    Tetrahedron({4, 4, 4}, p);
    Load(p);
    for (int i = 1; i <= static_cast<int>(p.size()); ++i) Atomi.AtCode(i) = 10000;
    CrystalData.nSpecies = 1;
    CrystalData.speciesA(1) = {6.0f, 0.0f, 0.0f, 0.0f};
    CrystalData.speciesB(1) = {0.0f, 0.0f, 0.0f, 0.0f};
    ReflectionCounts.WilsonB = 3.0f;
    MapGrids.MapGrid = {40, 40, 40};
    AllocMappa(2);
    AllocMappa(1);
    const auto here = std::filesystem::current_path();
    const auto dir = std::filesystem::temp_directory_path() / ("vek_planarsel_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    std::filesystem::current_path(dir);
    EXPECT_EQ(DetectPlanarRings(), 1);
    std::filesystem::current_path(here);
    const auto file = dir / "planarsel.map";
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_GT(std::filesystem::file_size(file), 1024u + 4u * 40 * 40 * 40 - 1);
    std::filesystem::remove_all(dir);
    // Density at the ring atoms (site factor l2/l1 > 100) far above that of
    // the tetrahedron (site factor 1 when the map is made, cleared after),
    // none far away.
    const auto at = [](const Vec3f& c) { return Mappa.MapThird(static_cast<int>(std::lround(c(1) * 2)) % 40, static_cast<int>(std::lround(c(2) * 2)) % 40, static_cast<int>(std::lround(c(3) * 2)) % 40); };
    EXPECT_GT(at(p[0]), 10.0f);
    EXPECT_GT(at(p[6]), 0.0f);
    EXPECT_LT(at(p[6]), at(p[0]) / 50.0f);
    EXPECT_EQ(Mappa.MapThird(0, 0, 30), 0.0f);
}

TEST_F(PlanarRingsTest, NoAtomListIsRefused) {
    EXPECT_EQ(DetectPlanarRings(), -1);
}

TEST_F(PlanarRingsTest, DistanceSpreadOverSymmetryImages) {
    // Model atoms at x = -0.05 (the inversion image of P) and 0.15; P at 0.05.
    AtomCounts.AtomCount = 2;
    ZubiModel.ModelRecords.resize(1);
    ZubiModel.RecordsAllocated = true;
    CurrentModel = 1;
    auto& layer = ZubiModel.Record(1).MrAtomLayer5;
    layer.Allocate(5, 2, 1);
    layer(1, 1, 1) = -0.05f;
    layer(1, 2, 1) = 0.15f;
    struct Case {
        int centro;
        float limit;
        float spread;
    };
    for (const Case c : {Case{0, 3.0f, 0.0f}, Case{1, 3.0f, 1.0f}, Case{1, 1.5f, 0.0f}, Case{0, 1.5f, 0.0f}}) {
        SCOPED_TRACE(::testing::Message() << c.centro << " " << c.limit);
        SetOperators(OpsP1(), c.centro);
        float s = -1.0f;
        DistanceSpreadToModel(0.05f, 0.0f, 0.0f, c.limit, s);
        EXPECT_NEAR(s, c.spread, 1e-4f);
    }
}

} // namespace
} // namespace densitytest
