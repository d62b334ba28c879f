// Tangent cycles: weights by scheme, and the tangent formula from random
// starts on a small synthetic centrosymmetric structure.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>
#include <array>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TangentCycles.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

TEST(TangentWeights, BySchemeWithTheFloor) {
    const float ae = 2.0f;
    struct Case {
        int32_t scheme;
        float alpha, w;
    } cases[] = {
        {1, 1.0f, 1.0f},                                  // below expectation, scheme 1
        {2, 1.0f, BesselRatio(1.0f)},                      // below expectation, other schemes
        {2, 4.0f, std::exp(-1.0f)},
        {3, 4.0f, std::sqrt(std::exp(-1.0f))},
        {5, 4.0f, std::pow(std::exp(-1.0f), 0.333f)},
        {6, 4.0f, std::pow(std::exp(-1.0f), 0.25f)},
        {7, 4.0f, std::pow(std::exp(-1.0f), 0.1f)},
        {2, 20.0f, 0.2f},                                  // the floor
        {9, 20.0f, 1.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.scheme);
        EXPECT_NEAR(TangentWeight(k.alpha, ae, k.scheme), k.w, 1e-6);
    }
    EXPECT_FLOAT_EQ(TangentWeight(5.0f, 1e-6f, 2), 1.0f);
}

class TangentOnSynthetic : public PhasingListingTest {
protected:
    void SetUp() override {
        AlphaTables.Reset();
        AlphaInputs.Reset();
        TangentSettings.Reset();
        TangentServices.Reset();
        FomInputs.Reset();
        PhasingDriver.Reset();
        ReflectionCounts.Reset();
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        TangentServices.Reset();
        ReflectionCounts.Reset();
    }
};

using Synthetic = SyntheticCentric;

