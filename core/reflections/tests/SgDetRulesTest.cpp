// Rules of the space-group determination: crystal system from the cell,
// probability kernels, reflection classes and conditions, ranking and
// list bounds, twinning statistics on synthetic twins.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <string>

#include "SgDetTestSupport.h"
#include "ReflTestSupport.h"
#include "core/crystal/CellSetup.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/crystal/SpaceGroupTable.h"
#include "core/crystal/SymOps.h"
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/reflections/ReflectionSymmetry.h"
#include "core/reflections/SgDetInternal.h"
#include "core/reflections/SgDetTables.h"
#include "core/reflections/SgDetermination.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"

using namespace vek;

namespace {

class SgDetRules : public refltest::SgDetFixture {
protected:
    static void Cell(float a, float b, float c, float al, float be, float ga, float esdLen = 0, float esdAng = 0) {
        float p[13] = {a, b, c, al, be, ga, 0, 0, 0, 0, 0, 0, 0};
        SetCell(p);
        for (int i = 1; i <= 3; ++i) CrystalData.cellEsd(i) = esdLen;
        for (int i = 4; i <= 6; ++i) CrystalData.cellEsd(i) = esdAng;
    }
};

TEST_F(SgDetRules, CrystalSystemFromCellGeometry) {
    struct Case {
        float a, b, c, al, be, ga, esdLen, esdAng;
        int chosen, code;
    };
    const Case cases[] = {
        {5, 6, 7, 90, 90, 90, 0, 0, 0, 4},
        {5, 5, 7, 90, 90, 90, 0, 0, 0, 5},
        {5, 5, 7, 90, 90, 120, 0, 0, 0, 6},
        {5, 5, 5, 90, 90, 90, 0, 0, 0, 7},
        {5, 5, 5, 75, 75, 75, 0, 0, 0, 8},
        {5, 6, 7, 90, 100, 90, 0, 0, 0, 2},
        {5, 6, 7, 90, 90, 100, 0, 0, 0, 3},
        {5, 6, 7, 100, 90, 90, 0, 0, 0, 1},
        {5, 6, 7, 100, 90.08f, 90.08f, 0.01f, 0.1f, 0, 1}, // unique-axis-a test uses sigma(beta)
        {5, 6, 7, 90.08f, 100, 90.08f, 0.01f, 0.1f, 0, 0}, // unique-axis-b test uses 0.05
        {5, 6, 7, 80, 80, 80, 0, 0, 0, 4},                 // equal angles need not be 90
        {5, 5.009f, 7, 90, 90, 90, 0.01f, 0.05f, 0, 5},
        {5.011f, 5, 7, 90, 90, 90, 0.01f, 0.05f, 0, 4},
        {5, 6, 7, 80, 85, 95, 0, 0, 12, 2}, // the user's choice stands
        {6, 7, 8, 80, 85, 95, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b << " " << c.c << " " << c.al << " " << c.be << " " << c.ga);
        Cell(c.a, c.b, c.c, c.al, c.be, c.ga, c.esdLen, c.esdAng);
        SgDet.ChosenCrystalSystem = c.chosen;
        int code = -1;
        CrystalSystemFromCell(code, 1);
        EXPECT_EQ(code, c.code);
    }
}

TEST_F(SgDetRules, CandidateOperatorsAreIndexImages) {
    // Every candidate table is a group of index images: closed under
    // products and containing the images the tables name.
    for (int msys = 0; msys <= 8; ++msys) {
        SCOPED_TRACE(msys);
        SgDet.msys = msys;
        SetLaueCandidates(1, 1);
        const int n = SgDet.LaueOpLast(SgDet.NumLaueClasses);
        std::vector<Mat3i> ops;
        for (int i = 1; i <= n; ++i) ops.push_back(SgDet.LaueOperator(i));
        for (const auto& a : ops)
            for (const auto& b : ops) {
                const Mat3i p = a * b;
                bool found = false;
                for (const auto& c : ops) found = found || c.a == p.a;
                EXPECT_TRUE(found);
            }
    }
    // hexagonal operator 2 maps (h, k, l) to (k, -h-k, l)
    SgDet.msys = 6;
    SetLaueCandidates(1, 1);
    const Vec3i img = ImageOfIndex(Vec3i{1, 2, 3}, SgDet.LaueOperator(2));
    EXPECT_EQ(img, (Vec3i{2, -3, 3}));
    EXPECT_EQ(SgDet.NumLaueClasses, 5);
    SgDet.msys = 8;
    SetLaueCandidates(1, 1);
    EXPECT_EQ(SgDet.NumLaueClasses, 2);
}

TEST_F(SgDetRules, ProbabilityKernels) {
    auto& c = ClassStats;
    struct Case {
        int radiation, strong;
        float strongMean, classMean, p, ref, expected;
    };
    const Case byViolations[] = {
        {0, 0, 0, 1, 0.05f, 0, 0.1f},        // floor
        {0, 0, 0, 1, 1.5f, 0, 1.0f},         // cap
        {0, 0, 0, 1, 0.9f, 0.8f, 0.6f},      // reference above: 0.5 + d
        {0, 0, 0, 1, 0.3f, 0.8f, 0.25f},     // reference below: 0.5 + d/2
        {0, 2, 0.5f, 1, 0.8f, 0, 0.8f},      // weak violators below the class mean
        {0, 2, 1.5f, 1, 0.8f, 0, 0.2f},      // p/4
        {0, 4, 1.5f, 1, 0.8f, 0, 0.1f},      // p/32 floored
        {2, 1, 0, 1, 0.8f, 0, 0.4f},         // electron: one halves
        {2, 2, 0, 1, 0.8f, 0, 0.05f},        // p/16
        {2, 5, 0, 1, 0.8f, 0, 0.0f},         // five: 0
    };
    for (const auto& t : byViolations) {
        SCOPED_TRACE(testing::Message() << t.radiation << " " << t.strong << " " << t.p << " " << t.ref);
        SgDet.RadiationKind = t.radiation;
        c.StrongCountAlt(4)(1) = t.strong;
        c.StrongMeanE2(4)(1) = t.strongMean;
        c.ClassMeanE2(4) = t.classMean;
        EXPECT_NEAR(ProbByViolations(4, 1, t.p, t.ref), t.expected, 1e-5f);
    }
    SgDet.RadiationKind = 0;
    struct Half {
        int strong;
        float p, expected;
    };
    const Half toward[] = {{0, 0.05f, 0.05f}, {1, 0.2f, 0.2f * std::exp(0.375f)}, {1, 0.9f, 0.9f * std::exp(-0.375f)},
                           {4, 0.3f, 0.3f},   {1, 0.5f, 0.5f},                     {6, 0.05f, 0.1f}};
    for (const auto& t : toward) {
        SCOPED_TRACE(testing::Message() << t.strong << " " << t.p);
        c.StrongCount(1)(1) = t.strong;
        EXPECT_NEAR(ProbTowardHalf(1, 1, t.p), t.expected, 1e-5f);
    }
}

TEST_F(SgDetRules, ClassesAndConditionsOfAReflection) {
    // Under the identity, one reflection: which classes it enters and
    // which conditions it violates.
    Cell(10, 11, 12, 90, 90, 90);
    SymmetryData.opCount = 1;
    SymmetryData.rot(1) = Mat3i::Identity();
    SgDet.msys = 7; // all thirteen classes counted
    auto run = [&](int h, int k, int l) {
        ClassStats.Reset();
        for (int a = 1; a <= 13; ++a)
            for (int j = 1; j <= 8; ++j) ClassStats.ViolMaxE2(a)(j) = -1000, ClassStats.ViolMinE2(a)(j) = 1000;
        ClassifyReflection(h, k, l, 1.0f, 1.0f, 1.0f, 1);
    };
    run(0, 0, 3);
    std::vector<int> in;
    for (int k = 1; k <= 13; ++k)
        if (ClassStats.ClassRefl(k) > 0) in.push_back(k);
    EXPECT_EQ(in, (std::vector<int>{1, 4, 5, 7, 9, 10}));
    EXPECT_EQ(ClassStats.ViolNum(1)(1), 1);
    EXPECT_EQ(ClassStats.ViolNum(1)(2), 1);
    EXPECT_EQ(ClassStats.ObeyNum(1)(3), 1);
    EXPECT_EQ(ClassStats.ViolNum(1)(4), 1);
    run(1, 2, 3);
    const bool violates[9] = {false, true, true, false, false, true, true, true, true};
    for (int j = 1; j <= 8; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(ClassStats.ViolNum(7)(j), violates[j] ? 1.0f : 0.0f);
        EXPECT_EQ(ClassStats.ObeyNum(7)(j), violates[j] ? 0.0f : 1.0f);
    }
    // an observed reflection with E^2 = 0 enters with 0.1
    run(0, 0, 1);
    EXPECT_NEAR(ClassStats.ViolE2(1)(1), 0.0f + 1.0f, 1e-6f);
    ClassStats.Reset();
    ClassifyReflection(0, 0, 1, 0.0f, 1.0f, 1.0f, 1);
    EXPECT_NEAR(ClassStats.ViolE2(1)(1), 0.1f, 1e-6f);
    // 0 0 0 is ignored
    ClassStats.Reset();
    ClassifyReflection(0, 0, 0, 1.0f, 1.0f, 1.0f, 1);
    EXPECT_EQ(ClassStats.ClassRefl(7), 0);
}

TEST_F(SgDetRules, EquivalentsCountOnceOnEachSideOfACondition) {
    // 0 k l with k odd and l even violates k=2n of 0 k l; its cubic
    // equivalent 0 l k obeys it. Hexagonal images follow h' = h R.
    Cell(10, 10, 10, 90, 90, 90);
    SymmetryData.SetSymbol("p m -3 m");
    int status = 0;
    InterpretSpaceGroupSymbol(status);
    ASSERT_EQ(status, 0);
    SgDet.msys = 7;
    ClassStats.Reset();
    ClassifyReflection(0, 1, 2, 1.0f, 1.0f, 1.0f, 1);
    EXPECT_EQ(ClassStats.ViolNum(4)(1), 1.0f);
    EXPECT_EQ(ClassStats.ObeyNum(4)(1), 1.0f);
    EXPECT_EQ(ClassStats.ClassRefl(4), 1); // only the reflection itself is counted in the class
}

TEST_F(SgDetRules, CompletenessOfTheSemisphere) {
    // 1000 lattice points in the semisphere: (2 pi / 3) r^3 V = 1000.
    Cell(10, 10, 10, 90, 90, 90);
    const double r = std::cbrt(1000.0 / ((2 * 3.14159265358979 / 3) * 1000.0));
    SgDetInput.Reset();
    for (int i = 0; i < 400; ++i) SgDetInput.refl.push_back({1, 0, 0, 10, 1});
    SgDetInput.s2Max = static_cast<float>(r * r / 4);
    SgDet.RadiationKind = 2; // monoclinic-free path: a cubic cell with electron data
    SgDet.ChosenCrystalSystem = 12;
    SpaceGroupDetermination();
    EXPECT_NEAR(SgDet.Completeness, 40.0f, 0.01f);
    for (int i = 0; i < 800; ++i) SgDetInput.refl.push_back({1, 0, 0, 10, 1});
    SpaceGroupDetermination();
    EXPECT_NEAR(SgDet.Completeness, 100.0f, 1e-4f);
}

TEST_F(SgDetRules, TriclinicDataGiveOneSymbol) {
    Cell(6, 7, 8, 80, 85, 95);
    SgDetInput.Reset();
    for (int h = 0; h <= 3; ++h)
        for (int k = -3; k <= 3; ++k)
            for (int l = -3; l <= 3; ++l)
                if (h > 0 || k > 0 || (k == 0 && l > 0)) SgDetInput.refl.push_back({h, k, l, 10.0f + h + k + l, 1});
    SgDetUpdateLimits();
    SpaceGroupDetermination();
    EXPECT_EQ(SgDet.msys, 9);
    const auto r = RankedExtinctionGroups(0);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].group, 217);
    EXPECT_EQ(r[0].fom, 1.0f);
    EXPECT_EQ(ExtinctionList.PassList[0](2), 101.0f);
}

