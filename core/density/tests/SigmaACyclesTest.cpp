#include "SigmaATestSupport.h"

#include <cmath>
#include <fstream>
#include <random>

#include "core/density/LineFit.h"
#include "core/density/SigmaACycles.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/MathHelpers.h"

namespace densitytest {
namespace {

int32_t RunCycles(ModelData& m, int mode, int combine = 0, int print = 0, int applyFit = 0) {
    return SigmaACycles(mode, m.fo, m.sig, m.eo, m.code, m.eps, m.fc, m.phRef, m.phCur, m.w, m.phInit, m.fomInit,
                        m.sigmaWeight, m.fomComb, m.shellD, m.arg, m.n, m.n, combine, print, applyFit);
}


class SigmaACyclesTest : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        SigmaAControl.Reset();
        SigmaALine.Reset();
        SigmaAInputs.Reset();
        SigmaAShells.Reset();
        SetOperators(OpsP1(), 0);
    }
    Array1<int32_t> identity_;
    // Per-shell sigmaA of the last call, read through the indexed-list mode
    // (shellD then carries the shell sigmaA) with every entry at its own place.
    void IndexedIdentity(int n) {
        identity_.assign(static_cast<size_t>(n));
        for (int i = 1; i <= n; ++i) identity_(i) = i;
        SigmaAInputs.IndexedList = true;
        SigmaAInputs.StorePosition = &identity_;
    }
};

TEST_F(SigmaACyclesTest, LikelihoodSigmaAFollowsTheCoordinateErrors) {
    ModelData m = RandomModel(300, 24.0f, 1.2f, 0.35f, 11);
    FillShells(m);
    IndexedIdentity(m.n);
    SigmaAControl.UnitErrors = 1;
    ASSERT_EQ(RunCycles(m, 1), 0);
    EXPECT_EQ(SigmaAInputs.Method, 1);
    std::vector<double> sum(SigmaAShells.ShellCount + 1), cnt(sum.size()), cosSum(sum.size()), mSum(sum.size());
    for (int i = 1; i <= m.n; ++i) {
        const int s = SigmaAShells.ShellOf(i);
        sum[s] += m.shellD(i), cnt[s] += 1;
    }
    for (int s = 1; s <= SigmaAShells.ShellCount; ++s) {
        SCOPED_TRACE(s);
        // expected at the r.m.s. s of the shell's reflections
        double s2 = 0, c = 0;
        for (int i = 1; i <= m.n; ++i)
            if (SigmaAShells.ShellOf(i) == s) s2 += m.s(i) * m.s(i), c += 1;
        const double expect = std::exp(-(8.0 / 3.0) * M_PI * M_PI * m.meanShift2 * s2 / c);
        EXPECT_NEAR(sum[s] / cnt[s], expect, 0.05);
    }
    // The figures of merit estimate the mean cosine of the phase errors.
    double cosMean = 0, fomMean = 0;
    for (int i = 1; i <= m.n; ++i) {
        cosMean += std::cos((m.phCur(i) - m.phRef(i)) * M_PI / 180);
        fomMean += m.w(i);
    }
    EXPECT_NEAR(fomMean / m.n, cosMean / m.n, 0.05);
}

TEST_F(SigmaACyclesTest, RBasedMethodAndFallbacks) {
    ModelData m = RandomModel(60, 12.0f, 1.3f, 0.3f, 5);
    FillShells(m);
    ASSERT_EQ(RunCycles(m, 2, 0, 1), 0);
    EXPECT_EQ(SigmaAInputs.Method, 2);
    EXPECT_EQ(Listing().find("Cambiato da"), std::string::npos);
    EXPECT_NE(Listing().find("R(EoEc)"), std::string::npos);
    EXPECT_NE(Listing().find("=       end sigmaA              ="), std::string::npos);
    // the R-based sigmaA stays within the floor and 1 - 0.01^power
    EXPECT_GT(SigmaALine.MeanSigmaA, 0.0099f);
    EXPECT_LT(SigmaALine.MeanSigmaA, 1.0f - std::pow(0.01f, SigmaAControl.Power) + 1e-6f);

    // Method 3 on observations whose error terms make every g <= 0: the
    // estimate sums to zero and method 1 takes over.
    ModelData b = RandomModel(60, 12.0f, 1.3f, 0.3f, 5);
    FillShells(b);
    for (int i = 1; i <= b.n; ++i) b.sig(i) = 50.0f * b.fo(i) + 10.0f;
    ASSERT_EQ(RunCycles(b, 3, 0, 1), 0);
    EXPECT_EQ(SigmaAInputs.Method, 1);
    EXPECT_NE(Listing().find("Cambiato da"), std::string::npos);
}

