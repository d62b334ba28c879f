#include <gtest/gtest.h>

#include <cmath>

#include "core/data/ReflectionBlocks.h"
#include "core/density/Perturbation.h"

namespace vek {
namespace {

struct Set {
    Array1<int32_t> code, phase, phiP, phiX, phiS;
    Array1<float> s2, eps, F, W, Fc, Ap, Fx, Ws;
    explicit Set(int n) {
        for (auto* a : {&code, &phase, &phiP, &phiX, &phiS}) a->assign(static_cast<size_t>(n), 0);
        for (auto* a : {&s2, &eps, &F, &W, &Fc, &Ap, &Fx, &Ws}) a->assign(static_cast<size_t>(n), 0.0f);
        for (int i = 1; i <= n; ++i) {
            code(i) = 1, eps(i) = 1, W(i) = 0.8f, F(i) = 10.0f + static_cast<float>(i % 7);
            s2(i) = 0.001f * static_cast<float>(i), phase(i) = (37 * i) % 360;
        }
    }
    PerturbationArrays Arrays() {
        PerturbationArrays a;
        a.Code = &code, a.S2 = &s2, a.Eps = &eps, a.F = &F, a.W = &W, a.Phase = &phase, a.Fc = &Fc, a.Ap = &Ap;
        a.PhiP = &phiP, a.Fx = &Fx, a.PhiX = &phiX, a.Ws = &Ws, a.PhiS = &phiS, a.n = static_cast<int32_t>(code.size());
        return a;
    }
};

TEST(Perturbation, WithoutModificationGammaIsOneAndTheInputIsRemoved) {
    ReflectionStoreSize.Reset();
    Set s(200);
    for (int i = 1; i <= 200; i += 10) s.code(i) = 13; // centric: no perturbation
    s.Ws = s.W, s.phiS = s.phase;
    PerturbAmplitudes(s.Arrays());
    for (int i = 1; i <= 200; ++i) {
        if (s.code(i) != 1) {
            EXPECT_EQ(s.Ap(i), 0.0f);
            EXPECT_EQ(s.phiP(i), 0);
        } else {
            EXPECT_GT(s.Ap(i), 0.0f);
        }
        EXPECT_GE(s.phiX(i), 0);
        EXPECT_LE(s.phiX(i), 360);
    }
    // Same sequence at every call.
    const Array1<int32_t> first = s.phiP;
    PerturbAmplitudes(s.Arrays());
    EXPECT_EQ(first.vec(), s.phiP.vec());
    // Identity "modification": the observed map inverts to w F', the
    // perturbed map to its own coefficients.
    for (int i = 1; i <= 200; ++i) s.Fc(i) = s.W(i) * s.F(i);
    EXPECT_NEAR(GammaCorrection(s.Arrays(), false), 1.0f, 2e-3f);
    for (int i = 1; i <= 200; ++i) EXPECT_NEAR(s.Fc(i), 0.0f, 0.05f);
}

TEST(Perturbation, ShellWithoutAcentricReflectionsIsLeftUncorrected) {
    Set s(20);
    for (int i = 1; i <= 20; ++i) s.code(i) = 13;
    PerturbAmplitudes(s.Arrays());
    for (int i = 1; i <= 20; ++i) s.Fc(i) = 5.0f, s.phase(i) = 90;
    EXPECT_EQ(GammaCorrection(s.Arrays(), true), 0.0f);
    for (int i = 1; i <= 20; ++i) {
        EXPECT_EQ(s.Fc(i), 5.0f);
        EXPECT_EQ(s.phase(i), 90);
    }
}

} // namespace
} // namespace vek