TEST_F(SgDetRules, GroupNumbersAndSymbols) {
    EXPECT_EQ(ExtinctionGroupNumber(2, 1, 24), 20); // P 1 21/c 1
    EXPECT_EQ(ExtinctionGroupNumber(4, 1, 76), 75); // P b c a
    EXPECT_EQ(ExtinctionGroupNumber(8, 7, 149), 194);
    EXPECT_EQ(ExtinctionGroupNumber(9, 1, 1), 217);
    EXPECT_EQ(ExtinctionGroupNumber(4, 1, 1), 15); // not a numbered symbol
    EXPECT_EQ(ExtinctionSymbolText(1, 36), " P 21 21 21         ");
    EXPECT_EQ(ExtinctionSymbolText(6, 150), " F d  _ _           ");
    EXPECT_EQ(ReflectionConditionTables.SymOpLabel(3), "  41,43 - -       ");
}

TEST_F(SgDetRules, ClassFactorsOfTheReflectionClasses) {
    FillReflectionConditionTables();
    const auto& t = ReflectionConditionTables;
    int other = 0;
    for (int s = 1; s <= 9; ++s)
        for (int d = 1; d <= 5; ++d)
            for (int c = 1; c <= 27; ++c) {
                other += t.ClassFactor(s, d, c) != 1.0f ? 1 : 0;
                if (s == 9 || c == 27) EXPECT_EQ(t.ClassFactor(s, d, c), 1.0f);
            }
    EXPECT_EQ(other, 132);
    const struct {
        int s, d, c;
        float v;
    } cases[] = {{6, 5, 1, 8.4f}, {6, 1, 1, 3.0f}, {5, 1, 1, 3.3333f}, {3, 1, 2, 1.6667f}, {3, 1, 3, 1.6667f},
                 {6, 1, 2, 1.0f}, {7, 2, 12, 2.6667f}, {8, 2, 18, 1.6667f}, {6, 5, 26, 1.6f}, {6, 3, 24, 1.6667f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.s) + " " + std::to_string(c.d) + " " + std::to_string(c.c));
        EXPECT_EQ(t.ClassFactor(c.s, c.d, c.c), c.v);
    }
}

