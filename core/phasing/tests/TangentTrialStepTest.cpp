// Tangent trials of the store: the random start with its first refinement,
// the return to the phases before a refinement that weighted too few
// reflections, and the weights renormalised from alpha.
#include "PhasingTestSupport.h"

#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/TangentTrialStep.h"
#include "core/phasing/VldProcedure.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

std::size_t U(int i) { return static_cast<std::size_t>(i); }

TEST(TangentPacking, PhasesComeBackWholeAndWeightsToAThousandth) {
    const std::vector<int32_t> phases{0, 1, 90, 180, 271, 359, 360, 360, 45};
    const std::vector<float> weights{0.0f, 1.0f, 0.5f, 0.2f, 0.1234f, 0.999f, 1.0f, 0.0006f, 0.3337f};
    const auto packed = PackPhasesAndWeights(phases.data(), weights.data(), static_cast<int32_t>(phases.size()));
    ASSERT_EQ(packed.size(), phases.size());
    std::vector<int32_t> p(phases.size(), -1);
    std::vector<float> w(phases.size(), -1.0f);
    UnpackPhasesAndWeights(packed, p.data(), w.data());
    for (std::size_t i = 0; i < phases.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(p[i], phases[i]);
        EXPECT_NEAR(w[i], weights[i], 1.0e-3f);
    }
}

class TangentTrialStore : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        AlphaTables.Reset();
        AlphaServices.Reset();
        TrialTangentState.Reset();
        ReflectionCounts.Reset();
        VldControl.Reset();
    }
    void TearDown() override {
        Riflessi.phaseCurrent.Release();
        Riflessi.phaseWeight.Release();
        Riflessi.phaseCode.Release();
        AlphaServices.Reset();
        TrialTangentState.Reset();
        ReflectionCounts.Reset();
        VldControl.Reset();
        PhasingListingTest::TearDown();
    }
    // A store of n reflections, phases 10 i, weights 0.05 i (capped at 1).
    static void Store(int n) {
        Riflessi.phaseCurrent.Allocate(U(n), 0);
        Riflessi.phaseWeight.Allocate(U(n), 0.0f);
        Riflessi.phaseCode.Allocate(U(n), 1);
        for (int i = 1; i <= n; ++i) {
            Riflessi.phaseCurrent(U(i)) = 10 * i;
            Riflessi.phaseWeight(U(i)) = std::min(1.0f, 0.05f * static_cast<float>(i));
        }
    }
};

// A refinement that leaves fewer than five weighted reflections is undone:
// the phases whole, the weights to a thousandth; the weights after the
// phasing set are cleared either way.
TEST_F(TangentTrialStore, TooFewWeightsBringThePhasesBack) {
    Store(30);
    for (int kept : {0, 4, 5}) {
        SCOPED_TRACE(kept);
        for (int i = 1; i <= 30; ++i) {
            Riflessi.phaseCurrent(U(i)) = 10 * i;
            Riflessi.phaseWeight(U(i)) = std::min(1.0f, 0.05f * static_cast<float>(i));
        }
        const bool back = TangentRefinementWithRecovery(
            20,
            [&] {
                for (int i = 1; i <= 20; ++i) {
                    Riflessi.phaseCurrent(U(i)) = 7;
                    Riflessi.phaseWeight(U(i)) = i <= kept ? 0.5f : 0.0f;
                }
            },
            0);
        EXPECT_EQ(back, kept < 5);
        for (int i = 1; i <= 20; ++i) {
            if (kept < 5) {
                EXPECT_EQ(Riflessi.phaseCurrent(U(i)), 10 * i) << i;
                EXPECT_NEAR(Riflessi.phaseWeight(U(i)), std::min(1.0f, 0.05f * static_cast<float>(i)), 1e-3f) << i;
            } else {
                EXPECT_EQ(Riflessi.phaseCurrent(U(i)), 7) << i;
            }
        }
        for (int i = 21; i <= 30; ++i) EXPECT_EQ(Riflessi.phaseWeight(U(i)), 0.0f) << i;
    }
}

