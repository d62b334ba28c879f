// Peak reports and ripple shells of the current map.
#include "core/phasing/MapPeakReports.h"

#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <vector>

#include "core/maps/FourierSetup.h"
#include "core/maps/MapLevels.h"
#include "core/phasing/ReferenceStructure.h"
#include "core/maps/PeakSearch.h"

#include <unistd.h>

namespace vek {
namespace {

using namespace mapstest;

class MapPeakReports : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
        AllocPeakTable(250);
    }
    void TearDown() override {
        ReleasePeakTable();
        PeakSearchSettings.Reset();
        FourierSetup.Reset();
        MapsTest::TearDown();
    }
    // A cubic P 1 cell of edge a on a grid of about 0.3 Å, the map of
    // narrow blobs at the given points (x along a, Å) and heights.
    void BlobMap(float a, const std::vector<std::pair<float, float>>& blobs) {
        SetCellEdges(a, a, a);
        InterpretGroup("P 1");
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = 12;
        MapModule.GridStep = -0.3f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        const auto& g = MapGrids.MapGrid;
        for (int k = 0; k < g[2]; ++k)
            for (int j = 0; j < g[1]; ++j)
                for (int i = 0; i < g[0]; ++i) {
                    auto wrap = [&](int n, int m) { return a * static_cast<float>(std::min(n, m - n)) / static_cast<float>(m); };
                    float v = 0;
                    for (const auto& [x, h] : blobs) {
                        float dx = a * static_cast<float>(i) / static_cast<float>(g[0]) - x;
                        dx -= a * std::round(dx / a);
                        const float r2 = dx * dx + wrap(j, g[1]) * wrap(j, g[1]) + wrap(k, g[2]) * wrap(k, g[2]);
                        v += h * std::exp(-r2 / (2 * 0.3f * 0.3f));
                    }
                    Mappa.MapCurrent(i, j, k) = v;
                }
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        FourierSetup.ExpectedAtoms = 100;
        PeakSearchSettings.StructureSizeClass = 2;
    }
};

// A Patterson peak explained by the atom pairs of a trial structure read
// from its file; the weights come from the elements of the labels.
TEST_F(MapPeakReports, PattersonPeakExplainedByTheTrialStructure) {
    SetCellEdges(10, 10, 10);
    InterpretGroup("P 1");
    namespace fs = std::filesystem;
    const fs::path keep = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("vek_peaks_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::current_path(dir);
    int32_t count = -1;
    float sum = -1;
    // No file: nothing found.
    ExplainPattersonPeak(0.2f, 0.0f, 0.2f, 1, count, sum);
    EXPECT_EQ(count, 0);
    std::ofstream("runt_Bbr1A.fra") << "! trial structure\n> two bromines\nBR1 0.1 0.2 0.3\nBr2 1.3 0.2 0.1\n"
                                       "C1 0.5 0.5 0.5\nX9 0.5 0.7 0.5\n";
    ExplainPattersonPeak(0.2f, 0.0f, 0.2f, 1, count, sum);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sum, 1225.0f);
    ASSERT_EQ(PeakCheckAtoms.size(), 4u);
    EXPECT_FLOAT_EQ(PeakCheckAtoms[1].X[0], 0.3f);  // reduced into the cell
    // C1 - X9: X9 takes the weight of C1 (6 x 6); the atoms read before stay.
    ExplainPattersonPeak(0.0f, 0.2f, 0.0f, 0, count, sum);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(sum, 36.0f);
    const std::string out = Listing();
    EXPECT_NE(out.find(" PICCO PATTERSON"), std::string::npos);
    EXPECT_NE(out.find(" Picco Br * Br"), std::string::npos);
    fs::current_path(keep);
    fs::remove_all(dir);
    PeakCheckAtoms.clear();
}

