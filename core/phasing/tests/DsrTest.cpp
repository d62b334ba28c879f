// The rules of the direct-space refinement on small made-up stores: the
// selection of the largest weights, the save area, the weights from the
// calculated E values, the strategy tables and the reflection selection of
// the model step, and the driver's stop rules with scripted iterations.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/crystal/CrystalData.h"
#include "core/crystal/SymmetryData.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/Invariants.h"
#include "core/reflections/Summary.h"
#include "core/phasing/DsrWeights.h"
#include "core/phasing/HeavyAtomFourierRefinement.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

class Dsr : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ReflectionCounts.Reset();
    }
    void TearDown() override {
        Store(0);
        ReflectionCounts.Reset();
        PhasingListingTest::TearDown();
    }
    // A store of n reflections; n = 0 releases it.
    static void Store(int32_t n) {
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            if (n > 0) a->Allocate(n, 0.0f);
        }
        if (Riflessi.phaseCurrent.allocated()) Riflessi.phaseCurrent.Release();
        if (n > 0) Riflessi.phaseCurrent.Allocate(n, 0);
    }
    static std::vector<float> Weights(int32_t n) {
        return std::vector<float>(Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + n);
    }
};

TEST_F(Dsr, LargestWeightsKeepTiesAndClampTheCount) {
    const std::vector<float> w = {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f};
    struct Case {
        int32_t K;
        std::vector<float> kept;
    } cases[] = {
        {1, {0.9f, 0, 0, 0, 0, 0}},
        {3, {0.9f, 0, 0.5f, 0.5f, 0.7f, 0}},   // the tie at the threshold survives
        {6, w},                                // K = n keeps all
        {50, w},                               // K above n keeps all
        {0, {0, 0, 0, 0, 0, 0}},               // 0 keeps none
        {-3, {0, 0, 0, 0, 0, 0}},
    };
    std::vector<float> scratch;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.K);
        std::vector<float> v = w;
        KeepLargestWeights(v.data(), 6, c.K, scratch);
        EXPECT_EQ(v, c.kept);
    }
    EXPECT_EQ(LargestWeightThreshold(w.data(), 6, 6, scratch), 0.0f);
    EXPECT_TRUE(std::isinf(LargestWeightThreshold(w.data(), 6, 0, scratch)));
    EXPECT_EQ(MeanOf(w.data(), 0), 0.0f);
}

// The save area follows the store when it grows between trials.
TEST_F(Dsr, SaveAreaFollowsAGrowingStore) {
    DsrSaveArea app;
    Store(4);
    for (int i = 1; i <= 4; ++i) {
        Riflessi.eObs(static_cast<std::size_t>(i)) = 1.0f * i;
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 10 * i;
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.1f * i;
    }
    app.Save(4);
    EXPECT_EQ(app.Phases.size(), 4u);
    Store(9);
    for (int i = 1; i <= 9; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 5;
    app.Save(9);  // a second trial on the larger store
    ASSERT_EQ(app.Phases.size(), 9u);
    EXPECT_EQ(app.Phases[8], 5.0f);
    for (int i = 1; i <= 9; ++i) Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 0;
    app.Restore(100);  // never past the store
    EXPECT_EQ(Riflessi.phaseCurrent(9), 5);
    app.Clear();
    EXPECT_EQ(app.Weights, std::vector<float>(9, 0.0f));
}

TEST_F(Dsr, DirectWeightsFromCalculatedE) {
    const int32_t n = 8;
    Store(n);
    DsrContext ctx;
    ctx.Settings.nrefl = n;
    ctx.FitColumns();
    const float eo[n] = {2.5f, 2.0f, 1.8f, 1.5f, 1.2f, 1.0f, 0.8f, 0.5f};
    const float ec[n] = {40, 3, 30, 10, 20, 1, 5, 2};
    auto load = [&] {
        for (int i = 1; i <= n; ++i) {
            Riflessi.eObs(static_cast<std::size_t>(i)) = eo[i - 1];
            ctx.Ecalc(static_cast<std::size_t>(i)) = ec[i - 1];
            Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 7.0f;
        }
    };
    load();
    ASSERT_EQ(WeightsFromECalc_Direct(ctx, 0, n, 2.0f, 1), 0);
    float so = 0, sc = 0, top = 0;
    for (int i = 1; i <= n; ++i) {
        so += eo[i - 1];
        sc += ctx.Ecalc(static_cast<std::size_t>(i));
        top = std::max(top, ctx.Ecalc(static_cast<std::size_t>(i)));
        EXPECT_FLOAT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(i)),
                        BesselRatio(2.0f * eo[i - 1] * ctx.Ecalc(static_cast<std::size_t>(i))));
    }
    EXPECT_NEAR(sc / n, so / n, 1e-5f);  // the mean of Ecalc is the mean of Eobs
    // The extension schedule: nBase + IterationIndex x ExtensionStep weights.
    struct Case {
        int32_t base, iteration, step, kept;
    } cases[] = {{3, 0, 0, 3}, {1, 2, 1, 3}, {0, 4, 5, n}, {0, 0, 0, 0}, {-2, 0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.base * 100 + c.iteration * 10 + c.step);
        load();
        ctx.Cycle.IterationIndex = c.iteration;
        ctx.Cycle.ExtensionStep = c.step;
        WeightsFromECalc_Direct(ctx, c.base, n, 2.0f, 0);
        int32_t kept = 0;
        for (float w : Weights(n)) kept += w > 0 ? 1 : 0;
        EXPECT_EQ(kept, c.kept);
    }
    // mode < 0 leaves the weights alone.
    load();
    WeightsFromECalc_Direct(ctx, 0, n, 2.0f, -1);
    EXPECT_EQ(Weights(n), std::vector<float>(n, 7.0f));
    // All Ecalc zero: weights 0, status -1, no NaN.
    load();
    for (int i = 1; i <= n; ++i) ctx.Ecalc(static_cast<std::size_t>(i)) = 0.0f;
    EXPECT_EQ(WeightsFromECalc_Direct(ctx, 0, n, 2.0f, 1), -1);
    EXPECT_EQ(Weights(n), std::vector<float>(n, 0.0f));
    for (int i = 1; i <= n; ++i) EXPECT_FALSE(std::isnan(ctx.Ecalc(static_cast<std::size_t>(i))));
}

