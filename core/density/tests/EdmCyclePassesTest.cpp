// The difference-phase passes of the EDM/DEDM cycles: centric snap, normal
// deviates, the set-up pass and the phase mixing with its amplitude rule.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>

#include "DensityTestSupport.h"
#include "core/density/EdmCyclePasses.h"
#include "core/density/EdmStopRules.h"
#include "core/density/FoFcScaling.h"
#include "core/density/EdmCycles.h"
#include "core/density/EdmWeightSteps.h"
#include "core/density/SigmaACycles.h"
#include "core/reflections/Wilson.h"
#include "core/data/EdmControl.h"
#include "core/reflections/ReflectionSymmetry.h"

namespace densitytest {
namespace {

TEST(EdmCyclePasses, CentricSnapTable) {
    struct Case {
        int code;
        float psi;
        float expected;
    };
    const Case cases[] = {
        {2, 105.0f, 195.0f}, // 90 degrees from both allowed phases: the tie goes to phi0 + 180
        {2, 20.0f, 15.0f},   {2, 350.0f, 15.0f}, {2, 200.0f, 195.0f}, {13, 10.0f, 0.0f}, {13, 100.0f, 180.0f},
        {7, 250.0f, 270.0f}, {1, -30.0f, 330.0f}, {1, 370.0f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " psi " << c.psi);
        EXPECT_FLOAT_EQ(CycleCentricSnap(c.code, c.psi), c.expected);
    }
}

TEST(EdmCyclePasses, NormalDeviatesAreStandardAndRepeatable) {
    ResetCycleDeviates(67543);
    // Drain a kept deviate of an earlier request so that both runs start alike.
    double s = 0, s2 = 0;
    const int n = 20000;
    std::vector<float> first;
    for (int i = 0; i < n; ++i) {
        const float g = CycleNormalDeviate();
        if (i < 10) first.push_back(g);
        s += g, s2 += g * g;
    }
    EXPECT_NEAR(s / n, 0.0, 0.03);
    EXPECT_NEAR(s2 / n, 1.0, 0.05);
    // n is even: no deviate is kept, so the same seed repeats the sequence.
    ResetCycleDeviates(67543);
    for (int i = 0; i < 10; ++i) EXPECT_EQ(CycleNormalDeviate(), first[static_cast<size_t>(i)]);
}

class CyclePassTest : public ::testing::Test {
protected:
    static constexpr int n = 4;
    EdmCycleArraysSet a;
    Array1<float> Fobs{n}, D{n};
    Array1<int32_t> centric{n}, phaseNew{n};
    CyclePassData d;
    void SetUp() override {
        AllocEdmCycleArrays(a, 1, n);
        d.Fobs = &Fobs, d.dWeight = &D, d.centric = &centric, d.n = n;
        for (int i = 1; i <= n; ++i) centric(i) = 1, D(i) = 1, a.FomCycle(i) = 1;
    }
    void TearDown() override { AllocEdmCycleArrays(a, 0, n); }
    // The store columns SelezionaPesi writes and a fresh stop state, in cycle c.
    void StartCycle(int32_t c) {
        auto& R = Riflessi;
        R.fObs.assign(n), R.fCalc.assign(n), R.phaseCurrent.assign(n);
        EdmStopState.Reset();
        ClearStopRules(2);
        EdmCycleState.edmCycle = c;
    }
};

TEST_F(CyclePassTest, SetupPassMovesNegativeDifferencesTowardsTheModelSide) {
    // 1: negative difference, small error: moves from the flipped model
    //    phase (190) towards DiffPhase (250) by at most asin(4/10) = 23.6.
    // 2: positive difference: unchanged.
    // 3: centric, Fcalc > Fobs: the flipped model phase.
    // 4: centric, Fobs >= Fcalc: the snap of the current difference phase.
    a.PhaseCalc(1) = 10, a.DiffCoef(1) = -2, a.ErrScaled(1) = 0.5f, a.DiffPhase(1) = 250, Fobs(1) = 4, a.FcalcScaled(1) = 10;
    a.PhaseCalc(2) = 10, a.DiffCoef(2) = 3, a.DiffPhase(2) = 77, Fobs(2) = 10, a.FcalcScaled(2) = 7;
    centric(3) = 2, a.PhaseCalc(3) = 15, Fobs(3) = 3, a.FcalcScaled(3) = 8, a.DiffPhase(3) = 15;
    centric(4) = 2, a.PhaseCalc(4) = 15, Fobs(4) = 9, a.FcalcScaled(4) = 8, a.DiffPhase(4) = 100;
    DifferencePhaseSetupPass(a, d);
    EXPECT_GE(a.DiffPhase(1), 190);
    EXPECT_LE(a.DiffPhase(1), 190 + 24 * 4); // |0.6 g| below 4 in practice
    EXPECT_EQ(a.DiffPhase(2), 77);
    EXPECT_EQ(a.DiffPhase(3), 195);
    EXPECT_EQ(a.DiffPhase(4), 15);
    // A zero model term leaves the phase on the flipped model phase, no NaN.
    a.DiffPhase(1) = 250, a.FcalcScaled(1) = 0;
    DifferencePhaseSetupPass(a, d);
    EXPECT_EQ(a.DiffPhase(1), 190);
}

TEST_F(CyclePassTest, ReestimatedDifferenceAmplitudes) {
    // Needs the store columns SelezionaPesi writes.
    auto& R = Riflessi;
    R.fObs.assign(n), R.fCalc.assign(n), R.phaseCurrent.assign(n);
    R.phaseCode.assign(n);
    for (int i = 1; i <= n; ++i) R.phaseCode(i) = 1;
    d.centric = &centric;
    EdmStopState.Reset();
    ClearStopRules(2);
    EdmCycleState.edmCycle = 1;
    struct Case {
        float A, B;
        int dphi, code, override;
        float x0;
        float expectedAmp;
        int expectedPhase; // -1: unchanged
    };
    const Case cases[] = {
        {10, 4, 0, 1, 1, 1.0f, 0.8f + 0.2f * 6.0f, -1},     // dphi 0: X = A - B
        {10, 4, 180, 1, 1, 1.0f, 0.8f + 0.2f * 14.0f, -1},  // dphi 180: X = A + B
        {10, 0, 90, 1, 1, 5.0f, 0.8f * 5 + 0.2f * 10.0f, -1}, // no model: X = A
        {1, 10, 90, 1, 1, 3.0f, 3.0f, 180},                  // no solution: opposite the model, amplitude kept
        {20, 1, 0, 1, 0, 2.0f, 0.8f * 2 + 0.2f * 20.0f, -1}, // strong Fobs over a weak model (override 0)
        {10, 4, 90, 2, 1, 3.0f, 3.0f, 90},                   // centric: untouched
    };
    int it = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.A << " " << k.B << " " << k.dphi);
        Fobs(1) = k.A, a.FcalcScaled(1) = k.B, a.PhaseCalc(1) = 0, a.DiffPhase(1) = k.dphi, a.DiffAmp(1) = k.x0;
        centric(1) = k.code;
        ReestimateDiffAmp(a, d, it, 1, k.override);
        EXPECT_NEAR(a.DiffAmp(1), k.expectedAmp, 1e-4f);
        EXPECT_EQ(a.DiffPhase(1), k.expectedPhase < 0 ? k.dphi : k.expectedPhase);
    }
    EXPECT_EQ(it, 6);
}

