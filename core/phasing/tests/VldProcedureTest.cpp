// The VLD procedure's steps: restricted phases, the recombination of the
// partial and difference structures, the sigmaA shell terms and their
// line, the trial tables, and on a real P 21 21 2 structure the DEDM step
// and the EDM cycles with sigmaA weights from phases with 60 degrees of
// noise.
#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>
#include <fstream>
#include <random>

#include "core/crystal/CrystalData.h"
#include "core/crystal/SpaceGroupSymbol.h"
#include "core/data/Atomi.h"
#include "core/data/CurrentModel.h"
#include "core/data/ModelCounts.h"
#include "core/data/TrialPhases.h"
#include "core/maps/FourierSetup.h"
#include "core/maps/MapLevels.h"
#include "core/reflections/CellContent.h"
#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/MdmProcedure.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentCycles.h"
#include "core/phasing/MdmRestart.h"
#include "core/phasing/PhaseError.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/SigmaAShells.h"
#include "core/phasing/VldProcedure.h"
#include "core/util/Errors.h"
#include "core/util/MathHelpers.h"

using namespace vek;
using namespace mapstest;

namespace {

float PhaseDistance(float a, float b) {
    float d = std::fmod(std::fabs(a - b), 360.0f);
    return std::min(d, 360.0f - d);
}

TEST(VldPhases, RestrictedPhasesGoToTheNearerAllowedValue) {
    const struct {
        int32_t code, phi, expected;
    } cases[] = {
        {1, 0, 360},     {1, 720, 360},  {1, 37, 37},     // free phases only brought into 1..360
        {2, 20, 15},     {14, 20, 15},   {2, 200, 195},   // codes 2 and 14 both allow 15 and 195
        {2, 105, 195},   {2, 285, 195},                   // 90 degrees from both: phi_r + 180
        {-2, 20, 15},    {-14, 190, 195},                 // the code taken by its absolute value
        {7, 80, 90},     {7, 300, 270},  {13, 10, 360},   // 90 and 270; 180 and 360 (0 stored as 360)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << " phi " << c.phi);
        EXPECT_EQ(SnapRestrictedPhase(c.code, c.phi), c.expected);
    }
}

class VldOnRealData : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        VldControl.Reset();
        VldArrays.Reset();
        VldTables.Reset();
        SigmaAShells.Reset();
    }
    void TearDown() override {
        for (auto* a : {&Riflessi.eObs, &Riflessi.fObs, &Riflessi.sinTheta2, &Riflessi.epsilon, &Riflessi.sigmaF,
                        &Riflessi.fCalcWork})
            if (a->allocated()) a->Release();
        if (Riflessi.phase2.allocated()) Riflessi.phase2.Release();
        SigmaAShellWeights(2);
        FreeVldArrays();
        MapsTest::TearDown();
    }
    // Columns of n reflections, all zero, phases free.
    void Columns(int n) {
        Riflessi.hkl.Allocate(3, n);
        for (auto* a : {&Riflessi.eObs, &Riflessi.fObs, &Riflessi.sinTheta2, &Riflessi.sigmaF, &Riflessi.fCalc,
                        &Riflessi.fCalcWork, &Riflessi.phaseWeight})
            a->Allocate(n, 0.0f);
        Riflessi.epsilon.Allocate(n, 1.0f);
        Riflessi.phaseCode.Allocate(n, 1);
        Riflessi.phaseCurrent.Allocate(n, 0);
        Riflessi.phase2.Allocate(n, 0);
        ReflectionCounts.nrefl = n;
        ReflectionStoreSize.nreflDim = n;
    }
    // The P 21 21 2 structure of the fixtures: |E|, true phases, s².
    int LoadP21212() {
        std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/p21212_e_phases.txt");
        int n = 0;
        in >> n;
        SetCellEdges(19.678f, 37.0229f, 4.772f);
        InterpretGroup("p 21 21 2");
        Columns(n);
        int hmax[3] = {0, 0, 0};
        for (int i = 1; i <= n; ++i) {
            int h[3], phase;
            float e, s2;
            in >> h[0] >> h[1] >> h[2] >> e >> phase >> s2;
            for (int j = 0; j < 3; ++j) {
                Riflessi.hkl(static_cast<std::size_t>(j + 1), static_cast<std::size_t>(i)) = h[j];
                hmax[j] = std::max(hmax[j], std::abs(h[j]));
            }
            const auto u = static_cast<std::size_t>(i);
            Riflessi.eObs(u) = e;
            Riflessi.fObs(u) = e;
            Riflessi.sinTheta2(u) = s2;
            Riflessi.phase2(u) = phase == 0 ? 360 : phase;
            // Centric zones of P 21 21 2 (one index zero): 0/180 or 90/270.
            if (h[0] == 0 || h[1] == 0 || h[2] == 0) {
                const int c = (phase % 180 == 0) ? 13 : 7;
                Riflessi.phaseCode(u) = c;
            }
        }
        for (int j = 0; j < 3; ++j) ReflectionCounts.HklMax[j] = hmax[j];
        MapModule.GridStep = -0.4f;
        ChooseFftGrid();
        AllocMappa(2);
        AllocMappa(1);
        Mappa.MapThird.fill(0.0f);
        EXPECT_TRUE(SigmaAShellWeights(1));
        EXPECT_TRUE(AllocVldArrays());
        std::fill(VldArrays.NormFactor.begin(), VldArrays.NormFactor.end(), 1.0f);
        std::fill(VldArrays.VarianceTerm.begin(), VldArrays.VarianceTerm.end(), 1.05f);
        VldControl.WorkingSizeClass = 2;
        return n;
    }
    // True phases with uniform noise of +-104 degrees (mean error 52) or
    // the given amplitude, restricted phases snapped, weights 1, and the
    // E-map of them.
    void NoisyPhases(int n, unsigned seed) { NoisyPhasesOf(n, 104, seed); }
    void NoisyPhasesOf(int n, int amplitude, unsigned seed) {
        std::mt19937 gen(seed);
        std::uniform_int_distribution<int> noise(-amplitude, amplitude);
        for (int i = 1; i <= n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            Riflessi.phaseCurrent(u) = SnapRestrictedPhase(Riflessi.phaseCode(u), Riflessi.phase2(u) + noise(gen));
            Riflessi.phaseWeight(u) = 1.0f;
        }
        Array1<float> a(static_cast<std::size_t>(n));
        Array1<int32_t> p(static_cast<std::size_t>(n));
        for (int i = 1; i <= n; ++i) {
            a(static_cast<std::size_t>(i)) = Riflessi.eObs(static_cast<std::size_t>(i));
            p(static_cast<std::size_t>(i)) = Riflessi.phaseCurrent(static_cast<std::size_t>(i));
        }
        FillFftBox(a, p, n, 0, Mappa.MapCurrent, MapFftPlans.Main);
    }
    // Mean phase error at the reference origin, |E|-weighted.
    static float Mpe(const std::vector<int32_t>& phases) {
        double s = 0, w = 0;
        for (std::size_t i = 1; i <= phases.size(); ++i) {
            const double e = Riflessi.eObs(i);
            s += e * PhaseDistance(static_cast<float>(phases[i - 1]), static_cast<float>(Riflessi.phase2(i)));
            w += e;
        }
        return static_cast<float>(s / w);
    }
    static std::vector<int32_t> Current() { return Riflessi.phaseCurrent.vec(); }
};

// The partial structure of the DEDM step (the top 1 % of the E-map) and
// the EDM cycles with sigmaA weights both bring 60-degree noise down.
TEST_F(VldOnRealData, DedmPartialStructureAndEdmCyclesLowerThePhaseError) {
    const int n = LoadP21212();
    ASSERT_GT(n, 1000);
    NoisyPhases(n, 5);
    const float start = Mpe(Current());
    EXPECT_GT(start, 40.0f);
    VldControl.Cycle = 4;
    VldControl.ResidReference = 60.0f;
    float r = 0;
    DedmProcedure(r);
    EXPECT_GT(r, 0.0f);
    EXPECT_LT(r, 100.0f);
    const float partial = Mpe(VldArrays.PhiP);
    EXPECT_LT(partial, start - 8.0f) << "start " << start;
    for (float s : VldArrays.SigmaA) {
        ASSERT_GE(s, 0.2f);  // not a restart cycle: raised to 0.2
        ASSERT_LE(s, 0.97f);
    }
    for (float e : VldArrays.EqpIst) ASSERT_LE(e, 3.3f);
    CombinePhases_VLD();
    for (int i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        ASSERT_GE(Riflessi.phaseCurrent(u), 1);
        ASSERT_LE(Riflessi.phaseCurrent(u), 360);
        if (Riflessi.phaseCode(u) != 1) {
            const int p = Riflessi.phaseCurrent(u) % 180;
            ASSERT_TRUE(p == 0 || p == 90) << i;
        }
    }
    // EDM cycles with sigmaA weights from the noisy phases.
    NoisyPhases(n, 5);
    VldControl.Cycle = 2;
    VldControl.ResidReference = 0;
    VldControl.PlannedEdmCycles = 10;
    EdmCyclesSigmaA(0.025f, 0, 0);
    std::vector<int32_t> after = Current();
    for (auto& p : after) p = p <= 0 ? p + 360 : p;
    EXPECT_LT(Mpe(after), start - 8.0f) << "start " << start;
    EXPECT_GT(VldControl.SaFOM, 0.0f);
}

