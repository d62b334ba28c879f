#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "core/crystal/SymmetryData.h"
#include "core/phasing/Psi0Terms.h"
#include "core/phasing/TangentAlphas.h"
#include "core/reflections/CellContent.h"
#include "core/util/MathHelpers.h"

namespace vek {
namespace {

constexpr double Rad = 0.017453292519943295;

int32_t Pack(int32_t a, int32_t b, int32_t c) { return (a + 4096) * 262144 + (b + 4096) * 32 + (c + 1); }

// The psi-zero index of nPhased strong and nWeak weak reflections built
// from relations (weak number w, i2, i3, shift), in the layout the table of
// estimated alphas leaves: two codes per relation, the starts of each
// reflection's list and the list entries.
struct Psi0Index {
    int32_t nPhased, nWeak;
    std::vector<std::array<int32_t, 4>> relations;
    void Install() const {
        auto& T = AlphaTables;
        const int32_t nn = nPhased + nWeak;
        T.Psi0Codes.clear();
        std::vector<std::vector<int32_t>> lists(static_cast<std::size_t>(nn) + 1);
        int32_t j = 0;
        for (const auto& r : relations) {
            ++j;
            T.Psi0Codes.push_back(Pack(r[0] + nPhased, r[1], -1));
            T.Psi0Codes.push_back(Pack(r[2], 0, r[3]));
            for (int32_t k : {r[0] + nPhased, r[1], r[2]}) lists[static_cast<std::size_t>(std::abs(k))].push_back(2 * j - 1);
        }
        T.Psi0Start.assign(static_cast<std::size_t>(nn) + 1, 0);
        T.Psi0Index.clear();
        for (int32_t k = 1; k <= nn; ++k) {
            for (int32_t p : lists[static_cast<std::size_t>(k)]) T.Psi0Index.push_back(p);
            T.Psi0Start[static_cast<std::size_t>(k)] = static_cast<int32_t>(T.Psi0Index.size());
        }
    }
};

class Psi0Terms : public ::testing::Test {
protected:
    void SetUp() override {
        AlphaTables.Reset();
        AlphaInputs.Reset();
        SymmetryData.centro = 0;
        SymmetryData.latticeMultiplicity = 1;
        CellAnalysis.Sigma3Sigma2 = 0.25f;
    }
    void TearDown() override {
        AlphaTables.Reset();
        AlphaInputs.Reset();
        SymmetryData.latticeMultiplicity = 1;
    }
    Psi0PhaseView View() {
        Psi0PhaseView v;
        v.nPhased = static_cast<int32_t>(phases.size());
        v.phases = phases.data();
        v.weights = weights.data();
        v.amplitudes = amplitudes.data();
        return v;
    }
    std::vector<int32_t> phases{40, 100, 250, 10, 300};
    std::vector<float> weights{1, 1, 1, 1, 1};
    std::vector<float> amplitudes{2.0f, 1.5f, 3.0f, 1.2f, 2.5f};
};

TEST_F(Psi0Terms, RelationsAreOrientedToTheReflectionTheyAreListedUnder) {
    // Relation of weak reflection 1 (store 6) with 2 and -3, shift 5.
    Psi0Index{5, 1, {{1, 2, -3, 5}}}.Install();
    struct Case {
        int32_t h;
        bool ok;
        std::array<int32_t, 3> index;
        int32_t shift;
    } cases[] = {
        {0, true, {6, 2, -3}, 5},     // unpacked only
        {3, true, {6, 2, 0}, 5},      // i3 negative: sigma +1
        {2, true, {-6, 3, 0}, 19},    // i2 positive: sigma -1, shift -5 + 24
        {6, true, {-2, 3, 0}, 19},    // the weak reflection itself
        {4, false, {0, 0, 0}, 0},     // not in the relation
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.h);
        Psi0Relation r;
        ASSERT_EQ(OrientPsi0Relation(c.h, 1, r), c.ok);
        if (!c.ok) continue;
        EXPECT_EQ(r.Index[0], c.index[0]);
        EXPECT_EQ(r.Index[1], c.index[1]);
        if (c.h == 0) {
            EXPECT_EQ(r.Index[2], c.index[2]);
        }
        EXPECT_EQ(r.Shift, c.shift);
    }
}

TEST_F(Psi0Terms, WeakReflectionEstimatesFromTheCurrentPhases) {
    // Weak reflection 1: relations (2, -3, s 4) and (4, 5, s 0); weak 2:
    // one relation with an unphased partner; weak 3: amplitudes too small.
    Psi0Index{5, 3, {{1, 2, -3, 4}, {1, 4, 5, 0}, {2, 1, 2, 0}, {3, 1, 3, 0}}}.Install();
    phases[0] = 0;
    Psi0Estimates est;
    est.Size(3);
    const float c = 2 * 0.25f;
    double ss = 0, sc = 0, st2 = 0;
    for (auto [j, k, s] : {std::array<int, 3>{2, -3, 4}, std::array<int, 3>{4, 5, 0}}) {
        const double t = amplitudes[static_cast<std::size_t>(std::abs(j) - 1)] *
                         amplitudes[static_cast<std::size_t>(std::abs(k) - 1)] * c;
        const int pj = phases[static_cast<std::size_t>(std::abs(j) - 1)] * (j < 0 ? -1 : 1);
        const int pk = phases[static_cast<std::size_t>(std::abs(k) - 1)] * (k < 0 ? -1 : 1);
        const double H = -(pj + 15 * s + pk) * Rad;
        st2 += t * t;
        ss += t * std::sin(H);
        sc += t * std::cos(H);
    }
    est.ModulusCopy.assign(3, 9.0f);
    UpdatePsi0Moduli(View(), est);
    EXPECT_NEAR(est.Modulus[0], std::sqrt(ss * ss + sc * sc), 1e-4);
    EXPECT_NEAR(est.Spread[0], std::sqrt(st2), 1e-4);
    EXPECT_NEAR(est.Expected[0], 0.886 * std::sqrt(st2), 1e-4);
    EXPECT_EQ(est.Phase[0], static_cast<int32_t>(std::atan2(ss, sc) / Rad + 3600.0) % 360);
    EXPECT_FLOAT_EQ(est.ModulusCopy[0], est.Modulus[0]);
    // Unphased partner: no estimate, and the tangent terms pass it over.
    EXPECT_EQ(est.Phase[1], 0);
    EXPECT_EQ(est.Modulus[1], 0.0f);
    EXPECT_EQ(est.ModulusCopy[1], 0.0f);
    float sinSum = 1, cosSum = 1, modulus = -1;
    int32_t count = -1;
    ASSERT_TRUE(Psi0TangentTerms(2, sinSum, cosSum, count, modulus, 0.0f, View(), est));
    EXPECT_EQ(count, 1);  // only weak reflection 1 has an estimate
    // Sum of squared terms at most 0.001: the estimates stay 0.
    CellAnalysis.Sigma3Sigma2 = 1e-3f;
    phases[0] = 40;
    Psi0Moduli(3, View(), est);
    EXPECT_EQ(est.Phase[2], 0);
    EXPECT_EQ(est.Spread[2], 0.0f);
}

TEST_F(Psi0Terms, CorrectionOpposesTheWeakSumAndHasALatticeThreshold) {
    // A single relation: the weak sum's phase is minus the pair's, so the
    // term of reflection 2 points along its own phase, and it is removed.
    Psi0Index{5, 1, {{1, 2, -3, 4}}}.Install();
    Psi0Estimates est;
    est.Size(1);
    UpdatePsi0Moduli(View(), est);
    // q = rho = t for one term, e = 0.886 t: z = 1 - 0.886.
    const double t = amplitudes[1] * amplitudes[2] * 0.5;
    const float z = 1.0f - 0.886f;
    const double g = BesselRatio(z);
    float sinSum = 0, cosSum = 0, modulus = 0;
    int32_t count = 0;
    ASSERT_TRUE(Psi0TangentTerms(2, sinSum, cosSum, count, modulus, 0.0f, View(), est));
    EXPECT_EQ(count, 1);
    EXPECT_NEAR(modulus, g * t, 1e-3);
    EXPECT_NEAR(std::atan2(-sinSum, -cosSum) / Rad, 100.0, 1.0);  // along phi_2
    // The threshold f sqrt(theta): 0.25 in a primitive lattice, 0.1 in a
    // centred one; a smaller correction changes nothing.
    const float theta = static_cast<float>(std::pow(modulus / 0.2, 2));
    struct Case {
        float lattice;
        bool applied;
    } cases[] = {{1, false}, {2, true}, {4, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lattice);
        SymmetryData.latticeMultiplicity = c.lattice;
        sinSum = cosSum = 0;
        ASSERT_TRUE(Psi0TangentTerms(2, sinSum, cosSum, count, modulus, theta, View(), est));
        EXPECT_EQ(sinSum != 0.0f || cosSum != 0.0f, c.applied);
    }
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST_F(Psi0Terms, PreparedListsGiveTheSameTerms) {
    Psi0Index{5, 2, {{1, 2, -3, 4}, {1, 4, 5, 0}, {2, -1, 3, 7}, {2, 2, 5, 20}}}.Install();
    auto run = [&](std::vector<float>& out) {
        Psi0Estimates est;
        est.Size(2);
        UpdatePsi0Moduli(View(), est);
        out = {est.Modulus[0], est.Modulus[1], static_cast<float>(est.Phase[0]), static_cast<float>(est.Phase[1])};
        for (int32_t h = 1; h <= 5; ++h) {
            float s = 0, c = 0, m = 0;
            int32_t n = 0;
            ASSERT_TRUE(Psi0TangentTerms(h, s, c, n, m, 0.0f, View(), est));
            out.insert(out.end(), {s, c, m, static_cast<float>(n)});
        }
    };
    std::vector<float> direct, prepared;
    run(direct);
    ASSERT_TRUE(PreparePsi0Terms(5));
    run(prepared);
    ASSERT_EQ(direct.size(), prepared.size());
    for (std::size_t i = 0; i < direct.size(); ++i) EXPECT_FLOAT_EQ(direct[i], prepared[i]) << i;
    // A rebuilt index is not read through the lists of the old one.
    AlphaTables.Psi0IndexBuilds = -7;
    run(prepared);
    for (std::size_t i = 0; i < direct.size(); ++i) EXPECT_FLOAT_EQ(direct[i], prepared[i]) << i;
}

} // namespace
} // namespace vek
