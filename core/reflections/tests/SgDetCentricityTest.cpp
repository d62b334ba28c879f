// Centric or acentric from the normalised intensities of the general
// reflections: the symbols' kind, the reflections that count, and the
// N(z) statistics on samples of known distribution.
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/reflections/SgDetCentricity.h"

using namespace vek;

TEST(SgDetCentricity, SymbolKindAsTheSpaceGroupHasIt) {
    // Checked against python3-cctbx's is_centric for every symbol of the
    // installed extinction-group file; these are the kinds of symbol met.
    const struct {
        const char* symbol;
        bool centric;
    } cases[] = {
        {"P -1", true},        {"P 1", false},          {"P 1 21/c 1", true},   {"P 1 21 1", false},
        {"C 1 c 1", false},    {"C 1 2/c 1", true},     {"P n m a", true},      {"P n a 21", false},
        {"F d d d", true},     {"C m c e", true},       {"P 21 21 21", false},  {"I 41/a m d", true},
        {"P -4 2 m", false},   {"P 4/n b m", true},     {"P -3 1 c", true},     {"P 3 1 c", false},
        {"R -3 c", true},      {"R 3 c", false},        {"P -6 m 2", false},    {"P 63/m m c", true},
        {"P m -3 m", true},    {"I a -3 d", true},      {"I -4 3 d", false},    {"F 2 3", false},
        {"P 1 m 1", false},    {"P 4/n :2", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        EXPECT_EQ(SymbolIsCentrosymmetric(c.symbol), c.centric);
    }
}

TEST(SgDetCentricity, GeneralReflectionsAndLattices) {
    const struct {
        int h, k, l;
        bool general;
    } refl[] = {
        {1, 2, 3, true},   {-3, 5, 7, true},  {1, 3, 4, true},  {0, 2, 3, false}, {2, 2, 3, false}, // hhl
        {2, -2, 3, false}, {2, -1, 3, false},                                      // h -h l, h -h/2 l (|h+k| = |k|)
        {4, -2, 3, false}, {1, 3, 3, false},  {3, 5, -3, false},                   // (|h+k| = |k|), k = l, h = -l
    };
    for (const auto& r : refl) {
        SCOPED_TRACE(std::to_string(r.h) + " " + std::to_string(r.k) + " " + std::to_string(r.l));
        EXPECT_EQ(IsGeneralReflection(r.h, r.k, r.l), r.general);
    }
    const struct {
        const char* symbol;
        int index;
        int allowed[3], absent[3];
    } lat[] = {
        {"P _ _ c", 0, {1, 2, 3}, {0, 0, 0}},        {"A _ _ _", 1, {1, 2, 4}, {1, 2, 3}},
        {"B _ _ _", 2, {1, 2, 3}, {1, 2, 4}},        {"C 1 c 1", 3, {1, 3, 4}, {1, 2, 4}},
        {"I _ _ d", 4, {1, 2, 3}, {1, 2, 4}},        {"F _ _ _", 5, {1, 3, 5}, {1, 2, 3}},
        {"R (obv) _ c", 6, {1, 2, 2}, {1, 2, 3}},    {"R (rev) _ c", 7, {2, 1, 2}, {1, 2, 3}},
    };
    for (const auto& c : lat) {
        SCOPED_TRACE(c.symbol);
        ASSERT_EQ(CentricityLatticeIndex(c.symbol), c.index);
        EXPECT_TRUE(LatticeAllows(c.index, c.allowed[0], c.allowed[1], c.allowed[2]));
        if (c.index > 0) EXPECT_FALSE(LatticeAllows(c.index, c.absent[0], c.absent[1], c.absent[2]));
    }
    EXPECT_EQ(CentricityLatticeIndex("X 1 2 1"), -1);
}

namespace {

// Normalised intensities drawn from the acentric (exponential) or the
// centric (chi-square with one degree of freedom) distribution, with an
// intensity fall-off by s2 that a poor normalisation would leave in them.
void Sample(bool centric, int n, float falloff, std::vector<float>& z, std::vector<float>& s2) {
    std::mt19937 gen(centric ? 17u : 29u);
    std::exponential_distribution<double> expo(1.0);
    std::normal_distribution<double> normal(0.0, 1.0);
    std::uniform_real_distribution<double> s(0.0, 1.0);
    z.clear();
    s2.clear();
    for (int i = 0; i < n; ++i) {
        const double x = normal(gen);
        const double v = centric ? x * x : expo(gen);
        const double si = s(gen);
        z.push_back(static_cast<float>(v * std::exp(-falloff * si)));
        s2.push_back(static_cast<float>(si));
    }
}

} // namespace

TEST(SgDetCentricity, StatisticsOfKnownDistributions) {
    const struct {
        bool centric;
        float falloff;
        float share, meanAbsE2m1;
    } cases[] = {
        {false, 0.0f, 0.0f, 0.736f},
        {true, 0.0f, 1.0f, 0.968f},
        // a fall-off of a factor e^3 over the data: the shells take it out
        {false, 3.0f, 0.0f, 0.736f},
        {true, 3.0f, 1.0f, 0.968f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.centric ? "centric" : "acentric") + " fall-off " + std::to_string(c.falloff));
        std::vector<float> z, s2;
        Sample(c.centric, 20000, c.falloff, z, s2);
        const CentricityStats st = CentricityOf(z, s2);
        EXPECT_EQ(st.count, 20000);
        EXPECT_NEAR(st.centricShare, c.share, 0.06f);
        EXPECT_NEAR(st.meanAbsE2m1, c.meanAbsE2m1, 0.03f);
        EXPECT_NEAR(st.shareSigma, 3.0f / std::sqrt(20000.0f), 0.005f);
        const float nz1 = c.centric ? std::erf(std::sqrt(0.05f)) : 1 - std::exp(-0.1f);
        EXPECT_NEAR(st.nz[0], nz1, 0.01f);
    }
    // Without the shells the fall-off widens the acentric distribution
    // towards the centric one: the shells are what keeps it acentric.
    std::vector<float> z, s2;
    Sample(false, 20000, 3.0f, z, s2);
    EXPECT_GT(CentricityOf(z).centricShare, 0.5f);
    // Nothing to measure
    EXPECT_EQ(CentricityOf({}).count, 0);
    EXPECT_EQ(CentricityOf({0.0f, 0.0f}).centricShare, 0.0f);
}
