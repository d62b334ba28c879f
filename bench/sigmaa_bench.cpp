// The two sigmaA engines on 100,000 reflections of synthetic data (Wilson
// amplitudes, calculated amplitudes correlated with them): reflections per
// second of SigmaAEstimation and of SigmaACycles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "core/density/SigmaACycles.h"
#include "core/density/SigmaAEstimation.h"
#include "core/reflections/SigmaAShells.h"
#include "core/util/Listing.h"

namespace {

using namespace vek;

struct Data {
    int n = 100000;
    Array1<float> fo, sig, eo, s2, eps, fc, w, fomInit, wvar, fom, dl, eoOut, ecOut, s, sigmaWeight, fomComb, shellD, arg;
    Array1<int32_t> code, phRef, phCur, phInit;
    Data() {
        for (auto* a : {&fo, &sig, &eo, &s2, &eps, &fc, &w, &fomInit, &wvar, &fom, &dl, &eoOut, &ecOut, &s, &sigmaWeight,
                        &fomComb, &shellD, &arg})
            a->assign(static_cast<size_t>(n), 0.0f);
        for (auto* a : {&code, &phRef, &phCur, &phInit}) a->assign(static_cast<size_t>(n), 1);
        std::mt19937 gen(5);
        std::normal_distribution<float> g(0, 1);
        std::uniform_real_distribution<float> u(0, 1);
        for (int i = 1; i <= n; ++i) {
            s(i) = 0.6f * std::cbrt(u(gen));
            s2(i) = s(i) * s(i);
            const float d = std::exp(-2.0f * s2(i));
            const float a = g(gen), b = g(gen), e1 = g(gen), e2 = g(gen);
            fo(i) = std::hypot(a, b) * 100, fc(i) = std::hypot(d * a + 0.6f * e1, d * b + 0.6f * e2) * 100;
            eps(i) = 1, w(i) = 1, sig(i) = 2;
            phRef(i) = static_cast<int32_t>(u(gen) * 360), phCur(i) = phRef(i);
        }
    }
};

void BM_SigmaAEstimation(benchmark::State& state) {
    static Data d;
    AttachUnit(6, std::tmpfile());
    for (auto _ : state) {
        float mean = 0;
        Array1<int32_t> ph = d.phCur;
        Array1<float> w = d.w;
        SigmaAEstimation(mean, 1, d.fo, d.sig, d.fo, d.code, d.s2, d.eps, d.fc, d.phRef, ph, w, d.phInit, d.fomInit, d.wvar,
                         d.fom, d.dl, d.eoOut, d.ecOut, d.n, d.n, d.n, 0, 1, 1, 0);
        benchmark::DoNotOptimize(w.data());
    }
    state.SetItemsProcessed(state.iterations() * d.n);
}

void BM_SigmaACycles(benchmark::State& state) {
    static Data d;
    AttachUnit(6, std::tmpfile());
    int count = SigmaAShellCountFor(d.n);
    Array2<float> windows;
    SigmaAByShell(windows, SigmaAShells.ShellLimit, SigmaAShells.ShellOf, d.s, d.n, count, 1);
    SigmaAShells.ShellCount = count;
    for (auto _ : state) {
        Array1<int32_t> ph = d.phCur;
        Array1<float> w = d.w;
        SigmaACycles(1, d.fo, d.sig, d.eo, d.code, d.eps, d.fc, d.phRef, ph, w, d.phInit, d.fomInit, d.sigmaWeight,
                     d.fomComb, d.shellD, d.arg, d.n, d.n, 0, 0, 0);
        benchmark::DoNotOptimize(w.data());
    }
    state.SetItemsProcessed(state.iterations() * d.n);
}

} // namespace

BENCHMARK(BM_SigmaAEstimation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SigmaACycles)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