// Recombination: the vector sum of the partial and difference structures,
// restricted ties to phi_r + 180, the first weighting's scale search.
TEST_F(VldOnRealData, CombinationIsTheVectorSumOfBothStructures) {
    Columns(6);
    ASSERT_TRUE(AllocVldArrays());
    auto& V = VldArrays;
    const struct {
        float eo, rp;
        int32_t phip;
        float eq;
        int32_t phiq, code;
    } rows[] = {
        {1.0f, 1.0f, 30, 0.5f, 30, 1},   // parallel: phase 30
        {1.0f, 1.0f, 0, 1.0f, 90, 1},    // 45
        {1.0f, 1.0f, 0, 0.5f, 180, 1},   // phase 0 stored as 360
        {1.0f, 1.0f, 105, 0.0f, 0, 2},   // 90 degrees from 15 and 195: 195
        {2.0f, 1.0f, 350, 0.0f, 0, 1},   // 350
        {1.0f, 0.5f, 200, 0.2f, 200, 7}, // restricted to 90/270: 270
    };
    for (int i = 0; i < 6; ++i) {
        const auto u = static_cast<std::size_t>(i + 1);
        Riflessi.eObs(u) = rows[i].eo;
        Riflessi.phaseCode(u) = rows[i].code;
        V.Rp[u - 1] = rows[i].rp;
        V.PhiP[u - 1] = rows[i].phip;
        V.EqpIst[u - 1] = rows[i].eq;
        V.PhiQPrime[u - 1] = rows[i].phiq;
        V.DiffCoefficient[u - 1] = 0.1f;
        V.VarianceTerm[u - 1] = 1.05f;
    }
    VldControl.IfExamin = 1;
    CombinePhases_VLD();
    const int32_t expected[] = {30, 45, 360, 195, 350, 270};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        const auto u = static_cast<std::size_t>(i + 1);
        EXPECT_EQ(Riflessi.phaseCurrent(u), expected[i]);
        const double x = rows[i].rp * std::cos(rows[i].phip * M_PI / 180) + rows[i].eq * std::cos(rows[i].phiq * M_PI / 180);
        const double y = rows[i].rp * std::sin(rows[i].phip * M_PI / 180) + rows[i].eq * std::sin(rows[i].phiq * M_PI / 180);
        const float kappa = static_cast<float>(2.0 * rows[i].eo * std::hypot(x, y));
        EXPECT_NEAR(Riflessi.phaseWeight(u), BesselRatio(kappa), 1e-5f);
        EXPECT_NEAR(V.ClippedConcentration[u - 1], std::min(kappa, 25.0f), 1e-4f);
    }
    // Weak difference terms: one pass at scale 1.
    EXPECT_NEAR(V.Concentration[0], 2.0f * 0.5f * 0.1f / 0.05f, 1e-4f);
    // Strong ones: the scale shrinks until at most a quarter of the
    // weights exceed 0.9.
    for (auto& d : V.DiffCoefficient) d = 5.0f;
    CombinePhases_VLD();
    int saturated = 0;
    for (float w : V.BesselWeight) saturated += w > 0.9f;
    EXPECT_LE(saturated, 1);
    // A variance term of 1 (MDM) gives no first weighting, not a division
    // by zero.
    for (auto& q : V.VarianceTerm) q = 1.0f;
    CombinePhases_VLD();
    for (float x : V.Concentration) EXPECT_EQ(x, 0.0f);
}

TEST_F(VldOnRealData, ShellTermsAndTheirLine) {
    Columns(8);
    ReflectionCounts.nrefl = 8;
    // Two shells of four reflections.
    SigmaAShells.ShellCount = 2;
    SigmaAShells.ShellOf = Array1<int>(8);
    for (int i = 1; i <= 8; ++i) {
        SigmaAShells.ShellOf(static_cast<std::size_t>(i)) = i <= 4 ? 1 : 2;
        Riflessi.sinTheta2(static_cast<std::size_t>(i)) = i <= 4 ? 0.01f : 0.09f;
    }
    std::vector<float> fo(8, 1.0f), eo(8), ec(8), sig(8, 0.0f), eps(8, 1.0f), C, T;
    std::vector<int32_t> codes(8, 1);
    const float e[] = {2.0f, 1.0f, 0.5f, 0.5f, 1.5f, 1.0f, 1.0f, 0.2f};
    for (int i = 0; i < 8; ++i) eo[static_cast<std::size_t>(i)] = ec[static_cast<std::size_t>(i)] = e[i];
    SigmaAShellStatistics(fo.data(), eo.data(), ec.data(), codes.data(), sig.data(), eps.data(), C, T, 1, 8);
    ASSERT_EQ(T.size(), 2u);
    // T = <min(40, Eo² Ec²)> / (<Eo²><Ec²>): 16 counts as 16; shell 1.
    const double o1 = (4 + 1 + 0.25 + 0.25) / 4.0, p1 = (16 + 1 + 0.0625 + 0.0625) / 4.0;
    EXPECT_NEAR(T[0], p1 / (o1 * o1), 1e-5);
    EXPECT_NEAR(C[0], p1 - o1 * o1, 1e-5);  // all free, acentric group
    // Products above 40 count as 40.
    eo[0] = ec[0] = 3.0f;  // 81
    SigmaAShellStatistics(fo.data(), eo.data(), ec.data(), codes.data(), sig.data(), eps.data(), C, T, 1, 8);
    const double o1b = (9 + 1 + 0.25 + 0.25) / 4.0;
    EXPECT_NEAR(T[0], (40 + 1 + 0.0625 + 0.0625) / 4.0 / (o1b * o1b), 1e-5);
    // The line through the shell midpoints (0.1, 0.3): a falling line
    // stays; a rising line above s = 0.3 gives every shell the old mean.
    const struct {
        float t1, t2, s, e1, e2;
    } lines[] = {{1.6f, 1.2f, 0.5f, 1.6f, 1.2f}, {1.2f, 1.6f, 0.5f, 1.4f, 1.4f}, {1.2f, 1.6f, 0.2f, 1.2f, 1.6f}};
    for (const auto& l : lines) {
        SCOPED_TRACE(::testing::Message() << l.t1 << " " << l.t2 << " s " << l.s);
        std::vector<float> t{l.t1, l.t2};
        float a = 0, b = 0;
        Linearizza_SA(l.s, t, b, a);
        EXPECT_NEAR(t[0], l.e1, 1e-4f);
        EXPECT_NEAR(t[1], l.e2, 1e-4f);
    }
    // sigmaA per reflection from the terms (capped at 1.99): a cap of 1
    // is kept below 1, so that sqrt(2 (1 - sigmaA)) stays positive.
    ASSERT_TRUE(AllocVldArrays());
    for (int i = 1; i <= 8; ++i) {
        const auto u = static_cast<std::size_t>(i);
        Riflessi.eObs(u) = Riflessi.fCalc(u) = i % 2 == 0 ? 2.0f : 0.2f;  // T near 1.96
        Riflessi.fObs(u) = 1.0f;
    }
    std::fill(VldArrays.VarianceTerm.begin(), VldArrays.VarianceTerm.end(), 0.0f);
    VldControl.SigmaACap = 1.0f;
    SigmaAFromShells(0.5f);
    for (float s : VldArrays.SigmaA) EXPECT_FLOAT_EQ(s, 0.99f);
    VldControl.SigmaACap = 0.97f;
    SigmaAFromShells(0.5f);
    for (float s : VldArrays.SigmaA) EXPECT_FLOAT_EQ(s, 0.97f);
    // One shell: no line, the term stays.
    std::vector<float> one{1.3f};
    SigmaAShells.ShellCount = 1;
    for (int i = 1; i <= 8; ++i) SigmaAShells.ShellOf(static_cast<std::size_t>(i)) = 1;
    float a = 0, b = 0;
    Linearizza_SA(0.5f, one, b, a);
    EXPECT_FLOAT_EQ(one[0], 1.3f);
}

// The older line fit of the shell terms: the first two shells stay out of
// the fit; a falling line (or a low figure of merit) replaces every term by
// the line, a rising one by its intercept; too few shells leave the terms.
TEST_F(VldOnRealData, OlderShellLineLeavesTheFirstTwoShellsOut) {
    Columns(10);
    ReflectionCounts.nrefl = 10;
    SigmaAShells.ShellCount = 5;
    SigmaAShells.ShellOf = Array1<int>(10);
    for (int i = 1; i <= 10; ++i) {
        const int shell = (i + 1) / 2;
        SigmaAShells.ShellOf(static_cast<std::size_t>(i)) = shell;
        const float x = 0.1f * static_cast<float>(shell);  // one value per shell: its mean
        Riflessi.sinTheta2(static_cast<std::size_t>(i)) = x * x;
    }
    const struct {
        std::vector<float> terms;
        float fom, slope, intercept;
        std::vector<float> expected;
    } cases[] = {
        {{5, 5, 1.3f, 1.4f, 1.5f}, 0.5f, 1.0f, 1.0f, {1, 1, 1, 1, 1}},
        {{5, 5, 1.3f, 1.4f, 1.5f}, 0.3f, 1.0f, 1.0f, {1.1f, 1.2f, 1.3f, 1.4f, 1.5f}},
        {{5, 5, 1.5f, 1.4f, 1.3f}, 0.9f, -1.0f, 1.8f, {1.7f, 1.6f, 1.5f, 1.4f, 1.3f}},
        {{5, 5, 1.5f}, 0.9f, 0.0f, 0.0f, {5, 5, 1.5f}},  // one shell in the fit
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.terms.size() << " shells, fom " << c.fom);
        SigmaAShells.ShellCount = static_cast<int>(c.terms.size());
        std::vector<float> t = c.terms;
        float b = 9, a = 9;
        FitShellTermsLine(c.fom, t, b, a);
        EXPECT_NEAR(b, c.slope, 1e-4f);
        EXPECT_NEAR(a, c.intercept, 1e-4f);
        ASSERT_EQ(t.size(), c.expected.size());
        for (std::size_t k = 0; k < t.size(); ++k) EXPECT_NEAR(t[k], c.expected[k], 1e-4f) << k;
    }
}

