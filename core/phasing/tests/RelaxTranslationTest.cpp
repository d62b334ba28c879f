#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>

#include "core/phasing/RelaxTranslation.h"

using namespace vek;

namespace {

using Index3 = std::array<int32_t, 3>;
using Point = std::array<double, 3>;

TranslationOperator Op(std::array<std::array<int32_t, 3>, 3> r, std::array<float, 3> t) {
    TranslationOperator o;
    o.R = r;
    o.T = t;
    return o;
}

// The P 1 list of a model in the given group moved by shift: each unique
// reflection followed by its equivalents h R, with phases of the moved model.
TranslationSearchInput MovedModel(const std::vector<TranslationOperator>& ops, bool centric, const Point& shift,
                                  uint32_t seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> u(0.0, 1.0);
    std::vector<Point> atoms;
    for (int a = 0; a < 12; ++a) {
        const Point x{u(rng), u(rng), u(rng)};
        for (const auto& o : ops) {
            Point y{0, 0, 0};
            for (int i = 0; i < 3; ++i) {
                y[i] = o.T[i] + shift[i];
                for (int j = 0; j < 3; ++j) y[i] += o.R[i][j] * x[j];
            }
            atoms.push_back(y);
            if (centric) {
                Point z{0, 0, 0};
                for (int i = 0; i < 3; ++i) {
                    z[i] = -o.T[i] + shift[i];
                    for (int j = 0; j < 3; ++j) z[i] -= o.R[i][j] * x[j];
                }
                atoms.push_back(z);
            }
        }
    }
    TranslationSearchInput in;
    in.Operators = ops;
    in.Centric = centric;
    in.Cell = TranslationCell{9.0f, 10.0f, 11.0f, 90, 90, 90};
    in.Resolution = 1.0f;
    in.CheshireGrid = {2, 2, 2};
    in.IndexLimits = {8, 9, 10};
    auto addMember = [&](const Index3& h, int32_t op) {
        std::complex<double> f(0, 0);
        for (const auto& x : atoms) f += std::polar(1.0, 2 * M_PI * (h[0] * x[0] + h[1] * x[1] + h[2] * x[2]));
        TranslationReflection r;
        r.Hkl = h;
        r.F = static_cast<float>(std::abs(f));
        r.PhaseDeg = static_cast<float>(std::arg(f) * 180 / M_PI);
        r.Weight = 1.0f;
        r.OperatorCode = 100 * op;
        in.Reflections.push_back(r);
    };
    std::uniform_int_distribution<int32_t> hi(-4, 4);
    for (int n = 0; n < 220; ++n) {
        const Index3 h{std::abs(hi(rng)), hi(rng), hi(rng)};
        if (h[0] == 0 && h[1] == 0 && h[2] == 0) continue;
        for (std::size_t o = 0; o < ops.size(); ++o) {
            Index3 hr{0, 0, 0};
            for (int j = 0; j < 3; ++j)
                for (int i = 0; i < 3; ++i) hr[j] += h[i] * ops[o].R[i][j];
            addMember(hr, static_cast<int32_t>(o + 1));
        }
    }
    in.ReflectionCount = static_cast<int32_t>(in.Reflections.size());
    return in;
}

// Distance of two shifts modulo a period on each axis.
double OffBy(const std::array<float, 3>& x, const Point& y, double period) {
    double worst = 0;
    for (int i = 0; i < 3; ++i) {
        double d = std::fmod(static_cast<double>(x[i]) - y[i], period);
        if (d < 0) d += period;
        worst = std::max(worst, std::min(d, period - d));
    }
    return worst;
}

const std::vector<TranslationOperator> kP212121{
    Op({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}),
    Op({{{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}}}, {0.5f, 0, 0.5f}),
    Op({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0.5f}),
    Op({{{1, 0, 0}, {0, -1, 0}, {0, 0, -1}}}, {0.5f, 0.5f, 0}),
};

} // namespace

