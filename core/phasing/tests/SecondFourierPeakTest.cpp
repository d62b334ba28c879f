// The second Fourier peak of a Patterson solution: the peaks near the first
// position or on special positions are passed over, the best score wins,
// and its symmetry-minimum map is built.
#include "core/phasing/SecondFourierPeak.h"

#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>
#include <vector>

#include "core/data/WorkSets.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"
#include "core/maps/ReferenceMap.h"

namespace vek {
namespace {

using namespace mapstest;

class SecondFourierPeak : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
        OriginShiftTable.Reset();
        PattersonAtomList.Reset();
        AllocPeakTable(250);
    }
    void TearDown() override {
        ReleasePeakTable();
        PeakSearchSettings.Reset();
        FourierSetup.Reset();
        OriginShiftTable.Reset();
        PattersonAtomList.Reset();
        if (MapPatterson.Map1.allocated()) MapPatterson.Map1.Release();
        MapsTest::TearDown();
    }
    // P 1 21 1 (10 x 12 x 8 Å), the current map of blobs at the positions
    // and their images, and a Patterson map of one value everywhere.
    void Maps(const std::vector<std::pair<Vec3f, float>>& peaks, float patterson) {
        SetCellEdges(10, 12, 8);
        InterpretGroup("P 1 21 1");
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = 12;
        MapModule.GridStep = -0.3f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        const auto& g = MapGrids.MapGrid;
        Mappa.MapCurrent.fill(0.0f);
        for (const auto& [p, h] : peaks)
            for (int n = 1; n <= SymmetryData.generalPositionCount; ++n) {
                const Vec3f q = ApplySymmetryOperator(n, p(1), p(2), p(3));
                for (int k = 0; k < g[2]; ++k)
                    for (int j = 0; j < g[1]; ++j)
                        for (int i = 0; i < g[0]; ++i) {
                            Vec3f d(static_cast<float>(i) / static_cast<float>(g[0]) - q(1),
                                    static_cast<float>(j) / static_cast<float>(g[1]) - q(2),
                                    static_cast<float>(k) / static_cast<float>(g[2]) - q(3));
                            const float dx = 10 * (d(1) - std::round(d(1))), dy = 12 * (d(2) - std::round(d(2))),
                                        dz = 8 * (d(3) - std::round(d(3)));
                            Mappa.MapCurrent(i, j, k) += h * std::exp(-(dx * dx + dy * dy + dz * dz) / (2 * 0.09f));
                        }
            }
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        FourierSetup.ExpectedAtoms = 100;
        PeakSearchSettings.StructureSizeClass = 2;
        if (MapPatterson.Map1.allocated()) MapPatterson.Map1.Release();
        MapPatterson.Map1.Allocate(g[0], g[1], g[2]);
        MapPatterson.Map1.fill(patterson);
        Mappa.MapSecond.fill(-1.0f);
        OriginShiftTable.Count = 1;
        PattersonAtomList.Atoms = {Vec3f(0.1f, 0.2f, 0.3f)};
    }
};

TEST_F(SecondFourierPeak, ScoresOfAConstantPattersonMap) {
    Maps({}, 2.0f);
    // One atom: the smallest value over the two operators; the sum over
    // the operators for the one shift, both signs.
    EXPECT_FLOAT_EQ(SymmetryMinimumScore(Vec3f(0.3f, 0.1f, 0.6f), 1), 2.0f);
    EXPECT_FLOAT_EQ(SymmetrySumMaximum(Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.3f, 0.1f, 0.6f), 1), 4.0f);
    PattersonAtomList.Atoms.clear();
    EXPECT_EQ(SymmetryMinimumScore(Vec3f(0.3f, 0.1f, 0.6f), 1), 0.0f);
    OriginShiftTable.Count = 0;
    EXPECT_EQ(SymmetrySumMaximum(Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.3f, 0.1f, 0.6f), 1), 0.0f);
    // Negative sums give 0.
    OriginShiftTable.Count = 1;
    MapPatterson.Map1.fill(-1.0f);
    EXPECT_EQ(SymmetrySumMaximum(Vec3f(0.1f, 0.2f, 0.3f), Vec3f(0.3f, 0.1f, 0.6f), 1), 0.0f);
}

TEST_F(SecondFourierPeak, NearAndSpecialPeaksArePassedOver) {
    // A peak next to the first position, one with z = 1/2 and one general;
    // the highest that passes wins with the constant score.
    const std::vector<std::pair<Vec3f, float>> peaks = {
        {Vec3f(0.12f, 0.21f, 0.3f), 10.0f}, {Vec3f(0.7f, 0.35f, 0.5f), 8.0f}, {Vec3f(0.4f, 0.6f, 0.85f), 5.0f}};
    const struct {
        int mode;
        Vec3f expected;
    } cases[] = {{1, Vec3f(0.4f, 0.6f, 0.85f)}, {3, Vec3f(0.7f, 0.35f, 0.5f)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        Maps(peaks, 2.0f);
        float x = 0.1f, y = 0.2f, z = 0.3f, score = 0;
        int32_t index = 0;
        FindSecondFourierPeak(x, y, z, c.mode, index, score);
        ASSERT_GT(index, 0);
        std::size_t which = 0;
        std::vector<Atom> expected = {{c.expected(1), c.expected(2), c.expected(3), 6}};
        EXPECT_LT(NearestAtomImage(Vec3f(x, y, z), expected, which), 0.2f);
        EXPECT_FLOAT_EQ(score, 2.0f * 4.0f);
        EXPECT_EQ(Mappa.MapSecond(1, 2, 3), 2.0f);  // the symmetry-minimum map
    }
    // The earlier form tests no special position: the highest peak beyond
    // 3 Å wins (z = 1/2 included), scored by the symmetry minimum alone.
    Maps(peaks, 2.0f);
    float x = 0.1f, y = 0.2f, z = 0.3f, score = 0;
    int32_t index = 0;
    FindSecondFourierPeakEarlier(x, y, z, 1, index, score);
    EXPECT_NEAR(z, 0.5f, 0.02f);
    EXPECT_FLOAT_EQ(score, 2.0f);
    EXPECT_NE(Listing().find("Fourier peak 2"), std::string::npos);
}

TEST_F(SecondFourierPeak, WithoutACandidateNothingChanges) {
    Maps({{Vec3f(0.12f, 0.21f, 0.3f), 10.0f}}, 2.0f);
    float x = 0.1f, y = 0.2f, z = 0.3f, score = 0;
    int32_t index = 5;
    FindSecondFourierPeak(x, y, z, 1, index, score);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(x, 0.1f);
    EXPECT_EQ(y, 0.2f);
    EXPECT_EQ(z, 0.3f);
    EXPECT_EQ(Mappa.MapSecond(1, 2, 3), -1.0f);
    EXPECT_NE(Listing().find("Second peak not found"), std::string::npos);
}

} // namespace
} // namespace vek