TEST_F(SgDetRules, RankingKeepsEqualFiguresInPlaceAndStoresNoNegative) {
    SgDet.msys = 4;
    SgDet.CurrentLaueWeight = 1;
    SgDet.kfin = SgDet.numsysEle = 1;
    AppendExtinctionEntries([](int) {
        return std::vector<SymbolScore>{{1, 29, 11, 0.5f}, {1, 32, 11, 0.5f}, {1, 31, 11, -0.2f}, {1, 36, 11, 0.9f}};
    });
    const auto r = RankedExtinctionGroups(0);
    ASSERT_EQ(r.size(), 4u);
    EXPECT_EQ(r[0].group, 50);
    EXPECT_EQ(r[1].group, 43); // equal figures keep their order
    EXPECT_EQ(r[2].group, 44);
    EXPECT_EQ(r[3].fom, 0.0f);
}

TEST_F(SgDetRules, ListRefusesEntriesBeyond999) {
    SgDet.msys = 4;
    SgDet.CurrentLaueWeight = 1;
    SgDet.kfin = 1;
    SgDet.numsysEle = 2; // no ranking
    std::vector<SymbolScore> many(111, SymbolScore{1, 29, 11, 0.5f});
    for (int i = 0; i < 9; ++i) AppendExtinctionEntries([&](int) { return many; });
    EXPECT_EQ(ExtinctionList.ListWords, 2 * 999 + 1); // exactly full
    EXPECT_FALSE(ExtinctionList.overflow);
    AppendExtinctionEntries([&](int) { return many; });
    EXPECT_EQ(ExtinctionList.ListWords, 2 * 999 + 1);
    EXPECT_TRUE(ExtinctionList.overflow);
    EXPECT_NE(Listing().find("999 entries"), std::string::npos);
}

