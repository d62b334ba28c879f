// Random-start trials (starting phases and weighted tangent cycles) of a
// synthetic non-centrosymmetric structure of 25 equal atoms in P 1 with
// 250 reflections to phase and their strongest triplets: trials per second
// at 1 and 16 worker threads.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "core/phasing/AbInitioSolve.h"
#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TrialStarts.h"

namespace {

using namespace vek;

struct Synthetic {
    int n = 250;
    std::vector<float> e;
    std::vector<int32_t> codes, iph, start{0};
    RelationListView view;
    Synthetic() {
        std::mt19937 gen(7);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        std::vector<std::array<double, 3>> atoms;
        for (int a = 0; a < 25; ++a) atoms.push_back({u(gen), u(gen), u(gen)});
        struct R {
            int h, k, l;
            double e;
        };
        std::vector<R> all;
        for (int h = 0; h <= 7; ++h)
            for (int k = -7; k <= 7; ++k)
                for (int l = -7; l <= 7; ++l) {
                    if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                    std::complex<double> f = 0;
                    for (const auto& x : atoms) f += std::polar(1.0, 2.0 * M_PI * (h * x[0] + k * x[1] + l * x[2]));
                    all.push_back({h, k, l, std::abs(f) / 5.0});
                }
        std::sort(all.begin(), all.end(), [](const R& a, const R& b) { return a.e > b.e; });
        all.resize(static_cast<std::size_t>(n));
        std::map<std::tuple<int, int, int>, int> number;
        for (int i = 0; i < n; ++i) number[{all[i].h, all[i].k, all[i].l}] = i + 1;
        auto find = [&](int h, int k, int l) {
            auto it = number.find({h, k, l});
            if (it != number.end()) return it->second;
            it = number.find({-h, -k, -l});
            return it != number.end() ? -it->second : 0;
        };
        const double kappa = 2.0 / 5.0;
        for (int i = 0; i < n; ++i) {
            std::vector<std::array<int32_t, 4>> rel;
            for (int j = 0; j < n; ++j)
                for (int s : {1, -1}) {
                    if (j == i) continue;
                    const int m = find(all[i].h - s * all[j].h, all[i].k - s * all[j].k, all[i].l - s * all[j].l);
                    if (m == 0 || std::abs(m) == i + 1) continue;
                    const double g = kappa * all[i].e * all[j].e * all[static_cast<std::size_t>(std::abs(m) - 1)].e;
                    rel.push_back({s * (j + 1), m, static_cast<int32_t>(std::lround(100.0 * g)), 0});
                }
            std::sort(rel.begin(), rel.end(), [](const auto& a, const auto& b) { return a[2] > b[2]; });
            if (rel.size() > 40) rel.resize(40);
            for (const auto& r : rel) iph.insert(iph.end(), r.begin(), r.end());
            start.push_back(start.back() + static_cast<int32_t>(rel.size()));
        }
        iph.push_back(0);
        for (const auto& r : all) e.push_back(static_cast<float>(r.e));
        codes.assign(static_cast<std::size_t>(n), 1);
        view.iph = iph.data();
        view.QuartetOffset = static_cast<int32_t>(iph.size()) - 1;
        view.Start = [this](int32_t list, int32_t h) {
            return list == 1 ? start[static_cast<std::size_t>(std::clamp(h - 1, 0, n))] : 0;
        };
        for (int i = 1; i <= n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    }
};

void BM_TrialStarts(benchmark::State& state) {
    static const Synthetic x;
    TrialStartInputs in;
    in.nPhased = x.n;
    in.nStart = x.n / 4;
    in.codes = x.codes.data();
    in.amplitudes = x.e.data();
    in.scheme = 5;
    const int32_t trials = 256;
    int32_t first = 1;
    for (auto _ : state) {
        auto starts = ComputeTrialStarts(first, trials, in, x.view, static_cast<int32_t>(state.range(0)));
        benchmark::DoNotOptimize(starts.data());
        first += trials;
    }
    state.SetItemsProcessed(state.iterations() * trials);
    state.SetLabel("trials");
}
BENCHMARK(BM_TrialStarts)->Arg(1)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