// Above 150 reflections the calculated E² is matched to the observed
// distribution: a calculated set that is a monotone distortion of the
// observed one comes back as the observed moduli.
TEST_F(Dsr, MatchedWeightsFollowTheObservedDistribution) {
    const int32_t n = 400;
    Store(n);
    DsrContext ctx;
    ctx.Settings.nrefl = n;
    ctx.Settings.nstr = 100;
    ctx.Settings.SizeClass = 2;
    ctx.FitColumns();
    for (int i = 1; i <= n; ++i) {
        const float e = 3.0f * std::exp(-0.008f * i);
        Riflessi.eObs(static_cast<std::size_t>(i)) = e;
        ctx.Ecalc(static_cast<std::size_t>(i)) = 5.0f * e * e;  // same order, other scale
    }
    WeightsFromECalc(ctx, n, n, 1.0f, 1);
    int32_t close = 0;
    for (int i = 1; i <= n; ++i) {
        const float eo = Riflessi.eObs(static_cast<std::size_t>(i));
        close += std::fabs(ctx.Ecalc(static_cast<std::size_t>(i)) - eo) < 0.1f * eo + 0.02f ? 1 : 0;
        const float w = Riflessi.phaseWeight(static_cast<std::size_t>(i));
        ASSERT_LE(w, 1.0f);
        ASSERT_GE(w, 0.0f);
    }
    EXPECT_GT(close, 9 * n / 10);
    // mode 0: weights beyond keep are 0; the threshold rank beyond keep
    // keeps every weight up to keep.
    ctx.Cycle.IterationIndex = 3;
    ctx.Cycle.ExtensionStep = 100;
    for (int i = 1; i <= n; ++i) ctx.Ecalc(static_cast<std::size_t>(i)) = 5.0f * std::pow(Riflessi.eObs(static_cast<std::size_t>(i)), 2.0f);
    WeightsFromECalc(ctx, 10, 200, 1.0f, 0);
    for (int i = 201; i <= n; ++i) ASSERT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(i)), 0.0f) << i;
    EXPECT_GT(Riflessi.phaseWeight(200), 0.0f);
    // ResM of 1.25 raises the weights, never above 1.
    ctx.Settings.ResM = 1.25f;
    for (int i = 1; i <= n; ++i) Riflessi.sinTheta2(static_cast<std::size_t>(i)) = 0.4f;
    WeightsFromECalc(ctx, n, n, 3.0f, 1);
    for (int i = 1; i <= n; ++i) ASSERT_LE(Riflessi.phaseWeight(static_cast<std::size_t>(i)), 1.0f);
    EXPECT_EQ(Riflessi.phaseWeight(1), 1.0f);
}