TEST_F(SgDetRules, ConditionCountsDoNotLeakBetweenDeterminations) {
    // A cubic determination examines h h l; an orthorhombic one after it must not.
    ClassStats.CondCount(10) = 5;
    Cell(5, 6, 7, 90, 90, 90);
    SgDetInput.Reset();
    for (int h = 0; h <= 3; ++h)
        for (int k = 0; k <= 3; ++k)
            for (int l = 0; l <= 3; ++l)
                if (h + k + l > 0) SgDetInput.refl.push_back({h, k, l, 10.0f, 1});
    SgDetUpdateLimits();
    SgDet.OrthoFLikely = 1;
    SpaceGroupDetermination();
    EXPECT_EQ(SgDet.msys, 4);
    EXPECT_EQ(ClassStats.CondCount(10), 0);
    EXPECT_EQ(SgDet.OrthoFLikely, 0);
}

TEST_F(SgDetRules, ElectronDataInARhombohedralCellReportNoDetermination) {
    Cell(6, 6, 6, 75, 75, 75);
    SgDetInput.Reset();
    for (int h = -4; h <= 4; ++h)
        for (int k = -4; k <= 4; ++k)
            for (int l = 0; l <= 4; ++l) SgDetInput.refl.push_back({h, k, l, 10.0f, 1});
    SgDetUpdateLimits();
    SgDet.RadiationKind = 2;
    SpaceGroupDetermination();
    EXPECT_TRUE(SgDet.NoStatistics);
    EXPECT_NE(Listing().find("no space-group determination was possible"), std::string::npos);
}