TEST_F(CyclePassTest, DifferencePhaseRules) {
    StartCycle(2);
    // 1: centric, Fobs < Fcalc: the model phase turned.
    // 2: centric, Fobs = Fcalc: snapped (100 lies nearer 15 than 195), not turned.
    // 3: general, fom 0: kept.
    // 4: general, DiffPhase on psi: side 0, nothing moves it.
    centric(1) = 2, Fobs(1) = 1, a.FcalcScaled(1) = 5, a.PhaseCalc(1) = 15, a.DiffPhase(1) = 40;
    centric(2) = 2, Fobs(2) = 5, a.FcalcScaled(2) = 5, a.PhaseCalc(2) = 15, a.DiffPhase(2) = 100;
    a.FomCycle(3) = 0, a.DiffPhase(3) = 77;
    a.DiffCoef(4) = 2, a.PhaseCalc(4) = 30, a.DiffPhase(4) = 30, Fobs(4) = 5, a.FcalcScaled(4) = 3;
    for (int i = 1; i <= n; ++i) a.ErrScaled(i) = 0.5f; // fewer than 40: no reset
    int it = 0;
    ModifyDiffPhases(a, d, it, 1);
    EXPECT_EQ(a.DiffPhase(1), 195);
    EXPECT_EQ(a.DiffPhase(2), 15);
    EXPECT_EQ(a.DiffPhase(3), 77);
    EXPECT_EQ(a.DiffPhase(4), 30);
    EXPECT_EQ(it, 1);
    // A negative coefficient outside its cone (asin(1/10) = 5.7 degrees from
    // psi = 210) is scattered back inside it, on its own side. The call
    // keeps the second deviate of its pair for the next call; once that is
    // used the seed restarts the same sequence.
    a.FomCycle(3) = 1, a.DiffCoef(3) = -1, a.PhaseCalc(3) = 30, Fobs(3) = 1, a.FcalcScaled(3) = 10, a.DiffPhase(3) = 260;
    ModifyDiffPhases(a, d, it, 1);
    const int first = a.DiffPhase(3);
    EXPECT_GE(first, 210);
    EXPECT_LE(first, 210 + 6 * 3);
    a.DiffPhase(3) = 260;
    ModifyDiffPhases(a, d, it, 1);
    EXPECT_GE(a.DiffPhase(3), 210);
    EXPECT_LE(a.DiffPhase(3), 210 + 6 * 3);
    a.DiffPhase(3) = 260;
    ModifyDiffPhases(a, d, it, 1);
    EXPECT_EQ(a.DiffPhase(3), first);
}

TEST_F(CyclePassTest, MixingAndAmplitudeConsistency) {
    // 1: equal weights between 0 and 90 give 45; the amplitudes allow it.
    // 2: m Fobs = 1 cannot reach a phase 90 degrees off D Fcalc = 10: the
    //    phase is put opposite the model (Q < 3).
    // 3: as 2 with Q = 3 and from the other side: R - (180 - asin(0.03)).
    a.DiffPhase(1) = 0, phaseNew(1) = 90, Fobs(1) = 10, a.FcalcScaled(1) = 1, a.PhaseCalc(1) = 0;
    a.DiffPhase(2) = 90, phaseNew(2) = 90, Fobs(2) = 1, a.FcalcScaled(2) = 10, a.PhaseCalc(2) = 0;
    a.DiffPhase(3) = 270, phaseNew(3) = 270, Fobs(3) = 1, a.FcalcScaled(3) = 10, a.PhaseCalc(3) = 0;
    a.DiffPhase(4) = 350, phaseNew(4) = 10, Fobs(4) = 10, a.FcalcScaled(4) = 1, a.PhaseCalc(4) = 0;
    MixDifferencePhases(a, d, phaseNew, 0.5f, 1);
    EXPECT_EQ(a.DiffPhase(1), 45);
    EXPECT_EQ(a.DiffPhase(2), 180);
    EXPECT_EQ(a.DiffPhase(3), 180);
    EXPECT_EQ(a.DiffPhase(4), 0); // across 0 the mean is 0, not 180
    a.DiffPhase(3) = 270, phaseNew(3) = 270;
    MixDifferencePhases(a, d, phaseNew, 0.5f, 3);
    const float t = 180.0f - static_cast<float>(std::asin(0.03) * 180.0 / 3.14159265358979);
    EXPECT_EQ(a.DiffPhase(3), static_cast<int>(360.0f - t));
}

} // namespace
} // namespace densitytest

namespace densitytest {
namespace {

// Point atoms in P1; the observed amplitudes come from all of them, the
// model from the first 70 %. The difference coefficients Fo - Fc start on
// the model phases.
class DifferencePassTest : public DensityTest {
protected:
    EdmCycleArraysSet a;
    Array1<float> D, fcalcPass;
    std::filesystem::path diagnostics;
    CyclePassData d;
    std::vector<int32_t> truePhase;
    int32_t n = 0;