TEST_F(Dsr, StrategyTables) {
    DsrStrategyTables t;
    DsrStrategyInputs in{20, 100, 400, 0, 0};
    DefStrategy_Numb(t, in, 100000);
    EXPECT_EQ(t.Cycles, 10);
    const float ratio[10] = {3.0f, 3.25f, 3.5f, 4.2f, 4.9f, 5.6f, 6.3f, 6.75f, 7.5f, 8.8f};
    for (int k = 1; k <= 10; ++k) EXPECT_NEAR(t.R(k), std::max(100.0f, ratio[k - 1] * 20), 1e-3f) << k;
    EXPECT_EQ(t.R(11), 0.0f);
    DefStrategy_Numb(t, in, 50);  // a count below nstr caps every cycle
    for (int k = 1; k <= 10; ++k) EXPECT_EQ(t.R(k), 50.0f);
    DefStrategy_Scaled(t, in, 4, 100000);
    EXPECT_EQ(t.Cycles, 5);
    EXPECT_NEAR(t.R(5), 8.575f * 20, 1e-3f);
    DefStrategy_Scaled(t, in, 9, 100);  // a code outside 1..4
    for (int k = 1; k <= 5; ++k) EXPECT_EQ(t.R(k), 75.0f);
    DefStrategy_Small(t, in);
    EXPECT_EQ(t.Cycles, 6);
    for (int k = 1; k <= 6; ++k) {
        EXPECT_EQ(t.P(k), 20.0f);
        EXPECT_EQ(t.R(k), 75.0f);
    }
    DsrStrategyInputs none{0, 10, 400, 0, 0};
    DefStrategy_Small(t, none);
    EXPECT_EQ(t.R(1), 20.0f);
    EXPECT_EQ(t.R(6), 30.0f);
    EXPECT_EQ(t.P(3), 0.0f);
    DefStrategy_Icode(t, none, 2);
    EXPECT_NEAR(t.R(4), 6.67f, 1e-4f);
    DefStrategy_Icode(t, in, 2);
    EXPECT_NEAR(t.P(3), 14.0f, 1e-5f);
    EXPECT_NEAR(t.R(3), 84.0f, 1e-4f);
    EXPECT_NEAR(t.R(1), 66.7f, 1e-4f);  // the 0.667 nstr floor
    DefStrategy_Icode(t, in, 1);
    EXPECT_NEAR(t.R(6), 0.7f * 20 * 8.5f, 1e-4f);
    DsrStrategyInputs plan{20, 100, 400, 1, 0};
    DefStrategy_Icode(t, plan, 1);
    EXPECT_NEAR(t.R(6), 400.0f, 1e-3f);  // linear growth to the phase set
    EXPECT_NEAR(t.P(1), 1.3f * 0.5f * 20, 1e-5f);
}

TEST_F(Dsr, ReflectionSelectionOfTheModelStep) {
    const int32_t n = 12;
    Store(n);
    DsrContext ctx;
    DsrStrategyTables t;
    t.Cycles = 2;
    t.R(1) = 4;
    t.R(2) = 0;
    const std::vector<float> w = {0.9f, 0.8f, 0.7f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f, 0.2f, 0.1f, 0.1f, 0.05f};
    auto load = [&] {
        for (int i = 1; i <= n; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = w[static_cast<std::size_t>(i - 1)];
    };
    struct Case {
        int32_t sizeClass, planMode, nstr, k;
        int32_t kept;
        float tenth;  // what a weight below the threshold becomes, per unit
    } cases[] = {
        {4, 1, 0, 1, 4, 0.1f},  // the table: 4 kept, the others divided by 10
        {2, 1, 0, 1, 4, 0.0f},  // small structures: the others become 0
        {2, 1, 5, 1, 5, 0.0f},  // at least nstr
        {2, 0, 0, 1, 4, 0.0f},  // a quarter of 12 (ties at 0.7 kept: 4)
        {4, 1, 0, 2, 1, 0.1f},  // a table entry below 2: one kept
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sizeClass * 1000 + c.planMode * 100 + c.nstr * 10 + c.k);
        load();
        ctx.Settings.SizeClass = c.sizeClass;
        ctx.Settings.DsrPlanMode = c.planMode;
        ctx.Settings.nstr = c.nstr;
        EXPECT_EQ(SCELTAREF(ctx, t, c.k, n, 1.0f), c.kept);
        EXPECT_FLOAT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(n)), c.tenth * w.back());
    }
    EXPECT_NE(Listing().find("PROBLEM..., ncond1"), std::string::npos);
}