TEST_F(VldOnRealData, TablesFollowTheRunAndTheBestSetComesBack) {
    // The trial table holds the larger of the trial count and the first
    // trial, every entry -1, and grows for a later run.
    ASSERT_TRUE(PrepareTrialFomTable(10, 3));
    EXPECT_EQ(VldTables.TrialFomTable.size(), 10u);
    VldTables.TrialFomTable[4] = 0.7f;
    ASSERT_TRUE(PrepareTrialFomTable(5, 25));
    EXPECT_EQ(VldTables.TrialFomTable.size(), 25u);
    for (float v : VldTables.TrialFomTable) EXPECT_EQ(v, -1.0f);
    // The work arrays follow the reflection count up.
    Columns(4);
    ASSERT_TRUE(AllocVldArrays());
    EXPECT_EQ(VldArrays.Rp.size(), 4u);
    FreeVldArrays();
    FreeVldArrays();  // released twice: nothing happens
    ReflectionCounts.nrefl = 4;
    ASSERT_TRUE(AllocVldArrays());
    EXPECT_EQ(VldArrays.SigmaA.size(), 4u);
    // The best set of a trial: kept only when better, or forced.
    VldTables.BestPhaseSet = Array2<float>(3, 4);
    VldControl.BestFinalFom2 = -9999.0f;
    for (int i = 1; i <= 4; ++i) {
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 10 * i;
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.1f * i;
        Riflessi.fCalc(static_cast<std::size_t>(i)) = static_cast<float>(i);
    }
    KeepBestPhaseSet(1, 0.5f, 0.3f, 0);
    EXPECT_EQ(VldControl.BestFinalFom2, 0.5f);
    EXPECT_EQ(VldControl.BestCorre, 0.3f);
    Riflessi.phaseCurrent(1) = 99;
    KeepBestPhaseSet(1, 0.5f, 0.9f, 0);  // equal: the old set stays
    EXPECT_EQ(VldControl.BestCorre, 0.3f);
    KeepBestPhaseSet(1, 0.1f, 0.9f, 1);  // forced
    EXPECT_EQ(VldControl.BestCorre, 0.9f);
    Riflessi.phaseCurrent(1) = 0;
    Riflessi.fCalc(2) = 0;
    KeepBestPhaseSet(2, 0, 0, 0);
    EXPECT_EQ(Riflessi.phaseCurrent(1), 99);
    EXPECT_EQ(Riflessi.fCalc(2), 2.0f);
}

TEST_F(VldOnRealData, CorrelationOfAmplitudesWithoutSpreadOrWeightsIsZero) {
    Columns(4);
    const float eo[] = {1, 2, 3, 4}, ec[] = {2, 4, 6, 8};
    for (int i = 1; i <= 4; ++i) {
        Riflessi.eObs(static_cast<std::size_t>(i)) = eo[i - 1];
        Riflessi.fCalc(static_cast<std::size_t>(i)) = ec[i - 1];
        Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 1.0f;
    }
    EXPECT_NEAR(AmplitudeCorre(4), 1.0f, 1e-5f);
    Riflessi.phaseWeight(4) = 0.0f;  // left out
    Riflessi.fCalc(4) = -100.0f;
    EXPECT_NEAR(AmplitudeCorre(4), 1.0f, 1e-5f);
    for (int i = 1; i <= 4; ++i) Riflessi.fCalc(static_cast<std::size_t>(i)) = 1.0f;
    EXPECT_EQ(AmplitudeCorre(4), 0.0f);  // no spread
    for (int i = 1; i <= 4; ++i) Riflessi.phaseWeight(static_cast<std::size_t>(i)) = 0.0f;
    EXPECT_EQ(AmplitudeCorre(4), 0.0f);  // no weight
}

} // namespace

namespace {

TEST_F(VldOnRealData, TrialFiveStartsFromTheSamePhasesWhateverTheFirstTrial) {
    Columns(50);
    for (int i = 1; i <= 50; ++i) Riflessi.phaseCode(static_cast<std::size_t>(i)) = i % 5 == 0 ? -2 : 1;
    auto trialFive = [](int first) {
        RestartTrialSeed();
        for (int t = 1; t < first; ++t) RandomStartPhases();  // the skipped trials
        for (int t = first; t <= 5; ++t) RandomStartPhases();
        return Riflessi.phaseCurrent.vec();
    };
    const std::vector<int32_t> fromOne = trialFive(1);
    EXPECT_EQ(trialFive(5), fromOne);
    RestartTrialSeed();
    RandomStartPhases();
    EXPECT_NE(Riflessi.phaseCurrent.vec(), fromOne);
    for (int i = 1; i <= 50; ++i) {
        const auto u = static_cast<std::size_t>(i);
        EXPECT_GE(fromOne[u - 1], 1);
        EXPECT_LE(fromOne[u - 1], 360);
        if (i % 5 == 0) {
            EXPECT_TRUE(fromOne[u - 1] == 15 || fromOne[u - 1] == 195) << fromOne[u - 1];
        }
        EXPECT_EQ(Riflessi.phaseWeight(u), 1.0f);
    }
}

} // namespace

namespace {

TEST(VldCandidates, RecyclingDecisionByFigureResidualAndSizeClass) {
    using O = RecycleOutcome;
    const struct {
        float v, resid;
        int sizeClass;
        O expected;
    } cases[] = {
        {0.9f, 20.0f, 2, O::Solved},       {0.8f, 32.9f, 5, O::Solved},      // v at the threshold passes
        {0.79f, 20.0f, 2, O::NotSolution}, {0.9f, 33.0f, 2, O::NotSolution}, // resid must be below 33
        {0.9f, 40.0f, 5, O::NotSolution},  {0.9f, 40.0f, 3, O::LeastSquares},
        {0.9f, 20.0f, 3, O::Solved},       {0.9f, 33.0f, 3, O::NotSolution}, // exactly 33 at class 3
        {0.5f, 40.0f, 3, O::NotSolution},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.v << " " << c.resid << " class " << c.sizeClass);
        EXPECT_EQ(RecycleDecision(c.v, c.resid, c.sizeClass, 0.8f), c.expected);
    }
}

// The EDM recycling of a candidate: the true phases score far above random
// phases; a solved candidate of working size class 3 goes to the least
// squares, and without them it is rejected with its map and columns as
// before.
TEST_F(VldOnRealData, CandidateRecyclingAndTheCandidateTest) {
    const int n = LoadP21212();
    InitialFomReferenceVld();
    float scores[2] = {0, 0};
    const int noise[2] = {0, 180};
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(noise[k]);
        VldControl.KWStop = VldControl.IfTidevifermare = 0;
        VldControl.BestFinalFom2 = -9999.0f;
        VldControl.Cycle = 5;
        VldControl.ResidReference = 0;
        NoisyPhasesOf(n, noise[k], 9);
        float corre = 0;
        EdmRecycleCandidate(corre);
        scores[k] = VldControl.FinalFom2;
        EXPECT_EQ(VldControl.KWStop == 1,
                  RecycleDecision(scores[k], VldControl.ResidEdm, 2, VldControl.StopFinalFom2) == RecycleOutcome::Solved);
        EXPECT_NE(Listing().find(" EDM recycling: Final Fom ="), std::string::npos);
    }
    EXPECT_GT(scores[0], 3.0f * std::max(scores[1], 0.01f)) << scores[0] << " " << scores[1];
    // A solved candidate of working size class 3 goes to the least
    // squares; without a cell content no model is built: rejected, the
    // map and columns as the test found them.
    VldControl.KWStop = 1;
    VldControl.IfTidevifermare = 1;
    VldControl.WorkingSizeClass = 3;
    NoisyPhasesOf(n, 0, 9);
    const std::vector<int32_t> phases = Riflessi.phaseCurrent.vec();
    Grid3 map = Mappa.MapCurrent;
    Ingrana(0.8f);
    EXPECT_EQ(VldControl.KWStop, 0);
    EXPECT_EQ(VldControl.IfTidevifermare, 0);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), phases);
    EXPECT_TRUE(std::equal(map.data(), map.data() + map.size(), Mappa.MapCurrent.data()));
    EXPECT_NE(Listing().find("Starting automatic Diagonal Least Squares ..."), std::string::npos);
    // A solved flag without its recycling is a caller's fault: said, the
    // flag cleared, the procedure ended by the programming-error path.
    VldControl.KWStop = 1;
    VldControl.IfTidevifermare = 0;
    EXPECT_THROW(Ingrana(0.5f), ProcedureError);
    EXPECT_EQ(VldControl.KWStop, 0);
    EXPECT_NE(Listing().find(" kWstop, ifTidevifermare=    1    0"), std::string::npos);
    // A solved trial of another class is finished with its result record.
    VldControl.KWStop = 1;
    VldControl.IfTidevifermare = 1;
    VldControl.WorkingSizeClass = 2;
    VldControl.CurrentTrial = 4;
    VldControl.FinalFom2 = 1.25f;
    Ingrana(0.8f);
    EXPECT_EQ(VldControl.KWStop, 1);
    EXPECT_EQ(VldControl.SolvedTrial, 4);
    EXPECT_EQ(VldControl.ResultRecord.size(), 80u);
    EXPECT_EQ(VldControl.ResultRecord.find(" ; soluzione ;    5 ;    4 ;  n.a.  ;         ;"), 15u)
        << VldControl.ResultRecord;
    // Mode 0: a record without a solution.
    ReportVldSolution(0, 0);
    EXPECT_EQ(VldControl.SolvedTrial, 0);
    EXPECT_EQ(VldControl.ResultRecord.find(" ; soluzione ;    0 ;    0 ;        ;         ;"), 15u);
}

} // namespace