TEST_F(MapPeakReports, MapStatisticsAndPeakReport) {
    BlobMap(20.0f, {{2.0f, 10.0f}, {6.0f, 5.0f}});
    int32_t status = 0;
    ReportMapPeaks(1, status);
    ASSERT_EQ(status, 0);
    EXPECT_NEAR(MapLevels.MapMaximum, 10.0f, 0.5f);
    EXPECT_GE(MapLevels.MapMinimum, -0.01f);
    EXPECT_GT(MapLevels.MapSigma, 0.0f);
    ASSERT_GE(MapPeakCartesian.size(), 2u);
    EXPECT_NEAR(MapPeakCartesian[0][0], 2.0f, 0.1f);  // the highest peak, 2 Å along a
    EXPECT_NEAR(MapPeakCartesian[1][0], 6.0f, 0.1f);
    const std::string out = Listing();
    EXPECT_NE(out.find(" PICCO"), std::string::npos);
    // flag 0: the search only.
    MapPeakCartesian.clear();
    ReportMapPeaks(0, status);
    EXPECT_TRUE(MapPeakCartesian.empty());
}

TEST_F(MapPeakReports, ReferenceAtomsFromTheirFile) {
    SetCellEdges(10, 20, 30);
    const std::string file =
        (std::filesystem::temp_directory_path() / ("vek_reference_" + std::to_string(::getpid()) + ".fra")).string();
    std::ofstream(file) << "! reference\n> model\nC1 0.1 0.2 0.3\nO2 0.5 0.5 0.5\n" << static_cast<char>(26) << "\nN3 0 0 0\n";
    ReferenceSettings.ReferenceStructureFile = file;
    int32_t status = 0;
    ReadReferenceAtoms(status);
    EXPECT_EQ(status, -1);
    ASSERT_EQ(ReferenceAtoms.Labels.size(), 2u);  // the lines after character 26 are not read
    EXPECT_EQ(ReferenceAtoms.Labels[1], "O2");
    EXPECT_NEAR(ReferenceAtoms.Orthogonal[0](3), 9.0f, 1e-3f);  // 0.3 of 30 Å along c
    std::remove(file.c_str());
    // A file that cannot be opened: nothing read.
    ReferenceAtoms.Reset();
    ReadReferenceAtoms(status);
    EXPECT_TRUE(ReferenceAtoms.Labels.empty());
    ReferenceSettings.Reset();
    ReferenceAtoms.Reset();
}

TEST_F(MapPeakReports, DifferenceVariantsOfTwoPositions) {
    SetCellEdges(10, 20, 30);
    std::array<float, 8> lengths{};
    std::array<float, 24> parts{};
    VectorCombinations({0.1f, 0.2f, 0.3f}, {0.4f, 0.1f, 0.3f}, lengths, parts);
    // d = (0.3, -0.1, 0): the other choices -0.7, 0.9 and 1; x slowest.
    const float x[2] = {0.3f, -0.7f}, y[2] = {-0.1f, 0.9f}, z[2] = {0.0f, 1.0f};
    for (int v = 0; v < 8; ++v) {
        SCOPED_TRACE(v);
        const float vx = x[v / 4], vy = y[(v / 2) % 2], vz = z[v % 2];
        EXPECT_NEAR(lengths[static_cast<std::size_t>(v)], std::sqrt(100 * vx * vx + 400 * vy * vy + 900 * vz * vz), 1e-3f);
        EXPECT_NEAR(parts[static_cast<std::size_t>(v)], std::fabs(vx), 1e-6f);
        EXPECT_NEAR(parts[static_cast<std::size_t>(8 + v)], std::fabs(vy), 1e-6f);
        EXPECT_NEAR(parts[static_cast<std::size_t>(16 + v)], std::fabs(vz), 1e-6f);
    }
}

// Ripple shells along a line from the origin: +10 at 0, then alternately
// negative and positive blobs 1 Å apart.
TEST_F(MapPeakReports, RippleShellsBoundTheRippleRegion) {
    BlobMap(20.0f, {{0.0f, 10.0f}, {1.5f, -3.0f}, {2.5f, 2.0f}, {3.5f, -1.5f}, {4.5f, 1.2f}, {5.5f, -1.0f},
                    {6.5f, 0.8f}, {7.5f, -0.6f}});
    ReflectionCounts.PhasesPresent = 1;
    const std::vector<float> before(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size());
    float limit = 9.0f;
    int32_t status = 0;
    RippleShellLimit(limit, 0, status);
    ASSERT_EQ(status, 0);
    // Shells: positive 2.5, 4.5, 6.5 and negative 3.5, 5.5, 7.5 Å.
    EXPECT_NEAR(limit, 0.5f * (5.5f + 6.5f), 0.1f);
    const std::string out = Listing();
    EXPECT_NE(out.find("distanza ripple #     3 positivo"), std::string::npos) << out;
    EXPECT_NE(out.find(" ALIM ="), std::string::npos);
    // The map is as it was.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), Mappa.MapCurrent.data()));
    // A limit reached by the first shells: unchanged, and still written.
    limit = 3.0f;
    RippleShellLimit(limit, 0, status);
    EXPECT_EQ(limit, 3.0f);
}