// The final figure of the iteration is the kernel correlation over the
// reference correlation; a zero reference gives 0 and a status, not NaN.
// Without stages (or cycles) no EDM cycle runs.
TEST_F(Dsr, SmallStructureFigureWithoutReference) {
    Store(4);
    struct Case {
        float reference, fom;
        DsrFomStatus status;
    } cases[] = {{0.5f, 1.2f, DsrFomStatus::Computed}, {0.0f, 0.0f, DsrFomStatus::NoReference},
                 {std::numeric_limits<float>::quiet_NaN(), 0.0f, DsrFomStatus::NoReference}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reference);
        DsrContext ctx;
        ctx.Settings.SizeClass = 2;
        ctx.Cycle.nStages = 0;
        ctx.Services.KernelCorrelation = [](float& r) {
            r = 0.6f;
            return true;
        };
        ctx.Services.ReferenceCorrelation = [&c] { return c.reference; };
        float cc = 1;
        int32_t status = 0;
        DSR_SM(ctx, cc, status);
        EXPECT_EQ(ctx.Cycle.CyclesPerStage, 0);
        EXPECT_FLOAT_EQ(ctx.FFom, c.fom);
        EXPECT_EQ(ctx.FomStatus, c.status);
        EXPECT_FLOAT_EQ(ctx.FirstMapFom, 0.6f);
        EXPECT_EQ(ctx.Cycle.cicloEDM, 0);
    }
}