namespace {

TEST(VldSeeds, MdmTrialSeedContinuesTheDrawsOfTheEarlierTrials) {
    ReflectionCounts.Reset();
    ReflectionCounts.nrefl = 7;
    const struct {
        int trial, draws;
    } cases[] = {{1, 0}, {0, 0}, {2, 7}, {4, 21}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.trial);
        int32_t seed = 67543;
        for (int d = 0; d < c.draws; ++d) {
            float u = 0;
            RandomUniform(seed, seed, u);
        }
        FomInputs.RandomSeed = 1;
        PositionTrialSeed_MDM(c.trial);
        EXPECT_EQ(FomInputs.RandomSeed, seed);
    }
    ReflectionCounts.nrefl = 0;
    PositionTrialSeed_MDM(5);
    EXPECT_EQ(FomInputs.RandomSeed, 67543);
    ReflectionCounts.Reset();
}

// The extra EDM cycles of a solution: a peak examination never rejects or
// restores; otherwise a figure below stopFinalFom2 puts the saved state
// back and takes the caller's comparison settings.
TEST_F(VldOnRealData, ExtraEdmCyclesRejectOrReport) {
    const int n = LoadP21212();
    InitialFomReferenceVld();
    NoisyPhasesOf(n, 180, 4);
    VldTables.BestPhaseSet = Array2<float>(3, static_cast<std::size_t>(n));
    VldTables.Saved.Save();
    const std::vector<int32_t> saved = Riflessi.phaseCurrent.vec();
    VldControl.StopFinalFom2 = 1e6f;  // whatever the figure, below it
    VldControl.PrintSwitch = 1;
    int32_t force = 0, savedSwitch = -1;
    float corre = 0;
    VldControl.PeakExamination = 1;
    VldControl.BestFinalFom2 = -9999.0f;
    ExtraEdmCycles(force, savedSwitch, 0, 1, corre);
    EXPECT_EQ(savedSwitch, 1);
    EXPECT_EQ(VldControl.KWStop, 0);
    EXPECT_EQ(VldControl.IfTidevifermare, 0);
    EXPECT_NE(Riflessi.phaseCurrent.vec(), saved);  // not restored
    EXPECT_EQ(VldControl.BestFinalFom2, VldControl.FinalFom2);
    EXPECT_NE(Listing().find(" EDM recycling: Final Fom ="), std::string::npos);
    VldControl.PeakExamination = 0;
    VldControl.IfExamin = 1;
    ExtraEdmCycles(force, savedSwitch, 0, 1, corre);
    EXPECT_EQ(Riflessi.phaseCurrent.vec(), saved);  // restored
    EXPECT_EQ(VldControl.KWStop, 0);
    EXPECT_EQ(VldControl.IfExamin, 0);
    EXPECT_EQ(VldControl.ReferenceComparison, 1);
    // Under MDM the best values are replaced on every call.
    VldControl.MdmSwitch = 1;
    VldControl.BestFinalFom2 = 1e5f;
    force = 0;
    ExtraEdmCycles(force, savedSwitch, 1, 0, corre);
    EXPECT_EQ(force, 1);
    EXPECT_EQ(VldControl.BestFinalFom2, VldControl.FinalFom2);
    // Accepted: both flags stay 1 for the caller's finishing steps.
    VldControl.MdmSwitch = 0;
    VldControl.StopFinalFom2 = -1e6f;
    ExtraEdmCycles(force, savedSwitch, 1, 0, corre);
    EXPECT_EQ(VldControl.KWStop, 1);
    EXPECT_EQ(VldControl.IfTidevifermare, 1);
}

} // namespace

namespace {

// The map modification of the inverse-FFT routine by mode, without the
// inversion: the map changes, the reflections do not.
TEST_F(VldOnRealData, InverseFftModesModifyTheMapOnly) {
    MapGrids.MapGrid = {4, 1, 2};
    Grid3 map, mask;
    ASSERT_EQ(map.Allocate(4, 1, 2), 0);
    ASSERT_EQ(mask.Allocate(4, 1, 2), 0);
    mask.fill(100.0f);
    const float values[8] = {-3.0f, -1.0f, -0.2f, 0.0f, 0.5f, 1.0f, 2.0f, 4.0f};
    Columns(3);
    for (int i = 1; i <= 3; ++i) {
        Riflessi.phaseCurrent(static_cast<std::size_t>(i)) = 40 * i;
        Riflessi.fCalc(static_cast<std::size_t>(i)) = 0.5f * i;
    }
    const struct {
        int mode;
        float cap;
        std::array<float, 8> expected;
    } cases[] = {
        // positive level 1, negative level -1 (MapLevels below)
        {1, 0.0f, {0, 0, 0, 0, 0, 1, 2, 4}},                 // below the positive level or not positive: 0
        {2, 0.0f, {0, 0, 0, 0, 0.5f, 1, 2, 4}},              // not positive: 0
        {7, 0.0f, {-3, -1, 0, 0, 0, 1, 2, 4}},               // both tails kept
        {11, 0.0f, {-3, -1, 0, 0, 0, 1, 2, 4}},              // |rho| below the positive level: 0
        {1, 1.0f, {0, 0, 0, 0, 0, 1, 2, 2}},                 // capped at 1 x sigma + mean = 2
        {99, 0.0f, {-3, -1, -0.2f, 0, 0.5f, 1, 2, 4}},       // any other mode: unchanged
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " cap " << c.cap);
        std::copy(values, values + 8, map.data());
        MapLevels.DensityLevelPos = 1.0f;
        MapLevels.DensityLevelFraction = 1.0f;
        MapLevels.DensityLevelNeg = -1.0f;
        MapLevels.MapMean = 1.0f;
        MapLevels.MapSigma = 1.0f;
        InverseFftRoutine(map, mask, c.mode, c.cap, 1, 0);
        for (int p = 0; p < 8; ++p) EXPECT_FLOAT_EQ(map.data()[p], c.expected[static_cast<std::size_t>(p)]) << p;
        for (int i = 1; i <= 3; ++i) {
            EXPECT_EQ(Riflessi.phaseCurrent(static_cast<std::size_t>(i)), 40 * i);
            EXPECT_EQ(Riflessi.fCalc(static_cast<std::size_t>(i)), 0.5f * i);
        }
    }
    EXPECT_EQ(Listing().find("Inverse FFT Routine"), std::string::npos);
}

} // namespace

namespace {

// Normalisation factors of C54 N18 O22 against cctbx's four-Gaussian form
// factors (it1992): sqrt(sum n f(s)^2) at B = 0 and B = 10 (values of
// /usr/bin/python3 with cctbx.eltbx.xray_scattering, see fixtures/README).
TEST_F(VldOnRealData, NormalisationFactorsFollowTheCellContent) {
    ASSERT_EQ(InstallCellContent({{"C", 54}, {"N", 18}, {"O", 22}}), "");
    const float s2[] = {0.0f, 0.05f, 0.15f, 0.3f, 0.6f};
    const double b0[] = {65.053133, 38.591566, 23.232404, 17.242204, 13.904496};
    const double b10[] = {65.053133, 23.406968, 5.183850, 0.858439, 0.034466};
    Columns(5);
    for (int i = 1; i <= 5; ++i) {
        Riflessi.sinTheta2(static_cast<std::size_t>(i)) = s2[i - 1];
        Riflessi.fObs(static_cast<std::size_t>(i)) = 30.0f;
    }
    ASSERT_TRUE(AllocVldArrays());
    SymmetryData.latticeMultiplicity = 1.0f;
    ReflectionCounts.WilsonB = 0.0f;
    NormalisationFactors();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(s2[i]);
        EXPECT_NEAR(VldArrays.NormFactor[static_cast<std::size_t>(i)] / b0[i], 1.0, 1e-3);
        EXPECT_FLOAT_EQ(VldArrays.VarianceTerm[static_cast<std::size_t>(i)], 1.05f);
    }
    ReflectionCounts.WilsonB = 10.0f;
    SymmetryData.latticeMultiplicity = 2.0f;  // a centred lattice: sqrt 2
    Riflessi.epsilon(2) = 2.0f;               // the multiplicity factor
    VldControl.VarianceSwitch = 1;
    NormalisationFactors();
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(s2[i]);
        const double expected = b10[i] * std::sqrt(2.0) * (i == 1 ? 2.0 : 1.0);
        const float f = VldArrays.NormFactor[static_cast<std::size_t>(i)];
        EXPECT_NEAR(f / expected, 1.0, 1e-3);
        EXPECT_NEAR(VldArrays.VarianceTerm[static_cast<std::size_t>(i)] / std::max(1.05, 1.0 + 900.0 / (f * f)), 1.0, 1e-5);
    }
    // MDM without the variance switch: exactly 1.
    VldControl.VarianceSwitch = 0;
    VldControl.MdmSwitch = 1;
    NormalisationFactors();
    EXPECT_EQ(VldArrays.VarianceTerm[0], 1.0f);
    // No cell content: factor 0 and the constant term, not a division by 0.
    CrystalData.Reset();
    VldControl.VarianceSwitch = 1;
    NormalisationFactors();
    EXPECT_EQ(VldArrays.NormFactor[0], 0.0f);
    EXPECT_EQ(VldArrays.VarianceTerm[0], 1.0f);
    VldControl.Reset();
}


