// The two-cycle Free Lunch: the cuts and the low-resolution lift of the
// generated weights, and a run on sucrose (true phases to 1.1 A extended
// to the generated reflections to 0.8 A).
#include "SucroseExtension.h"

#include "core/density/FreeLunchTwoCycle.h"
#include "core/density/NewExpand.h"

namespace densitytest {
namespace {

// A list of nobs measured reflections (d 5 A) and the generated ones given.
struct CutCase {
    const char* name;
    std::vector<float> dGen, wGen;
    float dres, frac, s2Min;
    std::vector<float> expected;
};

TEST(FreeLunchTwoCycleCuts, InnerAndOuterCutsAndTheLowResolutionLift) {
    const float s2At10 = 0.25f / 100.0f, s2At30 = 0.25f / 900.0f;
    const std::vector<CutCase> cases{
        // Four inner reflections: rank trunc(0.75 4 + 1) = 4, none is cut;
        // frac 1 keeps every outer one (the rank is the smallest weight).
        {"four inner, frac 1", {2.0f, 2.0f, 2.0f, 2.0f, 1.0f, 1.0f}, {0.2f, 0.4f, 0.6f, 0.8f, 0.05f, 0.3f}, 1.1f, 1.0f, s2At10,
         {0.2f, 0.4f, 0.6f, 0.8f, 0.05f, 0.3f}},
        // Eight inner ones: rank 7, the lowest weight goes.
        {"eight inner",
         {2, 2, 2, 2, 2, 2, 2, 2},
         {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f},
         1.1f,
         1.0f,
         s2At10,
         {0.0f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}},
        // The outer cut: rank trunc(4 0.5) = 2 of all generated weights
        // (0.9 0.7 0.4 0.1 -> 0.7); the outer ones below it go, the inner
        // ones are not touched by it.
        {"outer cut by its own weight", {2.0f, 1.0f, 1.0f, 1.0f}, {0.4f, 0.9f, 0.1f, 0.7f}, 1.1f, 0.5f, s2At10,
         {0.4f, 0.9f, 0.0f, 0.7f}},
        // A rank beyond the list (few generated reflections) is the last
        // entry: nothing is cut.
        {"rank beyond the list", {1.0f, 1.0f}, {0.3f, 0.6f}, 1.1f, 40.0f, s2At10, {0.3f, 0.6f}},
        // The lift: dmax 10 A gives f = 1.16; at 3 A exactly nothing moves.
        {"lift at dmax 10", {3.0f, 3.01f, 4.0f}, {0.5f, 0.5f, 0.0f}, 1.1f, 1.0f, s2At10, {0.5f, 0.58f, 0.0f}},
        // From 20 A on f = 1.39: 0.9 becomes 1.
        {"lift capped at 1", {3.01f, 5.0f}, {0.9f, 0.5f}, 1.1f, 1.0f, s2At30, {1.0f, 0.695f}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        const int nobs = 3;
        const int ngen = static_cast<int>(k.dGen.size());
        Array1<float> w(static_cast<std::size_t>(nobs + ngen)), d(static_cast<std::size_t>(nobs + ngen));
        for (int i = 1; i <= nobs; ++i) w(i) = 0.5f, d(i) = 5.0f;
        for (int j = 1; j <= ngen; ++j) {
            w(nobs + j) = k.wGen[static_cast<std::size_t>(j - 1)];
            d(nobs + j) = k.dGen[static_cast<std::size_t>(j - 1)];
        }
        CutAndLiftGeneratedWeights(w, d, nobs, nobs + ngen, k.dres, k.frac, k.s2Min);
        for (int i = 1; i <= nobs; ++i) EXPECT_EQ(w(i), 0.5f);
        for (int j = 1; j <= ngen; ++j) EXPECT_NEAR(w(nobs + j), k.expected[static_cast<std::size_t>(j - 1)], 1e-5f) << j;
    }
}

class FreeLunchTwoCycleRun : public SucroseRun {};

TEST_F(FreeLunchTwoCycleRun, SucroseExtendedFrom1p1To0p8Angstrom) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    const int nobs = set.nobs, ntot = set.ntot;
    auto& R = Riflessi;
    Array1<float> d(set.d.size());
    for (std::size_t i = 1; i <= set.d.size(); ++i) d(i) = set.d[i - 1];
    PhaseImprovementInputs.PhaseErrorReport = 1;
    std::array<float, 4> result{};
    FreeLunchTwoCycle(nobs, 1.1f, 0.8f, d, result);
    EXPECT_EQ(NewExpandState.cycles, 2);
    EXPECT_EQ(NewExpandState.extensionMode, 1);
    int weighted = 0;
    for (int i = 1; i <= ntot; ++i) {
        ASSERT_TRUE(std::isfinite(R.phaseWeight(i)) && R.phaseWeight(i) >= 0 && R.phaseWeight(i) <= 1.0f) << i;
        if (i > nobs) {
            weighted += R.phaseWeight(i) > 0 ? 1 : 0;
            ASSERT_EQ(R.eObs(i), R.fCalc(i)) << i;
        }
    }
    // Cycle 2 keeps the trunc(0.75 nobs) generated reflections of largest weight.
    EXPECT_EQ(weighted, static_cast<int>(0.75f * static_cast<float>(nobs)));
    // The generated phases from true measured phases (about 10 degrees),
    // and the measured phases kept close to the truth.
    EXPECT_LE(WeightedErrorAtFixedOrigin(nobs, ntot), 25.0) << Listing();
    EXPECT_GE(WeightedErrorAtFixedOrigin(nobs, ntot), 0.0);
    EXPECT_LE(WeightedErrorAtFixedOrigin(0, nobs), 30.0);
    const std::string out = Listing();
    for (const char* text : {"RAGGIO ", "CHOPE ", "expTerm,sumExt,sumInt", "Osservati: <E> = ", "MACRO 1", "GenTot Wt.",
                             "Expa. Resol", "----------- Generati ---------    Tot "})
        EXPECT_NE(out.find(text), std::string::npos) << text;
    EXPECT_EQ(out.find("NaN"), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos);
    EXPECT_GT(result[3], 0.0f);
    EXPECT_EQ(WeightReference.stored, 1);
}

TEST_F(FreeLunchTwoCycleRun, WithoutGeneratedReflectionsTheMeasuredSetIsRefined) {
    SucroseExtension set;
    ASSERT_TRUE(LoadSucroseExtension(1.1f, set));
    const int nobs = set.nobs;
    ReflectionCounts.numbgen = 0;
    Array1<float> d(static_cast<std::size_t>(nobs));
    for (int i = 1; i <= nobs; ++i) d(i) = set.d[static_cast<std::size_t>(i - 1)];
    std::array<float, 4> result{};
    FreeLunchTwoCycle(nobs, 1.1f, 1.1f, d, result);
    EXPECT_EQ(NewExpandState.cycles, 2);
    for (int i = 1; i <= nobs; ++i) ASSERT_TRUE(std::isfinite(Riflessi.phaseWeight(i))) << i;
    EXPECT_LE(WeightedErrorAtFixedOrigin(0, nobs), 30.0);
}

} // namespace
} // namespace densitytest
