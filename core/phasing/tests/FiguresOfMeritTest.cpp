#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/HistogramMatching.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

struct KernelFixture {
    int32_t n = 0, strong = 0;
    float res = 0;
    std::vector<float> e, ec, w, s2;
    float cc[4]{}, numRat = 0, weakMean = 0;
};

KernelFixture LoadKernelFixture() {
    KernelFixture f;
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/kernel_columns.txt");
    in >> f.n >> f.strong >> f.res;
    for (int32_t i = 0; i < f.n; ++i) {
        float a, b, c, d;
        in >> a >> b >> c >> d;
        f.e.push_back(a);
        f.ec.push_back(b);
        f.w.push_back(c);
        f.s2.push_back(d);
    }
    in >> f.cc[0] >> f.cc[1] >> f.cc[2] >> f.cc[3] >> f.numRat >> f.weakMean;
    return f;
}

FomKernelColumns Columns(const KernelFixture& f) {
    FomKernelColumns c;
    c.nrefl = f.n;
    c.ResolutionLimit = f.res;
    c.SizeClass = 2;
    c.NormAmplitude.vec() = f.e;
    c.SinThetaLambdaSq.vec() = f.s2;
    c.PhaseWeight.assign(static_cast<std::size_t>(f.n), 0.5f);
    c.PhaseDeg.assign(static_cast<std::size_t>(f.n), 90);
    return c;
}

class FiguresOfMerit : public PhasingListingTest {
protected:
    void SetUp() override {
        FomState.Reset();
        FomInputs.Reset();
        FomKernelServices.Reset();
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        FomKernelServices.Reset();
    }
    // The modified map gives the fixture's amplitudes, the weights the
    // fixture's weights.
    void InstallFixtureServices(const KernelFixture& f) {
        FomKernelServices.ModifiedMap = [f](FomKernelColumns& c, int32_t, int32_t, float percMap) {
            EXPECT_FLOAT_EQ(percMap, 0.035f);
            c.ModMapAmplitude.vec() = f.ec;
            return true;
        };
        FomKernelServices.NewWeights = [f](FomKernelColumns& c, FomWeightRule) {
            c.NewWeight.vec() = f.w;
            return true;
        };
    }
};

TEST_F(FiguresOfMerit, KernelCorrelationsAndRatAgreeWithNumpy) {
    const KernelFixture f = LoadKernelFixture();
    InstallFixtureServices(f);
    FomKernelColumns c = Columns(f);
    const std::vector<float> weightsBefore = c.PhaseWeight.vec();
    FomInputs.WorkingReflectionCount = f.strong;
    ASSERT_TRUE(FFomKernel(c, 1));
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k + 1);
        EXPECT_NEAR(FomState.CC(k + 1), f.cc[k], 1e-5);
    }
    EXPECT_NEAR(FomState.numRAT, f.numRat, 1e-5);
    EXPECT_NEAR(FomState.denomRAT, f.weakMean, 1e-5);
    EXPECT_NEAR(FomState.RAT, f.numRat / f.weakMean, 1e-4);
    EXPECT_FLOAT_EQ(FomState.CC(10), FomState.CC(2) + 3 * FomState.CC(4));
    EXPECT_FLOAT_EQ(FomState.CClarge_cur, FomState.CC(10));
    EXPECT_FLOAT_EQ(FomState.RatCCall, FomState.CC(1));
    EXPECT_EQ(c.PhaseWeight.vec(), weightsBefore);
    EXPECT_FLOAT_EQ(c.MapCoefficient(1), 0.5f * f.e[0]);

    // Mode 0 keeps the coefficients and marks RatCCall undefined.
    const float cc1 = FomState.CC(1);
    FomState.CC(1) = 0.123f;
    ASSERT_TRUE(FFomKernel(c, 0));
    EXPECT_FLOAT_EQ(FomState.CC(1), 0.123f);
    EXPECT_FLOAT_EQ(FomState.RatCCall, NoFigure);
    EXPECT_NE(cc1, 0.123f);
}

