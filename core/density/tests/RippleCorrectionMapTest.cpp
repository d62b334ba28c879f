// The correction map of the truncation ripples. A complete P 1 set to
// d_min = 1 A with unit coefficients and zero phases is the image of a
// point atom, 3 (sin x - x cos x) / x^3 with x = 2 pi r / d_min: its first
// zero at 0.715 d_min, its first minimum at 0.917 d_min and its first
// positive ripple at 1.448 d_min.
#include "DensityTestSupport.h"

#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"
#include "core/density/RippleCorrectionMap.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/PeakSearch.h"

#include <cmath>

namespace densitytest {
namespace {

class RippleMap : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        FourierSetup.Reset();
        PeakSearchSettings.Reset();
        RippleCorrection.Reset();
        AllocPeakTable(300);
    }
    void TearDown() override {
        ReleasePeakTable();
        AllocCorrMod(2);
        AllocRiflessi(2);
        DensityTest::TearDown();
    }
    // A cubic P 1 cell of edge a with every reflection of d >= 1 A (one
    // of each Friedel pair) and a grid of step a / grid.
    int Prepare(const char* symbol, float a, int grid) {
        SetCellEdges(a, a, a);
        InterpretGroup(symbol);
        std::vector<std::array<int, 3>> hkl;
        const int m = static_cast<int>(a);
        for (int h = -m; h <= m; ++h)
            for (int k = -m; k <= m; ++k)
                for (int l = -m; l <= m; ++l) {
                    const bool half = h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)));
                    if (half && static_cast<float>(h * h + k * k + l * l) <= a * a) hkl.push_back({h, k, l});
                }
        const int n = static_cast<int>(hkl.size());
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        for (int i = 1; i <= n; ++i)
            for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), static_cast<std::size_t>(i)) = hkl[static_cast<std::size_t>(i - 1)][static_cast<std::size_t>(c - 1)];
        ReflectionCounts.nrefl = n;
        ReflectionCounts.ResolutionLimit = 1.0f;
        for (int k = 0; k < 3; ++k) ReflectionCounts.HklMax[k] = m;
        MapGrids.MapGrid = {grid, grid, grid};
        AllocMappa(2);
        AllocMappa(1);
        MapModule.MapGridMode = 1;
        int32_t control = 0;
        SetUpFourier(control);
        MapModule.MapGridMode = 0;
        FourierSetup.ExpectedAtoms = 100;
        return n;
    }
};

TEST_F(RippleMap, PointAtomRipplesOfACompleteSphere) {
    const float a = 10.0f;
    const int grid = 50;
    const float step = a / static_cast<float>(grid);
    const Vec3f t2 = SymmetryData.trans(1);
    Prepare("P 1", a, grid);
    int32_t count = 0, status = 0;
    CreaMappaCorrezione(-99, count, status);
    ASSERT_EQ(status, 0) << Listing();
    const auto& T = RippleCorrection;
    EXPECT_EQ(count, ReflectionCounts.nrefl);
    EXPECT_NEAR(T.FirstNegativeDistance, 0.917f, step);
    EXPECT_NEAR(T.FirstPositiveRipple, 1.448f, step);
    ASSERT_GT(T.FirstEntry, 0);
    EXPECT_NEAR(T.Entries[static_cast<std::size_t>(T.FirstEntry - 1)][0], 0.715f, step);
    // The half width of the central peak: 3 (sin x - x cos x) / x^3 = 1/2
    // at x = 2.4 (r = 0.38 d_min).
    EXPECT_NEAR(T.Sigma1, 0.38f, step);
    // Correction values: minus the ripple relative to the peak, zero inside
    // the first zero and beyond the radius; the first minimum of the
    // profile is -0.0893 of the peak.
    float deepest = 0;
    for (int e = 1; e <= T.EntryCount; ++e) {
        const auto& x = T.Entries[static_cast<std::size_t>(e - 1)];
        if (x[0] < 0.70f || x[0] > T.Radius) EXPECT_EQ(x[1], 0.0f) << x[0];
        deepest = std::max(deepest, x[1]);
        if (e > 1) EXPECT_GE(x[0], T.Entries[static_cast<std::size_t>(e - 2)][0]);
    }
    EXPECT_NEAR(deepest, 0.0893f, 0.02f);
    EXPECT_GT(T.Radius, 1.2f);
    EXPECT_EQ(T.RadiusKept, T.Radius);
    EXPECT_GE(T.LastEntry, T.FirstEntry);
    EXPECT_LE(T.LastEntry, T.EntryCount);
    // The operators have their translations back; the work set is gone.
    EXPECT_EQ(SymmetryData.trans(1)(1), t2(1));
    EXPECT_FALSE(CorrMod.GridValues1.allocated());
}