// The least squares of a candidate on the P 21 21 2 structure: without a
// cell content no model is refined; with it the trial least squares take
// the peaks of the candidate's map as the model, refine it and report its
// R, which decides against the R limit.
TEST_F(VldOnRealData, CandidateModelIsBuiltFromTheMapAndRefined) {
    const int n = LoadP21212();
    Riflessi.reflList.Allocate(n, 0);
    for (auto* a : {&Riflessi.aux21, &Riflessi.aux24, &Riflessi.aux26}) a->Allocate(n, 0.0f);
    Riflessi.multiplicity.Allocate(n, 1);
    float r = 0;
    EXPECT_FALSE(CandidateLeastSquares(r));  // no cell content
    EXPECT_EQ(r, 0.0f);
    ASSERT_EQ(InstallCellContent({{"C", 154}, {"O", 50}}), "");
    ReflectionCounts.WilsonB = 0.0f;
    NoisyPhasesOf(n, 0, 3);
    for (const float limit : {0.0f, 100.0f}) {
        SCOPED_TRACE(limit);
        VldControl.RLimit = limit;
        const bool accepted = CandidateLeastSquares(r);
        EXPECT_GT(r, 0.0f);
        EXPECT_LT(r, 1.0f);
        EXPECT_EQ(accepted, 100.0f * r <= limit);
        EXPECT_EQ(VldControl.LsqR, r);
        EXPECT_GT(AtomCounts.AtomCount, 0);
    }
    EXPECT_NE(Listing().find("            Final R value is "), std::string::npos);
    EXPECT_EQ(SolveOptions.VldRun, 0);  // the switch of the refinement put back
    Riflessi.reflList.Release();
    Riflessi.multiplicity.Release();
    for (auto* a : {&Riflessi.aux21, &Riflessi.aux24, &Riflessi.aux26}) a->Release();
    AllocAtomi(2);
}

// The final model from the kept phases: the peaks of the E-map of the
// right phases as atoms of the content, their R in the model's figures and
// in the " Final R value is " line; the R text of that line.
TEST_F(VldOnRealData, FinalModelFromTheKeptPhases) {
    const struct {
        float r;
        const char* text;
    } cases[] = {{0.1234f, "12.34%"}, {0.0f, "n.a."}, {-1.0f, "n.a."}, {9998.0f, "999800.00%"}, {9999.0f, "n.a."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.r);
        EXPECT_EQ(VldFinalRText(c.r), c.text);
    }
    const int n = LoadP21212();
    Riflessi.reflList.Allocate(n, 0);
    for (auto* a : {&Riflessi.aux21, &Riflessi.aux24, &Riflessi.aux26}) a->Allocate(n, 0.0f);
    Riflessi.multiplicity.Allocate(n, 1);
    ASSERT_EQ(InstallCellContent({{"C", 154}, {"O", 50}}), "");
    ReflectionCounts.WilsonB = 2.0f;
    NoisyPhasesOf(n, 0, 3);
    CurrentModelState.ModelRFactor = 9999.0f;
    FinalPhases.Reset();  // no kept set: the phases in the store
    FourierSetup.Reset();  // the expected atoms of this content
    VldFinalModelFromKeptPhases();
    const float r = CurrentModelState.ModelRFactor;
    // At this resolution some of the expected atoms merge.
    EXPECT_GE(AtomCounts.AtomCount, 3 * FourierSetup.ExpectedAtoms / 4);
    EXPECT_GT(r, 0.0f);
    EXPECT_LT(r, 0.6f);
    for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
        const int species = std::abs(Atomi.AtCode(static_cast<std::size_t>(i))) / 10000;
        ASSERT_TRUE(species == 1 || species == 2) << i;
        EXPECT_EQ(Atomi.AtBiso(static_cast<std::size_t>(i)), 2.0f);
    }
    EXPECT_NE(Listing().find("\n\n Final R value is " + VldFinalRText(r) + " using " + std::to_string(n) + " reflections\n"),
              std::string::npos);
    Riflessi.reflList.Release();
    Riflessi.multiplicity.Release();
    for (auto* a : {&Riflessi.aux21, &Riflessi.aux24, &Riflessi.aux26}) a->Release();
    AllocAtomi(2);
}

// Species by peak height: heavy peaks lower than 0.35 Z / Z(light) of the
// first light atom's height take its species; without a light atom, or
// with one first, nothing changes.
TEST_F(VldOnRealData, PeaksBeforeTheFirstLightAtomAreRelabelled) {
    ASSERT_EQ(InstallCellContent({{"Br", 4}, {"C", 40}, {"O", 8}}), "");
    int32_t br = 0, c = 0;
    for (int32_t s = 1; s <= CrystalData.nSpecies; ++s) {
        if (CrystalData.speciesZ(static_cast<std::size_t>(s)) == 35) br = s;
        if (CrystalData.speciesZ(static_cast<std::size_t>(s)) == 6) c = s;
    }
    ASSERT_GT(br * c, 0);
    AllocAtomi(1);
    const struct {
        std::vector<int32_t> species;
        std::vector<float> heights;
        std::vector<int32_t> expected;
    } cases[] = {
        {{br, br, c, br}, {100, 20, 30, 5}, {br, c, c, br}},  // 0.35 x 35 / 6 = 2.04 > 20 / 30
        {{c, br, br}, {30, 5, 1}, {c, br, br}},             // the light atom first
        {{br, br}, {100, 1}, {br, br}},                     // no light atom
        {{br, 0, c}, {100, 1, 40}, {br, 0, c}},             // 100 / 40 above 2.04; no species stays 0
        {{br, 0, c}, {100, 1, 60}, {c, 0, c}},              // 100 / 60 below it
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.species.size());
        AtomCounts.AtomCount = static_cast<int32_t>(k.species.size());
        for (std::size_t i = 1; i <= k.species.size(); ++i) {
            Atomi.AtCode(i) = k.species[i - 1] * 10000;
            Atomi.AtPosition(4, i) = k.heights[i - 1];
        }
        RelabelByPeakHeight();
        for (std::size_t i = 1; i <= k.species.size(); ++i) EXPECT_EQ(Atomi.AtCode(i), k.expected[i - 1] * 10000) << i;
    }
    AllocAtomi(2);
}

// The peak model of a DEDM map: with the peak-model switch every peak keeps
// the given species; the list is written and the codes end as species.
TEST_F(VldOnRealData, DedmPeakModelListsThePeaksOfTheMap) {
    const int n = LoadP21212();
    ASSERT_EQ(InstallCellContent({{"C", 154}, {"O", 50}}), "");
    FourierSetup.Reset();
    int32_t control = -1;
    SetUpFourier(control);
    AllocAtomi(1);
    FourierSetup.KeepSetup = 1;
    control = 0;
    SetUpFourier(control);
    FourierSetup.KeepSetup = 0;
    NoisyPhasesOf(n, 0, 3);
    ReflectionCounts.WilsonB = 2.5f;
    VldControl.PeakModelSwitch = 1;
    DedmPeakModel(2);
    ASSERT_GT(AtomCounts.AtomCount, 10);
    for (int i = 1; i <= AtomCounts.AtomCount; ++i) {
        EXPECT_EQ(Atomi.AtCode(static_cast<std::size_t>(i)), 2);
        EXPECT_EQ(Atomi.AtBiso(static_cast<std::size_t>(i)), 2.5f);
    }
    EXPECT_EQ(PhaseErrorResult.MeanPhaseError, 99.99f);
    EXPECT_EQ(VldControl.BestMatches, 0);  // no reference outside test mode
    EXPECT_NE(Listing().find("   20000\n"), std::string::npos);
    AllocAtomi(2);
    FourierSetup.Reset();
}