TEST_F(TangentOnSynthetic, WeightedCyclesRefineAPartlyWrongSignSet) {
    const Synthetic x;
    ReflectionCounts.NPhasing = x.n;
    PhasingDriver.ProcedureSizeClass = 1;
    TangentSettings.TangentWeightScheme = 4;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    struct Case {
        const char* name;
        int every;  // one sign in `every` wrong
    } cases[] = {{"one sign in four wrong", 4}, {"one sign in three wrong", 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TangentColumns c = x.Columns();
        c.PhaseWeight.fill(1.0f);
        for (int i = 1; i <= x.n; ++i) {
            const int truth = x.all[static_cast<std::size_t>(i - 1)].phase;
            c.PhaseDeg(static_cast<std::size_t>(i)) = i % k.every == 0 ? (truth == 180 ? 360 : 180) : truth;
        }
        const float before = x.Error(c.PhaseDeg, c.PhaseWeight);
        WeightedTangentCycles(c, x.view, 1, x.n);
        int phased = 0;
        for (int i = 1; i <= x.n; ++i) {
            phased += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
            if (c.PhaseWeight(static_cast<std::size_t>(i)) > 1e-11f)
                EXPECT_GT(AlphaSqWeighted[static_cast<std::size_t>(i - 1)], 0.0f) << i;
        }
        EXPECT_GT(before, 40.0f);
        EXPECT_LT(x.Error(c.PhaseDeg, c.PhaseWeight), 10.0f);
        EXPECT_GT(phased, x.n / 2);
    }
}

TEST_F(TangentOnSynthetic, AQuarterOfTheStructureDevelopsThePhaseSet) {
    const Synthetic x;
    const int n = x.n;
    ReflectionCounts.NPhasing = n;
    AlphaInputs.TripletScale = x.kappa;
    PhasingDriver.ProcedureSizeClass = 1;
    TangentSettings.TangentWeightScheme = 4;
    for (int i = 1; i <= n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    // The model: a quarter of the atoms, normalised to unit mean square, its
    // phases those of the partial structure; sigmaA from the fraction.
    std::vector<float> modelE(static_cast<std::size_t>(n));
    std::vector<int32_t> modelPhase(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto& r = x.all[static_cast<std::size_t>(i)];
        double f = 0;
        for (int a = 0; a < 3; ++a)
            f += 2.0 * std::cos(2.0 * M_PI * (r.h * x.atoms[a][0] + r.k * x.atoms[a][1] + r.l * x.atoms[a][2]));
        modelE[static_cast<std::size_t>(i)] = static_cast<float>(std::fabs(f) / std::sqrt(6.0));
        modelPhase[static_cast<std::size_t>(i)] = f >= 0 ? 360 : 180;
    }
    TangentServices.PrepareModel = [&](TangentColumns& c) {
        c.ModelE.vec() = modelE;
        c.ModelPhase.vec() = modelPhase;
        c.PhaseDeg.vec() = modelPhase;  // the phases of the inverted map
        return true;
    };
    TangentColumns c = x.Columns();  // the callers start from no phase
    c.SigmaA.fill(0.5f);
    ASSERT_TRUE(ModelTangentCycles(c, x.view, 1, n));
    Array1<int32_t> modelPhases(static_cast<std::size_t>(n));
    modelPhases.vec() = modelPhase;
    const float modelError = x.Error(modelPhases, Array1<float>(static_cast<std::size_t>(n), 1.0f));
    const float developed = x.Error(c.PhaseDeg, c.PhaseWeight);
    int phased = 0;
    for (int i = 1; i <= n; ++i) phased += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
    EXPECT_GT(phased, n / 2);
    EXPECT_GT(modelError, 15.0f);
    EXPECT_LT(developed, modelError);
    EXPECT_LT(developed, 10.0f);
    for (int i = 1; i <= n; ++i) {
        const int32_t p = c.PhaseDeg(static_cast<std::size_t>(i));
        EXPECT_TRUE(p == 0 || p == 180 || p == 360) << p;  // restricted to the real line
    }
}

TEST_F(TangentOnSynthetic, SinglePassesExtendFromTheStrongPhases) {
    const Synthetic x;
    ReflectionCounts.NPhasing = 40;  // the 40 strongest carry their true phases
    TangentSettings.TangentWeightScheme = 4;
    auto start = [&] {
        TangentColumns c = x.Columns();
        for (int i = 1; i <= 40; ++i) {
            c.PhaseWeight(static_cast<std::size_t>(i)) = 1.0f;
            c.PhaseDeg(static_cast<std::size_t>(i)) = x.all[static_cast<std::size_t>(i - 1)].phase;
        }
        return c;
    };
    TangentColumns c = start();
    ExtensionTangentPass(c, x.view, 1, x.n);
    int extended = 0;
    for (int i = 41; i <= x.n; ++i) extended += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
    EXPECT_GT(extended, 30);
    EXPECT_LT(x.Error(c.PhaseDeg, c.PhaseWeight), 15.0f);
    for (int i = 1; i <= 40; ++i) EXPECT_FLOAT_EQ(c.PhaseWeight(static_cast<std::size_t>(i)), 1.0f);  // never changed
    // Psi-E: the half with the larger weights of 41..100 keeps a weight.
    c = start();
    PsiETangentPass(c, x.view, 1, 40, x.n);
    int kept = 0;
    for (int i = 41; i <= x.n; ++i) kept += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 30);
    EXPECT_LT(x.Error(c.PhaseDeg, c.PhaseWeight), 15.0f);
    EXPECT_NE(Listing().find(" Psi-E prese 50% con wt maggiore =" + std::string(6 - std::to_string(kept).size(), ' ') +
                             std::to_string(kept)),
              std::string::npos);
    EXPECT_EQ(TangentSettings.StatPrintLevel, 0);
}

TEST_F(TangentOnSynthetic, WithoutTheMapModelNothingChanges) {
    TangentColumns c;
    c.nrefl = 2;
    c.PhaseDeg.assign(2, 90);
    c.PhaseWeight.assign(2, 1.0f);
    RelationListView view;
    EXPECT_FALSE(ModelTangentCycles(c, view, 1, 2));
    EXPECT_EQ(c.PhaseDeg(1), 90);
}

} // namespace
} // namespace vek
