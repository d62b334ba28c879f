#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/FiguresOfMeritTrials.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentAlphas.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

// Triplet records per reflection (k, l, G x 100, shift), no quartets.
struct TripletLists {
    std::vector<std::vector<std::array<int32_t, 4>>> records;
    std::vector<int32_t> iph, start;
    RelationListView View() {
        iph.clear();
        start.assign(1, 0);
        for (const auto& r : records) {
            for (const auto& t : r) iph.insert(iph.end(), t.begin(), t.end());
            start.push_back(start.back() + static_cast<int32_t>(r.size()));
        }
        iph.push_back(0);
        RelationListView v;
        v.iph = iph.data();
        v.QuartetOffset = static_cast<int32_t>(iph.size());
        v.Start = [this](int32_t list, int32_t h) {
            return list == 1 ? start[static_cast<std::size_t>(h - 1)] : 0;
        };
        return v;
    }
};

class TrialFigures : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        AlphaTables.Reset();
        AlphaInputs.Reset();
        TrialFoms.Reset();
        RelationFoms.Reset();
        MapFoms.Reset();
        TrialFilingInputs.Reset();
        FomInputs.Reset();
        FomState.Reset();
        PhasingDriver.Reset();
        Rxy = 0;
    }
    // n reflections of |E| 2, phases and weights given; reflection i of the
    // first `related` has the relation (next, next but one).
    void Trial(int32_t n, int32_t related, std::vector<int32_t> phases, std::vector<float> weights) {
        lists.records.assign(static_cast<std::size_t>(n), {});
        for (int32_t i = 1; i <= related; ++i)
            lists.records[static_cast<std::size_t>(i - 1)].push_back({i % n + 1, (i + 1) % n + 1, 100, 0});
        cols.nrefl = n;
        cols.NormAmplitude.assign(static_cast<std::size_t>(n), 2.0f);
        cols.PhaseDeg.vec() = phases;
        cols.PhaseWeight.vec() = weights;
        TrialFilingInputs.nstr = n;
        AlphaTables.KappaFactor = 0.25f;
        for (int32_t i = 0; i < n; ++i) {
            AlphaTables.AlphaEstimate[static_cast<std::size_t>(i)] = 0.5f;
            AlphaTables.AlphaSigma[static_cast<std::size_t>(i)] = 0.2f;
        }
        AlphaTables.TotalAlphaVariance = 1.0f;
        view = lists.View();
    }
    TripletLists lists;
    RelationListView view;
    FomKernelColumns cols;
};

TEST_F(TrialFigures, TangentModulusOfAShiftedFriedelRelation) {
    // Reflection 1: (2, -3) with shift 2 gives theta (30 + 350 - 20) mod 360
    // = 0; (2, 3) gives 10 degrees. Reflections 2 and 3 have one relation.
    Trial(4, 3, {100, 350, 20, 45}, {1, 1, 1, 1});
    lists.records[0] = {{2, -3, 100, 2}, {2, 3, 100, 0}};
    view = lists.View();
    TrialRelationSums(cols, view);
    EXPECT_EQ(RelationFoms.nund, 1);
    EXPECT_EQ(AlphaTables.AlphaTermCount[0], 2);
    const float b = 0.5f * 2 * 2;  // kappa E E, kappa = 2 x 0.25
    const float a1 = 2 * b * std::cos(5.0f * 0.0174533f);
    const float mabs = (a1 + 2 * b) / 1.5f;
    EXPECT_NEAR(RelationFoms.mabs, mabs, 1e-4);
    EXPECT_NEAR(AlphaTables.AlphaSq[0], a1 / mabs, 1e-4);
    EXPECT_NEAR(AlphaTables.AlphaPerTerm[0], a1 / mabs / 2, 1e-4);
    // z = (0.5 - alpha') / 0.2 over the three determined reflections.
    float zsq = 0;
    for (float a : {a1, b, b}) zsq += std::pow((0.5f - a / mabs) / 0.2f, 2.0f);
    EXPECT_NEAR(RelationFoms.zsq, zsq / 3, 1e-3);
}