// The driver with scripted iterations: each call of the iteration sets the
// figure of merit and the flags the script gives.
// The structure's settings of a DSR run: the heaviest species by atomic
// number whatever their order in the content, the heavy-atom switch and the
// heavy species of the set-up (none for neutron data), the neutron and
// triclinic switches, the equivalent atom count, and the completeness and
// effective resolution only once the data statistics have been made.
TEST_F(Dsr, StructureSettingsOfTheRun) {
    const CrystalDataBlock savedCrystal = CrystalData;
    const SymmetryDataBlock savedSymmetry = SymmetryData;
    const SolvePlanBlock savedPlan = SolvePlan;
    const InvariantsControlBlock savedInvariants = InvariantsControl;
    struct Case {
        const char* name;
        std::vector<std::pair<int32_t, int32_t>> content;  // (Z, atoms in the cell)
        int32_t radiation, system;
        float completeness, effective;
        int32_t heaviest, second, heavy, heavySpecies, neutron, triclinic;
        float expectCompleteness, expectEffective;
    } cases[] = {
        {"Fe C O, triclinic", {{26, 4}, {6, 80}, {8, 16}}, 0, 1, 0.8f, 1.3f, 26, 8, 1, 1, 0, 1, 0.8f, 1.3f},
        {"C O Fe S, neutron", {{6, 80}, {8, 16}, {26, 4}, {16, 8}}, 1, 2, 0, 0, 26, 16, 1, 0, 1, 0, 1.0f, 0.9f},
        {"C N O", {{6, 80}, {7, 8}, {8, 16}}, 0, 3, 0, 0, 8, 7, 0, 0, 0, 0, 1.0f, 0.9f},
        {"C alone", {{6, 80}}, 0, 3, 0, 0, 6, 6, 0, 0, 0, 0, 1.0f, 0.9f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CrystalData.nSpecies = static_cast<int32_t>(c.content.size());
        for (std::size_t t = 1; t <= c.content.size(); ++t) {
            CrystalData.speciesZ(t) = c.content[t - 1].first;
            CrystalData.speciesInCell(t) = c.content[t - 1].second;
        }
        SymmetryData.generalPositionCount = 2;
        SymmetryData.crystalSystem = c.system;
        SolvePlan.SizeClass = 4;
        InvariantsControl.EquivalentAtoms = 1234;
        ReflectionCounts.RadiationKind = c.radiation;
        ResolutionStatistics.Reset();
        ResolutionStatistics.completenessFraction = c.completeness;
        ResolutionStatistics.effectiveResolution = c.effective;
        DsrSettings S;
        S.EffectiveResolution = 0.9f;
        DsrStructureSettings(S);
        EXPECT_EQ(S.HeaviestZ, c.heaviest);
        EXPECT_EQ(S.SecondHeaviestZ, c.second);
        EXPECT_EQ(S.HeavySpecies, c.heavy);
        EXPECT_EQ(S.HeavySpeciesCount, c.heavySpecies);
        EXPECT_EQ(S.NeutronData, c.neutron);
        EXPECT_EQ(S.Triclinic, c.triclinic);
        EXPECT_EQ(S.EquivalentAtoms, 1234.0f);
        EXPECT_FLOAT_EQ(S.Completeness, c.expectCompleteness);
        EXPECT_FLOAT_EQ(S.EffectiveResolution, c.expectEffective);
    }
    ResolutionStatistics.Reset();
    CrystalData = savedCrystal;
    SymmetryData = savedSymmetry;
    SolvePlan = savedPlan;
    InvariantsControl = savedInvariants;
}

class DsrDriverRules : public Dsr {
protected:
    struct Step {
        float fom;
        int32_t kWstop2 = 0, kWstop = 0;
        int32_t phase = 0;  // written to every phase of the store
    };
    int32_t Drive(DsrContext& ctx, const std::vector<Step>& script) {
        calls_ = 0;
        ctx.IterationOverride = [this, script](DsrContext& c, int32_t&, float&, int32_t&) {
            const Step& s = script[std::min<std::size_t>(static_cast<std::size_t>(calls_), script.size() - 1)];
            ++calls_;
            c.FFom = s.fom;
            c.State.kWstop2 = std::max(c.State.kWstop2, s.kWstop2);
            c.State.kWstop = std::max(c.State.kWstop, s.kWstop);
            for (std::size_t i = 1; i <= Riflessi.phaseCurrent.size(); ++i) Riflessi.phaseCurrent(i) = s.phase;
        };
        int32_t status = 0, err = 0;
        float cc = 0;
        Improve_DSR(ctx, status, cc, err);
        return err;
    }
    int calls_ = 0;
};

TEST_F(DsrDriverRules, MainLoopStopRules) {
    Store(5);
    DsrContext ctx;
    ctx.Settings.SizeClass = 2;
    ctx.Settings.nActive = 5;
    ctx.Settings.ThresholdDefault = 1.0f;
    ctx.Settings.TestMode = 1;
    ctx.Settings.CurrentTrial = 4;
    struct Case {
        int32_t iterations;
        std::vector<Step> script;
        int32_t calls, lastIteration;
        float fom;
    } cases[] = {
        {0, {{0.5f}}, 0, 0, 0.0f},                                 // no iteration: 0, not an earlier trial's figure
        {5, {{0.6f, 1}, {0.7f}, {0.8f}}, 2, 2, 0.7f},             // kWstop2 in the first: the second still runs
        {5, {{0.6f}, {0.9f}, {1.3f}, {1.4f}}, 3, 3, 1.3f},        // above 1.25 x threshold after 3: no 4th
        {3, {{0.6f}, {0.7f}, {0.75f}, {0.9f}}, 3, 3, 0.75f},      // the iteration count
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.iterations * 100 + c.calls);
        ctx.State.LastDsrFom = 0.77f;  // left by another trial
        ctx.Settings.nIterazioni = c.iterations;
        EXPECT_EQ(Drive(ctx, c.script), 0);
        EXPECT_EQ(calls_, c.calls);
        EXPECT_EQ(ctx.DsrIteration, c.lastIteration);
        EXPECT_FLOAT_EQ(ctx.FFom, c.fom);
    }
    EXPECT_NE(Listing().find(std::string(11, ' ') + " Trial     4   End of DSR  -  Final FOM =  0.750"), std::string::npos)
        << Listing();
}

// A promising macromolecular trial gets extra iterations; a fall of more
// than 0.1 restores the best state from the second extra iteration on.
TEST_F(DsrDriverRules, ExtraIterationsKeepTheBestState) {
    Store(3);
    DsrContext ctx;
    ctx.Settings.SizeClass = 5;
    ctx.Settings.nActive = 3;
    ctx.Settings.ModelPhaseSwitch = 1;
    ctx.Settings.ExtraIterationLimit = 10;
    ctx.Settings.ThresholdDefault = 1.0f;
    ctx.Settings.nIterazioni = 2;
    struct Case {
        std::vector<Step> script;
        int32_t calls;
        int32_t phase;  // in the store at the end
        float fom;
    } cases[] = {
        // main 2 iterations (promising), extra 1 falls by 0.2: no restore,
        // extra 2 falls again: the best state (after the main loop) is back.
        {{{0.6f, 1, 0, 10}, {0.7f, 1, 0, 20}, {0.5f, 1, 0, 30}, {0.45f, 1, 0, 40}}, 4, 20, 0.7f},
        // a rise keeps the newer state as the best.
        {{{0.6f, 1, 0, 10}, {0.7f, 1, 0, 20}, {0.8f, 1, 0, 30}, {0.6f, 1, 0, 40}}, 4, 30, 0.8f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.phase);
        // The additional iteration that follows does nothing under model
        // phasing.
        EXPECT_EQ(Drive(ctx, c.script), 0);
        EXPECT_EQ(calls_, c.calls);
        EXPECT_EQ(Riflessi.phaseCurrent(2), c.phase);
        EXPECT_FLOAT_EQ(ctx.FFom, c.fom);
        EXPECT_EQ(ctx.ImproveDsrCount, 1);
    }
}