    void SetUp() override {
        DensityTest::SetUp();
        EdmCycleState.Reset();
        EdmStopState.Reset();
        EdmCycleSecondOutput.clear();
        // The diagnostic files of the passes go to a directory of the test's own.
        diagnostics = std::filesystem::path(::testing::TempDir()) / "vek_edm_cycles";
        std::filesystem::create_directories(diagnostics);
        DensityInputs.StructureName = (diagnostics / "cyc").string();
        SetCellEdges(18, 20, 22);
        SetOperators(OpsP1(), 0);
        const std::vector<Atom> atoms = RandomAtoms(40, 11);
        const std::vector<Atom> model(atoms.begin(), atoms.begin() + 28);
        std::vector<Vec3i> within;
        for (const Vec3i& h : UniqueIndices(OpsP1(), 10))
            if (ReflectionS2Of(h(1), h(2), h(3)) <= 0.0625f) within.push_back(h);
        std::vector<std::complex<double>> fAll, fModel;
        Array1<float> amp, ampModel;
        Array1<int32_t> phase, phaseModel;
        LoadReflections(within, fModel, model, ampModel, phaseModel);
        LoadReflections(within, fAll, atoms, amp, phase);
        n = static_cast<int32_t>(within.size());
        auto& R = Riflessi;
        for (auto* c : {&R.fObs, &R.phaseWeight, &R.sinTheta2, &R.epsilon, &R.fCalc})
            if (!c->allocated()) c->Allocate(n);
        for (auto* c : {&R.phaseCurrent, &R.phaseCode})
            if (!c->allocated()) c->Allocate(n);
        AllocEdmCycleArrays(a, 1, n);
        D.assign(static_cast<size_t>(n));
        fcalcPass.assign(static_cast<size_t>(n));
        truePhase.assign(static_cast<size_t>(n) + 1, 0);
        for (int i = 1; i <= n; ++i) {
            R.fObs(i) = amp(i), R.epsilon(i) = 1, R.phaseCode(i) = 1;
            R.sinTheta2(i) = ReflectionS2Of(within[static_cast<size_t>(i - 1)](1), within[static_cast<size_t>(i - 1)](2),
                                            within[static_cast<size_t>(i - 1)](3));
            truePhase[static_cast<size_t>(i)] = phase(i);
            D(i) = 1, a.FomCycle(i) = 1, a.ErrScaled(i) = 1, a.FobsStart(i) = amp(i);
            a.FcalcScaled(i) = ampModel(i), a.PhaseCalc(i) = phaseModel(i);
            a.DiffCoef(i) = amp(i) - ampModel(i), a.DiffAmp(i) = std::fabs(a.DiffCoef(i));
            a.DiffPhase(i) = a.DiffCoef(i) > 0 ? phaseModel(i) : (phaseModel(i) + 180) % 360;
            R.phaseCurrent(i) = phaseModel(i), R.fCalc(i) = ampModel(i);
        }
        ReflectionCounts.nrefl = n;
        d.Fobs = &R.fObs, d.dWeight = &D, d.centric = &R.phaseCode, d.n = n;
        MapGrids.MapGrid = {30, 32, 36};
        AllocMappa(2);
        AllocMappa(1);
        std::fill(Mappa.MapThird.data(), Mappa.MapThird.data() + Mappa.MapThird.size(), 100.0f);
        EdmControl.ProteinFraction = 1.0f;
        EdmControl.FZero = 0;
        ClearStopRules(3);
        EdmCycleState.edmCycle = 1;
    }
    void TearDown() override {
        AllocEdmCycleArrays(a, 0, n);
        auto& R = Riflessi;
        for (auto* c : {&R.fObs, &R.sinTheta2, &R.epsilon})
            if (c->allocated()) c->Release();
        std::error_code ec;
        std::filesystem::remove_all(diagnostics, ec);
        DensityTest::TearDown();
    }
    double MeanPhaseError(const Array1<int32_t>& p) const {
        double sum = 0;
        for (int i = 1; i <= n; ++i)
            sum += std::acos(std::cos((p(i) - truePhase[static_cast<size_t>(i)]) * M_PI / 180)) * 180 / M_PI;
        return sum / n;
    }
};

TEST_F(DifferencePassTest, PassesOnTheDifferenceMapLowerThePhaseError) {
    const double before = MeanPhaseError(a.PhaseCalc);
    // The set-up pass closes with the plain vector sum: phases unchanged.
    EXPECT_EQ(SelezionaPesi(a, d, 0, 1, 0), 0);
    EXPECT_NEAR(MeanPhaseError(Riflessi.phaseCurrent), before, 1.0);
    int it = 1;
    for (int p = 1; p <= 2; ++p)
        if (DifferenceMapPass(a, d, fcalcPass, p, 0.05f, false, 0.8f, 3, ++it) == 1) break;
    const double afterA = MeanPhaseError(Riflessi.phaseCurrent);
    EXPECT_LT(afterA, before - 2.0) << before << " -> " << afterA;
    EXPECT_GT(fcalcPass(5), 0.0f); // the inversion's amplitudes, before the new model replaced them
    ObservedThresholdPass(a, d, fcalcPass, 3, ++it, 1);
    EXPECT_LT(MeanPhaseError(Riflessi.phaseCurrent), before);
    const std::string out = Listing();
    EXPECT_NE(out.find("cycle DEDM    1    0"), std::string::npos) << out;
    ASSERT_EQ(EdmCycleSecondOutput.size(), 4u);
    EXPECT_EQ(EdmCycleSecondOutput[0].substr(0, 16), "       1       0");
}

TEST(EdmCyclePasses, SignedFractionThresholds) {
    Array1<float> c(10);
    for (int i = 1; i <= 10; ++i) c(i) = static_cast<float>(i - 4); // -3 .. 6, one zero
    struct Case {
        int sign;
        float fraction;
        float expected;
    };
    const Case cases[] = {
        {-1, 0.99f, -2.0f}, // 3 negatives: position 2 of 3, 2, 1
        {-1, 0.7f, -2.0f},  // position trunc(2.1) = 2
        {1, 0.99f, 2.0f},   // 6 positives: position 5 of 6..1
        {1, 0.7f, 3.0f},    // position 4
        {1, 0.01f, 6.0f},   // position 0 taken as the first
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.sign << " " << k.fraction);
        EXPECT_FLOAT_EQ(SignedFractionThreshold(c, 10, k.sign, k.fraction), k.expected);
    }
    Array1<float> pos(3);
    pos(1) = 1, pos(2) = 0, pos(3) = 2;
    EXPECT_EQ(SignedFractionThreshold(pos, 3, -1, 0.7f), 0.0f); // no negatives
}

// The difference phase at the triangle limit: opposite the calculated
// phase on the side it came from, or arcsin(0.3 A / B) short of that in
// quality 3, reduced into 0..360.
TEST(EdmCyclePasses, PhaseAtTheTriangleLimit) {
    struct Case {
        float A, B;
        int32_t calc, diff, quality, expected;
    } cases[] = {
        {5, 10, 100, 150, 0, 280},  // 100 + 180
        {5, 10, 100, 300, 0, 280},  // more than 180 above: 100 - 180
        {10, 6, 100, 150, 3, 250},  // arcsin(3 / 6) = 30: 100 + 150
        {10, 6, 100, 300, 3, 310},  // 100 - 150 = -50
        {5, 10, 300, 310, 0, 120},  // 480 reduced
        {5, 0, 40, 50, 3, 220},     // no model amplitude: opposite
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(PhaseAtTriangleLimit(c.A, c.B, c.calc, c.diff, c.quality), c.expected);
    }
}

TEST_F(DifferencePassTest, OpeningPassesOfACycle) {
    const double before = MeanPhaseError(a.PhaseCalc);
    ReflectionCounts.SizeClass = 4;
    int it = 0;
    DifferenceMapPasses(a, d, fcalcPass, it, 3);
    EXPECT_GE(it, 1);
    EXPECT_LE(it, 5);
    EXPECT_EQ(EdmCycleSecondOutput.size(), static_cast<size_t>(it));
    EXPECT_LT(MeanPhaseError(Riflessi.phaseCurrent), before) << before;
}

TEST_F(DifferencePassTest, MixPassesAndTheirStop) {
    const double before = MeanPhaseError(a.PhaseCalc);
    int it = 0;
    DiffMapMixPasses(a, d, fcalcPass, it, 0, 3, 1.0f);
    EXPECT_EQ(it, 0); // no pass
    EXPECT_NEAR(ReflLimits.MaxS2, 0.0625f, 0.002f);
    DiffMapMixPasses(a, d, fcalcPass, it, 3, 3, 1.0f);
    EXPECT_GE(it, 1);
    EXPECT_LE(it, 3);
    EXPECT_LT(MeanPhaseError(Riflessi.phaseCurrent), before);
    // A rejected cycle stops the passes after the first.
    EdmStopState.stopFlag = 1;
    const int start = it;
    DiffMapMixPasses(a, d, fcalcPass, it, 10, 3, 1.0f);
    EXPECT_EQ(it, start + 1);
}

TEST_F(DifferencePassTest, SumMapsMoveThePhasesHalfWay) {
    const double before = MeanPhaseError(a.PhaseCalc);
    EdmCycleState.sigPsigN = 1.0f;
    EdmCycleState.edmCycle = 2;
    DensityInputs.OutputLevel = 0;
    FourierSumMaps(a, d);
    EXPECT_LT(MeanPhaseError(Riflessi.phaseCurrent), before);
    const std::string quiet = Listing();
    EXPECT_NE(quiet.find("FOM differenza"), std::string::npos);
    EXPECT_EQ(quiet.find("Fourier somma "), std::string::npos);
    DensityInputs.OutputLevel = 1;
    FourierSumMaps(a, d);
    const std::string out = Listing();
    EXPECT_NE(out.find("Fourier       "), std::string::npos);
    EXPECT_NE(out.find("Fourier diffe "), std::string::npos);
    EXPECT_NE(out.find("Fourier somma "), std::string::npos);
}

TEST_F(DifferencePassTest, ObservedMapPassesKeepNegativeCoefficientPhases) {
    const double before = MeanPhaseError(a.PhaseCalc);
    for (int i = 1; i <= n; ++i) a.FomCycle(i) = 0.8f;
    EdmControl.ProteinFraction = 0.5f;
    int it = 0;
    ObservedMapPasses(a, d, it, 3);
    EXPECT_EQ(it, 5);
    EXPECT_EQ(EdmCycleSecondOutput.size(), 5u);
    // The held phases are those on entry.
    EXPECT_EQ(a.PhaseCurCopy(1), a.PhaseCalc(1));
    EXPECT_LT(MeanPhaseError(Riflessi.phaseCurrent), before) << before;
    for (int i = 1; i <= n; ++i) {
        ASSERT_GE(a.DiffPhase(i), 0);
        ASSERT_LT(a.DiffPhase(i), 360);
    }
}

TEST_F(DifferencePassTest, FoFcScalingOfASmallStructure) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight})
        if (!c->allocated()) c->Allocate(n);
    if (!R.phase2.allocated()) R.phase2.Allocate(n);
    for (int i = 1; i <= n; ++i) R.sigmaF(i) = 0, R.eObs(i) = 1, a.Ecalc(i) = 1, R.phase2(i) = 0, R.phaseWeight(i) = 1;
    ReflectionCounts.SizeClass = 2;
    R.fObs(3) = 0;       // no observation: weights 0
    a.Ecalc(4) = 4.5f;   // model E far above the observed: weights 0
    for (int i = 1; i <= n; ++i) R.fCalc(i) *= 3; // a model on another scale
    const int32_t phase5 = R.phaseCurrent(5);
    EdmCycleState.edmCycle = 0;
    ScaleFoFc(a, 2);
    EXPECT_EQ(a.PhaseCalc(5), phase5); // the estimation leaves the phases as they were
    EXPECT_EQ(DensityInputs.FqTestMode, 0);
    for (int i : {3, 4}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a.FomCycle(i), 0.0f);
        EXPECT_EQ(EdmCycleColumns.dWeight(i), 0.0f);
        EXPECT_EQ(a.DiffCoef(i), 0.0f);
        EXPECT_EQ(a.DiffPhase(i), (a.PhaseCalc(i) + 180) % 360);
    }
    // The plain scale brings the model back to the observed level.
    double so = 0, sc = 0;
    for (int i = 1; i <= n; ++i)
        if (a.FomCycle(i) > 0) so += R.fObs(i), sc += a.FcalcScaled(i);
    EXPECT_NEAR(so / sc, 1.0, 1e-4);
    EXPECT_NE(Listing().find("Scale(Fo,Fc)="), std::string::npos);
    EXPECT_FLOAT_EQ(a.DiffCoef(6), R.fObs(6) - a.FcalcScaled(6));
    EXPECT_EQ(a.DiffAmp(6), std::fabs(a.DiffCoef(6)));
    // FobsStart keeps the set-up values in later calls.
    EXPECT_EQ(a.FobsStart(7), R.fObs(7));
    const float start7 = a.FobsStart(7);
    R.fObs(7) *= 2;
    EdmCycleState.edmCycle = 1;
    ScaleFoFc(a, 2);
    EXPECT_EQ(a.FobsStart(7), start7);
    // A large structure takes the sigmaA weights: m in [0, 1] and the
    // difference coefficients built from them on the scale the engine left.
    ReflectionCounts.SizeClass = 4;
    ReflLimits.MaxS2 = 0.0625f;
    SigmaAInputs.Reset();
    ScaleFoFc(a, 2);
    for (int i = 1; i <= n; ++i) {
        ASSERT_GE(a.FomCycle(i), 0.0f);
        ASSERT_LE(a.FomCycle(i), 1.0f);
        ASSERT_NEAR(a.DiffCoef(i), a.FomCycle(i) * R.fObs(i) - EdmCycleColumns.dWeight(i) * a.FcalcScaled(i), 1e-3f);
        ASSERT_GE(a.ErrScaled(i), 0.0f);
        ASSERT_LE(a.ErrScaled(i), 1.0f);
    }
    AllocEdmCycleColumns(0);
}