TEST_F(TrialFigures, ThresholdsByDataKind) {
    struct Case {
        const char* name;
        int32_t dataKind;
        float weight;
        bool loses;
    } cases[] = {
        {"native keeps 0.05", 0, 0.05f, false},
        {"derivative drops 0.05", 2, 0.05f, true},
        {"native drops 0", 0, 0.0f, true},
        {"negative weight made positive", 0, -0.5f, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        Trial(6, 6, {10, 20, 30, 40, 50, 60}, {k.weight, 1, 1, 1, 1, 1});
        TrialFilingInputs.DataKind = k.dataKind;
        TrialRelationSums(cols, view);
        EXPECT_EQ(RelationFoms.nund, k.loses ? 1 : 0);
        EXPECT_EQ(cols.PhaseDeg(1), k.loses ? 0 : 10);
        EXPECT_FLOAT_EQ(cols.PhaseWeight(1), k.loses ? 0.0f : std::fabs(k.weight));
    }
}

TEST_F(TrialFigures, PartnerWeightAtTheThresholdIsNotSummed) {
    Trial(6, 6, {10, 20, 30, 40, 50, 60}, {1, 1e-6f, 1, 1, 1, 1});
    TrialRelationSums(cols, view);
    EXPECT_FLOAT_EQ(AlphaTables.AlphaPerTerm[0] * AlphaTables.AlphaRefRatio, 0.0f);  // (2, 3): weight of 2 at 1e-6
}

TEST_F(TrialFigures, VoidTrialGetsItsOwnDegenerateFigures) {
    Trial(10, 5, std::vector<int32_t>(10, 90), std::vector<float>(10, 1.0f));
    RelationFoms.ralpha = 0.7f;
    RelationFoms.zsq = 3;
    RelationFoms.zsqdev = 2;
    Rxy = 0.8f;
    FomInputs.MeanPhaseError = 44.0f;
    TrialRelationSums(cols, view);
    EXPECT_EQ(RelationFoms.nund, 5);
    EXPECT_FLOAT_EQ(RelationFoms.mabs, 0.0f);
    EXPECT_FLOAT_EQ(RelationFoms.ralpha, 1e-5f);
    EXPECT_FLOAT_EQ(RelationFoms.zsq, 0.0f);
    EXPECT_FLOAT_EQ(RelationFoms.zsqdev, 0.0f);
    EXPECT_FLOAT_EQ(Rxy, -9999.0f);
    EXPECT_FLOAT_EQ(RelationFoms.error, 44.0f);
    // Electron data are never void.
    SetUp();
    Trial(10, 5, std::vector<int32_t>(10, 90), std::vector<float>(10, 1.0f));
    TrialFilingInputs.RadiationType = 2;
    TrialRelationSums(cols, view);
    EXPECT_GT(RelationFoms.mabs, 0.0f);
}

TEST_F(TrialFigures, RestrictionKeepsTheCosinePart) {
    Trial(6, 6, {10, 20, 30, 40, 50, 60}, {1, 1, 1, 1, 1, 1});
    AlphaInputs.CentricFlag = 1;
    cols.PhaseCode.assign(6, 1);
    cols.PhaseCode(1) = 13;  // p = 0
    TrialRelationSums(cols, view);
    // theta = 20 + 30 = 50 degrees; kept: kappa E E cos 50 = 0.25 * 4 * cos 50.
    const float alpha = 1.0f * std::cos(50.0f * 0.0174533f);
    EXPECT_NEAR(AlphaTables.AlphaPerTerm[0] * AlphaTables.AlphaRefRatio, alpha / RelationFoms.mabs, 1e-4);
}

TEST_F(TrialFigures, StandardisedRankingRule) {
    struct Case {
        const char* name;
        std::array<float, 7> means, spreads;
        std::array<float, 6> x;
        int32_t strategy, stages;
        float value;
    } cases[] = {
        {"no spread: T1 -10, V 0", {1, 1, 1, 1, 1, 1, 1}, {0, 0, 0, 0, 0, 0, 0}, {1, 2, 3, 4, 5, 6}, 0, 1, 0.0f},
        {"z6 at -0.667", {1, 0, 0, 0, 0, 0, 1}, {1, 1, 1, 1, 1, 1, 1}, {0.333f, 1, 1, 2, 1, 1}, 0, 1, 1 - 10.0f},
        {"no model stage: z2", {1, 0, 0, 0, 0, 0, 0}, {1, 1, 1, 1, 1, 1, 1}, {1, 1, 1, 6, 2, 1}, 0, 0, 3.0f},
        {"Patterson: |C| + T2", {1, 0, 0, 0, 2.2f, 0, 0.6f}, {1, 1, 1, 1, 1, 1, 1}, {1, 5, 1, 1, 1, 1}, 1, 1, 1.6f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        MapFoms.Means = k.means;
        MapFoms.Spreads = k.spreads;
        MapFoms.MapFomValues = k.x;
        TrialFilingInputs.PhasingStrategy = k.strategy;
        TrialFilingInputs.ModelStageCount = k.stages;
        MapFomZScores(0);
        EXPECT_NEAR(MapFoms.TrialRankValue, k.value, 1e-5);
    }
    SetUp();
    MapFoms.MapFomValues = {1, 2, 3, 4, 5, 6};
    MapFomZScores(0);
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, 6.0f);  // no statistics yet: X6
    TrialFilingInputs.RecycleUnit = 3;
    MapFoms.MapFomValues[5] = 7;
    MapFomZScores(0);
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, 6.0f);
}