TEST_F(SigmaACyclesTest, PowerRules) {
    // Rule A with a second scale of 4 (E mode, Eo = 4 Ec): sqrt(4) = 2,
    // capped at 1.5 up to neon.
    for (const auto& [zh, expect] : {std::pair{10, 1.5f}, std::pair{11, 2.0f}}) {
        SCOPED_TRACE(zh);
        ModelData m = RandomModel(40, 10.0f, 1.5f, 0.2f, 3);
        FillShells(m);
        for (int i = 1; i <= m.n; ++i) m.fc(i) = m.fo(i) / 10.0f, m.eo(i) = 4.0f * m.fc(i);
        SigmaAInputs.PowerFromScale = 1;
        SigmaAInputs.HeaviestZ = zh;
        RunCycles(m, -2);
        EXPECT_NEAR(SigmaAControl.Power, expect, 1e-5f);
    }
    SigmaAInputs.Reset();
    // Rule B moves the kept power by 0.1 towards the target; KD = 1 fixes 2.0.
    ModelData m = RandomModel(40, 10.0f, 1.5f, 0.2f, 3);
    FillShells(m);
    SigmaAControl.Power = 2.0f;
    SigmaAInputs.HeaviestZ = 8, SigmaAInputs.Cycle = 0, SigmaAInputs.PreviousWeight = 0.9f;
    RunCycles(m, 2);
    EXPECT_NEAR(SigmaAControl.Power, 1.9f, 1e-5f);
    SigmaAInputs.PreviousWeight = 0.1f;
    RunCycles(m, 2);
    EXPECT_NEAR(SigmaAControl.Power, 2.0f, 1e-5f);
    SigmaAInputs.StructureKind = 1;
    RunCycles(m, 2);
    EXPECT_FLOAT_EQ(SigmaAControl.Power, 2.0f);
}

TEST_F(SigmaACyclesTest, CombinationWithInitialPhases) {
    ModelData m = RandomModel(60, 12.0f, 1.3f, 0.3f, 9);
    FillShells(m);
    const Array1<int32_t> before = m.phCur;
    // combine off: phases unchanged, weights the sigmaA figures of merit
    RunCycles(m, 2, 0, 0);
    for (int i = 1; i <= m.n; ++i)
        if (m.arg(i) > 0) {
            ASSERT_EQ(m.phCur(i), before(i));
        }
    for (int i = 1; i <= m.n; ++i) ASSERT_FLOAT_EQ(m.w(i), std::min(BesselRatioPoly(m.arg(i)), 1.0f));
    EXPECT_EQ(Listing().find("sigmaA calc from:"), std::string::npos); // print level 0: no report

    // combine on, no initial phases: the calculated phase with I1/I0(X)
    m.phCur = before;
    RunCycles(m, 2, 1, 0);
    for (int i = 1; i <= m.n; ++i)
        if (m.arg(i) > 0) {
            ASSERT_EQ(m.phCur(i) % 360, before(i) % 360);
        }

    // Initial phases at the reference: the combined phases are better than
    // the calculated ones, and the report counts the groups.
    m.phCur = before;
    for (int i = 1; i <= m.n; ++i) m.phInit(i) = m.phRef(i), m.fomInit(i) = 0.8f;
    RunCycles(m, 2, 1, 2);
    double errCalc = 0, errComb = 0;
    for (int i = 1; i <= m.n; ++i) {
        errCalc += std::acos(std::cos((before(i) - m.phRef(i)) * M_PI / 180));
        errComb += std::acos(std::cos((m.phCur(i) - m.phRef(i)) * M_PI / 180));
    }
    EXPECT_LT(errComb, errCalc);
    const std::string out = Listing();
    for (const char* t : {"Combination with Initial Phases", "Before: ", "After:  ", "Combine:"}) {
        SCOPED_TRACE(t);
        EXPECT_NE(out.find(t), std::string::npos);
    }
    EXPECT_EQ(out.find("nan"), std::string::npos);
}