// The DEDM step with two R values: both R values written, Rp the fitted
// Ecalc itself, the coefficients m Eobs - Rp (or tau m Eobs - omega Rp with
// the weighted-coefficient switch); under MDM no coefficient is formed.
TEST_F(VldOnRealData, DedmWithTwoRValues) {
    const int n = LoadP21212();
    VldControl.Nstr = n / 4;
    const struct {
        int weighted, mdm;
        float tau, omega;
    } cases[] = {{0, 0, 1.0f, 2.0f}, {1, 0, 1.5f, 0.5f}, {0, 1, 1.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.weighted << " " << c.mdm);
        NoisyPhases(n, 5);
        VldControl.Cycle = 3;
        VldControl.ResidReference = 60.0f;
        VldControl.WeightedCoefficients = c.weighted;
        VldControl.Tau = c.tau;
        VldControl.Omega = c.omega;
        VldControl.MdmSwitch = c.mdm;
        ASSERT_TRUE(AllocVldArrays());
        std::fill(VldArrays.DiffCoefficient.begin(), VldArrays.DiffCoefficient.end(), -77.0f);
        float r = 0;
        DEDM_DualR(r);
        EXPECT_GT(r, 0.0f);
        EXPECT_LT(r, 100.0f);
        EXPECT_EQ(VldControl.Resid, r);
        const auto& V = VldArrays;
        for (int i = 0; i < n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            ASSERT_EQ(V.Rp[u], V.FittedCopy[u]);
            if (c.mdm == 1) {
                ASSERT_EQ(V.DiffCoefficient[u], -77.0f);
                continue;
            }
            const float t = c.weighted ? c.tau : 1.0f, o = c.weighted ? c.omega : 1.0f;
            ASSERT_NEAR(V.DiffCoefficient[u], t * V.Fom[u] * Riflessi.eObs(u + 1) - o * V.Rp[u], 1e-5f) << i;
            ASSERT_EQ(V.FourierCoefficient[u], std::fabs(V.DiffCoefficient[u]));
        }
    }
    const std::string out = Listing();
    EXPECT_NE(out.find(" R%(nrefl) ="), std::string::npos);
    EXPECT_NE(out.find(" R%(nstr) ="), std::string::npos);
    VldControl.MdmSwitch = 0;
}

TEST(VldStatistics, PairCorrelationOverThePositiveWeights) {
    const std::vector<float> x{1, 2, 3, 4, 5}, up{2, 4, 6, 8, 10}, down{5, 4, 3, 2, 1}, w{1, 1, 1, 1, 1};
    EXPECT_NEAR(PairCorrelation(x.data(), up.data(), w.data(), 5), 1.0f, 1e-5f);
    EXPECT_NEAR(PairCorrelation(x.data(), down.data(), w.data(), 5), -1.0f, 1e-5f);
    // Entries with w = 0 or below are left out: the two outliers do not count.
    const std::vector<float> y{2, 4, 6, -50, 50}, sel{1, 1, 1, 0, -1};
    EXPECT_NEAR(PairCorrelation(x.data(), y.data(), sel.data(), 5), 1.0f, 1e-5f);
    // No entry, or no spread: 0.
    const std::vector<float> none(5, 0.0f), flat(5, 3.0f);
    EXPECT_EQ(PairCorrelation(x.data(), y.data(), none.data(), 5), 0.0f);
    EXPECT_EQ(PairCorrelation(x.data(), flat.data(), w.data(), 5), 0.0f);
}

// The MDM form of the sigmaA step: in cycle 1 the target is 0.1 with no
// lower bound and the MDM first mean is set (progress 0.1); the weights
// are half the Bessel ratio and survive the second pass; an odd cycle
// above 2 is not forced to the target 0.6 as in the DEDM form.
TEST_F(VldOnRealData, MdmFormOfTheSigmaAStep) {
    const int n = LoadP21212();
    ASSERT_TRUE(AllocVldArrays());
    auto prepare = [&](int cycle) {
        NoisyPhases(n, 5);
        float r = 0, rs = 0;
        ModelAmplitudesFromMap(r, rs, n);
        for (int i = 0; i < n; ++i) VldArrays.Rp[static_cast<std::size_t>(i)] = Riflessi.fCalc(static_cast<std::size_t>(i + 1));
        VldControl.Cycle = cycle;
        VldControl.Riniz = 50.0f;
        VldControl.Rattuale = 49.0f;  // SaFOM 0.1: a target of 0.2
    };
    VldControl.MdmSwitch = 1;
    prepare(1);
    DedmSigmaA_Mdm();
    const float first = VldControl.MdmFirstMeanSigmaA;
    EXPECT_GT(first, 0.0f);
    EXPECT_FLOAT_EQ(VldControl.MdmProgress, 0.1f);
    EXPECT_FLOAT_EQ(VldControl.RescaleRatio, std::min(1.0f, 0.1f / VldControl.MeanSigmaABefore));
    float largest = 0;
    for (int i = 1; i <= n; ++i) largest = std::max(largest, Riflessi.phaseWeight(static_cast<std::size_t>(i)));
    EXPECT_GT(largest, 0.0f);
    EXPECT_LE(largest, 0.5f);  // half the Bessel ratio
    // Cycle 3 (odd): the target from the figures, not 0.6.
    VldControl.MeanSigmaACycle1 = 0.1f;
    prepare(3);
    DedmSigmaA_Mdm();
    const float mdmRatio = VldControl.RescaleRatio;
    for (float s : VldArrays.SigmaA) ASSERT_GE(s, 0.2f);
    VldControl.MdmSwitch = 0;
    prepare(3);
    DedmSigmaA();
    EXPECT_GT(VldControl.RescaleRatio, mdmRatio);  // 0.6 against about 0.2
    for (int i = 1; i <= n; ++i) ASSERT_EQ(Riflessi.phaseWeight(static_cast<std::size_t>(i)), 1.0f);
}

// The triangle of Tau Eobs, Omega Rp and the angle between PHIq' and PHIp
// (Tau = Omega = 1, sigmaA 0.5: the scale C is 1), one reflection per case.
TEST_F(VldOnRealData, TriangleEstimatesOfTheDifferenceStructure) {
    const struct {
        const char* label;
        float eo, rp;
        int phiP, phiQ;
        float fitted, work, eq;
        int phiAfter;
    } rows[] = {
        {"1a", 2.0f, 1.0f, 360, 360, 0.0f, 0.7f, 1.0f, 360},
        {"1b", 2.0f, 1.0f, 360, 180, 1.0f, 0.7f, 1.0f, 180},
        {"1c", 2.0f, 1.0f, 360, 180, 0.0f, 0.7f, 0.7f, 180},
        {"2a", 1.0f, 2.0f, 360, 60, 0.0f, 0.7f, 1.0f, 240},
        {"2b", 1.0f, 2.0f, 10, 130, 0.0f, 0.7f, 1.0f, 160},  // V = 150: 160 or 220, the one nearer 180
        {"2c", 1.9f, 2.0f, 360, 360, 0.0f, 0.7f, 0.1f, 180},
        {"2d", 1.9f, 2.0f, 360, 180, 2.0f, 0.7f, 3.9f, 180},
        {"2e", 1.9f, 2.0f, 360, 180, 0.0f, 0.7f, 0.1f, 180},
        {"  ", 1.5f, 1.5f, 360, 90, 0.0f, 0.7f, -5.0f, 90},  // equal amplitudes: untouched
    };
    const int n = static_cast<int>(std::size(rows));
    Columns(n);
    ReflectionCounts.nrefl = n;
    ASSERT_TRUE(AllocVldArrays());
    auto& V = VldArrays;
    VldControl.Tau = VldControl.Omega = 1.0f;
    for (int i = 0; i < n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        Riflessi.eObs(u + 1) = rows[i].eo;
        Riflessi.fCalcWork(u + 1) = rows[i].work;
        V.Rp[u] = rows[i].rp;
        V.PhiP[u] = rows[i].phiP;
        V.PhiQPrime[u] = rows[i].phiQ;
        V.FittedDiffCopy[u] = rows[i].fitted;
        V.SigmaA[u] = 0.5f;
        V.EqpIst[u] = -5.0f;
    }
    TriangleEqEstimate(1.0f);
    for (int i = 0; i < n; ++i) {
        SCOPED_TRACE(rows[i].label);
        const auto u = static_cast<std::size_t>(i);
        EXPECT_EQ(std::string(V.CaseLabel[u].data(), 2), rows[i].label);
        EXPECT_NEAR(V.EqpIst[u], rows[i].eq, 1e-4f);
        EXPECT_EQ(V.PhiQPrime[u], rows[i].phiAfter);
    }
    for (int k = 0; k < 8; ++k) EXPECT_EQ(VldControl.TriangleCases[static_cast<std::size_t>(k)], 1) << k;
    EXPECT_NE(Listing().find(" caso Tau*R<Omega*Rp & cosDelta < 0 caso 2e    1"), std::string::npos);
    // The centric cases: the acentric ones are left alone.
    for (int i = 0; i < n; ++i) Riflessi.phaseCode(static_cast<std::size_t>(i + 1)) = i < 3 ? 13 : 1;
    V.PhiQPrime[0] = 360;  // same phase: case 11
    V.PhiQPrime[1] = 180;  // opposite, fitted large: 12
    V.PhiQPrime[2] = 180;  // opposite, fitted small: 13
    TriangleEqEstimateCentric(1.0f);
    EXPECT_EQ(std::string(V.CaseLabel[0].data(), 2), "11");
    EXPECT_NEAR(V.EqpIst[0], 1.0f, 1e-4f);
    EXPECT_EQ(std::string(V.CaseLabel[1].data(), 2), "12");
    EXPECT_NEAR(V.EqpIst[1], 3.0f, 1e-4f);
    EXPECT_EQ(std::string(V.CaseLabel[2].data(), 2), "13");
    EXPECT_NEAR(V.EqpIst[2], 0.7f, 1e-4f);
    EXPECT_EQ(std::string(V.CaseLabel[3].data(), 2), "  ");
    EXPECT_EQ(VldControl.CentricCases[0] + VldControl.CentricCases[1] + VldControl.CentricCases[2], 3);
}