TEST_F(TrialFigures, FullTableRanksEveryKeptTrial) {
    PhasingDriver.KeptTrialCapacity = 4;
    for (std::size_t k = 1; k <= 4; ++k)
        for (std::size_t f = 1; f <= 6; ++f)
            TrialFoms.MapFomHistory(f, k) = static_cast<float>(f) + 0.5f * static_cast<float>(k);
    for (std::size_t k = 1; k <= 4; ++k) TrialFoms.TrialFomTable(5, k) = -1;
    MapFomZScores(1);
    EXPECT_NEAR(MapFoms.Means[5], 6.0f + 1.25f, 1e-5);
    EXPECT_NEAR(MapFoms.Spreads[5], std::sqrt(5.0f / 12.0f), 1e-5);
    for (std::size_t k = 1; k <= 4; ++k) EXPECT_NE(TrialFoms.TrialFomTable(5, k), -1.0f) << k;
    EXPECT_FLOAT_EQ(MapFoms.BestTrialFom, std::max({TrialFoms.TrialFomTable(5, 1), TrialFoms.TrialFomTable(5, 2),
                                                    TrialFoms.TrialFomTable(5, 3), TrialFoms.TrialFomTable(5, 4)}));
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, TrialFoms.TrialFomTable(5, 4));
}