// A small structure without one observed amplitude: no reflection is
// weighted and every error term is the same, so the scale stays 1 and the
// scaled error terms 0, with no NaN in the columns the cycles read.
TEST_F(DifferencePassTest, FoFcScalingWithoutObservationsKeepsFiniteColumns) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight, &R.fCalcWork})
        if (!c->allocated()) c->Allocate(n);
    if (!R.phase2.allocated()) R.phase2.Allocate(n);
    for (int i = 1; i <= n; ++i) R.sigmaF(i) = 0, R.eObs(i) = 0, a.Ecalc(i) = 1, R.phase2(i) = 0, R.fObs(i) = 0;
    const Array1<float> fcalc = R.fCalc;
    ReflectionCounts.SizeClass = 2;
    EdmCycleState.edmCycle = 0;
    ScaleFoFc(a, 2);
    EXPECT_NE(Listing().find("Scale(Fo,Fc)=   1.00000000"), std::string::npos) << Listing();
    for (int i = 1; i <= n; ++i) {
        SCOPED_TRACE(i);
        ASSERT_EQ(a.FomCycle(i), 0.0f);
        ASSERT_EQ(a.ErrScaled(i), 0.0f);
        ASSERT_EQ(a.FcalcScaled(i), fcalc(i));
        ASSERT_TRUE(std::isfinite(a.DiffCoef(i)));
        ASSERT_TRUE(std::isfinite(a.DiffAmp(i)));
    }
    AllocEdmCycleColumns(0);
}

TEST_F(DifferencePassTest, CyclesFromAPartialModelLowerThePhaseError) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight, &R.fCalcWork})
        if (!c->allocated()) c->Allocate(n);
    if (!R.phase2.allocated()) R.phase2.Allocate(n);
    for (int i = 1; i <= n; ++i) R.sigmaF(i) = 0, R.eObs(i) = 1, R.phase2(i) = 0, R.phaseWeight(i) = 1;
    const Array1<float> fobs = R.fObs;
    const double before = MeanPhaseError(R.phaseCurrent);
    ReflectionCounts.SizeClass = 4;
    ReflLimits.MaxS2 = 0.0625f;
    SigmaAInputs.Reset();
    EdmControl.ProteinFraction = 0.5f;
    EdmCycleState.userCycleCount = 3;
    // A stopped run is reweighted by the during/after steps (the before
    // step needs the final EDM recycling's arrays).
    ReflectionCounts.RadiationKind = 1;
    int32_t mode = 0;
    EdmCycles(mode);
    const double after = MeanPhaseError(R.phaseCurrent);
    EXPECT_LT(after, before - 8.0) << before << " -> " << after;
    const std::string out = Listing();
    for (const char* line : {" TEST Fq", "sigPsigN", "modelQuality ", "dmin", "cycle DEDM"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos);
    }
    EXPECT_LE(EdmControl.EnvelopeSphereRadius, 10.0f);
    // The observed amplitudes come back; the phases are kept as the previous set.
    EXPECT_EQ(R.fObs(9), fobs(9));
    EXPECT_EQ(EdmCycleColumns.phasePrev(9), R.phaseCurrent(9));
    EXPECT_NE(EdmStopState.stopFlag, 2); // no convergence test below mode 1
    // The pass lines' second output: the structure's file 46.
    std::ifstream second(diagnostics / "cyc_46.txt");
    std::vector<std::string> lines;
    for (std::string line; std::getline(second, line);) lines.push_back(line);
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines, EdmCycleSecondOutput);
    AllocEdmCycleColumns(0);
}

TEST_F(DifferencePassTest, CyclesWithTheWeightingStepsOfScheme0) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight, &R.fCalcWork})
        if (!c->allocated()) c->Allocate(n);
    if (!R.phase2.allocated()) R.phase2.Allocate(n);
    for (int i = 1; i <= n; ++i) R.sigmaF(i) = 0, R.eObs(i) = 1, R.phase2(i) = 0, R.phaseWeight(i) = 1;
    const double before = MeanPhaseError(R.phaseCurrent);
    ReflectionCounts.SizeClass = 4;
    ReflectionCounts.RadiationKind = 1;
    ReflLimits.MaxS2 = 0.0625f;
    SigmaAInputs.Reset();
    EdmControl.ProteinFraction = 0.5f;
    EdmCycleState.userCycleCount = 2;
    EdmCycleState.userWeightScheme = 1; // scheme 0 in every cycle
    DensityInputs.FqTestMode = 1;
    int32_t mode = 1;
    EdmCycles(mode);
    const double after = MeanPhaseError(R.phaseCurrent);
    EXPECT_LT(after, before - 5.0) << before << " -> " << after;
    EXPECT_EQ(EdmCycleState.weightScheme, 0);
    EXPECT_NE(Listing().find("cycle  EDM   -2    0"), std::string::npos);
    EXPECT_EQ(Listing().find(" w prima "), std::string::npos); // no tables outside test mode
    for (int i = 1; i <= n; ++i) {
        ASSERT_GE(R.phaseWeight(i), 0.0f);
        ASSERT_LE(R.phaseWeight(i), 1.0f);
    }
    AllocEdmCycleColumns(0);
}

// With the reference phases known the weighting steps list the current
// phases against them: "w prima" on entry, "w durante" after every pass of
// the step during the cycles, "w dopo" on leaving; the last table's
// cumulated mean error is that of the final phases.
TEST_F(DifferencePassTest, WeightingStepsListTheirTablesInTestMode) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight, &R.fCalcWork})
        if (!c->allocated()) c->Allocate(n);
    if (!R.phase2.allocated()) R.phase2.Allocate(n);
    for (int i = 1; i <= n; ++i)
        R.sigmaF(i) = 0, R.eObs(i) = 1, R.phase2(i) = truePhase[static_cast<size_t>(i)], R.phaseWeight(i) = 1;
    ReflectionCounts.SizeClass = 4;
    ReflectionCounts.RadiationKind = 1;
    ReflLimits.MaxS2 = 0.0625f;
    SigmaAInputs.Reset();
    EdmControl.ProteinFraction = 0.5f;
    EdmCycleState.userCycleCount = 2;
    EdmCycleState.userWeightScheme = 1;
    DensityInputs.FqTestMode = 1;
    DensityInputs.ReferencePhases = 1;
    const size_t mark = Listing().size();
    int32_t mode = 1;
    EdmCycles(mode);
    const std::string out = Listing().substr(mark);
    auto count = [&](const std::string& title) {
        size_t k = 0;
        for (size_t p = out.find("\n " + title + " "); p != std::string::npos; p = out.find("\n " + title + " ", p + 1)) ++k;
        return k;
    };
    const size_t before = count("w prima"), during = count("w durante"), after = count("w dopo");
    EXPECT_GE(before, 2u);
    EXPECT_EQ(before, after);
    EXPECT_EQ(during % 5, 0u);
    EXPECT_GE(during, 5u);
    // The last row of the last table: its cumulated count and mean error.
    const size_t title = out.rfind("\n w dopo ");
    ASSERT_NE(title, std::string::npos);
    const size_t bar = out.rfind('|');
    ASSERT_GT(bar, title);
    std::istringstream row(out.substr(bar + 1));
    int cum = 0;
    float err = 0;
    row >> cum >> err;
    double sum = 0;
    int m = 0;
    for (int i = 1; i <= n; ++i) {
        if (!(R.phaseWeight(i) >= 1e-8f)) continue;
        const double d = std::fabs(std::remainder(R.phaseCurrent(i) - truePhase[static_cast<size_t>(i)], 360.0));
        sum += d, ++m;
    }
    EXPECT_EQ(cum, m);
    EXPECT_NEAR(err, sum / std::max(m, 1), 0.01);
    AllocEdmCycleColumns(0);
}

