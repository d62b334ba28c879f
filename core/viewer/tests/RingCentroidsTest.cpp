// Ring centroids of a model: the rings of sucrose and a flat hexagon,
// their centroids against the means worked out by hand from the atoms,
// planarity, the report and the hand-over to the viewer.
#include "core/crystal/CrystalData.h"
#include "core/crystal/ElementTable.h"
#include "core/crystal/SymmetryData.h"
#include "core/model/StructureFiles.h"
#include "core/viewer/ModelTransfer.h"
#include "core/viewer/RingCentroids.h"
#include "core/viewer/ViewerServices.h"

#include <glib/gstdio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <set>
#include <sstream>
#include <unistd.h>

namespace vek {
namespace {

std::string Trim(std::string s) {
    s.erase(s.find_last_not_of(' ') + 1);
    s.erase(0, s.find_first_not_of(' '));
    return s;
}

TEST(RingCentroids, SucroseHasItsPyranoseAndFuranoseRingsAtTheirMeans) {
    if (ElementTable.count == 0)
        ASSERT_EQ(ReadElementConfiguration(std::string(VEK_SOURCE_DIR) + "/data/Vek.xen"), 0);
    CrystalData.Reset();
    SymmetryData = SymmetryDataBlock{};
    AtomArray atoms;
    BondArray bonds;
    int status = -1;
    ImportStructureFile(std::string(VEK_SOURCE_DIR) + "/core/model/tests/fixtures/sucrose.res", 0, atoms, bonds, false,
                        status);
    ASSERT_EQ(status, 0);
    const std::vector<RingCentroid> rings = RingCentroids(atoms, bonds);
    ASSERT_EQ(rings.size(), 2u);
    // The means of the ring atoms' coordinates of the file, by hand.
    struct Expected {
        std::set<std::string> labels;
        std::array<double, 3> centre;
    };
    const Expected expected[2] = {
        {{"C11", "C12", "C13", "C14", "C15", "O10"}, {2.791836 / 6, 2.538123 / 6, 2.008707 / 6}},
        {{"C22", "C23", "C24", "C25", "O20"}, {1.083535 / 5, 3.984287 / 5, 0.584892 / 5}}};
    for (const Expected& e : expected) {
        SCOPED_TRACE(*e.labels.begin());
        const auto ring = std::find_if(rings.begin(), rings.end(), [&](const RingCentroid& r) {
            std::set<std::string> labels;
            for (int32_t a : r.Atoms) labels.insert(Trim(atoms[static_cast<std::size_t>(a - 1)].Label));
            return labels == e.labels;
        });
        ASSERT_NE(ring, rings.end());
        for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(ring->Position[k], e.centre[k], 2e-6);
        EXPECT_FALSE(ring->Planar); // puckered sugar rings
    }
    std::ostringstream report;
    WriteCentroidReport(atoms, rings, report);
    EXPECT_NE(report.str().find(" Rings found: 2"), std::string::npos) << report.str();
    EXPECT_NE(report.str().find("not planar"), std::string::npos);
    EXPECT_NE(report.str().find("    2    0.21671    0.79686    0.11698"), std::string::npos) << report.str();
}

// Hand-over records of the viewer stand-in.
struct Received {
    int cleared = 0, ended = 0;
    std::vector<std::array<float, 3>> positions;
    std::vector<std::vector<int32_t>> atoms;
} received;

TEST(RingCentroids, AFlatHexagonGoesToTheViewerAndAChainClearsIt) {
    CrystalData.Reset();
    for (int k = 1; k <= 3; ++k) CrystalData.cell(k) = 10.0f;
    for (int k = 4; k <= 6; ++k) CrystalData.cell(k) = 90.0f;
    AtomArray atoms;
    BondArray bonds;
    for (int k = 0; k < 6; ++k) {
        AtomRecord a;
        a.X = 0.3f + 0.14f * static_cast<float>(std::cos(k * M_PI / 3));
        a.Y = 0.6f + 0.14f * static_cast<float>(std::sin(k * M_PI / 3));
        a.Z = 0.25f;
        a.Label = "C" + std::to_string(k + 1);
        atoms.push_back(a);
        bonds.push_back(MakeBond(k + 1, (k + 1) % 6 + 1, 1.4f));
    }
    AtomRecord tail; // a substituent outside the ring
    tail.X = 0.58f;
    tail.Y = 0.6f;
    tail.Z = 0.25f;
    tail.Label = "C7";
    atoms.push_back(tail);
    bonds.push_back(MakeBond(1, 7, 1.4f));

    ViewerServiceTable table;
    table.ClearCentroids = [] { ++received.cleared; };
    table.AddCentroid = [](int, const float* p, int count, const int32_t* a) {
        received.positions.push_back({p[0], p[1], p[2]});
        received.atoms.emplace_back(a, a + count);
    };
    table.EndCentroids = [] { ++received.ended; };
    InstallViewerServices(&table);
    ViewerModelSlots.Reset();
    ViewerModelSlots(2).Atoms = atoms;
    ViewerModelSlots(2).Bonds = bonds;
    char folder[] = "/tmp/centroidsXXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    char* previous = g_get_current_dir();
    ASSERT_EQ(chdir(folder), 0);
    received = Received{};
    EXPECT_EQ(FindCentroids(2), 1);
    EXPECT_EQ(received.cleared, 1);
    EXPECT_EQ(received.ended, 1);
    ASSERT_EQ(received.positions.size(), 1u);
    EXPECT_NEAR(received.positions[0][0], 0.3f, 1e-6);
    EXPECT_NEAR(received.positions[0][1], 0.6f, 1e-6);
    EXPECT_NEAR(received.positions[0][2], 0.25f, 1e-6);
    std::vector<int32_t> ring = received.atoms[0];
    std::sort(ring.begin(), ring.end());
    EXPECT_EQ(ring, (std::vector<int32_t>{1, 2, 3, 4, 5, 6}));
    std::ifstream report("centroids.out");
    std::stringstream text;
    text << report.rdbuf();
    EXPECT_NE(text.str().find("6 atoms, planar"), std::string::npos) << text.str();

    // Without rings the viewer's list is only cleared; no viewer window
    // (model 0) does nothing.
    bonds.erase(bonds.begin());
    ViewerModelSlots(2).Bonds = bonds;
    received = Received{};
    EXPECT_EQ(FindCentroids(2), 0);
    EXPECT_EQ(received.cleared, 1);
    EXPECT_EQ(received.ended, 1);
    EXPECT_TRUE(received.positions.empty());
    received = Received{};
    EXPECT_EQ(FindCentroids(0), 0);
    EXPECT_EQ(received.cleared, 0);
    ASSERT_EQ(chdir(previous), 0);
    g_free(previous);
    std::remove((std::string(folder) + "/centroids.out").c_str());
    g_rmdir(folder);
    InstallViewerServices(nullptr);
    ViewerModelSlots.Reset();
}

} // namespace
} // namespace vek