TEST_F(TrialFigures, MapFiguresBranches) {
    Trial(12, 12, std::vector<int32_t>(12, 30), std::vector<float>(12, 1.0f));
    FomKernelServices.ModifiedMap = [](FomKernelColumns& c, int32_t, int32_t, float) {
        for (int32_t i = 1; i <= c.nrefl; ++i) c.ModMapAmplitude(static_cast<std::size_t>(i)) = 3.0f - 0.2f * static_cast<float>(i);
        return true;
    };
    FomKernelServices.NewWeights = [](FomKernelColumns& c, FomWeightRule) {
        for (int32_t i = 1; i <= c.nrefl; ++i) c.NewWeight(static_cast<std::size_t>(i)) = 1.0f / static_cast<float>(i);
        return true;
    };
    for (int32_t i = 1; i <= 12; ++i) cols.NormAmplitude(static_cast<std::size_t>(i)) = 3.0f - 0.15f * static_cast<float>(i);
    cols.SinThetaLambdaSq.assign(12, 0.01f);
    FomInputs.WorkingReflectionCount = 6;
    float cc = 5;
    // Small native structure: RAT.
    cols.SizeClass = 2;
    ASSERT_TRUE(TrialFiguresOfMerit(cols, view, cc));
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, FomState.RAT);
    EXPECT_FLOAT_EQ(cc, 5.0f);
    EXPECT_EQ(cols.PhaseWeight.vec(), std::vector<float>(12, 1.0f));
    // Larger: six figures, P 1 gives X1 99.9; X6 is the ranking value without statistics.
    cols.SizeClass = 5;
    ASSERT_TRUE(TrialFiguresOfMerit(cols, view, cc));
    EXPECT_FLOAT_EQ(MapFoms.MapFomValues[0], 99.9f);
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, MapFoms.MapFomValues[5]);
    EXPECT_FLOAT_EQ(FomState.RAT, MapFoms.MapFomValues[5]);
    EXPECT_FLOAT_EQ(cc, 0.0f);
    TrialFilingInputs.LastSwitch = 2;
    cols.ResolutionLimit = 0.9f;
    ASSERT_TRUE(TrialFiguresOfMerit(cols, view, cc));
    EXPECT_FLOAT_EQ(MapFoms.MapFomValues[5], 0.9f);
    // Anomalous data: M1 / M2.
    TrialFilingInputs.DataKind = 1;
    ASSERT_TRUE(TrialFiguresOfMerit(cols, view, cc));
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, MapFoms.ScoreTerm1 / MapFoms.ScoreTerm2);
    // A working set of every reflection leaves no weak side: said so.
    FomInputs.WorkingReflectionCount = 12;
    ASSERT_TRUE(TrialFiguresOfMerit(cols, view, cc));
    EXPECT_NE(Listing().find("no reflection beyond the working set"), std::string::npos);
    FomKernelServices.Reset();
}

TEST_F(TrialFigures, OldFiguresTransformsAndRanges) {
    struct Case {
        const char* name;
        float zsq, zsqdev, ralpha, zabs;  // alcomb = (sqrt zsq + sqrt zsqdev' + sqrt ralpha + zabs') / 4
        int32_t weak;
        float alcomb, pscomb;
    } cases[] = {
        {"alcomb 0.8 gives 1", 0.64f, 0.64f * 0.968f, 0.64f, 0.8f * 0.798f, 0, 1.0f, 0.0f},
        {"alcomb 1.8 gives exp(-1)", 3.24f, 3.24f * 0.968f, 3.24f, 1.8f * 0.798f, 0, std::exp(-1.0f), 0.0f},
        {"weak reflections without spread: pscomb' 1", 0.64f, 0.64f * 0.968f, 0.64f, 0.8f * 0.798f, 2, 1.0f, 1.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        TrialFilingInputs.OldFomMode = 1;
        InitTrialFomRanges();
        TrialFilingInputs.nstr = 10;
        RelationFoms = {};
        RelationFoms.mabs = 1.0f;
        RelationFoms.zsq = k.zsq;
        RelationFoms.zsqdev = k.zsqdev;
        RelationFoms.ralpha = k.ralpha;
        RelationFoms.zabs = k.zabs;
        AlphaTables.Psi0WeakCount = k.weak;
        cols.nrefl = 4;
        cols.PhaseDeg.assign(4, 0);
        cols.NormAmplitude.assign(4, 1.0f);
        CombineOldFoms(cols);
        EXPECT_NEAR(TrialFoms.alcomb, k.alcomb, 1e-4);
        EXPECT_NEAR(TrialFoms.pscomb, k.pscomb, 1e-5);
        EXPECT_FLOAT_EQ(TrialFoms.cFom, TrialFoms.alcomb);
        EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, TrialFoms.cFom);
        // Pairs that saw no value read 0, not the start values.
        EXPECT_FLOAT_EQ(TrialFoms.TrialFomRanges(1, 6), 0.0f);
        EXPECT_FLOAT_EQ(TrialFoms.TrialFomRanges(2, 7), 0.0f);
        EXPECT_FLOAT_EQ(TrialFoms.TrialFomRanges(1, 21), TrialFoms.cFom);
    }
    // A void trial: cFom 0 with the ranges of the relation figures kept.
    SetUp();
    TrialFilingInputs.OldFomMode = 1;
    InitTrialFomRanges();
    TrialFilingInputs.nstr = 10;
    RelationFoms.nund = 5;
    RelationFoms.mabs = 0.7f;
    cols.nrefl = 4;
    cols.PhaseDeg.assign(4, 0);
    cols.NormAmplitude.assign(4, 1.0f);
    CombineOldFoms(cols);
    EXPECT_FLOAT_EQ(TrialFoms.cFom, 0.0f);
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, 0.0f);
    EXPECT_FLOAT_EQ(TrialFoms.TrialFomRanges(1, 1), 0.7f);
}

