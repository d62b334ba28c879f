// SigmaA of the measured reflections by shell, its line against
// sin(theta)/lambda and the extrapolation to the generated reflections.
#include "core/crystal/SymmetryData.h"
#include "core/data/ReflectionBlocks.h"
#include "core/data/Riflessi.h"
#include "core/density/ExtendSigmaA.h"
#include "core/density/SigmaACycles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>

namespace vek {
namespace {

class ExtendSigmaATest : public ::testing::Test {
protected:
    void TearDown() override {
        AllocRiflessi(2);
        ReflectionStoreSize.Reset();
        ReflectionCounts.Reset();
        SigmaALine.Reset();
    }
    // nobs acentric pairs (Eo, Ec) whose sigmaA falls with s as line(s),
    // then ngen generated reflections at the given s.
    void Make(int nobs, const std::vector<float>& generatedS, float (*line)(float)) {
        const int ntot = nobs + static_cast<int>(generatedS.size());
        ReflectionStoreSize.nreflDim = ntot;
        AllocRiflessi(1);
        ReflectionCounts.nrefl = nobs;
        ec_ = Array1<float>(static_cast<std::size_t>(ntot));
        std::mt19937 gen(31);
        std::uniform_real_distribution<float> u(0.01f, 0.36f);
        std::normal_distribution<float> g(0.0f, std::sqrt(0.5f));
        auto& R = Riflessi;
        for (int i = 1; i <= nobs; ++i) {
            const float s2 = u(gen);
            const float a = line(std::sqrt(s2));
            const std::complex<float> c(g(gen), g(gen)), b(g(gen), g(gen));
            const std::complex<float> o = a * c + std::sqrt(1 - a * a) * b;
            R.sinTheta2(i) = s2;
            R.eObs(i) = std::abs(o);
            R.fObs(i) = std::abs(o);
            R.sigmaF(i) = 0;
            R.epsilon(i) = 1;
            R.phaseCode(i) = 1;
            ec_(i) = std::abs(c);
        }
        for (std::size_t k = 0; k < generatedS.size(); ++k) {
            const auto i = static_cast<std::size_t>(nobs) + k + 1;
            R.sinTheta2(i) = generatedS[k] * generatedS[k];
            ec_(i) = 2.0f;
        }
        denominator_ = Array1<float>(std::max<std::size_t>(generatedS.size(), 1));
    }
    Array1<float> ec_, denominator_;
};

float Falling(float s) { return 0.7f - 0.4f * s; }
float High(float) { return 0.95f; }

TEST_F(ExtendSigmaATest, LineOfTheShellsAndTheGeneratedReflections) {
    // Within the data, at the edge, and far beyond where the line is negative.
    Make(20000, {0.5f, 0.7f, 3.0f}, Falling);
    ExtendSigmaA(ec_, 20003, denominator_);
    EXPECT_NEAR(SigmaALine.Intercept, 0.7f, 0.03f);
    EXPECT_NEAR(SigmaALine.Slope, -0.4f, 0.08f);
    EXPECT_NEAR(SigmaALine.MeanSigmaA, 0.7f - 0.4f * 0.42f, 0.03f);
    // The measured amplitudes are left as they were.
    EXPECT_GT(ec_(1), 0.0f);
    const float a = SigmaALine.Intercept + SigmaALine.Slope * 0.5f;
    EXPECT_NEAR(ec_(20001), std::sqrt(a * a * 3.0f + 1.0f), 1e-4f);
    EXPECT_NEAR(denominator_(1), std::sqrt(0.75f * std::numbers::pi_v<float> * (1 - a * a)), 1e-4f);
    // Beyond the point where the line crosses zero: sigmaA 0, Ec 1.
    EXPECT_EQ(ec_(20003), 1.0f);
    EXPECT_NEAR(denominator_(3), std::sqrt(0.75f * std::numbers::pi_v<float>), 1e-5f);
}

TEST_F(ExtendSigmaATest, SigmaAAboveTheCapAndNoGeneratedReflections) {
    Make(3000, {0.3f}, High);
    ExtendSigmaA(ec_, 3001, denominator_);
    // Every shell enters the fit as 0.8; the mean keeps the full values.
    EXPECT_NEAR(SigmaALine.Intercept, 0.8f, 1e-4f);
    EXPECT_NEAR(SigmaALine.Slope, 0.0f, 1e-3f);
    EXPECT_NEAR(SigmaALine.MeanSigmaA, 0.95f, 0.03f);
    EXPECT_NEAR(ec_(3001), std::sqrt(0.64f * 4.0f + 0.36f), 1e-4f);
    EXPECT_NEAR(denominator_(1), std::sqrt(0.75f * std::numbers::pi_v<float> * 0.36f), 1e-5f);
    // ntot = nobs: only the line changes.
    const float before = ec_(10);
    ExtendSigmaA(ec_, 3000, denominator_);
    EXPECT_EQ(ec_(10), before);
    EXPECT_EQ(ec_(3001), std::sqrt(0.64f * 4.0f + 0.36f));
}

TEST_F(ExtendSigmaATest, OneShellGivesAFlatLine) {
    // All measured reflections at one resolution: one shell holds them.
    Make(200, {0.9f}, High);
    for (int i = 1; i <= 200; ++i) Riflessi.sinTheta2(i) = 0.04f;
    ExtendSigmaA(ec_, 201, denominator_);
    EXPECT_TRUE(std::isfinite(SigmaALine.Intercept));
    EXPECT_EQ(SigmaALine.Slope, 0.0f);
    EXPECT_TRUE(std::isfinite(ec_(201)));
}

} // namespace
} // namespace vek
