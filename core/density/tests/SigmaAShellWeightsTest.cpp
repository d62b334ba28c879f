#include "DensityTestSupport.h"

#include <cmath>
#include <cstdint>

#include "core/data/EdmControl.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/SigmaACycles.h"
#include "core/density/SigmaAShellWeights.h"
#include "core/phasing/SigmaAWeighting.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/MathHelpers.h"

namespace densitytest {
namespace {

class SigmaAShellWeightsTest : public DensityTest {
protected:
    static constexpr int32_t n = 800;
    void SetUp() override {
        DensityTest::SetUp();
        SigmaAShells.Reset();
        SigmaASettings.Reset();
        SigmaAInputs.Reset();
        EdmControl.Reset();
        auto& R = Riflessi;
        for (auto* a : {&R.eObs, &R.fCalc, &R.sinTheta2, &R.phaseWeight}) a->Allocate(n, 0.0f);
        for (auto* a : {&R.phaseCode, &R.phaseCurrent, &R.phase2}) a->Allocate(n, 1);
        R.hkl.Allocate(3, n, 0);
        uint32_t seed = 777;
        auto next = [&] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<float>(seed >> 8) / 16777216.0f;
        };
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            R.eObs(ii) = std::sqrt(-std::log(std::max(next(), 1e-6f)));
            other_.push_back(std::sqrt(-std::log(std::max(next(), 1e-6f))));
            R.sinTheta2(ii) = 0.005f + 0.12f * static_cast<float>(i) / n;
            R.phaseCode(ii) = i % 10 == 0 ? 2 : 1;  // every tenth centric
        }
        ReflectionCounts.nrefl = n;
    }
    void TearDown() override {
        auto& R = Riflessi;
        for (auto* a : {&R.eObs, &R.fCalc, &R.sinTheta2, &R.phaseWeight}) a->Release();
        for (auto* a : {&R.phaseCode, &R.phaseCurrent, &R.phase2}) a->Release();
        R.hkl.Release();
        SigmaAShells.Reset();
        SigmaASettings.Reset();
        ReflectionCounts.Reset();
        DensityTest::TearDown();
    }
    static double MeanWeight() {
        double s = 0;
        for (int32_t i = 1; i <= n; ++i) s += Riflessi.phaseWeight(static_cast<std::size_t>(i));
        return s / n;
    }
    std::vector<float> other_;
};

