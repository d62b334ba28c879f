// The EDM step with map powering and the weights after the inversion: the
// power rules, the powered maps, the share of the grid under the envelope,
// and the weight rules on a small made-up store (sigmaA cycles stubbed).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "PhasingTestSupport.h"
#include "core/data/PhantomArrays.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/phasing/DsrDriver.h"
#include "core/phasing/DsrInversionWeights.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/DsrMapPoweringStep.h"
#include "core/phasing/SigmaAWeighting.h"

namespace vek {
namespace {

TEST(DsrMapPowering, PowerRules) {
    struct Case {
        int32_t Z, lowRes, run, sizeClass, cycle;
        float neq, protein, completeness, d;
        float p, q;
    } cases[] = {
        {8, 0, 1, 5, 1, 500, 0.5f, 1.0f, 1.2f, 1.1f, 1.0f},    // light atoms only
        {16, 0, 1, 5, 1, 500, 0.5f, 1.0f, 1.2f, 1.5f, 1.0f},   // small, solvent-rich, early run
        {16, 0, 4, 5, 1, 500, 0.5f, 1.0f, 1.2f, 1.3f, 1.0f},
        {26, 1, 1, 5, 2, 2000, 0.5f, 1.0f, 1.4f, 1.45f, 1.1f}, // 1.15 + 0.15 (2 mod 3)
        {16, 1, 1, 5, 1, 2800, 0.5f, 1.0f, 1.4f, 1.6f, 1.0f},  // 1.45 + 0.15
        {16, 1, 1, 5, 1, 1000, 0.5f, 1.0f, 1.4f, 1.1f, 1.0f},  // Neq < 1400
        {26, 0, 4, 5, 1, 2000, 0.5f, 1.0f, 1.4f, 1.1f, 1.0f},  // late run, heavy, fine data
        {16, 0, 1, 5, 3, 2000, 0.6f, 0.8f, 1.4f, 1.3f, 1.0f},  // incomplete: 1.2 + 0.1 (3 mod 2)
        {16, 0, 9, 7, 1, 2000, 0.6f, 1.0f, 1.8f, 1.2f, 1.0f},  // huge, coarse, late
        {26, 0, 1, 5, 1, 2000, 0.6f, 1.0f, 2.2f, 1.45f, 1.1f}, // beyond 1.99 A
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.Z) + " " + std::to_string(c.run) + " " + std::to_string(c.d));
        DsrContext ctx;
        auto& S = ctx.Settings;
        S.HeaviestZ = c.Z;
        S.LowResolution = c.lowRes;
        S.SizeClass = c.sizeClass;
        S.EquivalentAtoms = c.neq;
        S.ProteinFraction = c.protein;
        S.Completeness = c.completeness;
        S.EffectiveResolution = c.d;
        ctx.DsrIteration = c.run;
        const MapPowers m = XrayMapPowers(ctx, c.cycle);
        EXPECT_FLOAT_EQ(m.p, c.p);
        EXPECT_FLOAT_EQ(m.q, c.q);
    }
    EXPECT_FLOAT_EQ(NeutronMapPower(1.91f), 1.3f);
    EXPECT_FLOAT_EQ(NeutronMapPower(1.92f), 1.45f);
}

// Zero stays zero in both modes; an X-ray map loses its negative density;
// the second power waits for cycles that are not multiples of 3.
TEST(DsrMapPowering, PoweredMaps) {
    const std::vector<float> rho = {0.0f, -2.0f, 5e-9f, 4.0f, 100.0f};
    for (int32_t cycle : {3, 4}) {
        SCOPED_TRACE(cycle);
        std::vector<float> m = rho;
        PowerXrayMap(m.data(), 5, 1.5f, 1.1f, 1.0f, cycle);
        EXPECT_EQ(m[0], 0.0f);
        EXPECT_EQ(m[1], 0.0f);
        EXPECT_EQ(m[2], 0.0f);
        EXPECT_FLOAT_EQ(m[3], 8.0f);  // 8 is below 50 rms: no second power
        EXPECT_FLOAT_EQ(m[4], cycle == 3 ? 1000.0f : std::pow(1000.0f, 1.1f));
    }
    std::vector<float> m = rho;
    PowerNeutronMap(m.data(), 5, 1.5f);
    EXPECT_EQ(m[0], 0.0f);
    EXPECT_FLOAT_EQ(m[1], -std::pow(2.0f, 1.5f));
    EXPECT_FLOAT_EQ(m[3], 8.0f);
}

