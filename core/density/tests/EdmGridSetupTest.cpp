// The effective resolution of a data set and the EDM grid set-up.
#include "DensityTestSupport.h"

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/EdmGridSetup.h"
#include "core/density/EdmWorkArrays.h"
#include "core/reflections/ReflectionSymmetry.h"

#include <cmath>

namespace densitytest {
namespace {

class EdmGridSetup : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        ResolutionState.Reset();
        EdmWorkSizes.Reset();
    }
    void TearDown() override {
        AllocRiflessi(2);
        AllocMaptest(2);
        DensityTest::TearDown();
    }
    // A cubic P 1 cell of 10 A with every reflection of d >= 1 A
    // (one of each Friedel pair), or every other one of those with half.
    void Data(bool half) {
        SetCellEdges(10, 10, 10);
        InterpretGroup("P 1");
        std::vector<std::array<int, 3>> hkl;
        int k2 = 0;
        for (int h = -10; h <= 10; ++h)
            for (int k = -10; k <= 10; ++k)
                for (int l = -10; l <= 10; ++l) {
                    const bool first = h > 0 || (h == 0 && (k > 0 || (k == 0 && l > 0)));
                    if (!first || h * h + k * k + l * l > 100) continue;
                    if (half && (k2++ % 2 == 1)) continue;
                    hkl.push_back({h, k, l});
                }
        const int n = static_cast<int>(hkl.size());
        ReflectionStoreSize.nreflDim = n;
        AllocRiflessi(1);
        for (int i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), ii) = hkl[ii - 1][static_cast<std::size_t>(c - 1)];
            Riflessi.sinTheta2(ii) = ReflectionS2Of(hkl[ii - 1][0], hkl[ii - 1][1], hkl[ii - 1][2]);
        }
        ReflectionCounts.nrefl = n;
        ReflectionCounts.ResolutionLimit = 1.0f;
        ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = 40;
    }
};

TEST_F(EdmGridSetup, CompleteAndHalfData) {
    Data(false);
    ASSERT_EQ(PrepareEdmGrid(0), 0) << Listing();
    const auto& S = ResolutionState;
    EXPECT_EQ(S.expectedCount, static_cast<int64_t>(4.0f * 3.14159265f * 1000.0f / 3.0f));
    EXPECT_NEAR(S.completeness, 1.0f, 0.01f);
    EXPECT_NEAR(S.effectiveResolution, 1.0f, 0.01f);
    // The index limits of the measured data, the grid and the work sizes.
    EXPECT_EQ(ReflectionCounts.HklMax[0], 10);
    EXPECT_EQ(ResolutionState.savedIndexLimits[0], 40);
    EXPECT_NEAR(ReflLimits.MaxS2, 0.25f, 1e-5f);
    const auto& g = MapGrids.MapGrid;
    EXPECT_GT(g[0], 0);
    EXPECT_EQ(EdmWorkSizes.FftBoxSize, static_cast<int64_t>(g[0]) * g[1] * (g[2] + 2));
    EXPECT_GT(EdmWorkSizes.SphereTermCount, 0);
    EXPECT_EQ(EdmControl.SigmaASet, 0); // no generated reflections
    EXPECT_EQ(EdmControl.MacrocycleCount, 1);
    EXPECT_EQ(EdmControl.MacrocycleCycles[1], 50);
    EXPECT_EQ(ResolutionState.firstUse, 1);

    AllocRiflessi(2);
    Data(true);
    ASSERT_EQ(PrepareEdmGrid(0), 0);
    EXPECT_NEAR(S.completeness, 0.5f, 0.01f);
    EXPECT_NEAR(S.effectiveResolution, 1.0f / std::pow(0.5f, 0.3333f), 0.01f);
    EXPECT_EQ(ResolutionState.firstUse, 2);
}

TEST_F(EdmGridSetup, KeptLimitsAndRefusals) {
    Data(false);
    ResolutionState.keepIndexLimits = 1;
    ReflLimits.MaxS2 = 0.1f;
    ASSERT_EQ(PrepareEdmGrid(0), 0);
    EXPECT_EQ(ReflectionCounts.HklMax[0], 40);
    EXPECT_EQ(ReflLimits.MaxS2, 0.1f);
    // No reflections, or a resolution sphere without a lattice point.
    const int n = ReflectionCounts.nrefl;
    ReflectionCounts.nrefl = 0;
    EXPECT_EQ(PrepareEdmGrid(0), -1);
    ReflectionCounts.nrefl = n;
    ReflectionCounts.ResolutionLimit = 1.0e4f;
    EXPECT_EQ(PrepareEdmGrid(0), -1);
    EXPECT_TRUE(std::isfinite(ResolutionState.effectiveResolution));
}

TEST_F(EdmGridSetup, PerturbationGridOfTheMeasuredData) {
    Data(false);
    ASSERT_EQ(SetUpPerturbationGrid(), 0);
    EXPECT_EQ(ReflectionCounts.HklMax[0], 10);
    EXPECT_NEAR(ReflLimits.MaxS2, 0.25f, 1e-5f);
    EXPECT_TRUE(Mappa.MapCurrent.allocated());
    const auto& g = MapGrids.MapGrid;
    EXPECT_EQ(Mappa.MapCurrent.size(), static_cast<std::size_t>(g[0]) * g[1] * g[2]);
    EXPECT_EQ(ResolutionState.trialReflections, static_cast<int32_t>(0.7f * static_cast<float>(ReflectionCounts.nrefl)));
    // Twice the triples of the sphere without the half of the plane l = 0
    // that has h < 0, or h = 0 and k <= 0 (the origin among them).
    int64_t triples = 0;
    for (int h = -10; h <= 10; ++h)
        for (int k = -10; k <= 10; ++k)
            for (int l = -10; l <= 10; ++l)
                if (h * h + k * k + l * l <= 100 && !(l == 0 && (h < 0 || (h == 0 && k <= 0)))) ++triples;
    EXPECT_EQ(EdmWorkSizes.SphereTermCount, 2 * triples);
    ReflectionCounts.nrefl = 7;
    ASSERT_EQ(SetUpPerturbationGrid(), 0);
    EXPECT_EQ(ResolutionState.trialReflections, 4);
    ReflectionCounts.nrefl = 0;
    EXPECT_EQ(SetUpPerturbationGrid(), -1);
}

} // namespace
} // namespace densitytest