TEST_F(TrialFigures, OldFiguresOfPsiZeroSums) {
    TrialFilingInputs.OldFomMode = 1;
    InitTrialFomRanges();
    TrialFilingInputs.nstr = 10;
    RelationFoms.mabs = 1.0f;
    AlphaTables.KappaFactor = 0.5f;  // kappa 1 (acentric)
    // One weak reflection with two terms: (1, 2) and (3, 4) with phases that add to 0 and 180.
    auto pack = [](int a, int b, int c) { return (a + 4096) * 262144 + (b + 4096) * 32 + (c + 1); };
    AlphaTables.Psi0TermCodes = {pack(1, 2, 0), pack(3, 4, 0)};
    AlphaTables.Psi0GroupStart[0] = 0;
    AlphaTables.Psi0GroupStart[1] = 2;
    AlphaTables.Psi0WeakCount = 1;
    cols.nrefl = 4;
    cols.PhaseDeg.vec() = {100, 260, 90, 90};
    cols.NormAmplitude.vec() = {1, 2, 1, 1};
    CombineOldFoms(cols);
    // b = 2 and 1, cos 0 and cos 180: r = 1, sigma = sqrt 5.
    EXPECT_NEAR(RelationFoms.psi0, 1.0f / (0.886f * std::sqrt(5.0f)), 1e-5);
    const float rho = 1.0f / std::sqrt(5.0f);
    EXPECT_NEAR(TrialFoms.TrialFomRanges(1, 13), (rho - 0.886f) * (rho - 0.886f) / 0.215f, 1e-5);
    EXPECT_NEAR(TrialFoms.TrialFomRanges(1, 15), rho * rho, 1e-5);
}