TEST_F(SigmaACyclesTest, CentricReflectionsTakeAnAllowedPhase) {
    ModelData m = RandomModel(30, 10.0f, 1.8f, 0.2f, 4);
    FillShells(m);
    for (int i = 1; i <= m.n; ++i) m.code(i) = 13; // phases 0 or 180
    RunCycles(m, 2, 1, 0);
    for (int i = 1; i <= m.n; ++i) {
        if (m.w(i) <= 0) continue;
        ASSERT_TRUE(m.phCur(i) == 360 || m.phCur(i) == 180) << m.phCur(i);
        ASSERT_NEAR(m.w(i), std::tanh(m.arg(i)), 1e-5f); // tanh(X), not tanh(X/2)
    }
}

TEST_F(SigmaACyclesTest, DataWithoutAmplitudesGiveNoNaN) {
    ModelData m = RandomModel(30, 10.0f, 1.8f, 0.2f, 4);
    FillShells(m);
    for (int i = 1; i <= m.n; ++i) m.fc(i) = 0, m.fo(i) = 0; // nothing to estimate from
    SigmaAInputs.StructureFactorMode = 0;
    const int32_t status = RunCycles(m, 0, 0, 1); // method 0: sigma3, floored at 0.05
    EXPECT_EQ(status, 0);
    for (int i = 1; i <= m.n; ++i) EXPECT_FALSE(std::isnan(m.w(i)));
    EXPECT_EQ(Listing().find("nan"), std::string::npos);
}

// A random P 21 21 21 model with coordinate errors against cctbx
// (fixtures/make_sigmaa_reference.py): the likelihood sigmaA per shell
// against mmtbx's estimate and against exp(-(8/3) pi^2 <dr^2> s^2).
TEST_F(SigmaACyclesTest, LikelihoodSigmaAAgreesWithTheReference) {
    std::ifstream in(std::string(VEK_TEST_DIR) + "/fixtures/sigmaa_reference.txt");
    ASSERT_TRUE(in.good());
    float shift2 = 0;
    int n = 0;
    in >> shift2 >> n;
    ASSERT_GT(n, 1000);
    SetOperators(OpsP212121(), 0);
    ModelData m;
    m.n = n;
    for (auto* a : {&m.fo, &m.sig, &m.eo, &m.eps, &m.fc, &m.fomInit, &m.sigmaWeight, &m.fomComb, &m.shellD, &m.arg, &m.s, &m.w})
        a->assign(static_cast<size_t>(n), 0.0f);
    for (auto* a : {&m.code, &m.phRef, &m.phCur, &m.phInit}) a->assign(static_cast<size_t>(n), 0);
    std::vector<float> reference(static_cast<size_t>(n) + 1);
    for (int i = 1; i <= n; ++i) {
        int h, k, l;
        in >> h >> k >> l >> m.s(i) >> m.fo(i) >> m.fc(i) >> m.phRef(i) >> m.phCur(i) >> m.eps(i) >> m.code(i) >> reference[i];
        m.w(i) = 1;
    }
    ASSERT_TRUE(in.good());
    FillShells(m);
    IndexedIdentity(m.n);
    SigmaAControl.UnitErrors = 1;
    ASSERT_EQ(RunCycles(m, 1), 0);
    const int N = SigmaAShells.ShellCount;
    std::vector<double> got(N + 1), ref(N + 1), s2(N + 1), cnt(N + 1);
    for (int i = 1; i <= n; ++i) {
        const int s = SigmaAShells.ShellOf(i);
        got[s] += m.shellD(i), ref[s] += reference[i], s2[s] += m.s(i) * m.s(i), cnt[s] += 1;
    }
    // About 280 reflections a shell: single shells scatter by up to 0.1
    // (mmtbx smooths over 300 neighbours), their mean agrees closely.
    double meanGot = 0, meanRef = 0, meanExp = 0;
    for (int s = 1; s <= N; ++s) {
        SCOPED_TRACE(s);
        const double expect = std::exp(-(8.0 / 3.0) * M_PI * M_PI * shift2 * s2[s] / cnt[s]);
        EXPECT_NEAR(got[s] / cnt[s], ref[s] / cnt[s], 0.11);
        EXPECT_NEAR(got[s] / cnt[s], expect, 0.1);
        meanGot += got[s] / cnt[s] / N, meanRef += ref[s] / cnt[s] / N, meanExp += expect / N;
    }
    EXPECT_NEAR(meanGot, meanRef, 0.02);
    EXPECT_NEAR(meanGot, meanExp, 0.02);
    double cosMean = 0, fomMean = 0;
    for (int i = 1; i <= n; ++i) cosMean += std::cos((m.phCur(i) - m.phRef(i)) * M_PI / 180), fomMean += m.w(i);
    EXPECT_NEAR(fomMean / n, cosMean / n, 0.05);
}