TEST_F(FiguresOfMerit, WeakClassBoundsTheRatDenominator) {
    const KernelFixture f = LoadKernelFixture();
    struct Case {
        const char* name;
        float weakScale;   // multiplies the weak amplitudes
        int32_t strong;
        float denom;
    } cases[] = {
        {"no weak class", 1.0f, 60, 0.1f},
        {"mean above 1 gives 0.5", 3.0f, 25, 0.5f},
        {"tiny mean bounded at 0.1", 0.1f, 25, 0.1f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        KernelFixture g = f;
        for (int32_t i = k.strong; i < g.n; ++i) g.ec[static_cast<std::size_t>(i)] *= k.weakScale;
        InstallFixtureServices(g);
        FomKernelColumns c = Columns(g);
        FomInputs.WorkingReflectionCount = k.strong;
        ASSERT_TRUE(FFomKernel(c, 1));
        EXPECT_NEAR(FomState.denomRAT, k.denom, 1e-6);
        if (k.strong == g.n) EXPECT_FLOAT_EQ(FomState.CC(4), 0.0f);
    }
}

TEST_F(FiguresOfMerit, ImportedModelWorksOnSeventyPercent) {
    const KernelFixture f = LoadKernelFixture();
    InstallFixtureServices(f);
    FomKernelColumns c = Columns(f);
    FomInputs.ImportKind = 1;
    ASSERT_TRUE(FFomKernel(c, 1));
    EXPECT_EQ(FomInputs.WorkingReflectionCount, 42);
}

TEST_F(FiguresOfMerit, FFomWorkedExample) {
    struct Case {
        int32_t large;
        float ffom0, trial;
    } cases[] = {{0, 1.2f, 0.6f}, {1, 1.0954451f, 0.5477226f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.large);
        FomState.Reset();
        FomState.FOMOLD = {0.2f, 0.3f, 1.5f, 0, 0};
        FomState.CCall_cur = 0.4f;
        FomState.CClarge_cur = 0.6f;
        FomState.RAT = 3.0f;
        FomInputs.LargeStructureFlag = k.large;
        FomInputs.FFomScale = 2.0f;
        FFomFromKernelState(0);
        EXPECT_NEAR(FomState.FFom0, k.ffom0, 1e-5);
        EXPECT_NEAR(FomState.TrialFom, k.trial, 1e-5);
    }
    FomInputs.LargeStructureFlag = 0;
    FomKernelColumns c;
    ComputeFFomPair(c, 0);
    EXPECT_NEAR(FomState.TrialFom, 8.0f * std::sqrt(0.4f), 1e-5);  // FFom2 ~ 5.06
    EXPECT_EQ(Listing(), "");  // no trace without reference phases
}

TEST_F(FiguresOfMerit, FiguresWithoutUsableReferencesAreUndefined) {
    struct Case {
        const char* name;
        std::array<float, 5> old;
    } cases[] = {
        {"product near zero", {0.0f, 0.3f, 1.5f, 0, 0}},
        {"fallback reference", {NoFigure, 0.3f, 1.5f, 0, 0}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FomState.Reset();
        FomState.FOMOLD = k.old;
        FomState.CCall_cur = 0.4f;
        FomState.CClarge_cur = 0.6f;
        FomState.RAT = 3.0f;
        FFomFromKernelState(0);
        EXPECT_FLOAT_EQ(FomState.FFom0, NoFigure);
        FomKernelColumns c;
        ComputeFFomPair(c, 0);
        EXPECT_FLOAT_EQ(FomState.TrialFom, NoFigure);
    }
}

TEST_F(FiguresOfMerit, TraceLinesInTestMode) {
    FomInputs.ReferencePhasesFlag = 1;
    FomState.FOMOLD = {0.2f, 0.3f, 1.5f, 0, 0};
    FomState.CCall_cur = 0.4f;
    FomState.CClarge_cur = 0.6f;
    FomState.RAT = 3.0f;
    FFomFromKernelState(1);
    FomInputs.P1Working = 1;
    FomKernelColumns c;
    ComputeFFomPair(c, 0);
    const std::string s = Listing();
    EXPECT_NE(s.find(" Random numFFom,denomFFom,diffCC   1.20000   0.30000   0.30000\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" Relax FFom1, FFom2, dumpFFom   8.00000   5.05964   0.63246\n"), std::string::npos) << s;
    EXPECT_NE(s.find(" Relax FFom2, NewRat   5.05964 -99.90000\n"), std::string::npos) << s;
}

TEST_F(FiguresOfMerit, NewRatioStrongOverWeakThird) {
    FomKernelColumns c;
    c.nrefl = 10;
    c.NormAmplitude.vec() = {2, 2, 2, 1, 1, 1, 1, 0.5f, 0.5f, 0.5f};
    EXPECT_FLOAT_EQ(NewRatio(c, 1), NoFigure);  // no reference yet
    EXPECT_FLOAT_EQ(NewRatio(c, 0), 0.0f);
    EXPECT_NEAR(FomState.NewRatRef, 4.0f / 0.189f, 1e-4);  // first three only
    // One huge amplitude is capped at 4 after rescaling.
    FomKernelColumns big;
    big.nrefl = 30;
    big.NormAmplitude.assign(30, 1.0f);
    NewRatio(big, 0);
    big.ModMapAmplitude.assign(30, 1.0f);
    big.ModMapAmplitude(1) = 100.0f;
    const float k = 30.0f / (10000.0f + 29.0f);
    const float top = (16.0f + 9 * k) / 10, bottom = k;
    EXPECT_NEAR(NewRatio(big, 1), top / bottom * 0.189f, 1e-2);
    c.ModMapAmplitude.assign(10, 0.0f);
    EXPECT_FLOAT_EQ(NewRatio(c, 1), NoFigure);
    FomKernelColumns tiny;
    tiny.nrefl = 2;
    tiny.NormAmplitude.vec() = {1, 1};
    tiny.ModMapAmplitude.vec() = {1, 1};
    NewRatio(tiny, 0);
    EXPECT_FLOAT_EQ(NewRatio(tiny, 1), NoFigure);
}

TEST(ObservedE2BinsPlan, CountsAndSizes) {
    struct Case {
        int32_t n, nstr, sizeClass, nb, size, first;
    } cases[] = {
        {5000, 400, 2, 125, 40, 40},
        {4750, 95, 1, 475, 10, 10},   // rounding up would leave bin 1 at -220
        {1001, 5000, 1, 2, 501, 500},
        {60, 5, 1, 4, 15, 15},        // nstr below 10: steps of one, halved to the minimum
        {300000, 20, 4, 498, 602, 806},
        {5, 40, 3, 1, 5, 5},          // fewer than the minimum: one bin
        {0, 40, 3, 0, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.n);
        int32_t nb, size, first;
        PlanE2Bins(k.n, k.nstr, k.sizeClass, nb, size, first);
        EXPECT_EQ(nb, k.nb);
        EXPECT_EQ(size, k.size);
        EXPECT_EQ(first, k.first);
        if (nb > 0) EXPECT_EQ(first + (nb - 1) * size, k.n);
    }
}

TEST(ObservedE2BinsMatch, OwnDistributionComesBackAndOrderIsKept) {
    std::vector<float> e(200);
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = 0.05f + 0.013f * static_cast<float>((i * 37) % 200);
    E2BinsBlock bins;
    MakeE2Bins(e.data(), 200, 100, 1, bins);
    std::vector<float> v = e;
    MatchSquaredValues(v.data(), 200, bins);
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(v[i], e[i] * e[i], 1e-4) << i;
    // Calculated values on another scale follow the observed distribution.
    std::vector<float> calc(200);
    for (std::size_t i = 0; i < e.size(); ++i) calc[i] = 7.0f * e[i];
    MatchSquaredValues(calc.data(), 200, bins);
    for (std::size_t i = 0; i < e.size(); ++i) EXPECT_NEAR(calc[i], e[i] * e[i], 1e-3) << i;
    // A bin without spread maps its values to 0.
    std::vector<float> flat(200, 1.0f);
    MatchSquaredValues(flat.data(), 200, bins);
    EXPECT_FLOAT_EQ(flat[0], 0.0f);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

class FomReferences : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        FomState.Reset();
        FomInputs.Reset();
        FomKernelServices.Reset();
        // A modified map that follows the phases, weights that follow it.
        FomKernelServices.ModifiedMap = [](FomKernelColumns& c, int32_t, int32_t, float) {
            for (int32_t i = 1; i <= c.nrefl; ++i)
                c.ModMapAmplitude(i) = c.NormAmplitude(i) * (1.5f + std::cos(static_cast<float>(c.PhaseDeg(i)) * 0.0174533f));
            return true;
        };
        FomKernelServices.NewWeights = [](FomKernelColumns& c, FomWeightRule) {
            for (int32_t i = 1; i <= c.nrefl; ++i) c.NewWeight(i) = std::min(1.0f, 0.3f * c.ModMapAmplitude(i));
            return true;
        };
        cols.nrefl = 30;
        for (int32_t i = 1; i <= 30; ++i) cols.NormAmplitude.vec().push_back(3.0f - 0.09f * static_cast<float>(i));
        cols.SinThetaLambdaSq.assign(30, 0.01f);
        cols.PhaseDeg.assign(30, 7);
        cols.PhaseWeight.assign(30, 0.7f);
        FomInputs.WorkingReflectionCount = 10;
    }
    void TearDown() override {
        FomKernelServices.Reset();
        PhasingListingTest::TearDown();
    }
    FomKernelColumns cols;
};

TEST_F(FomReferences, RandomReferenceIsReproducibleAndLeavesTheGenerator) {
    FomInputs.RandomSeed = 12345;
    ASSERT_TRUE(RandomFomReference(cols));
    const auto first = FomState.FOMOLD;
    EXPECT_EQ(FomInputs.RandomSeed, 12345);
    for (int32_t i = 1; i <= 30; ++i) {
        EXPECT_EQ(cols.PhaseDeg(i), 0);
        EXPECT_EQ(cols.PhaseWeight(i), 0.0f);
    }
    FomInputs.RandomSeed = 999;
    ASSERT_TRUE(RandomFomReference(cols));
    EXPECT_EQ(FomState.FOMOLD, first);
    EXPECT_EQ(FomInputs.RandomSeed, 999);
    EXPECT_NE(first[0], 0.0f);
    EXPECT_FLOAT_EQ(FomState.FomTable(1, 3), FomState.RAT);
    EXPECT_EQ(FomState.NewRatRefSet, 1);
}

TEST_F(FomReferences, LevelsBySizeClassAndDirective) {
    struct Case {
        const char* name;
        int32_t sizeClass;
        float given;
        bool mr;
        float scale, stop, limit, stopRif, rif;
    } cases[] = {
        {"small", 2, -99.0f, false, 2.0f, 1.0f, 1.0f, 1.0f, 0.4f},
        {"large", 5, -99.0f, false, 1.0f, 3.0f, 3.0f, 3.0f, 1.9f},
        {"ffom 2.5", 2, 2.5f, false, 2.0f, 1.0f, 2.5f, 1.0f, 0.4f},
        {"replacement", 2, -99.0f, true, 1.0f, 3.0f, 3.0f, 3.0f, 1.9f},
        {"replacement, ffom 2.5", 6, 2.5f, true, 1.0f, 3.0f, 2.5f, 3.0f, 1.9f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        FomInputs.SizeClass = k.sizeClass;
        FomInputs.FfomGiven = k.given;
        FomInputs.FfomValue = k.given;
        FomState.FFomGoal = 0.4f;
        ASSERT_TRUE(k.mr ? RandomFomReferenceMr(cols) : RandomFomReference(cols));
        EXPECT_FLOAT_EQ(FomInputs.FFomScale, k.scale);
        EXPECT_FLOAT_EQ(FomInputs.stopFFom, k.stop);
        EXPECT_FLOAT_EQ(FomInputs.FFomLimit, k.limit);
        EXPECT_FLOAT_EQ(FomState.FFomStopRif, k.stopRif);
        EXPECT_FLOAT_EQ(FomState.FFomRif, k.rif);
        if (k.mr) EXPECT_FLOAT_EQ(FomState.Old(5), 1.0f);
    }
}

TEST_F(FomReferences, RestrictedPhasesTakeTheirAllowedValues) {
    cols.PhaseCode.assign(30, 1);
    cols.PhaseCode(3) = 7;   // 90 or 270
    cols.PhaseCode(4) = -1;  // 0 or 180
    for (int seed : {1, 67543, 424242}) {
        FomInputs.RandomSeed = seed;
        RandomTrialPhases(cols);
        EXPECT_TRUE(cols.PhaseDeg(3) == 90 || cols.PhaseDeg(3) == 270) << cols.PhaseDeg(3);
        EXPECT_TRUE(cols.PhaseDeg(4) == 360 || cols.PhaseDeg(4) == 180) << cols.PhaseDeg(4);
        for (int32_t i = 1; i <= 30; ++i) {
            EXPECT_GE(cols.PhaseDeg(i), 1);
            EXPECT_LE(cols.PhaseDeg(i), 360);
            EXPECT_EQ(cols.PhaseWeight(i), 1.0f);
        }
    }
}

} // namespace
} // namespace vek

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/data/WorkSetsPhasing.h"

namespace vek {
namespace {

TEST(ObservedE2BinsStore, BinsOfTheStoreAndTheirRebuild) {
    ReflectionCounts.Reset();
    ReflectionCounts.nrefl = 100;
    ReflectionCounts.NPhasing = 100;
    ReflectionCounts.SizeClass = 1;
    HistoStuff = HistoStuffSet{};
    HistoStuff.HistoE.Allocate(120, 0.0f);
    HistoStuff.HistoTable.Allocate(4, 120);
    if (!Riflessi.eObs.allocated()) Riflessi.eObs.Allocate(120, 0.0f);
    for (std::size_t i = 1; i <= 120; ++i) {
        Riflessi.eObs(i) = 0.02f * static_cast<float>(i);
        HistoStuff.HistoE(i) = Riflessi.eObs(i);
    }
    int32_t count = 0;
    ObservedE2Bins(count);
    EXPECT_EQ(count, 100);
    EXPECT_EQ(E2Bins.E2BinCount, 10);  // s = 10, 10 of 10
    EXPECT_FLOAT_EQ(HistoStuff.HistoTable(1, 1), 0.0004f);
    EXPECT_FLOAT_EQ(E2Bins.E2BinBounds[10], 4.0f);
    // The set grows to 120 reflections: the matching makes its bins again.
    ReflectionCounts.nrefl = 120;
    for (std::size_t i = 1; i <= 120; ++i) HistoStuff.HistoE(i) = 3.0f * Riflessi.eObs(i);
    MatchSquaredHistogram();
    EXPECT_EQ(E2Bins.ReflectionCount, 120);
    for (std::size_t i = 1; i <= 120; ++i) EXPECT_NEAR(HistoStuff.HistoE(i), Riflessi.eObs(i) * Riflessi.eObs(i), 1e-3) << i;
    HistoStuff = HistoStuffSet{};
    Riflessi.eObs.Release();
    ReflectionCounts.Reset();
    E2Bins.Reset();
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST(ReplacementFom, RotationClassesCostSignAndReferences) {
    FomState.Reset();
    FomInputs.Reset();
    MrFomData.Reset();
    // Calculated E² 4 (strong), 1.35 and 0.7 (neither), 0.25 (weak); a
    // row with observed E² of 7 or more never counts.
    MrFomData.RotationCalcE = {2.0f, std::sqrt(1.35f), std::sqrt(0.7f), 0.5f, 3.0f};
    MrFomData.RotationObsE = {1.0f, 1.0f, 1.0f, 1.0f, 3.0f};
    struct Case {
        float cost, fom;
    } cases[] = {{0.5f, 0.5f * 4.0f / 0.25f}, {-0.2f, -0.2f * 16.0f}};
    for (const auto& k : cases) {
        std::array<float, 5> r{};
        ComputeMrFom(1, 1, k.cost, r);
        EXPECT_FLOAT_EQ(r[0], 4.0f);
        EXPECT_FLOAT_EQ(r[1], 0.25f);
        EXPECT_NEAR(r[4], k.fom, 1e-5);
        EXPECT_FLOAT_EQ(FomState.TrialFom, r[4]);
    }
    EXPECT_EQ(FomState.FOMOLD, (std::array<float, 5>{1, 1, 1, 1, 1}));
    EXPECT_FLOAT_EQ(FomState.RatCCall, -99.0f);
    // Both factors negative: the sign is inverted.
    MrFomData.RotationCalcE = {0.5f};
    MrFomData.RotationObsE = {1.0f};
    std::array<float, 5> r{};
    ComputeMrFom(1, 1, -0.2f, r);  // RAT 0 (no strong class)
    EXPECT_FLOAT_EQ(r[2], 0.0f);
    EXPECT_FLOAT_EQ(r[4], 0.0f);
}

TEST(ReplacementFom, TranslationClassesByObservedE) {
    MrFomData.Reset();
    // Observed |E| 10, 9, ..., 1: hi the 3rd largest (8), lo the 7th (4).
    for (int j = 10; j >= 1; --j) {
        MrFomData.TranslationObsE.push_back(static_cast<float>(j));
        MrFomData.TranslationCalcE.push_back(static_cast<float>(j) * 0.1f);
    }
    float strong = 0, weak = 0;
    StrongWeakMeans(2, 0.3f, strong, weak);
    EXPECT_NEAR(strong, (1.0f + 0.81f + 0.64f) / 3.0f, 1e-6);
    EXPECT_NEAR(weak, (0.16f + 0.09f + 0.04f + 0.01f) / 4.0f, 1e-6);
    MrFomData.TranslationObsE.resize(2);
    MrFomData.TranslationCalcE.resize(2);
    StrongWeakMeans(2, 0.3f, strong, weak);
    EXPECT_FLOAT_EQ(strong, 0.0f);
    EXPECT_FLOAT_EQ(weak, 0.0f);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The MDM reference: without relations the tangent start determines
// nothing, so the starting set of trial 1 with random weights is used,
// exactly as without the tangent start; the generator is given back.
TEST_F(FomReferences, InitialReferenceFromTheStartingSetOfTrialOne) {
    std::vector<int32_t> none(8, 0);
    RelationListView lists;
    lists.iph = none.data();
    lists.Start = [](int32_t, int32_t) { return 0; };
    AlphaTables.Reset();
    for (int32_t i = 1; i <= 10; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = 11 - i;
    FomInputs.RandomSeed = 4242;
    FomInputs.ReferencePhasesFlag = 1;
    ASSERT_TRUE(InitialFomReference(cols, lists, 10, 5, 1, 5));
    const auto withTangent = FomState.FOMOLD;
    EXPECT_EQ(FomInputs.RandomSeed, 4242);
    EXPECT_EQ(AlphaTables.PhasingOrder[0], 1);  // the order is reset for the fallback
    for (int32_t i = 1; i <= 30; ++i) {
        EXPECT_EQ(cols.PhaseDeg(i), 0);
        EXPECT_EQ(cols.PhaseWeight(i), 0.0f);
    }
    EXPECT_FLOAT_EQ(FomInputs.FFomScale, 2.0f);
    EXPECT_FLOAT_EQ(FomInputs.stopFFom, 1.0f);
    EXPECT_FLOAT_EQ(FomInputs.FFomLimit, 99.9f);
    EXPECT_FLOAT_EQ(FomState.FomTable(1, 3), FomState.RAT);
    EXPECT_NE(withTangent[0], 0.0f);
    const std::string text = Listing();
    EXPECT_NE(text.find(" Pesi Random"), std::string::npos);
    EXPECT_NE(text.find(" Initial CClarge,CCweak,3CCweak"), std::string::npos);
    ASSERT_TRUE(InitialFomReference(cols, lists, 10, 5, 0, 5));
    EXPECT_EQ(FomState.FOMOLD, withTangent);
    AlphaTables.Reset();
}

} // namespace
} // namespace vek