// The branches whose iteration is not built, or cannot run without a map,
// report it and end the refinement with err -1, leaving no figure.
TEST_F(DsrDriverRules, UnbuiltIterationsAreReported) {
    EXPECT_FLOAT_EQ(DsrMadWeightFactor(1), 0.6f);
    EXPECT_FLOAT_EQ(DsrMadWeightFactor(15), 2.0f);
    EXPECT_FLOAT_EQ(DsrMadWeightFactor(30), 2.0f);
    // The share of the map grows by 0.005 a supercycle only after the
    // middle iteration of the second and later stages.
    EXPECT_FLOAT_EQ(DsrMadPercMap(1, 7, 4, 5), 0.025f);
    EXPECT_FLOAT_EQ(DsrMadPercMap(2, 4, 4, 5), 0.025f);
    EXPECT_FLOAT_EQ(DsrMadPercMap(2, 5, 4, 5), 0.05f);
    Store(3);
    struct Case {
        int32_t sizeClass, mad, bias, generated;
        const char* text;
    } cases[] = {
        {5, 0, 0, 0, "PATTVLD: the map of the current phases is not set up"},
        {2, 0, 1, 0, "Resolution-bias correction of the DSR: not available in this build"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        DsrContext ctx;
        ctx.Settings.SizeClass = c.sizeClass;
        ctx.Settings.MadFlag = c.mad;
        ctx.Settings.numbgen = c.generated;
        ctx.Settings.ResolutionBiasMode = c.bias;
        ctx.Settings.P1Flag = c.bias;  // the only way to the iteration in that mode
        int32_t status = 0, err = 0;
        float cc = 0;
        Improve_DSR(ctx, status, cc, err);
        EXPECT_EQ(err, -1);
        EXPECT_EQ(ctx.FFom, 0.0f);
        EXPECT_NE(Listing().find(c.text), std::string::npos);
    }
}

// The macromolecular iterations with scripted steps: the phase-generation
// steps record their order, the EDM step overwrites the phases, the map
// figures come from the script.
class DsrMacromolecular : public Dsr {
protected:
    void SetUp() override {
        Dsr::SetUp();
        Store(8);
        for (std::size_t i = 1; i <= 8; ++i) {
            Riflessi.phaseCurrent(i) = 5;
            Riflessi.phaseWeight(i) = 0.1f * static_cast<float>(i);
        }
        auto& S = ctx_.Settings;
        S.SizeClass = 5;
        S.nrefl = S.nActive = 8;
        S.nToPhase = 4;
        S.soglia = 1.0f;
        S.Threshold = 10.0f;
        ctx_.Cycle.nStages = 2;
        ctx_.Cycle.nCyclesTotal = 2;
        ctx_.DsrIteration = 1;
        auto& V = ctx_.Services;
        V.PattersonVld = [this](bool&, int32_t&) { steps_ += "P" + std::to_string(Riflessi.phaseCurrent(1)) + " "; };
        V.HeavyAtomStep = [this](int32_t, int32_t&, int32_t&) { steps_ += "H "; };
        V.EdmStep = [this](bool, int32_t, float, float&, int32_t&, int32_t&) {
            if (edm_++ == 0) firstWeights_ = Weights(8);
            Riflessi.phaseCurrent.fill(77);
        };
        V.MapFigures = [this](float& f) {
            f = figures_[std::min(calls_++, figures_.size() - 1)];
            return true;
        };
    }
    void Low() {
        int32_t status = 0, err = 0;
        float cc = 0;
        DSR_LOW(ctx_, status, cc, err);
        EXPECT_EQ(err, 0);
    }
    DsrContext ctx_;
    std::string steps_;
    std::vector<float> figures_{0.5f}, firstWeights_;
    std::size_t calls_ = 0;
    int edm_ = 0;
};

// First iteration, two stages: stage 1 runs the Patterson-VLD pass twice,
// stage 2 the heavy-atom step. A low figure after stage 2 clears kffom and
// the second pass starts again from the saved phases with kloop set.
TEST_F(DsrMacromolecular, FirstIterationRestartsFromTheSavedState) {
    figures_ = {0.9f, 0.8f, 0.9f};  // 0.8 soglia after stage 2
    Low();
    // The EDM steps leave phases 77; the second pass starts from 5 again.
    EXPECT_EQ(steps_, "P5 P5 H P5 P5 H ");
    EXPECT_EQ(ctx_.State.kloop, 1);
    EXPECT_EQ(ctx_.State.kffom, 0);  // the final figure 0.9 is below 0.95 soglia
    // The weight cut keeps trunc(1.5 x 4) = 6 weights (nToPhase raised to
    // 0.15 x 8 = 1 changes nothing).
    EXPECT_EQ(firstWeights_, (std::vector<float>{0, 0, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    EXPECT_EQ(ctx_.State.kWstop2, 0);
}

TEST_F(DsrMacromolecular, GoodFigureNeedsNoSecondPass) {
    figures_ = {0.9f};
    Low();
    EXPECT_EQ(steps_, "P5 P5 H ");
    EXPECT_EQ(ctx_.State.kloop, 0);
    EXPECT_EQ(ctx_.State.kffom, 1);
}

// With generated reflections each cycle extrapolates them with its
// weighting factor m = min(2, 0.1 supercycle + 0.5) once the run index
// passes the start run, which DSR_LOW sets to -1 (every iteration) and
// DSR_HIGH keeps; a failed extrapolation ends the iteration with err -1.
TEST_F(DsrMacromolecular, GeneratedReflectionsAreExtrapolated) {
    struct Case {
        int32_t startRun, failAt;
        std::vector<float> factors;
        int32_t err;
        bool high;
    } cases[] = {
        {0, 0, {0.6f, 0.7f}, 0, false},
        {1, 0, {0.6f, 0.7f}, 0, false},
        {0, 1, {0.6f}, -1, false},
        {0, 0, {0.6f, 0.7f}, 0, true},
        {1, 0, {}, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.startRun) + (c.high ? " high" : " low"));
        DsrContext ctx = ctx_;
        ctx.Settings.numbgen = 2;
        ctx.Settings.nrefl = ctx.Settings.nActive = 6;
        ctx.Settings.ExtrapolationStartRun = c.startRun;
        ctx.Cycle.nStages = 1;
        std::vector<float> factors;
        ctx.Services.ExpandGenerated = [&](float f, int32_t& status) {
            factors.push_back(f);
            if (static_cast<int32_t>(factors.size()) == c.failAt) status = -1;
        };
        int32_t status = 0, err = 0;
        float cc = 0;
        if (c.high) DSR_HIGH(ctx, status, cc, err);
        else DSR_LOW(ctx, status, cc, err);
        EXPECT_EQ(err, c.err);
        EXPECT_EQ(ctx.Settings.ExtrapolationStartRun, c.high ? c.startRun : -1);
        ASSERT_EQ(factors.size(), c.factors.size());
        for (std::size_t k = 0; k < factors.size(); ++k) EXPECT_NEAR(factors[k], c.factors[k], 1e-6f) << k;
    }
}

// Iteration 4 lowers the threshold to the final figure less 0.05 unless the
// figure fell by 0.15 or more.
TEST_F(DsrMacromolecular, FourthIterationThreshold) {
    struct Case {
        float previous, figure, soglia;
    } cases[] = {{1.0f, 0.8f, 1.0f}, {1.0f, 0.9f, 0.85f}, {1.0f, 1.2f, 1.15f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.figure);
        ctx_.DsrIteration = 4;
        ctx_.LatestFinalFom = c.previous;
        ctx_.Settings.soglia = 1.0f;
        ctx_.State.kffom = 1;
        figures_ = {c.figure};
        calls_ = 0;
        Low();
        EXPECT_FLOAT_EQ(ctx_.Settings.soglia, c.soglia);
        EXPECT_FLOAT_EQ(ctx_.LatestFinalFom, c.figure);
    }
}

// A figure above 0.85 x threshold marks a promising trial, in DSR_LOW only
// from the second iteration on; with more reflections to phase than active
// ones the weight cut keeps them all.
TEST_F(DsrMacromolecular, PromisingTrialFlags) {
    ctx_.Settings.Threshold = 1.0f;
    ctx_.Settings.soglia = 0.8f;
    ctx_.Settings.nToPhase = 10;
    ctx_.Cycle.nStages = 1;
    ctx_.Cycle.nCyclesTotal = 1;
    figures_ = {0.9f};
    Low();
    EXPECT_EQ(ctx_.State.kWstop2, 0);
    EXPECT_EQ(firstWeights_, (std::vector<float>{0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f}));
    ctx_.DsrIteration = 2;
    Low();
    EXPECT_EQ(ctx_.State.kWstop2, 1);
    EXPECT_EQ(ctx_.State.kWstop, 0);
    DsrContext high = ctx_;
    high.State.Reset();
    high.DsrIteration = 1;
    int32_t status = 0, err = 0;
    float cc = 0;
    calls_ = 0;
    DSR_HIGH(high, status, cc, err);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(high.State.kWstop2, 1);
    figures_ = {1.2f};
    calls_ = 0;
    high.State.Reset();
    DSR_HIGH(high, status, cc, err);
    EXPECT_EQ(high.State.kWstop, 1);
}

// The solvent envelope of the macromolecular iterations: DSR_LOW builds it
// every sixth cycle (every third for class 4, every cycle for larger
// structures beyond 1.59 A effective resolution) and in the cycle before
// the last, never in the last cycle of the last iteration; DSR_HIGH after
// cycles 2, 5, ... but the last, each time with a fresh radius. Without the
// envelope builder the iteration ends with err -1.
TEST_F(DsrMacromolecular, EnvelopeCycles) {
    struct Case {
        bool high;
        int32_t sizeClass;
        float effective;
        int32_t iterations;
        std::vector<int32_t> built;
    } cases[] = {
        {false, 5, 1.0f, 1, {5, 6}},
        {false, 4, 1.0f, 1, {3, 5, 6}},
        {false, 5, 2.0f, 1, {1, 2, 3, 4, 5, 6}},
        {false, 4, 1.0f, 2, {3, 5}},
        {true, 5, 1.0f, 1, {2, 5}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.sizeClass) + (c.high ? " high" : " low") + std::to_string(c.iterations));
        DsrContext ctx = ctx_;
        ctx.DsrIteration = 2;
        auto& S = ctx.Settings;
        S.EnvelopeSwitch = 1;
        S.SizeClass = c.sizeClass;
        S.EffectiveResolution = c.effective;
        S.nIterazioni = c.iterations;
        ctx.Cycle.nCyclesTotal = 6;
        std::vector<int32_t> built;
        std::vector<float> radii;
        DsrContext* p = &ctx;
        ctx.Services.DataEnvelopeRadius = [] { return 2.5f; };
        ctx.Services.BuildEnvelope = [&, p](int32_t n, float radius) {
            EXPECT_EQ(n, 8);
            built.push_back(p->Cycle.SupercycleNumber);
            radii.push_back(radius);
        };
        figures_ = {0.9f};
        calls_ = 0;
        int32_t status = 0, err = 0;
        float cc = 0;
        if (c.high) DSR_HIGH(ctx, status, cc, err);
        else DSR_LOW(ctx, status, cc, err);
        EXPECT_EQ(err, 0);
        EXPECT_EQ(built, c.built);
        for (float r : radii) EXPECT_FLOAT_EQ(r, 2.5f);
    }
    DsrContext ctx = ctx_;
    ctx.Settings.EnvelopeSwitch = 1;
    ctx.Cycle.nCyclesTotal = 6;
    int32_t status = 0, err = 0;
    float cc = 0;
    DSR_HIGH(ctx, status, cc, err);
    EXPECT_EQ(err, -1);
    EXPECT_NE(Listing().find("Solvent envelope of the macromolecular DSR: not available in this build"), std::string::npos);
}

// Without a scripted heavy-atom step the iteration runs its own: with no
// map to search, the peak search fails and ends the iteration with its
// error, the weights beyond the active reflections cleared.
TEST_F(DsrMacromolecular, HeavyAtomStepOfItsOwn) {
    ctx_.Services.HeavyAtomStep = nullptr;
    ctx_.Settings.nActive = 6;
    int32_t status = 0, err = 0;
    float cc = 0;
    DSR_LOW(ctx_, status, cc, err);
    EXPECT_LT(err, 0);
    EXPECT_EQ(steps_, "P5 P5 ");
    EXPECT_NE(Listing().find(" *** ERROR: No Peaks Found ***"), std::string::npos);
    EXPECT_EQ(Listing().find("HAFR): not available"), std::string::npos);
    EXPECT_EQ(Riflessi.phaseWeight(7), 0.0f);
    EXPECT_EQ(Riflessi.phaseWeight(8), 0.0f);
}

} // namespace
} // namespace vek
