// Tangent cycles: weights by scheme, and the tangent formula from random
// starts on a small synthetic centrosymmetric structure.
#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <random>
#include <tuple>
#include <array>
#include <vector>

#include "core/data/ReflectionBlocks.h"
#include "core/phasing/FiguresOfMerit.h"
#include "core/phasing/PhasingState.h"
#include "core/phasing/TangentAlphas.h"
#include "core/phasing/TangentCycles.h"
#include "core/util/Listing.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

TEST(TangentWeights, BySchemeWithTheFloor) {
    const float ae = 2.0f;
    struct Case {
        int32_t scheme;
        float alpha, w;
    } cases[] = {
        {1, 1.0f, 1.0f},                                  // below expectation, scheme 1
        {2, 1.0f, BesselRatio(1.0f)},                      // below expectation, other schemes
        {2, 4.0f, std::exp(-1.0f)},
        {3, 4.0f, std::sqrt(std::exp(-1.0f))},
        {5, 4.0f, std::pow(std::exp(-1.0f), 0.333f)},
        {6, 4.0f, std::pow(std::exp(-1.0f), 0.25f)},
        {7, 4.0f, std::pow(std::exp(-1.0f), 0.1f)},
        {2, 20.0f, 0.2f},                                  // the floor
        {9, 20.0f, 1.0f},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.scheme);
        EXPECT_NEAR(TangentWeight(k.alpha, ae, k.scheme), k.w, 1e-6);
    }
    EXPECT_FLOAT_EQ(TangentWeight(5.0f, 1e-6f, 2), 1.0f);
}

class TangentOnSynthetic : public PhasingListingTest {
protected:
    void SetUp() override {
        AlphaTables.Reset();
        AlphaInputs.Reset();
        TangentSettings.Reset();
        TangentServices.Reset();
        FomInputs.Reset();
        PhasingDriver.Reset();
        ReflectionCounts.Reset();
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
        TangentServices.Reset();
        ReflectionCounts.Reset();
    }
};