TEST_F(SgDetRules, OnlyTheLowestLaueClassWhenNoHigherOneAgrees) {
    // Random intensities with only -3 symmetry: every higher class fails.
    Cell(8, 8, 10, 90, 90, 120);
    std::mt19937 rng(7);
    std::exponential_distribution<float> wilson(1.0f);
    SgDet.msys = 6;
    SetLaueCandidates(1, 1);
    std::map<std::array<int, 3>, float> value;
    SgDetInput.Reset();
    for (int h = -5; h <= 5; ++h)
        for (int k = -5; k <= 5; ++k)
            for (int l = 0; l <= 5; ++l) {
                if (l == 0 && (h < 0 || (h == 0 && k <= 0))) continue;
                float v = -1;
                for (int o = 1; o <= 3 && v < 0; ++o)
                    for (int s = -1; s <= 1 && v < 0; s += 2) {
                        const Vec3i p = ImageOfIndex(Vec3i{h, k, l}, SgDet.LaueOperator(o)) * s;
                        auto it = value.find({p(1), p(2), p(3)});
                        if (it != value.end()) v = it->second;
                    }
                if (v < 0) v = wilson(rng) * 100, value[{h, k, l}] = v;
                SgDetInput.refl.push_back({h, k, l, std::sqrt(v), 0.1f});
            }
    SgDetUpdateLimits();
    LaueClassDetermination(1);
    // -3 data agree exactly; every higher class disagrees (6/m m m, which
    // walks the images of four -3 reflections from the first one's values,
    // less than the others) and stays far below -3, which keeps its weight.
    EXPECT_NEAR(SgDet.RintL(1), 0.0f, 1e-4f);
    EXPECT_NEAR(SgDet.ProbL(1), 1.0f, 1e-5f);
    for (int g = 2; g <= 5; ++g) {
        EXPECT_GT(SgDet.RintL(g), 20.0f) << g;
        EXPECT_LT(SgDet.ProbL(g), 0.5f) << g;
    }
    for (int g = 2; g <= 4; ++g) EXPECT_EQ(SgDet.ProbL(g), 0.0f) << g;
}

// Tetragonal 4/m data twinned by (h, -k, -l) with fraction alpha.
void MakeTwinnedTetragonal(float alpha, unsigned seed) {
    std::mt19937 rng(seed);
    std::exponential_distribution<float> wilson(1.0f);
    SgDet.msys = 5;
    SetLaueCandidates(1, 1);
    std::map<std::array<int, 3>, float> intensity;
    auto I = [&](const Vec3i& h) {
        for (int o = 1; o <= 4; ++o)
            for (int s = -1; s <= 1; s += 2) {
                const Vec3i p = ImageOfIndex(h, SgDet.LaueOperator(o)) * s;
                auto it = intensity.find({p(1), p(2), p(3)});
                if (it != intensity.end()) return it->second;
            }
        const float v = wilson(rng) * 100;
        intensity[{h(1), h(2), h(3)}] = v;
        return v;
    };
    SgDetInput.Reset();
    for (int h = -9; h <= 9; ++h)
        for (int k = -9; k <= 9; ++k)
            for (int l = 0; l <= 9; ++l) {
                if (l == 0 && (h < 0 || (h == 0 && k <= 0))) continue;
                const float i1 = I(Vec3i{h, k, l}), i2 = I(Vec3i{h, -k, -l});
                const float obs = (1 - alpha) * i1 + alpha * i2;
                SgDetInput.refl.push_back({h, k, l, std::sqrt(obs), 0.1f});
            }
    SgDetUpdateLimits();
}

TEST_F(SgDetRules, TwinningStatisticsFollowTheTwinFraction) {
    Cell(9, 9, 9.5f, 90, 90, 90);
    struct Case {
        float alpha, ratio, ratioTol;
    };
    const Case cases[] = {{0.0f, 2.0f, 0.25f}, {0.2f, -1, 0}, {0.35f, -1, 0}, {0.5f, 1.5f, 0.15f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha);
        MakeTwinnedTetragonal(c.alpha, 11);
        TwinningTests();
        if (c.ratio > 0) {
            EXPECT_NEAR(TwinResults.WholeRatio, c.ratio, c.ratioTol);
        }
        ASSERT_EQ(TwinResults.Laws.size(), 1u);
        EXPECT_GT(TwinResults.Laws[0].considered, 100);
        EXPECT_NEAR(TwinResults.Laws[0].fraction, c.alpha, 0.05f);
        // the weakest 5 % of the pairs are left out, which lowers <H> a little
        EXPECT_NEAR(TwinResults.Laws[0].meanH, 0.5f - c.alpha, 0.07f);
    }
    EXPECT_NE(Listing().find(" Partial Merohedral Twinning Test"), std::string::npos);
}