TEST_F(DifferencePassTest, CentricSignFlips) {
    auto& R = Riflessi;
    if (!R.eObs.allocated()) R.eObs.Allocate(n);
    for (int i = 1; i <= n; ++i) R.eObs(i) = 0.3f, a.Ecalc(i) = 0.3f;
    // Every third reflection centric (phases 0/180), its difference
    // coefficient positive.
    for (int i = 1; i <= n; i += 3) {
        R.phaseCode(i) = 13;
        R.eObs(i) = 3.0f, a.Ecalc(i) = 0.1f; // a large E-scaled difference
        a.PhaseCalc(i) = 0, a.DiffCoef(i) = std::fabs(a.DiffCoef(i)) + 1, a.DiffAmp(i) = a.DiffCoef(i), a.DiffPhase(i) = 0;
    }
    const Array1<float> amp0 = a.DiffAmp;
    const Array1<int32_t> phase0 = a.DiffPhase;
    FlipDiagnosticsSuspect.clear(), FlipDiagnosticsPlain.clear();
    int it = 0;
    FlipCentricSignsE(a, d, it, 2);
    int flipped = 0;
    for (int i = 1; i <= n; ++i) {
        if (R.phaseCode(i) == 1) {
            ASSERT_EQ(a.DiffAmp(i), amp0(i));
            ASSERT_EQ(a.DiffPhase(i), phase0(i));
        } else if (a.DiffPhase(i) == 180) {
            ++flipped;
            EXPECT_FLOAT_EQ(a.DiffAmp(i), R.fObs(i) + a.FcalcScaled(i));
        }
    }
    EXPECT_GE(flipped, 1); // the widest margin flips at least itself
    Array1<float> fcalcPassF(static_cast<size_t>(n));
    FlipCentricSignsF(a, d, fcalcPassF, it, 2, 4);
    EXPECT_EQ(it, 5);
    for (int i = 1; i <= n; ++i)
        if (R.phaseCode(i) == 1) ASSERT_EQ(a.DiffPhase(i), phase0(i));
    // One diagnostics line per centric reflection, from the last pass only,
    // in the structure's files 88 (suspect) and 89 (plain).
    EXPECT_EQ(FlipDiagnosticsSuspect.size() + FlipDiagnosticsPlain.size(), static_cast<size_t>((n + 2) / 3));
    for (const auto& [unit, lines] : {std::pair{88, &FlipDiagnosticsSuspect}, std::pair{89, &FlipDiagnosticsPlain}}) {
        SCOPED_TRACE(unit);
        std::ifstream in(diagnostics / ("cyc_" + std::to_string(unit) + ".txt"));
        ASSERT_TRUE(in.good());
        std::vector<std::string> read;
        for (std::string line; std::getline(in, line);) read.push_back(line);
        EXPECT_EQ(read, *lines);
    }
    for (const std::string& line : FlipDiagnosticsPlain) ASSERT_EQ(line.size(), 56u); // seven F8.2 fields
    const std::string out = Listing();
    size_t lines = 0;
    for (size_t p = out.find("uffa"); p != std::string::npos; p = out.find("uffa", p + 1)) ++lines;
    EXPECT_EQ(lines, 5u);
    EXPECT_GT(EdmControl.InvScale, 0.0f);
}

TEST_F(DifferencePassTest, SmallStructuresRunOneCycleOrTheSignFlips) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight, &R.fCalcWork})
        if (!c->allocated()) c->Allocate(n);
    if (!R.phase2.allocated()) R.phase2.Allocate(n);
    WilsonResults.SumF2Table.fill(50.0f);
    ReflectionCounts.WilsonK = 1;
    ReflLimits.MaxS2 = 0.0625f;
    SigmaAInputs.Reset();
    ReflectionCounts.SizeClass = 2;
    EdmControl.ProteinFraction = 0.5f;
    struct Case {
        int centro;
        const char* expected;
    };
    for (const Case& k : {Case{0, "cycle DEDM"}, Case{1, "uffa"}}) {
        SCOPED_TRACE(k.centro);
        for (int i = 1; i <= n; ++i) R.sigmaF(i) = 0, R.eObs(i) = 1, R.phase2(i) = 0, R.phaseWeight(i) = 1;
        SymmetryData.centro = k.centro;
        EdmCycleState.userCycleCount = 5; // small structures run one cycle whatever is asked
        std::fill(Mappa.MapCurrent.data(), Mappa.MapCurrent.data() + Mappa.MapCurrent.size(), 0.0f);
        int32_t mode = 0;
        EdmCycles(mode);
        EXPECT_EQ(EdmCycleState.edmCycleCount, 1);
        EXPECT_NE(Listing().find(k.expected), std::string::npos);
        // The final map of the difference coefficients is in the box.
        float peak = 0;
        for (size_t p = 0; p < Mappa.MapCurrent.size(); ++p) peak = std::max(peak, std::fabs(Mappa.MapCurrent.data()[p]));
        EXPECT_GT(peak, 0.0f);
        for (int i = 1; i <= n; ++i) {
            ASSERT_GE(R.phaseWeight(i), 0.0f);
            ASSERT_LE(R.phaseWeight(i), 1.0f);
        }
    }
    SymmetryData.centro = 0;
    WilsonResults.Reset();
    AllocEdmCycleColumns(0);
}

TEST_F(DifferencePassTest, WeightsBeforeReturnsEarlyWithItsSettingsRestored) {
    auto& R = Riflessi;
    if (!R.phaseWeight.allocated()) R.phaseWeight.Allocate(n);
    EdmControl.MacrocycleCycles[1] = 20, EdmControl.RecyclingStage = 3;
    EdmCycleState.edmCycle = 1, EdmCycleState.edmCycleCount = 4;
    for (int i = 1; i <= n; ++i) a.FobsStart(i) = 2 * R.fObs(i), a.FomCycle(i) = 0.25f;
    const int32_t phase = R.phaseCurrent(3);
    EdmWeightsBefore(a, 2, 1.0f, -1);
    // The settings changed for the recycling come back on the early return.
    EXPECT_EQ(EdmControl.MacrocycleCycles[1], 20);
    EXPECT_EQ(EdmControl.RecyclingStage, 3);
    EXPECT_EQ(R.fObs(3), a.FobsStart(3));
    EXPECT_EQ(R.phaseWeight(3), 0.25f);
    EXPECT_EQ(R.phaseCurrent(3), phase);
    EXPECT_EQ(EdmCycleColumns.phasePrev(3), phase);
    AllocEdmCycleColumns(0);
}

TEST_F(DifferencePassTest, CycleReportMeasureAndSettling) {
    auto& R = Riflessi;
    Array1<int32_t> start(static_cast<size_t>(n));
    for (int i = 1; i <= n; ++i) start(i) = R.phaseCurrent(i);
    int32_t converged = -1;
    EdmStopState.rmsPrev = 0;
    EdmCycleReport(3, 1, R.fObs, converged, start); // no shift; a previous 0 never settles
    EXPECT_EQ(converged, 0);
    EXPECT_EQ(EdmStopState.rmsPrev, 0.0f);
    for (int i = 1; i <= n; ++i) R.phaseCurrent(i) = (start(i) + 30) % 360;
    EdmCycleReport(3, 2, R.fObs, converged, start);
    const float rms = EdmStopState.rmsPrev;
    EXPECT_GT(rms, 0.0f);
    EdmCycleReport(3, 3, R.fObs, converged, start); // the same shift again: settled
    EXPECT_EQ(converged, 1);
    EdmCycleReport(-2, 0, R.fObs, converged, start); // the weighting steps' label never settles
    EXPECT_EQ(converged, 0);
    EXPECT_NE(Listing().find("cycle  EDM   -2    0"), std::string::npos);
}