TEST(DsrMapPowering, ShareUnderTheEnvelope) {
    struct Case {
        float protein, d, nominal, completeness, neq, perc, expected;
        int32_t lowRes, Z, sizeClass, heavySpecies;
    } cases[] = {
        {0.65f, 1.2f, 1.2f, 0.95f, 500, 0.3f, 0.5f, 0, 8, 5, 0},    // doubled, capped
        {0.65f, 1.2f, 1.2f, 0.8f, 500, 0.1f, 0.15f, 0, 8, 5, 0},    // 1.5x when incomplete
        {0.65f, 1.4f, 1.4f, 1.0f, 500, 0.1f, 0.05f, 1, 8, 5, 0},    // 3x, then 0.05 at low resolution
        {0.65f, 1.4f, 1.4f, 1.0f, 500, 0.1f, 0.3f, 1, 26, 5, 0},    // 3x with heavy atoms
        {0.5f, 1.4f, 1.35f, 1.0f, 4000, 0.1f, 0.3f, 0, 26, 5, 0},   // large, close to nominal
        {0.5f, 1.4f, 1.35f, 1.0f, 2000, 0.1f, 0.2f, 0, 8, 4, 0},    // class 4, no heavy species
        {0.5f, 1.8f, 1.8f, 1.0f, 2000, 0.7f, 0.5f, 0, 26, 5, 0},    // cap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.protein) + " " + std::to_string(c.perc));
        DsrContext ctx;
        auto& S = ctx.Settings;
        S.ProteinFraction = c.protein;
        S.EffectiveResolution = c.d;
        S.ResolutionLimit = c.nominal;
        S.Completeness = c.completeness;
        S.EquivalentAtoms = c.neq;
        S.LowResolution = c.lowRes;
        S.HeaviestZ = c.Z;
        S.SizeClass = c.sizeClass;
        S.HeavySpeciesCount = c.heavySpecies;
        EXPECT_FLOAT_EQ(EnvelopePercMap(ctx, c.perc), c.expected);
    }
}

class InversionWeights : public PhasingListingTest {
protected:
    void SetUp() override {
        PhasingListingTest::SetUp();
        ReflectionCounts.Reset();
        SigmaAServices.Reset();
        SigmaAServices.SigmaACycles = [](int32_t, int32_t) {};  // the weights stay as set
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) {
            if (a->allocated()) a->Release();
            a->Allocate(10, 0.0f);
        }
        for (auto* a : {&Riflessi.phaseCurrent, &Riflessi.phaseCode}) {
            if (a->allocated()) a->Release();
            a->Allocate(10, 1);
        }
        const float w[] = {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0.3f, 0.3f, 0.6f, 0.8f};
        for (std::size_t i = 1; i <= 10; ++i) {
            Riflessi.phaseWeight(i) = w[i - 1];
            Riflessi.eObs(i) = 1.0f;
            Riflessi.sinTheta2(i) = 0.04f;  // d = 2.5 A
        }
        auto& S = ctx_.Settings;
        S.nrefl = 8;
        S.nstr = 6;
        S.EffectiveResolution = S.ResolutionLimit = 1.2f;
        ctx_.DsrIteration = 1;
    }
    void TearDown() override {
        SigmaAServices.Reset();
        for (auto* a : {&Riflessi.eObs, &Riflessi.phaseWeight, &Riflessi.sinTheta2}) a->Release();
        for (auto* a : {&Riflessi.phaseCurrent, &Riflessi.phaseCode}) a->Release();
        PhasingListingTest::TearDown();
    }
    std::vector<float> Run(int32_t numb) {
        int32_t count = 0, stop = 0;
        float cc = 0;
        EXPECT_EQ(WeightsAfterInversion(ctx_, numb, count, 1.0f, cc, stop), 0);
        EXPECT_FLOAT_EQ(cc, -99.9f);
        return std::vector<float>(Riflessi.phaseWeight.data(), Riflessi.phaseWeight.data() + 10);
    }
    DsrContext ctx_;
};

// A phantom-derivative run keeps the weights of the inverted map over the
// measured reflections, unless the trial switch is set.
TEST_F(InversionWeights, PhantomDerivativeRunKeepsTheWeights) {
    ReflectionCounts.nrefl = 10;
    AllocaPhantom(1);
    auto& kept = PhantomArrays.CycleWeights;
    struct Case {
        const char* what;
        int32_t mode, trialSwitch;
        bool copied;
    } cases[] = {
        {"a phantom-derivative run", 1, 0, true},
        {"the trial switch set", 1, 1, false},
        {"not a phantom-derivative run", 0, 0, false},
    };
    const float w[] = {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0.3f, 0.3f};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        kept.fill(-1.0f);
        PhantomArrays.ModeSwitch = c.mode;
        ctx_.Settings.TrialSwitch = c.trialSwitch;
        Run(6);
        for (std::size_t i = 1; i <= 8; ++i) EXPECT_FLOAT_EQ(kept(i), c.copied ? w[i - 1] : -1.0f) << i;
        EXPECT_FLOAT_EQ(kept(9), -1.0f);  // beyond the measured reflections
        TearDown();
    }
    SetUp();
    PhantomArrays.ModeSwitch = 0;
    AllocaPhantom(2);
    ReflectionCounts.Reset();
}