TEST_F(SgDetRules, NoTwinningTestsBelowTetragonal) {
    Cell(5, 6, 7, 90, 90, 90);
    SgDetInput.Reset();
    SgDetInput.refl.push_back({1, 2, 3, 10, 1});
    TwinningTests();
    EXPECT_TRUE(TwinResults.Laws.empty());
    EXPECT_EQ(Listing().find("Twin"), std::string::npos);
}

} // namespace

namespace {

TEST_F(SgDetRules, CellContentRatioForTheWilsonPlot) {
    // n identical atoms: s3/s2^(3/2) = 1/sqrt(n)
    Cell(10, 10, 10, 90, 90, 90);
    CrystalData.nSpecies = 1;
    CrystalData.speciesZ(1) = 6;
    CrystalData.speciesInCell(1) = 8;
    SgDetInput.Reset();
    SgDetInput.refl.push_back({1, 0, 0, 10, 1});
    SgDetNormalise();
    EXPECT_NEAR(SgDet.s3s2, 1 / std::sqrt(8.0f), 1e-6f);
}

} // namespace

namespace {

TEST_F(SgDetRules, ReflectionsAreReadUnderTheIdentity) {
    Cell(10, 11, 12, 90, 90, 90);
    SymmetryData.SetSymbol("p 21 21 21");
    int st = 0;
    InterpretSpaceGroupSymbol(st);
    ASSERT_EQ(st, 0);
    int opsSeen = -1;
    auto reader = [&](int& status) {
        opsSeen = SymmetryData.opCount;
        SgDetInput.Reset();
        SgDetInput.refl.push_back({1, 2, 3, 10, 1});
        SgDetInput.refl.push_back({-4, 0, 2, 10, 1});
        status = 0;
        return 2;
    };
    int count = 0, status = 0, total = 0;
    SpgReadReflections(reader, count, status, total);
    EXPECT_EQ(opsSeen, 1);
    EXPECT_EQ(SymmetryData.opCount, 4); // restored
    EXPECT_EQ(count, 2);
    EXPECT_EQ(total, 2);
    EXPECT_EQ(SgDetInput.hklMax[0], 4);
    EXPECT_NEAR(SgDetInput.s2Max, ReflectionS2Of(-4, 0, 2), 1e-7f);
    auto failing = [](int& s) {
        s = -1;
        return 0;
    };
    SpgReadReflections(failing, count, status, total);
    EXPECT_LT(status, 0);
}

TEST_F(SgDetRules, HexagonalDataTestEveryTwinLaw) {
    // P 61 2 2 data obey 6/m m m exactly: every twin law looks perfect
    Cell(6.5f, 6.5f, 15, 90, 90, 120);
    std::FILE* f = std::fopen((std::string(VEK_TEST_DIR) + "/fixtures/sgdet_p6122.hkl").c_str(), "r");
    ASSERT_NE(f, nullptr);
    SgDetInput.Reset();
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
        if (line[0] == '#') continue;
        SgDetReflection r;
        if (std::sscanf(line, "%d %d %d %f %f", &r.h, &r.k, &r.l, &r.F, &r.sigF) == 5) SgDetInput.refl.push_back(r);
    }
    std::fclose(f);
    SgDetUpdateLimits();
    TwinningTests();
    ASSERT_EQ(TwinResults.Laws.size(), 5u);
    for (const auto& law : TwinResults.Laws) {
        SCOPED_TRACE(law.op);
        EXPECT_GT(law.considered, 50);
        EXPECT_NEAR(law.fraction, 0.5f, 0.05f);
    }
    // untwinned moments by shell (the whole range mixes the fall-off of intensity in)
    EXPECT_GT(TwinResults.MeanRatio, 1.75f);
    EXPECT_GT(TwinResults.WholeRatio, TwinResults.MeanRatio);
}

} // namespace