// 12 equal point atoms in P -1 (24 in the cell), the 60 strongest
// reflections with indices up to 4 and their triplets.
struct Synthetic {
    struct Refl {
        int h, k, l;
        double e;
        int phase;
    };
    std::vector<std::array<double, 3>> atoms;
    std::vector<Refl> all;
    std::vector<int32_t> iph, start{0};
    RelationListView view;
    int n = 100;
    float kappa = 1.0f / std::sqrt(24.0f);
    Synthetic() {
        std::mt19937 gen(5);
        std::uniform_real_distribution<double> u(0.0, 1.0);
        for (int a = 0; a < 12; ++a) atoms.push_back({u(gen), u(gen), u(gen)});
        for (int h = 0; h <= 6; ++h)
            for (int k = -6; k <= 6; ++k)
                for (int l = -6; l <= 6; ++l) {
                    if (h == 0 && (k < 0 || (k == 0 && l <= 0))) continue;
                    double f = 0;
                    for (const auto& x : atoms) f += 2.0 * std::cos(2.0 * M_PI * (h * x[0] + k * x[1] + l * x[2]));
                    all.push_back({h, k, l, std::fabs(f) / std::sqrt(24.0), f >= 0 ? 360 : 180});
                }
        std::sort(all.begin(), all.end(), [](const Refl& a, const Refl& b) { return a.e > b.e; });
        all.resize(static_cast<std::size_t>(n));
        std::map<std::tuple<int, int, int>, int> number;
        for (int i = 0; i < n; ++i) number[{all[i].h, all[i].k, all[i].l}] = i + 1;
        auto find = [&](int h, int k, int l) {
            auto it = number.find({h, k, l});
            if (it != number.end()) return it->second;
            it = number.find({-h, -k, -l});
            return it != number.end() ? -it->second : 0;
        };
        std::vector<std::vector<std::array<int32_t, 4>>> rel(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            for (int j = 0; j < n; ++j)
                for (int s : {1, -1}) {
                    if (j == i) continue;
                    const int m = find(all[i].h - s * all[j].h, all[i].k - s * all[j].k, all[i].l - s * all[j].l);
                    if (m == 0 || std::abs(m) == i + 1) continue;
                    const float g = 2.0f * kappa * static_cast<float>(all[i].e * all[j].e * all[std::abs(m) - 1].e);
                    rel[static_cast<std::size_t>(i)].push_back({s * (j + 1), m, static_cast<int32_t>(std::lround(100 * g)), 0});
                }
        for (const auto& r : rel) {
            for (const auto& t : r) iph.insert(iph.end(), t.begin(), t.end());
            start.push_back(start.back() + static_cast<int32_t>(r.size()));
        }
        iph.push_back(0);
        view.iph = iph.data();
        view.QuartetOffset = static_cast<int32_t>(iph.size());
        view.Start = [this](int32_t list, int32_t h) { return list == 1 ? start[static_cast<std::size_t>(h - 1)] : 0; };
    }
    // Mean phase error (degrees) of the phased reflections at the best of
    // the eight origins of P -1.
    float Error(const Array1<int32_t>& phase, const Array1<float>& weight) const {
        float best = 180.0f;
        for (int o = 0; o < 8; ++o) {
            int wrong = 0, phased = 0;
            for (int i = 1; i <= n; ++i) {
                if (weight(static_cast<std::size_t>(i)) <= 0) continue;
                const Refl& r = all[static_cast<std::size_t>(i - 1)];
                const int shift = 180 * ((o & 1) * r.h + ((o >> 1) & 1) * r.k + ((o >> 2) & 1) * r.l);
                ++phased;
                wrong += ((r.phase + shift) % 360) != (phase(static_cast<std::size_t>(i)) % 360);
            }
            if (phased > 0) best = std::min(best, 180.0f * static_cast<float>(wrong) / static_cast<float>(phased));
        }
        return best;
    }
    TangentColumns Columns() const {
        TangentColumns c;
        c.nrefl = n;
        c.NormAmplitude.assign(static_cast<std::size_t>(n), 0.0f);
        for (int i = 1; i <= n; ++i) c.NormAmplitude(static_cast<std::size_t>(i)) = static_cast<float>(all[static_cast<std::size_t>(i - 1)].e);
        c.PhaseWeight.assign(static_cast<std::size_t>(n), 0.0f);
        c.SigmaA.assign(static_cast<std::size_t>(n), 0.0f);
        c.PhaseCode.assign(static_cast<std::size_t>(n), 13);  // 0 or 180
        c.PhaseDeg.assign(static_cast<std::size_t>(n), 0);
        return c;
    }
};

TEST_F(TangentOnSynthetic, WeightedCyclesRefineAPartlyWrongSignSet) {
    const Synthetic x;
    ReflectionCounts.NPhasing = x.n;
    PhasingDriver.ProcedureSizeClass = 1;
    TangentSettings.TangentWeightScheme = 4;
    for (int i = 1; i <= x.n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    struct Case {
        const char* name;
        int every;  // one sign in `every` wrong
    } cases[] = {{"one sign in four wrong", 4}, {"one sign in three wrong", 3}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TangentColumns c = x.Columns();
        c.PhaseWeight.fill(1.0f);
        for (int i = 1; i <= x.n; ++i) {
            const int truth = x.all[static_cast<std::size_t>(i - 1)].phase;
            c.PhaseDeg(static_cast<std::size_t>(i)) = i % k.every == 0 ? (truth == 180 ? 360 : 180) : truth;
        }
        const float before = x.Error(c.PhaseDeg, c.PhaseWeight);
        WeightedTangentCycles(c, x.view, 1, x.n);
        int phased = 0;
        for (int i = 1; i <= x.n; ++i) {
            phased += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
            if (c.PhaseWeight(static_cast<std::size_t>(i)) > 1e-11f)
                EXPECT_GT(AlphaSqWeighted[static_cast<std::size_t>(i - 1)], 0.0f) << i;
        }
        EXPECT_GT(before, 40.0f);
        EXPECT_LT(x.Error(c.PhaseDeg, c.PhaseWeight), 10.0f);
        EXPECT_GT(phased, x.n / 2);
    }
}

TEST_F(TangentOnSynthetic, AQuarterOfTheStructureDevelopsThePhaseSet) {
    const Synthetic x;
    const int n = x.n;
    ReflectionCounts.NPhasing = n;
    AlphaInputs.TripletScale = x.kappa;
    PhasingDriver.ProcedureSizeClass = 1;
    TangentSettings.TangentWeightScheme = 4;
    for (int i = 1; i <= n; ++i) AlphaTables.PhasingOrder[static_cast<std::size_t>(i - 1)] = i;
    // The model: a quarter of the atoms, normalised to unit mean square, its
    // phases those of the partial structure; sigmaA from the fraction.
    std::vector<float> modelE(static_cast<std::size_t>(n));
    std::vector<int32_t> modelPhase(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const auto& r = x.all[static_cast<std::size_t>(i)];
        double f = 0;
        for (int a = 0; a < 3; ++a)
            f += 2.0 * std::cos(2.0 * M_PI * (r.h * x.atoms[a][0] + r.k * x.atoms[a][1] + r.l * x.atoms[a][2]));
        modelE[static_cast<std::size_t>(i)] = static_cast<float>(std::fabs(f) / std::sqrt(6.0));
        modelPhase[static_cast<std::size_t>(i)] = f >= 0 ? 360 : 180;
    }
    TangentServices.PrepareModel = [&](TangentColumns& c) {
        c.ModelE.vec() = modelE;
        c.ModelPhase.vec() = modelPhase;
        c.PhaseDeg.vec() = modelPhase;  // the phases of the inverted map
        return true;
    };
    TangentColumns c = x.Columns();  // the callers start from no phase
    c.SigmaA.fill(0.5f);
    ASSERT_TRUE(ModelTangentCycles(c, x.view, 1, n));
    Array1<int32_t> modelPhases(static_cast<std::size_t>(n));
    modelPhases.vec() = modelPhase;
    const float modelError = x.Error(modelPhases, Array1<float>(static_cast<std::size_t>(n), 1.0f));
    const float developed = x.Error(c.PhaseDeg, c.PhaseWeight);
    int phased = 0;
    for (int i = 1; i <= n; ++i) phased += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
    EXPECT_GT(phased, n / 2);
    EXPECT_GT(modelError, 15.0f);
    EXPECT_LT(developed, modelError);
    EXPECT_LT(developed, 10.0f);
    for (int i = 1; i <= n; ++i) {
        const int32_t p = c.PhaseDeg(static_cast<std::size_t>(i));
        EXPECT_TRUE(p == 0 || p == 180 || p == 360) << p;  // restricted to the real line
    }
}

TEST_F(TangentOnSynthetic, SinglePassesExtendFromTheStrongPhases) {
    const Synthetic x;
    ReflectionCounts.NPhasing = 40;  // the 40 strongest carry their true phases
    TangentSettings.TangentWeightScheme = 4;
    auto start = [&] {
        TangentColumns c = x.Columns();
        for (int i = 1; i <= 40; ++i) {
            c.PhaseWeight(static_cast<std::size_t>(i)) = 1.0f;
            c.PhaseDeg(static_cast<std::size_t>(i)) = x.all[static_cast<std::size_t>(i - 1)].phase;
        }
        return c;
    };
    TangentColumns c = start();
    ExtensionTangentPass(c, x.view, 1, x.n);
    int extended = 0;
    for (int i = 41; i <= x.n; ++i) extended += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
    EXPECT_GT(extended, 30);
    EXPECT_LT(x.Error(c.PhaseDeg, c.PhaseWeight), 15.0f);
    for (int i = 1; i <= 40; ++i) EXPECT_FLOAT_EQ(c.PhaseWeight(static_cast<std::size_t>(i)), 1.0f);  // never changed
    // Psi-E: the half with the larger weights of 41..100 keeps a weight.
    c = start();
    PsiETangentPass(c, x.view, 1, 40, x.n);
    int kept = 0;
    for (int i = 41; i <= x.n; ++i) kept += c.PhaseWeight(static_cast<std::size_t>(i)) > 0;
    EXPECT_GT(kept, 0);
    EXPECT_LE(kept, 30);
    EXPECT_LT(x.Error(c.PhaseDeg, c.PhaseWeight), 15.0f);
    EXPECT_NE(Listing().find(" Psi-E prese 50% con wt maggiore =" + std::string(6 - std::to_string(kept).size(), ' ') +
                             std::to_string(kept)),
              std::string::npos);
    EXPECT_EQ(TangentSettings.StatPrintLevel, 0);
}

TEST_F(TangentOnSynthetic, WithoutTheMapModelNothingChanges) {
    TangentColumns c;
    c.nrefl = 2;
    c.PhaseDeg.assign(2, 90);
    c.PhaseWeight.assign(2, 1.0f);
    RelationListView view;
    EXPECT_FALSE(ModelTangentCycles(c, view, 1, 2));
    EXPECT_EQ(c.PhaseDeg(1), 90);
}

} // namespace
} // namespace vek
