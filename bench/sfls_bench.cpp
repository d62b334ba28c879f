// Speed of the least-squares refinement: one full-matrix structure-factor
// pass (Fc, derivatives and normal equations) on a model the size of the
// p21c_large reference set (P 1 21/c 1, 104 anisotropic atoms and 24
// riding hydrogens, about 10800 unique reflections to 0.75 A), by thread
// count, and the Cholesky solution and inversion of 1000 parameters.
#include "core/refine/SfEngine.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

using namespace vek;

struct Problem {
    SfCrystal crystal;
    std::vector<SfAtom> atoms;
    std::vector<SfReflection> refl;
    SfParamMap map;
};

Problem MakeProblem() {
    Problem p;
    // x,y,z; -x,y+1/2,-z+1/2 and their inverses: one of each centric pair.
    SfOperator e;
    e.r = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    SfOperator s;
    s.r = {{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}};
    s.t = {0, 0.5, 0.5};
    p.crystal.operators = {e, s};
    p.crystal.centric = true;
    SfSpecies c;
    c.a = {2.31f, 1.02f, 1.5886f, 0.865f};
    c.b = {20.8439f, 10.2075f, 0.5687f, 51.6512f};
    c.c = 0.2156f;
    SfSpecies h;
    h.a = {0.489918f, 0.262003f, 0.196767f, 0.049879f};
    h.b = {20.6593f, 7.74039f, 49.5519f, 2.20159f};
    h.c = 0.001305f;
    p.crystal.species = {c, h};
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> u(0, 1);
    const double cell[3] = {10.51, 20.9, 20.51};
    for (int i = 0; i < 128; ++i) {
        SfAtom a;
        a.x = {u(rng), u(rng), u(rng)};
        a.species = i < 104 ? 0 : 1;
        a.thermal = i < 104 ? 1 : 2;
        a.b = 3.0;
        // U = 0.03 A^2 on the diagonal: b_ii = 2 pi^2 U / a_i^2.
        a.beta = {19.74 * 0.03 / (cell[0] * cell[0]), 0, 0, 19.74 * 0.03 / (cell[1] * cell[1]), 0,
                  19.74 * 0.03 / (cell[2] * cell[2])};
        p.atoms.push_back(a);
    }
    const double beta = 94.13 * 3.141592653589793 / 180;
    const double as = 1 / (cell[0] * std::sin(beta)), bs = 1 / cell[1], cs = 1 / (cell[2] * std::sin(beta));
    const double cb = -std::cos(beta);
    for (int hh = -14; hh <= 14; ++hh)
        for (int k = 0; k <= 28; ++k)
            for (int l = 0; l <= 28; ++l) {
                const double q = hh * hh * as * as + k * k * bs * bs + l * l * cs * cs + 2 * hh * l * as * cs * cb;
                if (q > 1 / (0.75 * 0.75) || (hh == 0 && k == 0 && l == 0) || (hh < 0 && l == 0)) continue;
                SfReflection r;
                r.h = hh;
                r.k = k;
                r.l = l;
                r.s2 = static_cast<float>(q / 4);
                r.fo = 10;
                r.sigma = 1;
                p.refl.push_back(r);
            }
    auto& m = p.map;
    m.index.assign(p.atoms.size(), {});
    m.factor.assign(p.atoms.size(), {});
    int n = 0;
    m.scale = n++;
    for (std::size_t a = 0; a < p.atoms.size(); ++a) {
        m.index[a].fill(-1);
        m.factor[a].fill(1.0f);
        if (a >= 104) continue; // riding on atom a - 104
        for (int col = SfX; col <= SfZ; ++col) m.index[a][static_cast<std::size_t>(col)] = n++;
        for (int col = SfB11; col <= SfB33; ++col) m.index[a][static_cast<std::size_t>(col)] = n++;
    }
    for (std::size_t a = 104; a < p.atoms.size(); ++a)
        for (int col = SfX; col <= SfZ; ++col) m.index[a][static_cast<std::size_t>(col)] = m.index[a - 104][static_cast<std::size_t>(col)];
    m.count = n;
    m.block.assign(static_cast<std::size_t>(n), 0);
    return p;
}

void BM_FullMatrixPass(benchmark::State& state) {
    static const Problem p = MakeProblem();
    SfPassSettings set;
    set.threads = static_cast<int>(state.range(0));
    set.computeWeights = true;
    set.weightFunction = [](float, float, float, float, int&) { return 1.0f; };
    std::vector<float> w;
    SfPassResult out;
    for (auto _ : state) {
        StructureFactorPass(p.crystal, p.atoms, p.refl, p.map, set, w, out);
        benchmark::DoNotOptimize(out.m);
    }
    // Terms: reflections x atoms x operators of the full group.
    const double terms = static_cast<double>(p.refl.size()) * static_cast<double>(p.atoms.size()) * 4;
    state.counters["terms/s"] = benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["params"] = p.map.count;
    state.counters["reflections"] = static_cast<double>(p.refl.size());
}
BENCHMARK(BM_FullMatrixPass)->Arg(1)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fc alone (no derivatives, no normal equations), one thread.
void BM_StructureFactorsOnly(benchmark::State& state) {
    static const Problem p = MakeProblem();
    SfPassSettings set;
    set.threads = 1;
    set.normalEquations = false;
    std::vector<float> w;
    SfPassResult out;
    for (auto _ : state) {
        StructureFactorPass(p.crystal, p.atoms, p.refl, p.map, set, w, out);
        benchmark::DoNotOptimize(out.m);
    }
    const double terms = static_cast<double>(p.refl.size()) * static_cast<double>(p.atoms.size()) * 4;
    state.counters["terms/s"] = benchmark::Counter(terms, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_StructureFactorsOnly)->Unit(benchmark::kMillisecond);

// Solution and inverse of a packed, well-conditioned matrix of 1000 parameters.
void BM_CholeskyInvert1000(benchmark::State& state) {
    const int n = 1000;
    std::vector<double> a(static_cast<std::size_t>(n) * (n + 1) / 2);
    for (int i = 1; i <= n; ++i)
        for (int j = i; j <= n; ++j) a[PackedIndex(i, j, n) - 1] = i == j ? n : 1.0 / (1 + std::abs(i - j));
    std::vector<double> b(static_cast<std::size_t>(n), 1.0);
    for (auto _ : state) {
        auto m = a;
        auto x = b;
        int status = 0, singular = 0;
        CholeskyInvert(m, x, n, status, singular);
        benchmark::DoNotOptimize(m.data());
    }
}
BENCHMARK(BM_CholeskyInvert1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