// The translations are put back also when a peak search finds nothing.
TEST_F(RippleMap, TranslationsComeBackWhenNoPeakIsFound) {
    Prepare("P 1 21 1", 6.0f, 24);
    const Vec3f t2 = SymmetryData.trans(2);
    ASSERT_GT(t2(2), 0.4f);
    for (std::size_t i = 1; i <= Riflessi.hkl.cols(); ++i) Riflessi.hkl(1, i) = Riflessi.hkl(2, i) = Riflessi.hkl(3, i) = 0;
    int32_t count = 0, status = 0;
    CreaMappaCorrezione(-99, count, status);
    EXPECT_NE(status, 0);
    EXPECT_EQ(SymmetryData.trans(2)(2), t2(2));
}

// The radial distances, computed plane by plane, are those of each point
// to the nearest equivalent of the centre, and the same on every call.
TEST_F(RippleMap, RadialDistancesArePointByPointDistances) {
    Prepare("P 21 21 21", 8.0f, 40);
    std::vector<float> a, b;
    float ma = 0, mb = 0;
    RadialDistances(40, 40, 40, {0.1f, 0.2f, 0.3f}, a, ma);
    for (std::size_t i = 0; i < a.size(); i += 997) {
        const int x = static_cast<int>(i % 40), y = static_cast<int>((i / 40) % 40), z = static_cast<int>(i / 1600);
        EXPECT_EQ(a[i], EquivalentDistance({x / 40.0f, y / 40.0f, z / 40.0f}, {0.1f, 0.2f, 0.3f}));
    }
    RadialDistances(40, 40, 40, {0.1f, 0.2f, 0.3f}, b, mb);
    EXPECT_EQ(a, b);
    EXPECT_EQ(ma, mb);
    EXPECT_GT(ma, 0.0f);
}

} // namespace
} // namespace densitytest

#include "core/data/Riflessi.h"
#include "core/data/WorkSets.h"

namespace densitytest {
namespace {

TEST(KeepLargestWeights, ThresholdAtTheKthWeight) {
    ReflectionStoreSize.nreflDim = 6;
    AllocRiflessi(1);
    auto& w = Riflessi.phaseWeight;
    const float v[6] = {0.9f, 0.5f, 0.7f, 0.5f, -0.2f, 0.1f};
    for (int i = 1; i <= 6; ++i) w(i) = v[i - 1];
    KeepLargestWeights(6, 3); // third largest 0.5: both 0.5 kept
    EXPECT_EQ(w(2), 0.5f);
    EXPECT_EQ(w(4), 0.5f);
    EXPECT_EQ(w(6), 0.0f);
    KeepLargestWeights(6, 9); // k beyond n: only the negative goes
    EXPECT_EQ(w(5), 0.0f);
    EXPECT_EQ(w(1), 0.9f);
    KeepLargestWeights(0, 1);
    EXPECT_EQ(w(1), 0.9f);
    AllocRiflessi(2);
    ReflectionStoreSize.Reset();
}

// The correction table around one peak of the working map: -0.1 of the
// height within 0.5 A, +0.2 from 0.5 to 1 A, nothing beyond.
TEST_F(RippleMap, CorrectionAroundOnePeak) {
    Prepare("P 1", 6.0f, 30);
    auto& M = MappaCorrezione.CorrectionMap2;
    M.Allocate(30, 30, 30);
    M.fill(0.0f);
    M(10, 12, 15) = 4.0f;
    M(11, 12, 15) = 2.0f;
    auto& T = RippleCorrection;
    T.Reset();
    T.Entries[0] = {0.5f, -0.1f};
    T.Entries[1] = {1.0f, 0.2f};
    T.EntryCount = 2, T.FirstEntry = 1, T.LastEntry = 2, T.Radius = 1.0f;
    T.GridPerAngstrom = {5.0f, 5.0f, 5.0f};
    T.GridStep = {1.0f / 30, 1.0f / 30, 1.0f / 30};
    Grid3 before = M;
    std::array<float, 3> position{11.2f / 30, 12.3f / 30, 14.8f / 30};
    float height = 0;
    AddPeakRippleCorrection(position, height, 0.5f);
    // Moved to the local maximum.
    EXPECT_FLOAT_EQ(position[0], 10.0f / 30);
    EXPECT_FLOAT_EQ(position[2], 15.0f / 30);
    EXPECT_EQ(height, 4.0f);
    for (int k = 0; k < 30; ++k)
        for (int j = 0; j < 30; ++j)
            for (int i = 0; i < 30; ++i) {
                const float d = 0.2f * std::sqrt(static_cast<float>((i - 10) * (i - 10) + (j - 12) * (j - 12) + (k - 15) * (k - 15)));
                const float added = M(i, j, k) - before(i, j, k);
                const float expect = d < 0.5f ? -0.1f * 4 * 0.5f : d < 1.0f - 1e-5f ? 0.2f * 4 * 0.5f : d <= 1.0f + 1e-5f ? added : 0.0f;
                ASSERT_NEAR(added, expect, 1e-5f) << i << " " << j << " " << k;
            }
    // A height at 1e-10 or below changes nothing.
    M.fill(0.0f);
    M(10, 12, 15) = 1.0e-11f;
    AddPeakRippleCorrection(position, height, 1.0f);
    EXPECT_EQ(M(10, 12, 14), 0.0f);
    M.Release();
}

} // namespace
} // namespace densitytest