TEST(RelaxTranslation, FindsTheKnownShiftOfAModelMovedInP1) {
    struct Case {
        const char* name;
        std::vector<TranslationOperator> ops;
        bool centric;
        Point shift;
    };
    const std::vector<Case> cases{
        {"P 21 21 21", kP212121, false, {0.13, 0.31, 0.07}},
        {"P 21 21 21 other", kP212121, false, {0.41, 0.22, 0.36}},
        {"P -1", {Op({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0})}, true, {0.17, 0.09, 0.38}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto in = MovedModel(c.ops, c.centric, c.shift, 7);
        const auto r = SearchTranslation(in);
        ASSERT_EQ(r.Status, 0) << r.Message;
        ASSERT_FALSE(r.Peaks.empty());
        EXPECT_GT(r.PairCount, 0);
        // The origins of these groups repeat every half cell.
        EXPECT_LT(OffBy(r.Peaks[0].X, c.shift, 0.5), 0.02)
;
        // Every peak of another origin is clearly lower.
        for (const auto& p : r.Peaks)
            if (OffBy(p.X, c.shift, 0.5) > 0.05) {
                EXPECT_GT(r.Peaks[0].Height, 1.2f * p.Height);
                break;
            }
    }
}

// P 21 (b unique) has a polar axis: every difference vector of a group has
// k = 0, so the translation function is the same on every section along b
// and the Cheshire grid of one point there keeps the section y = 0 alone.
// The shift along a and c is still found (modulo the origins at 1/2), and
// nothing is lost along b.
TEST(RelaxTranslation, APolarAxisKeepsItsFirstSection) {
    const std::vector<TranslationOperator> p21{Op({{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}),
                                               Op({{{-1, 0, 0}, {0, 1, 0}, {0, 0, -1}}}, {0, 0.5f, 0})};
    const Point shift{0.21, 0.37, 0.08};
    auto in = MovedModel(p21, false, shift, 5);
    const auto whole = SearchTranslation(in);
    in.CheshireGrid = {5, 1, 6};
    const auto polar = SearchTranslation(in);
    ASSERT_EQ(polar.Status, 0) << polar.Message;
    ASSERT_FALSE(polar.Peaks.empty());
    for (const auto& p : polar.Peaks) EXPECT_EQ(p.X[1], 0.0f);
    const Point onSection{shift[0], 0.0, shift[2]};
    EXPECT_LT(OffBy(polar.Peaks[0].X, onSection, 0.5), 0.02);
    // The whole map has the same top.
    ASSERT_FALSE(whole.Peaks.empty());
    EXPECT_NEAR(whole.Peaks[0].Height, polar.Peaks[0].Height, 1e-3f * polar.Peaks[0].Height);
    EXPECT_LT(OffBy({whole.Peaks[0].X[0], 0.0f, whole.Peaks[0].X[2]}, onSection, 0.5), 0.02);
}

TEST(RelaxTranslation, InconsistentListAndUnweightedSet) {
    auto in = MovedModel(kP212121, false, {0.1, 0.2, 0.3}, 3);
    auto bad = in;
    bad.Reflections.front().OperatorCode = 300;
    const auto r = SearchTranslation(bad);
    EXPECT_EQ(r.Status, -1);
    EXPECT_NE(r.Message.find("error in Traslas"), std::string::npos);
    EXPECT_TRUE(r.Peaks.empty());

    for (auto& x : in.Reflections) x.Weight = 0.01f; // not above 0.01
    const auto z = SearchTranslation(in);
    EXPECT_EQ(z.Status, 0);
    ASSERT_EQ(z.Peaks.size(), 1u);
    EXPECT_EQ(z.Peaks[0].X, (std::array<float, 3>{0, 0, 0}));
}

TEST(RelaxTranslation, CandidatesToTest) {
    const std::vector<std::array<float, 3>> p212121Shifts{{0, 0, 0},     {0.5f, 0, 0},     {0, 0.5f, 0},
                                                          {0, 0, 0.5f},  {0.5f, 0.5f, 0},  {0.5f, 0, 0.5f},
                                                          {0, 0.5f, 0.5f}, {0.5f, 0.5f, 0.5f}};
    struct Case {
        const char* name;
        std::vector<TranslationPeak> peaks;
        bool cubic;
        int32_t sizeClass;
        std::size_t tested;
        float firstPeak;
        float weight2;
        bool keepShifts = false;
    };
    const std::vector<Case> cases{
        {"ratio exactly 1.5: both", {{{0.1f, 0.2f, 0.3f}, 150}, {{0.3f, 0.1f, 0.2f}, 100}}, false, 1, 2, 1, 1.5f},
        {"ratio above 1.5: first only", {{{0.1f, 0.2f, 0.3f}, 160}, {{0.3f, 0.1f, 0.2f}, 100}}, false, 1, 1, 1, 1},
        {"three close peaks", {{{0.1f, 0.2f, 0.3f}, 100}, {{0.3f, 0.1f, 0.2f}, 90}, {{0.2f, 0.3f, 0.1f}, 80}},
         false, 1, 3, 1, 100.0f / 90.0f},
        {"equivalent by an origin shift", {{{0.1f, 0.2f, 0.3f}, 150}, {{0.6f, 0.2f, 0.3f}, 140}}, false, 1, 1, 1, 1},
        {"at an origin, class 1: dropped", {{{0.01f, 0.0f, 0.5f}, 300}, {{0.1f, 0.2f, 0.3f}, 100}}, false, 1, 1, 2, 1},
        {"at an origin, class 3: marked, no ratio test",
         {{{0.01f, 0.0f, 0.5f}, 300}, {{0.1f, 0.2f, 0.3f}, 100}}, false, 3, 2, -1, 1},
        {"at an origin, class 1 taken without comparison: marked like class 3",
         {{{0.01f, 0.0f, 0.5f}, 300}, {{0.1f, 0.2f, 0.3f}, 100}}, false, 1, 2, -1, 1, true},
        {"cubic: half a cell from the peak above", {{{0.1f, 0.2f, 0.3f}, 100}, {{0.6f, 0.7f, 0.8f}, 95}}, true, 1, 1, 1, 1},
        {"no peak: the zero shift", {}, false, 1, 1, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TranslationCandidateInput in;
        in.Peaks = c.peaks;
        in.Cubic = c.cubic;
        in.SizeClass = c.sizeClass;
        in.KeepPermittedShifts = c.keepShifts;
        in.Cell = TranslationCell{10, 10, 10, 90, 90, 90};
        // The cubic case has no origin shifts to test the elimination alone.
        if (!c.cubic) in.PermissibleShifts = p212121Shifts;
        const auto r = ChooseTranslationCandidates(in);
        ASSERT_EQ(r.Tested.size(), c.tested);
        EXPECT_EQ(r.Tested[0].PeakNumber, c.firstPeak);
        if (c.tested >= 2) { EXPECT_NEAR(r.Weights[1], c.weight2, 1e-5); }
    }
}

TEST(RelaxTranslation, ScoringOfCandidates) {
    TranslationCandidateChoice ch;
    ch.Tested = {{{0.1f, 0.2f, 0.3f}, 100, 1}, {{0.3f, 0.1f, 0.2f}, 80, 2}};
    ch.Weights = {1.0f, 1.25f, 1.0f};
    // The lower peak needs a proportionally higher figure to win.
    auto fom = [](float first, float second, float minus) {
        return [=](const std::array<float, 3>& t) {
            if (t[0] < 0) return minus;
            return t[0] < 0.2f ? first : second;
        };
    };
    auto r = ScoreTranslationCandidates(ch, true, fom(0.5f, 0.625f, 0.9f));
    EXPECT_EQ(r.BestCandidate, 1); // 0.625 / 1.25 = 0.5 ties: the earlier is kept
    r = ScoreTranslationCandidates(ch, true, fom(0.5f, 0.7f, 0.9f));
    EXPECT_EQ(r.BestCandidate, 2);
    EXPECT_NEAR(r.BestScore, 0.56f, 1e-6);
    // Without a centre -t is tried too, and kept only when strictly better.
    r = ScoreTranslationCandidates(ch, false, fom(0.5f, 0.1f, 0.9f));
    EXPECT_EQ(r.BestCandidate, 1);
    EXPECT_FLOAT_EQ(r.BestTranslation[0], -0.1f);
    r = ScoreTranslationCandidates(ch, false, fom(0.5f, 0.1f, 0.5f));
    EXPECT_FLOAT_EQ(r.BestTranslation[0], 0.1f);
}