// A model with the observed moduli reaches the sigmaA cap in every shell
// (0.999); an unrelated one stays near the floor on average, with
// weights well below those of the first. The <Eo**2> column always reads 1.00, the
// damped value is 0.8 / (1 + s^0.75) of the plain one below the cap, and
// the weights follow I1/I0 of the stored argument (tanh(X/2) centric).
TEST_F(SigmaAShellWeightsTest, ShellStatisticsFromTheCorrelationOfTheSquares) {
    auto& R = Riflessi;
    auto& T = SigmaAShells;
    struct Case {
        const char* model;
        int kind;  // 0 the observed moduli, 1 unrelated, 2 half of each
    } cases[] = {{"model = observation", 0}, {"unrelated model", 1}, {"partial model", 2}};
    double related = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        for (int32_t i = 1; i <= n; ++i) {
            const auto ii = static_cast<std::size_t>(i);
            const float o = other_[ii - 1];
            R.fCalc(ii) = c.kind == 0 ? R.eObs(ii) : c.kind == 1 ? o : std::sqrt(0.5f * R.eObs(ii) * R.eObs(ii) + 0.5f * o * o);
        }
        const std::size_t at = Listing().size();
        SigmaAShellStatistics(n);
        const std::string out = Listing().substr(at);
        ASSERT_EQ(T.ShellCount, SigmaAShellCountFor(n));
        EXPECT_NE(out.find(" Shell res   Nref  <(EoEc)**2> <Eo**2>  <Ec**2> <Eo**4>  <Ec**4>  sigmaA sigmaA_l  cos(err)"),
                  std::string::npos);
        for (int j = 1; j <= T.ShellCount; ++j) {
            SCOPED_TRACE(j);
            const auto u = static_cast<std::size_t>(j);
            EXPECT_EQ(T.Eo2[u], 1.0f);
            EXPECT_GE(T.SigmaAL2[u], 0.001f);
            EXPECT_LE(T.SigmaA2[u], 0.999f);
            if (c.kind == 0) {
                EXPECT_FLOAT_EQ(T.SigmaA2[u], 0.999f);
            }
            if (c.kind == 2 && T.SigmaA2[u] < 0.999f && T.SigmaA2[u] > 0.001f) {
                const float s = T.ShellLimit(u);
                EXPECT_NEAR(T.SigmaAL2[u], 0.8f / (1.0f + std::pow(s, 0.75f)) * T.SigmaA2[u], 1e-4f);
            }
        }
        if (c.kind == 0) {
            related = MeanWeight();
        }
        if (c.kind == 1) {
            double mean = 0;
            for (int j = 1; j <= T.ShellCount; ++j) mean += T.SigmaA2[static_cast<std::size_t>(j)];
            EXPECT_LT(mean / T.ShellCount, 0.1);
            EXPECT_LT(MeanWeight(), related - 0.3);
        }
        for (int32_t i : {1, 10, 399, 400}) {
            SCOPED_TRACE(i);
            const auto ii = static_cast<std::size_t>(i);
            const float x = SigmaASettings.SigmaAColumnC(ii);
            const float m = R.phaseCode(ii) == 1 ? BesselRatioPoly(x) : std::tanh(x / 2.0f);
            EXPECT_NEAR(R.phaseWeight(ii), std::min(1.0f, m), 1e-6f);
        }
    }
}

// Mode 1 gives every shell the mean sigmaA, mode 2 scales the kept values
// by the square of the factor; a shell normaliser never set counts as 1,
// so the weights stay finite.
TEST_F(SigmaAShellWeightsTest, WeightsFromTheKeptShells) {
    auto& R = Riflessi;
    auto& T = SigmaAShells;
    for (int32_t i = 1; i <= n; ++i) {
        const auto ii = static_cast<std::size_t>(i);
        R.fCalc(ii) = std::sqrt(0.5f * R.eObs(ii) * R.eObs(ii) + 0.5f * other_[ii - 1] * other_[ii - 1]);
    }
    SigmaAShellStatistics(n);
    const auto kept = T.SigmaAL2;
    EdmControl.SigmaAScaleFactor = 0.5f;
    SigmaAWeightsFromShells(n, 2);
    for (int j = 1; j <= T.ShellCount; ++j)
        EXPECT_NEAR(T.SigmaAL2[static_cast<std::size_t>(j)], std::max(0.001f, 0.25f * kept[static_cast<std::size_t>(j)]), 1e-6f);
    for (int32_t i = 1; i <= n; ++i) {
        const float w = R.phaseWeight(static_cast<std::size_t>(i));
        ASSERT_TRUE(std::isfinite(w) && w >= 0.0f && w <= 1.0f) << i << " " << w;
    }
    const float mean = T.MeanSigmaA;
    SigmaAWeightsFromShells(n, 1);
    for (int j = 1; j <= T.ShellCount; ++j)
        EXPECT_NEAR(T.SigmaAL2[static_cast<std::size_t>(j)], std::max(0.001f, mean * mean), 1e-6f);
    // One sigmaA everywhere: the weight depends on Eo Ec alone.
    const auto first = static_cast<std::size_t>(1), last = static_cast<std::size_t>(n);
    R.eObs(last) = R.eObs(first), R.fCalc(last) = R.fCalc(first);
    SigmaAWeightsFromShells(n, 0);
    EXPECT_FLOAT_EQ(R.phaseWeight(last), R.phaseWeight(first));
    EXPECT_NE(Listing().find(" Shell res   Nref     <Eo>     <Ec>    <Eo**2>  <Ec**2> sigmaA sigmaA_l "), std::string::npos);
}

} // namespace
} // namespace densitytest