TEST_F(TrialFigures, PositiveTripletFractionOffsets) {
    // Reflection 1 with (2, 3): phases chosen so that phi(1) - (phi2 + phi3) is +90 or -90.
    struct Case {
        const char* name;
        int32_t ops, centric, z;
        int32_t phase1;
        float x1;
    } cases[] = {
        {"P 1", 1, 0, 8, 100, 99.9f},
        {"+90 counts as positive", 1, 1, 8, 120, 1.0f},
        {"-90 counts as negative", 1, 1, 8, 300, 0.0f},
        {"heavy last species", 1, 1, 26, 120, 1.0f / 10000.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        SetUp();
        Trial(3, 1, {k.phase1, 10, 20}, {1, 1, 1});
        AlphaTables.PhasingOrder[0] = 1;
        TrialFilingInputs.nstr = 1;
        TrialFilingInputs.PrimitiveOperatorCount = k.ops;
        AlphaInputs.CentricFlag = k.centric;
        TrialFilingInputs.LastSpeciesAtomicNumber = k.z;
        EXPECT_FLOAT_EQ(PositiveTripletFraction(cols, view), k.x1);
    }
}

TEST_F(TrialFigures, StandardisedValueAndWeakMean) {
    MapFoms.Means = {1, 1, 1, 1, 1, 1, 1};
    MapFoms.MapFomValues = {0.5f, 2, 3, 4, 5, 6};
    StandardisedTrialFom(0);  // all spreads 0
    EXPECT_FLOAT_EQ(MapFoms.ScoreTerm1, -10.0f);
    EXPECT_FLOAT_EQ(MapFoms.ScoreTerm2, 0.0f);
    EXPECT_FLOAT_EQ(MapFoms.TrialRankValue, 0.0f);
    EXPECT_FLOAT_EQ(MapFoms.FirstMapFom, 0.5f);
    FomKernelColumns c;
    c.nrefl = 4;
    c.NormAmplitude.vec() = {2, 2, 1, 0.05f};
    c.ModMapAmplitude.vec() = {1, 1, std::sqrt(1.2f), 9};
    float level = 0;
    EXPECT_FLOAT_EQ(WeakCalcIntensityMean(c, 2, level), 0.5f);  // 1.2 above 1
    EXPECT_FLOAT_EQ(level, 0.1f);
    EXPECT_FLOAT_EQ(WeakCalcIntensityMean(c, 3, level), 0.0f);  // |E| 0.05 only
}

TEST_F(TrialFigures, AmplitudeAndWeightFiguresOfTheOlderKernel) {
    FomKernelColumns c;
    c.nrefl = 6;
    c.NormAmplitude.vec() = {3.0f, 2.5f, 1.25f, 1.0f, 0.8f, 0.2f};
    c.ModMapAmplitude.vec() = {2.0f, 2.4f, 0.2f, 1.1f, 0.9f, 0.1f};
    c.PhaseWeight.vec() = {0.9f, 0.8f, 0.3f, 0.5f, 0.4f, 0.2f};
    c.SinThetaLambdaSq.vec() = {0.01f, 0.01f, 0.01f, 0.01f, 0.01f, 0.5f};
    c.ResolutionLimit = 1.0f;  // (sin theta / lambda)² up to 0.25
    // Mode 3 leaves out |E| = 1.25 within the first four.
    const float all3 = SubsetAmplitudeCorrelation(c, 4, 3);
    FomKernelColumns d = c;
    d.NormAmplitude(3) = 1.1f;
    EXPECT_NE(SubsetAmplitudeCorrelation(d, 4, 3), all3);
    EXPECT_NEAR(SubsetAmplitudeCorrelation(c, 0, 9), SubsetAmplitudeCorrelation(c, 6, 2), 1e-6);
    // Mode 0 leaves out the reflection beyond the resolution limit.
    const float m0 = WeightEobsSqCorrelation(c, 0, 0), m9 = WeightEobsSqCorrelation(c, 0, 9);
    EXPECT_NE(m0, m9);
    EXPECT_NEAR(WeightEobsSqCorrelation(c, 5, 1), m0, 1e-6);
    c.PhaseWeight.fill(1e-6f);
    EXPECT_FLOAT_EQ(WeightEobsSqCorrelation(c, 6, 0), NoFigure);
    // Split agreement of strong 1..2 and weak 3..6 (|E| floored at 0.1 for native data).
    c.PhaseWeight.fill(1.0f);
    float q1, q2, ratio, m1, m2;
    SplitAmplitudeAgreement(c, 2, q1, q2, ratio, m1, m2);
    EXPECT_NEAR(q1, 5.5f / 1.1f, 1e-5);
    EXPECT_NEAR(m1, 2.2f, 1e-5);
    EXPECT_NEAR(m2, (0.2f + 1.1f + 0.9f + 0.1f) / 4 + 0.1f, 1e-5);
    EXPECT_NEAR(ratio, m1 / m2, 1e-5);
}

TEST_F(TrialFigures, CosineResidualOfOneRelation) {
    Trial(3, 1, {120, 10, 20}, {1, 1, 1});  // one relation, cos of 89 degrees
    AlphaTables.PhasingOrder[0] = 1;
    TrialFilingInputs.nstr = 1;
    const float kappa = 1.0f, v = BesselRatio(1.0f), cphi = std::cos(89.0f * 0.0174533f);
    EXPECT_NEAR(TripletCosineResidual(cols, view, 2), kappa / (kappa * (cphi - v) * (cphi - v)), 1e-3);
    EXPECT_NEAR(TripletCosineResidual(cols, view, 1), 10000.0f, 1e-2);  // triclinic: 10000 / positives
}

} // namespace
} // namespace vek
