#include "SigmaATestSupport.h"

#include <numeric>

#include "core/density/EdmCycleState.h"
#include "core/density/SigmaACycles.h"
#include "core/density/SigmaAEstimation.h"

namespace densitytest {
namespace {

// The arrays of one call: observed reflections 1..no, then the unobserved.
struct EstimationCall {
    ModelData& m;
    Array1<float> s2, wvar, fom, dl, eoOut, ecOut;
    float meanSigmaA = -1;
    explicit EstimationCall(ModelData& d) : m(d) {
        for (auto* a : {&s2, &wvar, &fom, &dl, &eoOut, &ecOut}) a->assign(static_cast<size_t>(d.n), 0.0f);
        for (int i = 1; i <= d.n; ++i) s2(i) = d.s(i) * d.s(i);
    }
    int32_t Run(int mode, int no, int nt, int combine = 0, int report = 0, float wi = 1, float wm = 1) {
        return SigmaAEstimation(meanSigmaA, mode, m.fo, m.sig, m.eo, m.code, s2, m.eps, m.fc, m.phRef, m.phCur, m.w,
                                m.phInit, m.fomInit, wvar, fom, dl, eoOut, ecOut, m.n, no, nt, combine, wi, wm, report);
    }
};

class SigmaAEstimationTest : public DensityTest {
protected:
    void SetUp() override {
        DensityTest::SetUp();
        SigmaAControl.Reset();
        SigmaAInputs.Reset();
        EdmCycleState.Reset();
        SetOperators(OpsP1(), 0);
    }
};

TEST_F(SigmaAEstimationTest, LikelihoodSigmaAPerShellFollowsTheCoordinateErrors) {
    ModelData m = RandomModel(300, 24.0f, 1.2f, 0.35f, 11);
    EstimationCall call(m);
    ASSERT_EQ(call.Run(1, m.n, m.n, 0, 1), 0);
    // fom carries the damped shell sigmaA 0.9 sigmaA / (1 + L^0.75)
    Array1<float> s(static_cast<size_t>(m.n));
    for (int i = 1; i <= m.n; ++i) s(i) = m.s(i);
    int N = SigmaAShellCountFor(m.n);
    Array2<float> windows;
    Array1<float> L;
    Array1<int> shellOf;
    SigmaAByShell(windows, L, shellOf, s, m.n, N, 1);
    for (int sh = 1; sh <= N; ++sh) {
        SCOPED_TRACE(sh);
        double s2 = 0, c = 0, got = 0;
        for (int i = 1; i <= m.n; ++i)
            if (shellOf(i) == sh) s2 += m.s(i) * m.s(i), c += 1, got = call.fom(i);
        const double sigmaA = std::exp(-(8.0 / 3.0) * M_PI * M_PI * m.meanShift2 * s2 / c);
        EXPECT_NEAR(got * (1 + std::pow(L(sh), 0.75)) / 0.9, sigmaA, 0.05);
    }
    EXPECT_NEAR(call.meanSigmaA, std::accumulate(call.fom.vec().begin(), call.fom.vec().end(), 0.0) / m.n, 0.05);
    EXPECT_NEAR(EdmCycleState.startMeanSigmaA, call.meanSigmaA, 1e-6f);
    const std::string out = Listing();
    EXPECT_NE(out.find("sigmaA Cycles:"), std::string::npos);
    EXPECT_NE(out.find("=       end sigmaA              ="), std::string::npos);
    EXPECT_EQ(out.find("Cambiato da"), std::string::npos);
    EXPECT_EQ(out.find("nan"), std::string::npos); // no initial phases: empty means print 0
}

TEST_F(SigmaAEstimationTest, EstimatorFallbacksAreReportedAtAnyLevel) {
    struct Case {
        int mode;
        const char* line;
    };
    for (const Case& c : {Case{7, "Cambiato da 7  a  0"}, Case{2, nullptr}}) {
        SCOPED_TRACE(c.mode);
        ModelData m = RandomModel(40, 10.0f, 1.5f, 0.2f, 3);
        EstimationCall call(m);
        const std::string before = Listing();
        call.Run(c.mode, m.n, m.n, 0, 0);
        const std::string out = Listing().substr(before.size());
        EXPECT_EQ(out.find("Cambiato da") != std::string::npos, c.line != nullptr) << out;
        EXPECT_EQ(call.meanSigmaA, -1.0f); // written only at report level 1
    }
}

TEST_F(SigmaAEstimationTest, CombinationWeightsAndCentricPhases) {
    ModelData m = RandomModel(60, 12.0f, 1.3f, 0.3f, 9);
    for (int i = 1; i <= m.n; ++i) m.phInit(i) = m.phRef(i), m.fomInit(i) = 0.8f, m.code(i) = i % 5 == 0 ? 13 : 1;
    const Array1<int32_t> calc = m.phCur;
    // In density modification with sigPsigN 0.8 the weights are 1.0 (model) and 0.5 (initial).
    SigmaAInputs.EdmKind = 1;
    EdmCycleState.sigPsigN = 0.8f;
    EstimationCall call(m);
    call.Run(1, m.n, m.n, 1, 1, 3.0f, 7.0f);
    const std::string out = Listing();
    const size_t b = out.find("Before: ");
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(out.substr(out.find('\n', b) - 5, 5), "0.500");
    const size_t a = out.find("After:  ");
    ASSERT_NE(a, std::string::npos);
    EXPECT_EQ(out.substr(out.find('\n', a) - 5, 5), "1.000");
    EXPECT_NE(out.find("Combine:"), std::string::npos);
    EXPECT_GT(SigmaAControl.CombinedMeanFom, 0.0f);
    double errCalc = 0, errOut = 0;
    for (int i = 1; i <= m.n; ++i) {
        if (m.code(i) == 13 && m.w(i) > 0) {
            ASSERT_TRUE(m.phCur(i) == 180 || m.phCur(i) == 360) << m.phCur(i);
        }
        errCalc += std::acos(std::cos((calc(i) - m.phRef(i)) * M_PI / 180));
        errOut += std::acos(std::cos((m.phCur(i) - m.phRef(i)) * M_PI / 180));
    }
    EXPECT_LT(errOut, errCalc);

    // combine off: the model phases stay and w is the figure of merit m
    ModelData k = RandomModel(60, 12.0f, 1.3f, 0.3f, 9);
    const Array1<int32_t> keep = k.phCur;
    EstimationCall plain(k);
    plain.Run(1, k.n, k.n, 0, 0);
    for (int i = 1; i <= k.n; ++i)
        if (k.w(i) > 0) {
            ASSERT_EQ(k.phCur(i), keep(i));
        }
}

TEST_F(SigmaAEstimationTest, UnobservedReflectionsInFAndEMode) {
    ModelData m = RandomModel(60, 12.0f, 1.3f, 0.3f, 9);
    const int no = m.n - 40;
    for (int i = no + 1; i <= m.n; ++i) m.fomInit(i) = 0, m.fo(i) = 5.0f;
    EstimationCall call(m);
    call.Run(1, no, m.n, 0, 0);
    std::string out = Listing();
    EXPECT_NE(out.find("unobs refl."), std::string::npos);
    for (int i = no + 1; i <= m.n; ++i) {
        ASSERT_GE(m.w(i), 0.0f);
        ASSERT_LE(m.w(i), 0.5f); // half the figure of merit of an extrapolated amplitude
        ASSERT_FALSE(std::isnan(call.ecOut(i)));
    }
    // E mode: the calculated normalised amplitudes stand as they are (no
    // normaliser to divide by), never NaN.
    ModelData e = RandomModel(60, 12.0f, 1.3f, 0.3f, 9);
    for (int i = 1; i <= e.n; ++i) e.eo(i) = e.fo(i) / 7.7f, e.fc(i) = e.fc(i) / 7.7f;
    EstimationCall ecall(e);
    ecall.Run(-1, no, e.n, 0, 0);
    for (int i = no + 1; i <= e.n; ++i) {
        ASSERT_FALSE(std::isnan(e.w(i)));
        ASSERT_FALSE(std::isnan(ecall.ecOut(i)));
    }
    out = Listing();
    EXPECT_EQ(out.find("nan"), std::string::npos);
    // no unobserved reflection: no summary
    ModelData q = RandomModel(30, 10.0f, 1.8f, 0.2f, 4);
    EstimationCall qcall(q);
    const size_t at = Listing().size();
    qcall.Run(1, q.n, q.n, 0, 0);
    EXPECT_EQ(Listing().substr(at).find("unobs refl."), std::string::npos);
}

TEST_F(SigmaAEstimationTest, ArraysShorterThanTheCountsAreNotOverrun) {
    ModelData m = RandomModel(30, 10.0f, 1.8f, 0.2f, 4);
    EstimationCall call(m);
    call.fom.assign(10, 0.0f);
    EXPECT_EQ(call.Run(1, m.n, m.n + 50, 0, 0), 0);
}

} // namespace
} // namespace densitytest