// With the renormalisation on, the weights come from alpha: the mean of the
// two smallest alphas (1 and 2) maps to the x with I1/I0 = 0.3, and a
// reflection left with a weight below 1e-6 ends at weight 0 whatever its
// alpha. With it off the refinement's weights stay.
TEST_F(TangentTrialStore, WeightsAreRenormalisedFromAlpha) {
    const int n = 20;
    for (int renormalise : {1, 0}) {
        SCOPED_TRACE(renormalise);
        Store(n);
        TangentRefinementWithRecovery(
            n,
            [&] {
                for (int i = 1; i <= n; ++i) {
                    AlphaTables.AlphaSq[U(i) - 1] = static_cast<float>(i * i);
                    Riflessi.phaseWeight(U(i)) = i == 7 ? 0.0f : 0.9f;
                }
            },
            renormalise);
        const float kappa = InverseBesselRatio(0.3f);
        for (int i = 1; i <= n; ++i) {
            float expected = 0.9f;
            if (i == 7) expected = 0.0f;
            else if (renormalise == 1) expected = BesselRatio(static_cast<float>(i) * kappa / 1.5f);
            EXPECT_NEAR(Riflessi.phaseWeight(U(i)), expected, 1e-6f) << i;
        }
        if (renormalise == 1) EXPECT_NEAR(Riflessi.phaseWeight(1), BesselRatio(kappa / 1.5f), 1e-6f);
    }
}

// No more than n / 20 positive alphas: the weights are left alone.
TEST_F(TangentTrialStore, TooFewAlphasLeaveTheWeights) {
    Store(40);
    AlphaTables.AlphaSq.fill(0.0f);
    AlphaTables.AlphaSq[0] = AlphaTables.AlphaSq[1] = 4.0f;  // 2 = 40 / 20
    RenormaliseWeights(40, 4, 0.3f);
    for (int i = 1; i <= 40; ++i) EXPECT_EQ(Riflessi.phaseWeight(U(i)), std::min(1.0f, 0.05f * static_cast<float>(i)));
    AlphaTables.AlphaSq[2] = 4.0f;
    RenormaliseWeights(40, 4, 0.3f);
    EXPECT_GT(Riflessi.phaseWeight(1), 0.0f);
    EXPECT_EQ(Riflessi.phaseWeight(4), 0.0f);
}

// Three general reflections with h3 = h1 + h2: the random start gives
// reflections 1 and 2 the trial's draws, and the cycles give reflection 3
// phi1 + phi2. Any trial starts from its own seed, whatever ran before.
TEST_F(TangentTrialStore, RandomStartOfAHandCase) {
    // Records (k, l, G x 100, shift / 15): phi3 = phi1 + phi2,
    // phi1 = phi3 - phi2, phi2 = phi3 - phi1.
    std::vector<int32_t> iph{3, -2, 300, 0, 3, -1, 300, 0, 1, 2, 300, 0, 0};
    const std::vector<int32_t> start{0, 1, 2, 3};
    RelationListView view;
    view.iph = iph.data();
    view.QuartetOffset = static_cast<int32_t>(iph.size());
    view.Start = [&](int32_t list, int32_t h) { return list == 1 ? start[U(h - 1)] : 0; };
    AlphaServices.Relations = [&] { return view; };
    for (int i = 1; i <= 3; ++i) AlphaTables.PhasingOrder[U(i) - 1] = i;
    TrialTangentState.StartingSetSize = 2;
    TangentSettings.TangentWeightScheme = 5;
    ReflectionCounts.PhasesPresent = 1;
    Store(3);
    std::vector<std::vector<int32_t>> byTrial;
    for (int trial : {5, 1, 5, 9}) {
        SCOPED_TRACE(trial);
        AlphaTables.AlphaSq.fill(99.0f);
        RandomStartTangent(trial, 3);
        // The trial's two draws from its seed.
        int32_t state = TrialSeed(trial, 2);
        EXPECT_EQ(state, trial == 1 ? 67543 : TrialSeed(trial, 2));
        std::array<int32_t, 2> drawn{};
        for (int i = 1; i <= 2; ++i) {
            float u = 0;
            RandomUniform(state, state, u);
            drawn[U(i - 1)] = static_cast<int32_t>(std::lround(360.0f * u)) % 360;
        }
        // Reflection 3 takes phi1 + phi2 of the start; reflection 1 keeps
        // its draw; reflection 2, with the weakest estimate, is never
        // accepted by the threshold and ends undetermined (phase and weight
        // 0).
        EXPECT_EQ(Riflessi.phaseCurrent(3) % 360, (drawn[0] + drawn[1]) % 360);
        EXPECT_EQ(Riflessi.phaseCurrent(1) % 360, drawn[0]);
        EXPECT_GT(Riflessi.phaseWeight(1), 0.9f);
        EXPECT_GT(Riflessi.phaseWeight(3), 0.9f);
        EXPECT_EQ(Riflessi.phaseCurrent(2), 0);
        EXPECT_EQ(Riflessi.phaseWeight(2), 0.0f);
        // The alpha² column is cleared and refilled: the three reflections
        // only.
        EXPECT_GT(AlphaTables.AlphaSq[2], 0.0f);
        EXPECT_EQ(AlphaTables.AlphaSq[3], 0.0f);
        byTrial.push_back({Riflessi.phaseCurrent(1), Riflessi.phaseCurrent(2), Riflessi.phaseCurrent(3)});
    }
    EXPECT_EQ(byTrial[0], byTrial[2]);
    EXPECT_NE(byTrial[0], byTrial[1]);
    EXPECT_NE(Listing().find("FASI RANDOM INIZIALI"), std::string::npos);
    TangentSettings.Reset();
}