// The phase statistics of the DEDM family: nothing with the print switch
// off; otherwise the tables, and the cycle they look for becomes 13.
TEST_F(VldOnRealData, DedmPhaseStatisticsFollowThePrintSwitch) {
    const int n = LoadP21212();
    ASSERT_TRUE(AllocVldArrays());
    NoisyPhasesOf(n, 0, 3);
    VldControl.PrintSwitch = 0;
    VldControl.StatisticsCycle = 4;
    DedmPhaseStatistics();
    EXPECT_EQ(VldControl.StatisticsCycle, 4);
    EXPECT_EQ(Listing().find("NUOVE STATISTICHE"), std::string::npos);
    VldControl.PrintSwitch = 1;
    VldControl.Cycle = 5;
    DedmPhaseStatistics();
    EXPECT_EQ(VldControl.StatisticsCycle, 13);
    EXPECT_EQ(VldControl.StatisticsSlot, 99999.0f);  // mode 1 gives no figure
    const std::string out = Listing();
    EXPECT_NE(out.find(" NUOVE STATISTICHE : "), std::string::npos);
    EXPECT_NE(out.find(" M.P.E. PHI rispetto a iPUB"), std::string::npos);
    EXPECT_EQ(out.find("PHIqVero"), std::string::npos);  // no true difference phases
}

// The final least squares of a candidate on its own: without the
// refinement's columns it is rejected, the state comes back and the
// automatic least squares are turned down by working size class.
// The end of the final stage: a model kept by the candidates' least
// squares (accepted or not) marks the automatic least squares as run, so
// that the end of the run reports the best trials and writes the best as
// the final model; without a kept model nothing changes.
TEST_F(VldOnRealData, FinalStageKeepsTheBestTrialModelsForTheEndOfTheRun) {
    LoadP21212();
    for (const int flag : {0, 1}) {
        SCOPED_TRACE(flag);
        VldControl.Reset();
        VldControl.Trials = VldControl.FirstTrial = VldControl.Cycles = 1;
        VldControl.WorkingSizeClass = 2;
        ReflectionCounts.SizeClass = 2;
        PhasingDriver.AtomicModelSwitch = 0;
        DataStatusFlags(FlagCurrentModel) = flag;
        int32_t status = 0, value = 0, unused = 0, stop = 0;
        FinalStage(status, value, unused, stop);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(PhasingDriver.AtomicModelSwitch, flag == 1 ? -1 : 0);
        EXPECT_EQ(VldControl.AutomaticLsq, flag == 1 ? -1 : 1);
    }
    DataStatusFlags(FlagCurrentModel) = 0;
    PhasingDriver.AtomicModelSwitch = 0;
}

TEST_F(VldOnRealData, FinalLeastSquaresOfACandidateRejected) {
    const int n = LoadP21212();
    ASSERT_TRUE(AllocVldArrays());
    NoisyPhasesOf(n, 30, 4);
    AllocBestPhaseSet(1);
    EXPECT_EQ(VldTables.BestPhaseSet.cols(), static_cast<std::size_t>(n));
    const std::vector<int32_t> before = Current();
    const struct {
        int working, lsq, sizeAfter;
    } cases[] = {{2, -1, 2}, {3, 0, 4}, {5, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.working);
        ReflectionCounts.SizeClass = 2;
        VldControl.WorkingSizeClass = c.working;
        VldControl.AutomaticLsq = 1;
        VldControl.KWStop = VldControl.IfTidevifermare = 1;
        VldControl.RelaxMode = 1;
        float corre = 0.5f;
        FinalDlsqOfCandidate(0, corre);  // no cell content: no model, rejected
        EXPECT_EQ(VldControl.AutomaticLsq, c.lsq);
        EXPECT_EQ(ReflectionCounts.SizeClass, c.sizeAfter);
        EXPECT_EQ(VldControl.KWStop, 0);
        EXPECT_EQ(VldControl.IfTidevifermare, 0);
        EXPECT_EQ(VldControl.RelaxMode, 1);
        EXPECT_EQ(Current(), before);
    }
    EXPECT_NE(Listing().find("            Starting automatic Diagonal Least Squares ..."), std::string::npos);
    AllocBestPhaseSet(2);
    EXPECT_EQ(VldTables.BestPhaseSet.cols(), 0u);
}

// The refinement part of the candidate test: without a model (no cell
// content) nothing is solved; without the automatic least squares RELAX
// would refine, which this build does not have.
TEST_F(VldOnRealData, RefinementStepOfTheCandidateTest) {
    const int n = LoadP21212();
    ASSERT_TRUE(AllocVldArrays());
    NoisyPhasesOf(n, 30, 4);
    int32_t out = 7, solved = 7;
    VldControl.AutomaticLsq = 1;
    VldControl.KWStop = 1;
    IngranaRefineStep(out, solved);
    EXPECT_EQ(out, 0);
    EXPECT_EQ(solved, 0);
    EXPECT_EQ(VldControl.KWStop, 0);
    VldControl.AutomaticLsq = 0;
    VldControl.RelaxMode = 1;
    IngranaRefineStep(out, solved);
    EXPECT_EQ(solved, 0);
    EXPECT_NE(Listing().find("(RELAX) is not available in this build"), std::string::npos);
    VldControl.RelaxMode = 0;
}

// The test end of a trial outside test mode: FinalFom 0 for the small
// size classes, nothing for class 3.
TEST_F(VldOnRealData, TestEndOfATrialBySizeClass) {
    const int n = LoadP21212();
    NoisyPhasesOf(n, 0, 3);
    int32_t unused = 0;
    for (const int size : {1, 2, 3}) {
        SCOPED_TRACE(size);
        ReflectionCounts.SizeClass = size;
        VldControl.FinalFom = 0.7f;
        EndTrialVLD_Test(unused);
        EXPECT_EQ(VldControl.FinalFom, size <= 2 ? 0.0f : 0.7f);
    }
    // Larger structures hand the trial to the end of the DSR, which
    // remembers the trial.
    ReflectionCounts.SizeClass = 4;
    VldControl.CurrentTrial = 6;
    EndTrialVLD_Test(unused);
    EXPECT_EQ(VldControl.TestTrial, 6);
}

// The end of an unsolved trial of a larger structure worked at size class
// 3: a last least squares (here without a model: no R, nothing accepted),
// its R in the trial table and the switches put back.
TEST_F(VldOnRealData, EndOfAnUnsolvedTrialRunsALastLeastSquares) {
    const int n = LoadP21212();
    ASSERT_TRUE(AllocVldArrays());
    ASSERT_TRUE(PrepareTrialFomTable(5, 1));
    NoisyPhasesOf(n, 30, 4);
    VldTables.BestPhaseSet = Array2<float>(3, static_cast<std::size_t>(n));
    KeepBestPhaseSet(1, 0.5f, 0.3f, 1);
    ReflectionCounts.SizeClass = 5;
    VldControl.WorkingSizeClass = 3;
    VldControl.KWStop = 0;
    VldControl.CurrentTrial = 2;
    VldControl.AutomaticLsq = 1;
    VldControl.RelaxMode = 1;
    EndTrialVLD();
    EXPECT_NE(Listing().find("            End of Trial: automatic Diagonal Least Squares ..."), std::string::npos);
    EXPECT_EQ(VldTables.TrialFomTable[1], 0.0f);
    EXPECT_EQ(VldTables.TrialFomTable[0], -1.0f);
    EXPECT_EQ(VldControl.KWStop, 0);
    EXPECT_EQ(ReflectionCounts.SizeClass, 5);
    EXPECT_EQ(VldControl.AutomaticLsq, 1);
    EXPECT_EQ(VldControl.RelaxMode, 1);
}

// The start of an MDM trial under "form": the trial's phases come from the
// state after (trial - 1) x nrefl draws whatever ran before, restricted
// phases take an allowed value, weights end after nstr, sigmaA stays
// within the cap.
TEST_F(VldOnRealData, MdmStartOfATrialIsReproducibleAndRestricted) {
    const int n = LoadP21212();
    VldControl.MdmSwitch = 1;
    VldControl.Nstr = n / 3;
    VldControl.SigmaACap = 0.97f;
    auto trial = [&](int t) {
        NoisyPhasesOf(n, 30, 7u + static_cast<unsigned>(t));
        VldControl.CurrentTrial = t;
        int32_t seed = 0;
        MDM_SB(seed);
        EXPECT_EQ(seed, TrialSeed(t, n));
        return Current();
    };
    const std::vector<int32_t> three = trial(3);
    trial(1);
    EXPECT_EQ(trial(3), three);
    EXPECT_NE(trial(2), three);
    for (int i = 1; i <= n; ++i) {
        const auto u = static_cast<std::size_t>(i);
        SCOPED_TRACE(i);
        const int32_t p = Riflessi.phaseCurrent(u);
        EXPECT_TRUE(p >= 1 && p <= 360);
        if (Riflessi.phaseCode(u) == 13) EXPECT_TRUE(p == 180 || p == 360) << p;
        if (Riflessi.phaseCode(u) == 7) EXPECT_TRUE(p == 90 || p == 270) << p;
        EXPECT_EQ(Riflessi.phaseWeight(u), i <= n / 3 ? 1.0f : 0.0f);
        EXPECT_LE(VldArrays.SigmaA[u - 1], 0.97f);
        EXPECT_GE(VldArrays.SigmaA[u - 1], 0.0f);
    }
    EXPECT_GT(VldControl.MeanSigmaA, 0.0f);
    EXPECT_NE(Listing().find(" R%(nrefl) ="), std::string::npos);
}