TEST(LineFit, LuBackSubstitution) {
    // L = [1 0; 0.5 1], U = [2 1; 0 3] stored together; A = L U = [2 1; 1 3.5].
    Array2<float> a(2, 2);
    a(1, 1) = 2, a(1, 2) = 1, a(2, 1) = 0.5f, a(2, 2) = 3;
    Array1<int> indx(2);
    indx(1) = 1, indx(2) = 2;
    Array1<float> b(2);
    b(1) = 4, b(2) = 8; // A (1, 2)
    LuBackSubstitution(a, 2, 2, indx, b);
    EXPECT_NEAR(b(1), 1.0f, 1e-6f);
    EXPECT_NEAR(b(2), 2.0f, 1e-6f);
    Array1<float> zero(2, 0.0f);
    LuBackSubstitution(a, 2, 2, indx, zero);
    EXPECT_EQ(zero(1), 0.0f);
    EXPECT_EQ(zero(2), 0.0f);
    // Row interchange: rows of A swapped, indx(1) = 2.
    indx(1) = 2, indx(2) = 2;
    Array1<float> c(2);
    c(1) = 8, c(2) = 4; // the right-hand side in the swapped order
    LuBackSubstitution(a, 2, 2, indx, c);
    EXPECT_NEAR(c(1), 1.0f, 1e-6f);
    EXPECT_NEAR(c(2), 2.0f, 1e-6f);
}

TEST(LineFit, StraightLineAndTooFewPoints) {
    const float x[] = {0.1f, 0.2f, 0.3f, 0.4f}, y[] = {0.9f, 0.8f, 0.72f, 0.58f};
    float a, b, sa, sb, chi2, q;
    ASSERT_TRUE(FitStraightLine(x, y, 4, nullptr, 0, a, b, sa, sb, chi2, q));
    EXPECT_NEAR(b, -1.04f, 1e-5f);
    EXPECT_NEAR(a, 1.01f, 1e-5f);
    EXPECT_NEAR(chi2, 0.00072f, 1e-7f);
    EXPECT_NEAR(sb, std::sqrt(0.00072f / 2 / 0.05f), 1e-5f);
    EXPECT_FLOAT_EQ(q, 1.0f);
    EXPECT_FALSE(FitStraightLine(x, y, 2, nullptr, 0, a, b, sa, sb, chi2, q));
    EXPECT_NEAR(a, 0.85f, 1e-6f); // the mean, slope 0
    EXPECT_EQ(b, 0.0f);

    float v = 0;
    LinearInterpClamped(0.5f, 0.0f, 1.0f, v, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(v, 3.0f);
    LinearInterpClamped(2.0f, 0.0f, 1.0f, v, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(v, 4.0f);
    LinearInterpClamped(0.0005f, 0.0f, 1.0f, v, 2.0f, 4.0f);
    EXPECT_FLOAT_EQ(v, 2.0f);
}

} // namespace
} // namespace densitytest