TEST_F(MapPeakReports, RipplesAroundAPeakAreDampedBySign) {
    BlobMap(10.0f, {});
    ReflectionCounts.ResolutionLimit = 1.0f;
    const auto& g = MapGrids.MapGrid;
    auto at = [&](float x) { return static_cast<int>(std::lround(x * static_cast<float>(g[0]) / 10.0f)); };
    auto reset = [&] {
        Mappa.MapCurrent.fill(1.0f);
        Mappa.MapCurrent(at(3.0f), 0, 0) = -1.0f;
    };
    // Along x from a peak at the origin: r = 0 and 1 Å are centre points,
    // the term G at 1.5 Å is positive, at 1.0 Å negative.
    const int i15 = at(1.5f), i10 = at(1.0f);
    const float r15 = 10.0f * static_cast<float>(i15) / static_cast<float>(g[0]);
    const float q = 6.2831853f * r15;
    const float G15 = 3.0f * (std::sin(q) - q * std::cos(q)) / (q * q * q);
    ASSERT_GT(G15, 0.0f);
    reset();
    DampRipplesAroundPeak(0, 0, 0, 1.0f, 0);
    EXPECT_EQ(Mappa.MapCurrent(0, 0, 0), 1.0f);
    EXPECT_EQ(Mappa.MapCurrent(i10, 0, 0), 1.0f);  // closer than 1.01 Å
    EXPECT_FLOAT_EQ(Mappa.MapCurrent(i15, 0, 0), 0.8f);
    EXPECT_EQ(Mappa.MapCurrent(at(3.0f), 0, 0), -1.0f);  // negative values stay
    // The opposite sign damps the other ripples; keepCentre reaches 1 Å.
    reset();
    DampRipplesAroundPeak(0, 0, 0, -1.0f, 1);
    EXPECT_EQ(Mappa.MapCurrent(0, 0, 0), 1.0f);  // q = 0: no ripple term
    EXPECT_EQ(Mappa.MapCurrent(i15, 0, 0), 1.0f);
    if (i10 > 0) {
        const float r = 10.0f * static_cast<float>(i10) / static_cast<float>(g[0]);
        const float s = 6.2831853f * r;
        const float G = 3.0f * (std::sin(s) - s * std::cos(s)) / (s * s * s);
        EXPECT_FLOAT_EQ(Mappa.MapCurrent(i10, 0, 0), G < 0 ? 0.8f : 1.0f);
    }
}

TEST_F(MapPeakReports, DistancesFromTheFirstPeak) {
    BlobMap(20.0f, {{0.0f, 10.0f}, {3.0f, 5.0f}});
    FourierSetup.PeakCountTable[0] = 2;
    int32_t reflections = 0, status = 0;
    SearchMapPeaks(-1, 0, reflections, status);
    ASSERT_EQ(status, 0);
    ASSERT_GE(AtomCounts.AtomCount, 2);
    PeakDistancesFromFirst(0, 0, 0);
    const std::string out = Listing();
    EXPECT_NE(out.find(" PICCO"), std::string::npos);
    // The second peak 3 Å from the origin's only image.
    const auto row = out.find("     2)");
    ASSERT_NE(row, std::string::npos) << out;
    const std::string line = out.substr(row, out.find('\n', row) - row);
    EXPECT_NEAR(std::stof(line.substr(62, 10)), 3.0f, 0.05f) << line;
    EXPECT_EQ(line.substr(72), "     1");
    // A list of one peak: the first line only.
    AtomCounts.AtomCount = 1;
    PeakDistancesFromFirst(0, 0, 0);
    const std::string twice = Listing();
    EXPECT_EQ(twice.find("     2)", row + 1), std::string::npos);
    EXPECT_NE(twice.find("     1)", row), std::string::npos);
}

} // namespace
} // namespace vek