// The start of an MDM trial on the map-modification route: the map's
// Ecalc, R% with reference phases, sigmaA for X-ray data only, then one
// direct-methods trial on the current trial; it draws no phases itself.
TEST_F(VldOnRealData, MdmShellStartRunsOneTrialOfTheLoop) {
    const int n = LoadP21212();
    VldControl.MdmSwitch = 1;
    VldControl.Nstr = n / 3;
    VldControl.SigmaACap = 0.97f;
    VldControl.PrintSwitch = 1;
    const struct {
        int32_t radiation, known;
    } cases[] = {{0, 1}, {2, 1}, {0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "radiation " << c.radiation << " known " << c.known);
        NoisyPhasesOf(n, 30, 5u);
        ReflectionCounts.RadiationKind = c.radiation;
        ReflectionCounts.PhasesPresent = c.known;
        VldControl.CurrentTrial = 6;
        VldControl.MeanSigmaA = -1.0f;
        std::vector<int32_t> trials;
        std::vector<int32_t> before;
        MdmServices.PhasingTrial = [&](int32_t t) {
            trials.push_back(t);
            before = Current();
        };
        const std::size_t mark = Listing().size();
        MdmShellStart();
        MdmServices.Reset();
        EXPECT_EQ(trials, std::vector<int32_t>{6});
        // The phases the trial starts from are those of the map, not drawn.
        EXPECT_EQ(before, Current());
        const std::string out = Listing().substr(mark);
        EXPECT_EQ(out.find(" R%(nrefl) =") != std::string::npos, c.known == 1);
        EXPECT_EQ(out.find("INIZIO PROCEDURA MDM ") != std::string::npos, c.known == 1);
        if (c.radiation == 0)
            EXPECT_GT(VldControl.MeanSigmaA, 0.0f);
        else
            EXPECT_EQ(VldControl.MeanSigmaA, 0.0f);
    }
    ReflectionCounts.RadiationKind = 0;
    ReflectionCounts.PhasesPresent = 1;
    // Without the driver's loop the trial says it is not available.
    MdmShellStart();
    EXPECT_NE(Listing().find("Direct-methods trial of the MDM procedure: not available in this build"), std::string::npos);
}

// The model of the truncated map for the tangent cycles: the top 2.5 % of
// the E-map of true phases inverted gives phases close to the true ones
// for the strong reflections and amplitudes fitted to the |E| scale; the
// tangent columns and the store agree.
TEST_F(VldOnRealData, TruncatedMapModelOfTheTrueMap) {
    const int n = LoadP21212();
    NoisyPhasesOf(n, 0, 1u);
    const std::vector<int32_t> truth = Current();
    // The VLD work set held for the store takes the model too (size class
    // 4); without it (size class 1) nothing else is written.
    for (int sizeClass : {1, 4}) {
        SCOPED_TRACE(sizeClass);
        NoisyPhasesOf(n, 0, 1u);
        PhasingDriver.ProcedureSizeClass = sizeClass;
        if (sizeClass == 4) ASSERT_TRUE(AllocVldArrays());
        TangentColumns c;
        c.nrefl = n;
        c.NormAmplitude.assign(static_cast<std::size_t>(n), 0.0f);
        for (int i = 1; i <= n; ++i) c.NormAmplitude(static_cast<std::size_t>(i)) = Riflessi.eObs(static_cast<std::size_t>(i));
        c.PhaseDeg.assign(static_cast<std::size_t>(n), 0);
        ASSERT_TRUE(PrepareTruncatedMapModel(c));
        ASSERT_EQ(c.ModelE.size(), static_cast<std::size_t>(n));
        std::vector<int32_t> strong;
        for (int i = 1; i <= n / 4; ++i) strong.push_back(c.ModelPhase(static_cast<std::size_t>(i)));
        double s = 0, w = 0, e2 = 0;
        for (int i = 1; i <= n / 4; ++i) {
            const auto u = static_cast<std::size_t>(i);
            s += PhaseDistance(static_cast<float>(strong[u - 1]), static_cast<float>(truth[u - 1]));
            w += 1;
        }
        EXPECT_LT(s / w, 30.0);
        for (int i = 1; i <= n; ++i) {
            const auto u = static_cast<std::size_t>(i);
            ASSERT_EQ(c.PhaseDeg(u), c.ModelPhase(u));
            ASSERT_EQ(Riflessi.phaseCurrent(u), c.ModelPhase(u));
            ASSERT_EQ(Riflessi.fCalc(u), c.ModelE(u));
            if (VldArrays.Held) {
                ASSERT_EQ(VldArrays.Rp[u - 1], c.ModelE(u));
                ASSERT_EQ(VldArrays.PhiP[u - 1], c.ModelPhase(u));
            }
            e2 += static_cast<double>(c.ModelE(u)) * c.ModelE(u);
        }
        if (sizeClass == 4) {
            EXPECT_TRUE(VldArrays.Held);
            FreeVldArrays();
        }
        // Fitted against |E| the model's mean square follows the observed
        // one; fitted against itself it is spread over equal-count bins.
        if (sizeClass == 4) EXPECT_NEAR(e2 / n, 1.0, 0.35);
    }
    PhasingDriver.ProcedureSizeClass = 0;
    // Without a map there is no model.
    AllocMappa(2);
    TangentColumns none;
    none.nrefl = n;
    none.NormAmplitude.assign(static_cast<std::size_t>(n), 1.0f);
    none.PhaseDeg.assign(static_cast<std::size_t>(n), 0);
    EXPECT_FALSE(PrepareTruncatedMapModel(none));
}

// The running mean of FinalFom2: a run from trial 5 continuing four stored
// trials averages over all eight; without stored trials it covers only
// its own; the restart file carries the sum between the runs.
TEST(MdmStatistics, ALaterRunContinuesTheMeanThroughTheRestartFile) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vek_mdm_stats_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    const std::string name = MdmRestartFile::NameFor((dir / "job.bin").string());
    const float values[] = {0.5f, 1.5f, 1.0f, 2.0f, 3.0f, 1.0f, 0.5f, 2.0f};
    float mean = 0, sd = 0;
    {
        MdmRestartFile f;
        std::string message;
        ASSERT_TRUE(f.Open(name, 1, message)) << message;
        MdmRunStatistics s;
        for (int t = 1; t <= 4; ++t) {
            s.Add(t, values[t - 1], mean, sd);
            ASSERT_TRUE(f.Write({t, 12.5f, static_cast<float>(s.Sum)}));
        }
        EXPECT_FLOAT_EQ(mean, 1.25f);
        EXPECT_NEAR(sd, std::sqrt((4 * 7.5 - 25.0) / 16.0), 1e-6);
        EXPECT_FLOAT_EQ(s.Highest, 2.0f);
    }
    struct Case {
        bool stored;
        float expected;
    } cases[] = {{true, 11.5f / 8}, {false, 6.5f / 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        MdmRunStatistics s;
        s.FirstTrial = 5;
        if (c.stored) {
            MdmRestartFile f;
            std::string message;
            ASSERT_TRUE(f.Open(name, 5, message)) << message;
            ASSERT_EQ(f.Count(), 4);
            MdmRestartRecord r;
            ASSERT_TRUE(f.Read(5, r));
            EXPECT_EQ(r.Trial, 4);
            EXPECT_FLOAT_EQ(r.Residual, 12.5f);
            s.Sum = r.Sum;
            s.Stored = f.Count();
        }
        for (int t = 5; t <= 8; ++t) s.Add(t, values[t - 1], mean, sd);
        EXPECT_FLOAT_EQ(mean, c.expected);
    }
    std::filesystem::remove_all(dir);
}

// The MDM procedure on the real structure without the driver's tangent
// cycles: every trial says so, the restart file receives one record per
// trial (none with "nrst"), and a Skip in trial 1 ends the run with the
// first trial decreased.
TEST_F(VldOnRealData, MdmProcedureRunsItsTrialsAndKeepsTheRestartFile) {
    const int n = LoadP21212();
    ASSERT_EQ(InstallCellContent({{"C", 154}, {"O", 50}}), "");
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("vek_mdm_run_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    AbInitioHooks.ProjectStem = (dir / "job").string();
    const std::string rst = (dir / "job.rst").string();
    const struct {
        int restart, stopCode, trialsRun;
        bool file;
    } cases[] = {{1, 0, 3, true}, {0, 0, 3, false}, {1, 1, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "restart " << c.restart << " stop " << c.stopCode);
        std::filesystem::remove(rst);
        AbInitioHooks.UserStopCode = [&] { return c.stopCode; };
        VldControl.Reset();
        VldControl.MdmSwitch = 1;
        VldControl.RestartSwitch = c.restart;
        VldControl.Trials = 3;
        VldControl.FirstTrial = 1;
        VldControl.WorkingSizeClass = 3;
        VldControl.SavedNstr = VldControl.Nstr = n / 3;
        VldTables.BestPhaseSet = Array2<float>(3, static_cast<std::size_t>(n));
        int32_t stop = 0, status = 0;
        MdmProcedure(stop, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(stop, c.stopCode);
        EXPECT_EQ(VldControl.MdmTrialsRun, c.trialsRun);
        EXPECT_EQ(VldControl.FirstTrial, c.stopCode == 1 ? 0 : 1);
        EXPECT_NE(Listing().find("Direct-methods trial of the MDM procedure: not available in this build"),
                  std::string::npos);
        EXPECT_EQ(std::filesystem::exists(rst), c.file);
        if (c.file) EXPECT_EQ(std::filesystem::file_size(rst), static_cast<std::uintmax_t>(20 * (c.trialsRun + 1)));
    }
    AbInitioHooks.Reset();
    std::filesystem::remove_all(dir);
}

} // namespace