TEST_F(DifferencePassTest, NewModelSumEdgeCases) {
    // Terms that cancel give 0 and phase 0; a sum on the +x axis is 360;
    // a centric reflection keeps an allowed phase in [0, 360).
    a.DiffAmp(1) = 5, a.DiffPhase(1) = 180, a.FcalcScaled(1) = 5, a.PhaseCalc(1) = 0;
    a.DiffAmp(2) = 2, a.DiffPhase(2) = 0, a.FcalcScaled(2) = 3, a.PhaseCalc(2) = 0;
    Riflessi.phaseCode(3) = 13, a.DiffAmp(3) = 1, a.DiffPhase(3) = 0, a.FcalcScaled(3) = 3, a.PhaseCalc(3) = 0;
    SelezionaPesi(a, d, 0, 1, 0);
    EXPECT_EQ(Riflessi.fCalc(1), 0.0f);
    EXPECT_EQ(Riflessi.phaseCurrent(1), 0);
    EXPECT_FLOAT_EQ(Riflessi.fCalc(2), 5.0f);
    EXPECT_EQ(Riflessi.phaseCurrent(2), 360);
    EXPECT_EQ(Riflessi.phaseCurrent(3), 0);
    // Q >= 1 smooths only the general reflections' amplitudes: a centric
    // reflection's new amplitude is still its own sum.
    a.FcalcScaled(3) = 0.2f; // below 0.5: the unweighted DiffAmp
    SelezionaPesi(a, d, 1, 2, 1);
    EXPECT_FLOAT_EQ(Riflessi.fCalc(3), 1.0f + 0.2f);
}

} // namespace
} // namespace densitytest

#include "core/density/CycleStepRoutines.h"