// One tangent trial of the store on the synthetic P -1 set: the random
// start refines the phasing set and files the trial; weighted cycles from
// too few weighted reflections bring the packed start back.
TEST_F(TangentTrialStore, TrialStepRefinesOrBringsThePhasesBack) {
    const SyntheticCentric x;
    const int n = x.n;
    Riflessi.phaseCurrent.Allocate(U(n), 0);
    Riflessi.phaseWeight.Allocate(U(n), 0.0f);
    Riflessi.phaseCode.Allocate(U(n), 13);
    Riflessi.phase2.Allocate(U(n), 0);
    Riflessi.hkl.Allocate(3, U(n));
    Riflessi.eObs.Allocate(U(n), 0.0f);
    Riflessi.sinTheta2.Allocate(U(n), 0.1f);
    for (int i = 1; i <= n; ++i) {
        const auto& r = x.all[U(i - 1)];
        Riflessi.phase2(U(i)) = r.phase;
        Riflessi.eObs(U(i)) = static_cast<float>(r.e);
        Riflessi.hkl(1, U(i)) = r.h, Riflessi.hkl(2, U(i)) = r.k, Riflessi.hkl(3, U(i)) = r.l;
        AlphaTables.PhasingOrder[U(i) - 1] = i;
    }
    ReflectionCounts.nrefl = n;
    ReflectionCounts.NPhasing = n;
    ReflectionCounts.PhasesPresent = 1;
    AlphaServices.Relations = [&] { return x.view; };
    TangentSettings.TangentWeightScheme = 6;
    TrialTangentState.StartingSetSize = n / 3;
    FomInputs.CurrentTrial = 4;
    VldControl.IfExamin = 1;
    TrialRecord.Reset();
    int32_t seed = 123, start = 1;
    TangentTrialStep(seed, start);
    int weighted = 0;
    for (int i = 1; i <= n; ++i) weighted += Riflessi.phaseWeight(U(i)) > 1e-5f;
    EXPECT_GT(weighted, n / 2);
    EXPECT_EQ(TrialRecord.Count, 1);
    EXPECT_EQ(FomInputs.VerboseListing, 0);
    EXPECT_NE(Listing().find(" Trial #     4 - Mean Phase Error "), std::string::npos);
    EXPECT_NE(Listing().find(" reflections  SEED =         123"), std::string::npos);
    // Two weighted reflections: the cycles accept nothing and the phases
    // come back as they were packed.
    for (int i = 1; i <= n; ++i) {
        Riflessi.phaseCurrent(U(i)) = i % 2 == 0 ? 180 : 360;
        Riflessi.phaseWeight(U(i)) = i <= 2 ? 0.75f : 0.0f;
    }
    start = 2;
    TangentTrialStep(seed, start);
    for (int i = 1; i <= n; ++i) {
        ASSERT_EQ(Riflessi.phaseCurrent(U(i)), i % 2 == 0 ? 180 : 360) << i;
        ASSERT_NEAR(Riflessi.phaseWeight(U(i)), i <= 2 ? 0.75f : 0.0f, 1e-3f) << i;
    }
    EXPECT_EQ(TrialRecord.Count, 2);
    for (auto* a : {&Riflessi.eObs, &Riflessi.sinTheta2}) a->Release();
    Riflessi.phase2.Release();
    Riflessi.hkl.Release();
    TangentSettings.Reset();
    FomInputs.Reset();
    TrialRecord.Reset();
}

// Without relation lists the random start changes nothing and says so.
TEST_F(TangentTrialStore, RandomStartWithoutRelationListsChangesNothing) {
    Store(10);
    RandomStartTangent(3, 10);
    for (int i = 1; i <= 10; ++i) EXPECT_EQ(Riflessi.phaseCurrent(U(i)), 10 * i);
    EXPECT_NE(Listing().find("relation lists of the invariants are not set up"), std::string::npos);
}

} // namespace
} // namespace vek