// Ties at the threshold stay; numb at or above the phase set keeps it all;
// a position below 1 keeps the largest; nothing after the phase set.
TEST_F(InversionWeights, LargestWeightsOfThePhaseSet) {
    struct Case {
        int32_t numb;
        std::vector<float> w;
    } cases[] = {
        {2, {0.9f, 0, 0, 0, 0.7f, 0, 0, 0, 0.6f, 0.8f}},
        {3, {0.9f, 0, 0.5f, 0.5f, 0.7f, 0, 0, 0, 0.6f, 0.8f}},  // the tie at the threshold stays
        {4, {0.9f, 0, 0.5f, 0.5f, 0.7f, 0, 0, 0, 0.6f, 0.8f}},
        {6, {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0, 0, 0.6f, 0.8f}},
        {20, {0.9f, 0.2f, 0.5f, 0.5f, 0.7f, 0.1f, 0, 0, 0.6f, 0.8f}},
        {0, {0.9f, 0, 0, 0, 0, 0, 0, 0, 0.6f, 0.8f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.numb);
        SetUp();
        EXPECT_EQ(Run(c.numb), c.w);
        TearDown();
    }
    SetUp();
}

// At 1.59 A or better the boost starts with the fourth run; it never
// leaves a weight above 1.
TEST_F(InversionWeights, HighResolutionBoost) {
    Riflessi.phaseWeight(1) = 1.4f;
    for (int32_t run : {3, 4}) {
        SCOPED_TRACE(run);
        ctx_.DsrIteration = run;
        Riflessi.phaseWeight(2) = 0.2f;
        const auto w = Run(20);
        const float boosted = 0.2f * std::exp(0.2f * 1.2f * 0.2f);
        EXPECT_FLOAT_EQ(w[1], run == 3 ? 0.2f : boosted);
        EXPECT_LE(w[0], run == 3 ? 1.4f : 1.0f);
    }
    ctx_.DsrIteration = 1;
    ctx_.Settings.EffectiveResolution = 1.8f;
    Riflessi.phaseWeight(2) = 0.2f;
    EXPECT_GT(Run(20)[1], 0.2f);  // coarser data: from the first run
}

// Added reflections take Bessel weights; beyond 1.8 A they end at 0.
TEST_F(InversionWeights, AddedReflections) {
    ctx_.Settings.nExtrap = 2;
    ctx_.Settings.SigmaA = 0.5f;
    Riflessi.sinTheta2(10) = 0.25f;  // d = 1.0 A
    Riflessi.eObs(10) = 2.0f;
    const auto w = Run(20);
    EXPECT_EQ(w[8], 0.0f);  // d = 2.5 A
    EXPECT_GT(w[9], 0.5f);
    EXPECT_LE(w[9], 1.0f);
}

} // namespace
} // namespace vek

namespace vek {
namespace {

// The weighting after a map inversion correlates the map over the origin
// shifts, unless the comparisons are quiet or a trial is recomputed.
TEST(DsrReferenceServices, WeightingCorrelationIsTheOriginShiftSearch) {
    FomKernelServices.MapOriginShiftCorrelation = [](float& cc, int32_t mode) { cc = mode == 0 ? 0.42f : -1.0f; };
    struct Case {
        int32_t compare, quiet, trialSwitch;
        float expected;
    } cases[] = {{1, 0, 0, 0.42f}, {1, 1, 0, -99.9f}, {1, 0, 1, -99.9f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.quiet * 10 + c.trialSwitch);
        DsrContext ctx;
        ctx.Settings.ReferenceCompare = c.compare;
        ctx.Settings.NoTestTrace = c.quiet;
        ctx.Settings.TrialSwitch = c.trialSwitch;
        DsrEnvelopeAndReferenceServices(ctx);
        ASSERT_TRUE(static_cast<bool>(ctx.Services.ReferenceMapCorrelation));
        EXPECT_FLOAT_EQ(ctx.Services.ReferenceMapCorrelation(), c.expected);
    }
    FomKernelServices.MapOriginShiftCorrelation = nullptr;
}

} // namespace
} // namespace vek