namespace densitytest {
namespace {

// The pass loops as steps of their own run the driver's passes with their
// own cut fractions, squaring and mixing weights, one step count and one
// pass line per pass.
TEST_F(DifferencePassTest, PassLoopStepsRunTheirPassesWithTheirConstants) {
    struct Pass {
        float fraction;
        bool squaring;
        float w;
    };
    struct Case {
        const char* name;
        bool fixed;
        int32_t mode;
        std::vector<Pass> passes;
    };
    const Case cases[] = {
        {"power, mode 0", false, 0, {{0.2f, true, 0.8f}, {0.2f, true, 0.8f}, {0.2f, true, 0.8f}}},
        {"power, mode 2", false, 2, {{0.2f, false, 0.7f}, {0.05f, false, 0.7f}, {0.2f, false, 0.7f}}},
        {"power, mode 3", false, 3, {{0.2f, false, 0.6f}, {0.05f, false, 0.6f}}},
        {"power, mode 4: the map phases outright", false, 4, {{0.2f, false, 0.0f}, {0.05f, false, 0.0f}}},
        {"fixed, mode 1", true, 1, {{0.2f, true, 0.8f}, {0.2f, true, 0.8f}}},
        {"fixed, mode 3", true, 3, {{0.05f, false, 0.8f}, {0.05f, false, 0.8f}, {0.05f, false, 0.8f}}},
    };
    const Array1<int32_t> phase0 = a.DiffPhase;
    const EdmStopStateBlock stop0 = EdmStopState;
    const auto restart = [&] {
        for (int i = 1; i <= n; ++i) a.DiffPhase(i) = phase0(i);
        EdmStopState = stop0;
        EdmCycleSecondOutput.clear();
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const int32_t np = static_cast<int32_t>(k.passes.size());
        restart();
        int32_t it = 4;
        const int32_t stop = k.fixed ? PowerCycleStepFixed(a, d, fcalcPass, it, k.mode, np)
                                     : PowerCycleStep(a, d, fcalcPass, it, k.mode, np);
        const Array1<int32_t> stepPhase = a.DiffPhase, stepModel = Riflessi.phaseCurrent;
        const size_t lines = EdmCycleSecondOutput.size();
        EXPECT_EQ(lines, static_cast<size_t>(it - 4));
        EXPECT_EQ(stop == 1, lines < static_cast<size_t>(np));
        restart();
        int32_t ref = 4;
        for (int p = 1; p <= np; ++p) {
            const Pass& q = k.passes[static_cast<size_t>(p - 1)];
            if (DifferenceMapPass(a, d, fcalcPass, p, q.fraction, q.squaring, q.w, k.mode, ++ref) == 1) break;
        }
        EXPECT_EQ(it, ref);
        int differ = 0;
        for (int i = 1; i <= n; ++i) differ += stepPhase(i) != a.DiffPhase(i) || stepModel(i) != Riflessi.phaseCurrent(i);
        EXPECT_EQ(differ, 0);
    }
    // The threshold step: passes of the map of Fobs cut at twice the spread
    // of its positive densities; it moves the model towards the structure.
    restart();
    const double before = MeanPhaseError(a.PhaseCalc);
    int32_t it = 0;
    ThresholdCycleStep(a, d, fcalcPass, it, 3, 3);
    const Array1<int32_t> stepPhase = a.DiffPhase, stepModel = Riflessi.phaseCurrent;
    EXPECT_EQ(EdmCycleSecondOutput.size(), static_cast<size_t>(it));
    EXPECT_LT(MeanPhaseError(Riflessi.phaseCurrent), before);
    restart();
    int32_t ref = 0;
    for (int p = 1; p <= 3; ++p)
        if (ObservedThresholdPass(a, d, fcalcPass, 3, ++ref, p) == 1) break;
    EXPECT_EQ(it, ref);
    int differ = 0;
    for (int i = 1; i <= n; ++i) differ += stepPhase(i) != a.DiffPhase(i) || stepModel(i) != Riflessi.phaseCurrent(i);
    EXPECT_EQ(differ, 0);
}

// A rejected cycle ends every step after its first pass, with the flag 1;
// no passes asked: nothing runs.
TEST_F(DifferencePassTest, StepsEndOnTheStopFlag) {
    struct Case {
        const char* name;
        std::function<int32_t(int32_t&, int32_t)> step;
    };
    const Case cases[] = {
        {"threshold", [&](int32_t& it, int32_t np) { return ThresholdCycleStep(a, d, fcalcPass, it, 1, np); }},
        {"power", [&](int32_t& it, int32_t np) { return PowerCycleStep(a, d, fcalcPass, it, 2, np); }},
        {"power fixed", [&](int32_t& it, int32_t np) { return PowerCycleStepFixed(a, d, fcalcPass, it, 0, np); }},
        {"perturb", [&](int32_t& it, int32_t) { return PerturbPhaseStep(a, d, it, 1); }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EdmCycleSecondOutput.clear();
        EdmStopState.stopFlag = 0;
        int32_t it = 7;
        if (std::string(k.name) != "perturb") {
            EXPECT_EQ(k.step(it, 0), 0);
            EXPECT_EQ(it, 7);
            EXPECT_TRUE(EdmCycleSecondOutput.empty());
        }
        EdmStopState.stopFlag = 1;
        EXPECT_EQ(k.step(it, 4), 1);
        EXPECT_EQ(it, 8);
        EXPECT_EQ(EdmCycleSecondOutput.size(), 1u);
    }
}

// The set-up pass as a step: the seed restarts at each call while the
// spare deviate of a pair carries over, so a reflection that draws one
// deviate per call repeats its shift every second call; the step closes
// with pass 0 of SelezionaPesi. The triangle step is ReestimateDiffAmp.
TEST_F(CyclePassTest, PerturbAndTriangleSteps) {
    StartCycle(1);
    EdmCycleSecondOutput.clear();
    for (int i = 1; i <= n; ++i) Fobs(i) = 5, a.FcalcScaled(i) = 10, a.DiffAmp(i) = 1, a.DiffCoef(i) = 1;
    // 1: the only reflection that draws a deviate (negative coefficient,
    //    small error, positive weight): it leaves the flipped model phase
    //    190 towards 250 by at most 3.5 |g| asin(1/2) = 105 degrees.
    a.PhaseCalc(1) = 10, a.DiffCoef(1) = -2, a.ErrScaled(1) = 0.5f;
    // 2: error above 0.8: kept.  3: centric, Fcalc > Fobs: the flipped
    //    model phase.  4: no weight: kept.
    a.PhaseCalc(2) = 10, a.DiffCoef(2) = -2, a.ErrScaled(2) = 0.9f, a.DiffPhase(2) = 300;
    centric(3) = 2, a.PhaseCalc(3) = 15, a.DiffPhase(3) = 15;
    a.FomCycle(4) = 0, a.DiffCoef(4) = -1, a.DiffPhase(4) = 123;
    int32_t it = 0;
    std::vector<int32_t> shifted;
    ResetCycleDeviates(67543);
    (void)CycleNormalDeviate(), (void)CycleNormalDeviate(); // no spare deviate left over
    for (int call = 1; call <= 3; ++call) {
        a.DiffPhase(1) = 250;
        EXPECT_EQ(PerturbPhaseStep(a, d, it, 1), 0);
        shifted.push_back(a.DiffPhase(1));
        EXPECT_GE(a.DiffPhase(1), 190);
        EXPECT_LE(a.DiffPhase(1), 250);
        EXPECT_EQ(a.DiffPhase(2), 300);
        EXPECT_EQ(a.DiffPhase(3), 195);
        EXPECT_EQ(a.DiffPhase(4), 123);
    }
    EXPECT_EQ(it, 3);
    EXPECT_EQ(shifted[2], shifted[0]);
    EXPECT_NE(shifted[1], shifted[0]);
    ASSERT_EQ(EdmCycleSecondOutput.size(), 3u);
    EXPECT_EQ(EdmCycleSecondOutput[0].substr(0, 16), "       1       0");
    // Triangle step: dphi 180 solves X = A + B = 14, mixed 0.8 : 0.2.
    Fobs(1) = 10, a.FcalcScaled(1) = 4, a.PhaseCalc(1) = 0, a.DiffPhase(1) = 180, a.DiffAmp(1) = 1;
    TriangleAmplitudeStep(a, d, it, 1, 1);
    EXPECT_NEAR(a.DiffAmp(1), 0.8f + 0.2f * 14.0f, 1e-4f);
    EXPECT_EQ(it, 4);
}

} // namespace
} // namespace densitytest

#include "core/density/CycleTestMode.h"

namespace densitytest {
namespace {

// SelWeight keeps the positive coefficients above the one at 70 % of their
// descending order; selection mode 9 keeps the weights down to the one at
// 70 % of all of them.
class CycleTestModeTest : public DensityTest {};

TEST_F(CycleTestModeTest, WeightSelections) {
    struct Case {
        const char* name;
        std::vector<float> coef, expected;
    };
    const Case strong[] = {
        {"four positives: position 2", {-1, 0, 3, 2, 1, 5}, {0, 0, 0, 0, 0, 1}},
        {"ten positives: position 7", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {0, 0, 0, 0, 1, 1, 1, 1, 1, 1}},
        {"no positive", {-3, 0, -1}, {0, 0, 0}},
        {"one positive: nothing above it", {-1, 2}, {0, 0}},
    };
    for (const Case& k : strong) {
        SCOPED_TRACE(k.name);
        const int n = static_cast<int>(k.coef.size());
        EdmCycleArraysSet a;
        AllocEdmCycleArrays(a, 1, n);
        for (int i = 1; i <= n; ++i) a.DiffCoef(i) = k.coef[static_cast<size_t>(i - 1)], a.SelWeight(i) = 0.5f;
        SelectStrongDifferences(a, n);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(a.SelWeight(i), k.expected[static_cast<size_t>(i - 1)]) << i;
        AllocEdmCycleArrays(a, 0, n);
    }
    const Case best[] = {
        {"ten weights: the lowest three go", {0.9f, 0.1f, 0.5f, 0.7f, 0.3f, 0.2f, 0.8f, 0.6f, 0.4f, 1.0f},
         {0.9f, 0, 0.5f, 0.7f, 0, 0, 0.8f, 0.6f, 0.4f, 1.0f}},
        {"ties at the threshold stay", {0.5f, 0.5f, 0.5f, 0.5f, 0.2f}, {0.5f, 0.5f, 0.5f, 0.5f, 0}},
        {"one weight: position 0, kept", {0.3f}, {0.3f}},
    };
    for (const Case& k : best) {
        SCOPED_TRACE(k.name);
        const int n = static_cast<int>(k.coef.size());
        auto& R = Riflessi;
        R.hkl.Allocate(3, n), R.phaseCode.assign(n), R.phaseCurrent.assign(n), R.phase2.assign(n);
        EdmCycleArraysSet a;
        AllocEdmCycleArrays(a, 1, n);
        for (int i = 1; i <= n; ++i) a.FomCycle(i) = k.coef[static_cast<size_t>(i - 1)], R.phaseCode(i) = 1;
        KeepBestCycleWeights(a, n);
        for (int i = 1; i <= n; ++i) EXPECT_EQ(a.FomCycle(i), k.expected[static_cast<size_t>(i - 1)]) << i;
        AllocEdmCycleArrays(a, 0, n);
        R.hkl.Release(), R.phase2.Release();
    }
    EXPECT_NE(Listing().find(" SelezionaPesi FOMs"), std::string::npos);
}

// With reference phases SelezionaPesi closes a pass with the correlations
// of its maps with the test maps and the phase errors against the
// reference: perfect difference coefficients give correlations of 1 and
// no error; the "FOMs" line follows.
class TestModeTest : public DifferencePassTest {
protected:
    void SetUp() override {
        DifferencePassTest::SetUp();
        auto& R = Riflessi;
        if (!R.phase2.allocated()) R.phase2.Allocate(n);
        for (int i = 1; i <= n; ++i) R.phase2(i) = truePhase[static_cast<size_t>(i)];
        // The difference against the reference phases, as the scaling makes it.
        for (int i = 1; i <= n; ++i) {
            const double pr = R.phase2(i) * M_PI / 180, pc = a.PhaseCalc(i) * M_PI / 180;
            const double re = R.fObs(i) * std::cos(pr) - a.FcalcScaled(i) * std::cos(pc);
            const double im = R.fObs(i) * std::sin(pr) - a.FcalcScaled(i) * std::sin(pc);
            a.TrueDiffAmp(i) = static_cast<float>(std::hypot(re, im));
            a.TrueDiffPhase(i) = static_cast<int32_t>(std::lround(ReducePhase(static_cast<float>(std::atan2(im, re) * 180 / M_PI)))) % 360;
        }
        AllocMaptest(1);
        Array1<float> amp(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) amp(i) = R.fObs(i);
        FillFftBox(amp, R.phase2, n, 0, Maptest.MaptestRef, MapFftPlans.Main);
        TestDifferenceMap(a, n);
        DensityInputs.ReferencePhases = 1;
        ReflectionCounts.PhasesPresent = 1;
    }
    void TearDown() override {
        AllocMaptest(0);
        DifferencePassTest::TearDown();
    }
};

TEST_F(TestModeTest, CloseOfAPass) {
    auto& R = Riflessi;
    struct Case {
        const char* name;
        bool perfect;
        int32_t fqTestMode;
    };
    const Case cases[] = {{"starting coefficients", false, 1}, {"perfect coefficients", true, 1},
                          {"perfect, no test maps at fqTestMode 10", true, 10}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (k.perfect)
            for (int i = 1; i <= n; ++i) a.DiffAmp(i) = a.TrueDiffAmp(i), a.DiffPhase(i) = a.TrueDiffPhase(i);
        DensityInputs.FqTestMode = k.fqTestMode;
        EdmCycleSecondOutput.clear();
        const size_t start = Listing().size();
        SelezionaPesi(a, d, 0, 3, 2);
        const std::string out = Listing().substr(start);
        std::istringstream line(out.substr(out.find("cycle DEDM") + 10));
        int it = 0, pass = 0;
        float c1 = 0, cc = 0, e1 = 0, measure = 0, c3 = 0, errMean = 0, e2 = 0;
        line >> it >> pass >> c1 >> cc >> e1 >> measure >> c3 >> errMean >> e2;
        EXPECT_EQ(it, 3);
        EXPECT_EQ(pass, 2);
        ASSERT_EQ(EdmCycleSecondOutput.size(), 1u);
        EXPECT_EQ(EdmCycleSecondOutput[0].size(), 16u + 7 * 8);
        if (k.perfect) {
            EXPECT_LT(e1, 1.0f);
            EXPECT_LT(errMean, 1.0f);
            EXPECT_LT(e2, 1.0f);
            EXPECT_GT(cc, 0.99f);
        } else {
            EXPECT_GT(e1, 10.0f);
            EXPECT_GT(e2, 10.0f);
        }
        if (k.fqTestMode >= 10) {
            EXPECT_EQ(c1, 0.0f);
            EXPECT_EQ(c3, 0.0f);
        } else if (k.perfect) {
            EXPECT_GT(c1, 0.99f);
            EXPECT_GT(c3, 0.99f);
        } else {
            EXPECT_LT(c1, 0.95f);
            EXPECT_GT(c1, 0.3f);
        }
        const size_t foms = out.find(" -3 -1 FOMs ");
        ASSERT_NE(foms, std::string::npos) << out;
        int count = 0;
        std::istringstream(out.substr(foms + 12)) >> count;
        EXPECT_EQ(count, EdmControl.PhaseErrCount);
        EXPECT_GT(count, n / 2);
    }
    // Outside test mode SelWeight is left alone and the plain line is written.
    DensityInputs.ReferencePhases = 0;
    for (int i = 1; i <= n; ++i) a.SelWeight(i) = 0.25f;
    const size_t start = Listing().size();
    SelezionaPesi(a, d, 0, 4, 1);
    for (int i = 1; i <= n; ++i) ASSERT_EQ(a.SelWeight(i), 0.25f);
    EXPECT_EQ(Listing().substr(start).find("FOMs"), std::string::npos);
}

// The scaling in test mode: the phases against the reference by bins of
// the weights ("dopo Pre", larger structures only) and the test map of the
// difference coefficients against the reference phases.
TEST_F(TestModeTest, ScalingTablesAndTestDifferenceMap) {
    auto& R = Riflessi;
    for (auto* c : {&R.sigmaF, &R.eObs, &R.phaseWeight, &R.fCalcWork})
        if (!c->allocated()) c->Allocate(n);
    ReflLimits.MaxS2 = 0.0625f;
    SigmaAInputs.Reset();
    EdmControl.ProteinFraction = 0.5f;
    DensityInputs.FqTestMode = 1;
    struct Case {
        const char* name;
        int32_t sizeClass, reference;
        bool table;
    };
    const Case cases[] = {{"size class 4, reference phases", 4, 1, true},
                          {"size class 3: no table", 3, 1, false},
                          {"no reference phases", 4, 0, false}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        for (int i = 1; i <= n; ++i)
            R.sigmaF(i) = 0, R.eObs(i) = 1, R.phaseWeight(i) = 1, R.phaseCurrent(i) = a.PhaseCalc(i),
            R.phase2(i) = truePhase[static_cast<size_t>(i)], R.fObs(i) = a.FobsStart(i), R.fCalc(i) = a.FcalcScaled(i);
        ReflectionCounts.SizeClass = k.sizeClass;
        DensityInputs.ReferencePhases = k.reference;
        DensityInputs.FqTestMode = 1;
        EdmControl.PhaseErrCount = 0;
        Maptest.MaptestMap4.fill(0.0f);
        const size_t start = Listing().size();
        ScaleFoFc(a, 0);
        const std::string out = Listing().substr(start);
        EXPECT_EQ(out.find(" dopo Pre ") != std::string::npos, k.table) << out;
        EXPECT_EQ(out.find(" Origin: ") != std::string::npos, k.table);
        if (k.table) EXPECT_GT(EdmControl.PhaseErrCount, n / 2);
        // The test map is made in test mode below fqTestMode 10 (the small
        // structures clear it).
        const float* m = Maptest.MaptestMap4.data();
        const bool made = std::any_of(m, m + Maptest.MaptestMap4.size(), [](float v) { return v != 0; });
        EXPECT_EQ(made, k.reference > 0);
    }
    // From fqTestMode 10 no test map is made.
    ReflectionCounts.SizeClass = 4;
    DensityInputs.ReferencePhases = 1;
    DensityInputs.FqTestMode = 10;
    Maptest.MaptestMap4.fill(0.0f);
    ScaleFoFc(a, 0);
    const float* m = Maptest.MaptestMap4.data();
    EXPECT_TRUE(std::all_of(m, m + Maptest.MaptestMap4.size(), [](float v) { return v == 0; }));
}

// The weighting step before the recycling measures its entry state in test
// mode: the map of m Fobs with the current phases against the reference
// map, the phase error against the reference phases; outside test mode the
// fields stay.
TEST_F(TestModeTest, WeightsBeforeMeasuresItsEntryState) {
    auto& R = Riflessi;
    if (!R.phaseWeight.allocated()) R.phaseWeight.Allocate(n);
    EdmCycleState.edmCycle = 1, EdmCycleState.edmCycleCount = 4;
    for (int i = 1; i <= n; ++i) a.FobsStart(i) = R.fObs(i), a.FomCycle(i) = 1, R.phaseCurrent(i) = R.phase2(i);
    struct Case {
        const char* name;
        int32_t reference;
    };
    for (const Case& k : {Case{"test mode", 1}, Case{"no reference phases", 0}}) {
        SCOPED_TRACE(k.name);
        DensityInputs.ReferencePhases = k.reference;
        DensityInputs.FqTestMode = -1;
        EdmControl.TestMapCC = 0.5f, EdmControl.PhaseErrMean = 77, EdmControl.RFree = 0.4f;
        EdmWeightsBefore(a, 2, 1.0f, -1);
        if (k.reference > 0) {
            EXPECT_GT(EdmControl.TestMapCC, 0.99f);
            EXPECT_LT(EdmControl.PhaseErrMean, 1.0f);
            EXPECT_GT(EdmControl.PhaseErrCount, n / 2);
            EXPECT_EQ(EdmControl.RFree, 0.0f);
        } else {
            EXPECT_EQ(EdmControl.TestMapCC, 0.5f);
            EXPECT_EQ(EdmControl.PhaseErrMean, 77.0f);
            EXPECT_EQ(EdmControl.RFree, 0.4f);
        }
    }
    AllocEdmCycleColumns(0);
}

// The map step in test mode lists the agreement of the new amplitudes with
// the observed ones by bins of the weights ("R fact") and the phase errors;
// the phases it leaves are those it leaves outside test mode.
TEST_F(TestModeTest, SumMapsListTheirAgreementInTestMode) {
    auto& R = Riflessi;
    EdmCycleState.sigPsigN = 1.0f;
    EdmCycleState.edmCycle = 2;
    DensityInputs.OutputLevel = 0;
    const Array1<int32_t> entry = R.phaseCurrent;
    std::vector<int32_t> phases[2];
    for (int32_t reference : {0, 1}) {
        SCOPED_TRACE(reference);
        DensityInputs.ReferencePhases = reference;
        for (int i = 1; i <= n; ++i) R.phaseCurrent(i) = entry(i);
        EdmControl.PhaseErrCount = -1;
        const size_t start = Listing().size();
        FourierSumMaps(a, d);
        const std::string out = Listing().substr(start);
        EXPECT_EQ(out.find(" R fact ") != std::string::npos, reference > 0) << out;
        if (reference > 0) EXPECT_GT(EdmControl.PhaseErrCount, n / 2);
        else EXPECT_EQ(EdmControl.PhaseErrCount, -1);
        for (int i = 1; i <= n; ++i) phases[reference].push_back(R.phaseCurrent(i));
    }
    EXPECT_EQ(phases[0], phases[1]);
}

// The report of the weighting steps in test mode: the correlation with the
// reference map and the phase error of the current phases, and the "FOMs"
// line in the cycles of scheme 0.
TEST_F(TestModeTest, CycleReport) {
    auto& R = Riflessi;
    for (int i = 1; i <= n; ++i) R.phaseCurrent(i) = R.phase2(i), R.phaseWeight(i) = 1;
    struct Case {
        const char* name;
        int32_t scheme, fqTestMode;
        bool foms;
    };
    const Case cases[] = {{"scheme 0", 0, 1, true}, {"scheme 1: no FOMs line", 1, 1, false},
                          {"no test maps at fqTestMode 10", 0, 10, true}};
    EdmCycleState.edmCycle = 3;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EdmCycleState.weightScheme = k.scheme;
        DensityInputs.FqTestMode = k.fqTestMode;
        const size_t start = Listing().size();
        int32_t converged = -1;
        EdmCycleReport(-2, 0, a.FobsStart, converged, a.PhaseCalc);
        const std::string out = Listing().substr(start);
        const size_t at = out.find("cycle  EDM   -2    0");
        ASSERT_NE(at, std::string::npos) << out;
        float c1 = -1, r = 0, e1 = -1;
        std::istringstream(out.substr(at + 20)) >> c1 >> r >> e1;
        EXPECT_LT(e1, 1.0f);
        if (k.fqTestMode >= 10) EXPECT_EQ(c1, 0.0f);
        else EXPECT_GT(c1, 0.99f);
        EXPECT_EQ(out.find("  2  3 FOMs ") != std::string::npos, k.foms) << out;
    }
}

} // namespace
} // namespace densitytest
