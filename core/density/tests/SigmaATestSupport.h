// Random P1 models with coordinate errors for the sigmaA tests.
#pragma once

#include <array>
#include <cmath>
#include <random>
#include <vector>

#include "DensityTestSupport.h"
#include "core/reflections/SigmaAShells.h"

namespace densitytest {

inline constexpr double kTwoPi = 6.283185307179586;

// Reflections of a random P1 model of equal point atoms in a cubic cell,
// observed from the true positions and calculated from positions moved by
// random errors of r.m.s. length rmsShift (Å).
struct ModelData {
    int n = 0;
    float meanShift2 = 0; // <dr^2>
    Array1<float> fo, sig, eo, eps, fc, fomInit, sigmaWeight, fomComb, shellD, arg, s, w;
    Array1<int32_t> code, phRef, phCur, phInit;
};

inline ModelData RandomModel(int atoms, float cell, float dmin, float rmsShift, unsigned seed) {
    std::mt19937 gen(seed);
    std::uniform_real_distribution<double> u(0, 1);
    std::normal_distribution<double> g(0, rmsShift / std::sqrt(3.0));
    std::vector<std::array<double, 3>> xt, xc;
    double d2 = 0;
    for (int a = 0; a < atoms; ++a) {
        std::array<double, 3> p{u(gen), u(gen), u(gen)}, q = p;
        for (double& c : q) {
            const double shift = g(gen);
            d2 += shift * shift;
            c += shift / cell;
        }
        xt.push_back(p), xc.push_back(q);
    }
    ModelData m;
    m.meanShift2 = static_cast<float>(d2 / atoms);
    const int hmax = static_cast<int>(cell / dmin);
    struct R { int h, k, l; };
    std::vector<R> list;
    for (int h = 0; h <= hmax; ++h)
        for (int k = -hmax; k <= hmax; ++k)
            for (int l = -hmax; l <= hmax; ++l) {
                if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                const double ss = (h * h + k * k + l * l) / double(cell * cell);
                if (ss * dmin * dmin <= 1.0) list.push_back({h, k, l});
            }
    const int n = static_cast<int>(list.size());
    m.n = n;
    for (auto* a : {&m.fo, &m.sig, &m.eo, &m.eps, &m.fc, &m.fomInit, &m.sigmaWeight, &m.fomComb, &m.shellD, &m.arg, &m.s, &m.w})
        a->assign(static_cast<size_t>(n), 0.0f);
    for (auto* a : {&m.code, &m.phRef, &m.phCur, &m.phInit}) a->assign(static_cast<size_t>(n), 0);
    auto sf = [&](const std::vector<std::array<double, 3>>& x, const R& r, float& amp, int32_t& phase) {
        double A = 0, B = 0;
        for (const auto& p : x) {
            const double t = kTwoPi * (r.h * p[0] + r.k * p[1] + r.l * p[2]);
            A += std::cos(t), B += std::sin(t);
        }
        amp = static_cast<float>(std::hypot(A, B));
        phase = static_cast<int32_t>(std::lround(std::fmod(std::atan2(B, A) * 180 / M_PI + 3600, 360)));
    };
    for (int i = 1; i <= n; ++i) {
        const R& r = list[static_cast<size_t>(i - 1)];
        sf(xt, r, m.fo(i), m.phRef(i));
        sf(xc, r, m.fc(i), m.phCur(i));
        m.eps(i) = 1, m.code(i) = 1, m.w(i) = 1;
        m.s(i) = static_cast<float>(0.5 * std::sqrt(r.h * r.h + r.k * r.k + r.l * r.l) / cell);
    }
    return m;
}

inline void FillShells(const ModelData& m) {
    SigmaAShells.Reset();
    int count = SigmaAShellCountFor(m.n);
    Array2<float> windows;
    SigmaAByShell(windows, SigmaAShells.ShellLimit, SigmaAShells.ShellOf, m.s, m.n, count, 1);
    SigmaAShells.ShellCount = count;
}

} // namespace densitytest
