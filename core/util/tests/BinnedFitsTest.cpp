#include "core/util/BinnedFits.h"
#include "core/util/Messages.h"
#include "core/util/Sorting.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <random>
#include <vector>

using namespace vek;

namespace {

class BinnedFits : public testing::Test {
protected:
    void SetUp() override { BinnedFit.Reset(); }
    void TearDown() override { SetFatalStopHandler(nullptr); }
};

std::vector<float> Shuffled(std::vector<float> v, unsigned seed) {
    std::mt19937 rng(seed);
    std::shuffle(v.begin(), v.end(), rng);
    return v;
}

} // namespace

TEST_F(BinnedFits, BinCountHalvesUntilBinsHoldTheMinimum) {
    struct Case { int m, bins, minimum, b; std::vector<int> edgeRows; } cases[] = {
        {1000, 50, 30, 25, {}},        // k = 20 < 30: b = 25, k = 40
        {10, 4, 3, 4, {1, 3, 6, 9, 10}}, // k = 3 (2.5 rounded away from zero): 3, 3, 3, 1
        {9, 6, 1, 6, {1, 2, 4, 6, 8, 9, 9}}, // k = 2 and k (b - 1) > m: the last bin is empty
        {20, 4, 30, 1, {1, 20}},       // halving stops at one bin
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "m " << c.m << " B " << c.bins << " min " << c.minimum);
        BinnedFit.Reset();
        std::vector<float> sorted(std::size_t(c.m));
        std::iota(sorted.begin(), sorted.end(), 1.f);
        std::vector<float> x = Shuffled(sorted, 3), y = Shuffled(sorted, 4);
        EqualCountBinFit(x, y, c.m, c.bins, c.minimum, 1);
        EXPECT_EQ(BinnedFit.BinCount, c.b);
        ASSERT_EQ(BinnedFit.XEdges.size(), std::size_t(c.b + 1));
        if (c.m == 1000) {
            for (int j = 1; j <= 24; ++j) EXPECT_EQ(BinnedFit.XEdges(std::size_t(j + 1)), float(40 * j));
        }
        for (std::size_t j = 0; j < c.edgeRows.size(); ++j) EXPECT_EQ(BinnedFit.XEdges(j + 1), float(c.edgeRows[j]));
    }
}

// Mode 1 matches the distribution of y: edges map exactly onto the y values
// of the same rank, and the order of x is kept.
TEST_F(BinnedFits, DistributionOfASecondSet) {
    const int n = 200;
    std::vector<float> x0(n), y(n);
    for (int i = 0; i < n; ++i) {
        x0[std::size_t(i)] = 1 + float(i) * 0.5f;
        y[std::size_t(i)] = 0.01f * float(i * i) + 2;
    }
    x0 = Shuffled(x0, 9);
    y = Shuffled(y, 10);
    std::vector<float> x = x0;
    EqualCountBinFit(x, y, n, 10, 5, 1);
    ASSERT_EQ(BinnedFit.BinCount, 10);
    std::vector<float> ys = y;
    std::sort(ys.begin(), ys.end());
    for (int i = 0; i < n; ++i) {
        const int rank = int((x0[std::size_t(i)] - 1) / 0.5f); // 0-based rank of this x
        if ((rank + 1) % 20 == 0 || rank == 0) {
            EXPECT_NEAR(x[std::size_t(i)], ys[std::size_t(rank)], 1e-3) << rank;
        }
        for (int j = 0; j < n; ++j) {
            if (x0[std::size_t(j)] < x0[std::size_t(i)]) {
                ASSERT_LE(x[std::size_t(j)], x[std::size_t(i)]);
            }
        }
    }
}

TEST_F(BinnedFits, PairsNotTakenAreLeftAlone) {
    std::vector<float> x = {-1, 0, 5, 3, 1e-11f, 4, 2, 1, 7}, y = {1, 2, 3, 4, 5, 6, 7, 8, 9};
    const std::vector<float> before = x;
    EqualCountBinFit(x, y, 8, 2, 1, 1); // the ninth value is beyond n
    EXPECT_EQ(x[0], before[0]);
    EXPECT_EQ(x[1], before[1]);
    EXPECT_EQ(x[4], before[4]);
    EXPECT_EQ(x[8], before[8]);
    EXPECT_EQ(BinnedFit.RowCount, 5);
    EXPECT_EQ(y, (std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

// Equal-area edges of the analytic targets against independent quadrature
// (scipy quad and brentq for modes 3 and 31; for mode 4 the CDF 1 - exp(-x^2)).
TEST_F(BinnedFits, TargetEdgesAgainstQuadrature) {
    struct Case { int mode; float lower, upper; std::vector<double> edges; } cases[] = {
        {3, 0, 1, {0.141204, 0.255374, 0.361790, 0.467804, 0.578396, 0.698603, 0.835258}},
        {31, 0, 1, {0.281066, 0.428371, 0.545436, 0.648001, 0.742162, 0.831055, 0.916576}},
        {4, 0, 4.5f, {}},
    };
    for (int j = 1; j < 8; ++j) cases[2].edges.push_back(std::sqrt(-std::log(1 - j / 8.0)));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        BinnedFit.FitMode = c.mode;
        BinnedFit.BinCount = 8;
        TargetQuantileEdges(c.lower, c.upper);
        EXPECT_EQ(BinnedFit.TargetEdges(1), c.lower);
        EXPECT_EQ(BinnedFit.TargetEdges(9), c.upper);
        for (std::size_t j = 0; j < 7; ++j) EXPECT_NEAR(BinnedFit.TargetEdges(j + 2), c.edges[j], 2e-3) << j;
    }
}

// Edges found again for a mode, bin count and range met before are the
// ones found the first time, whatever was asked in between.
TEST_F(BinnedFits, RepeatedTargetEdgesAreTheFirstOnes) {
    struct Ask { int mode, bins; float lower, upper; } asks[] = {
        {3, 7, 0, 1}, {3, 9, 0, 1}, {31, 7, 0, 1}, {3, 7, 0, 0.8f}, {4, 7, 0, 4.5f},
    };
    std::vector<std::vector<float>> first;
    for (int round = 0; round < 2; ++round) {
        for (std::size_t a = 0; a < std::size(asks); ++a) {
            SCOPED_TRACE(testing::Message() << "round " << round << " ask " << a);
            BinnedFit.FitMode = asks[a].mode;
            BinnedFit.BinCount = asks[a].bins;
            TargetQuantileEdges(asks[a].lower, asks[a].upper);
            std::vector<float> e;
            for (int j = 1; j <= asks[a].bins + 1; ++j) e.push_back(BinnedFit.TargetEdges(std::size_t(j)));
            if (round == 0) first.push_back(e);
            else EXPECT_EQ(e, first[a]);
        }
    }
    EXPECT_NE(first[0], first[1]);
    EXPECT_NE(first[0], first[2]);
    EXPECT_NE(first[0], first[3]);
}

// Distinct x with tied y (mode 1): the work table ends sorted by x, each row
// holding its own y, position and fitted value, and the target edges are
// the y of the edge ranks.
TEST_F(BinnedFits, DistinctXWithTiedYKeepsRowsWhole) {
    const int n = 300;
    std::vector<float> x0(n), y(n);
    for (int i = 0; i < n; ++i) {
        x0[std::size_t(i)] = 0.5f + float(i) * 0.01f;
        y[std::size_t(i)] = float(1 + i % 7);
    }
    x0 = Shuffled(x0, 21);
    std::vector<float> x = x0;
    EqualCountBinFit(x, y, n, 10, 5, 1);
    ASSERT_EQ(BinnedFit.RowCount, n);
    const int k = n / BinnedFit.BinCount;
    std::vector<float> ys = y;
    std::sort(ys.begin(), ys.end());
    for (int j = 1; j < BinnedFit.BinCount; ++j) EXPECT_EQ(BinnedFit.TargetEdges(std::size_t(j + 1)), ys[std::size_t(j * k - 1)]);
    const float* row = BinnedFit.RowData;
    for (int r = 0; r < n; ++r, row += 4) {
        SCOPED_TRACE(r);
        const std::size_t pos = std::size_t(row[2]) - 1;
        if (r > 0) {
            EXPECT_LT(row[-4], row[0]);
        }
        EXPECT_EQ(row[0], x0[pos]);
        EXPECT_EQ(row[1], y[pos]);
        EXPECT_EQ(row[3], x[pos]);
    }
}

// The fitted x are those of the rows in the order of the insertion passes
// (SortRecords), whatever the x ties: runs of equal x inside one bin, a run
// across several edges followed by more equal x, y with zeros.
TEST_F(BinnedFits, FittedValuesFollowTheInsertionPassOrder) {
    // yZeros: 1 zeros among y, 2 zeros of both signs.
    struct Case { const char* name; int mode, n, xLevels, bigRun, yZeros; } cases[] = {
        {"distinct x, mode 3", 3, 800, 0, 0, 0},
        {"ties inside bins, mode 3", 3, 800, 200, 0, 0},
        {"ties inside bins, mode 1", 1, 800, 200, 0, 0},
        {"run across edges, mode 3", 3, 800, 40, 120, 0},
        {"run across edges, mode 1", 1, 800, 40, 120, 0},
        {"zeros among y, mode 1", 1, 800, 200, 0, 1},
        {"zeros of both signs among y, mode 1", 1, 800, 200, 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        BinnedFit.Reset();
        std::mt19937 rng(unsigned(c.n + c.xLevels + c.bigRun));
        std::uniform_int_distribution<int> level(1, std::max(c.xLevels, 1));
        std::vector<float> x0(std::size_t(c.n)), y(std::size_t(c.n));
        for (int i = 0; i < c.n; ++i) {
            x0[std::size_t(i)] = c.xLevels ? 0.9f * float(level(rng)) / float(c.xLevels) : 0.001f * float(i + 1);
            if (i < c.bigRun) x0[std::size_t(i)] = 0.5f;
            y[std::size_t(i)] = float(i % 13) / 4 + (c.yZeros ? 0.f : 0.1f);
            if (c.yZeros == 2 && i % 26 == 13) y[std::size_t(i)] = -0.f;
        }
        x0 = Shuffled(x0, 5);
        std::vector<float> x = x0;
        EqualCountBinFit(x, y, c.n, 20, 10, c.mode);
        // The reference: rows sorted by the insertion passes, walked with the
        // fit's own bin maps.
        std::vector<float> rows;
        for (int i = 0; i < c.n; ++i) rows.insert(rows.end(), {x0[std::size_t(i)], y[std::size_t(i)], float(i + 1), 0});
        SortRecords(rows, 4, 1, c.n, -1);
        if (c.mode == 1) {
            SortRecords(rows, 4, 2, c.n, -1);
            SortRecords(rows, 4, 1, c.n, -1);
        }
        std::vector<float> want = x0;
        int bin = 1;
        for (int r = 0; r < c.n; ++r) {
            const float xr = rows[std::size_t(4 * r)];
            if (xr > BinnedFit.XEdges(std::size_t(bin + 1)) && bin < BinnedFit.BinCount) ++bin;
            float fitted = BinnedFit.Slopes(std::size_t(bin)) * xr + BinnedFit.Intercepts(std::size_t(bin));
            if (fitted < 1e-8f) fitted = 0;
            want[std::size_t(rows[std::size_t(4 * r + 2)]) - 1] = fitted;
        }
        EXPECT_EQ(0, std::memcmp(x.data(), want.data(), x.size() * sizeof(float)));
    }
}

// More bins than the old 500-element edge rows held.
TEST_F(BinnedFits, ManyBinsGiveAscendingEdges) {
    for (int mode : {4, 3}) {
        SCOPED_TRACE(mode);
        BinnedFit.FitMode = mode;
        BinnedFit.BinCount = 600;
        TargetQuantileEdges(0, mode == 4 ? 4.5f : 1);
        for (std::size_t j = 2; j <= 601; ++j) ASSERT_LE(BinnedFit.TargetEdges(j - 1), BinnedFit.TargetEdges(j)) << j;
    }
}

// A bin area the integrals can never come within 1e-6 of (here the density
// overflows, so every comparison fails): each edge search still ends.
TEST_F(BinnedFits, EdgeSearchIsBounded) {
    BinnedFit.FitMode = 31;
    BinnedFit.BinCount = 4;
    TargetQuantileEdges(-200, 1);
    EXPECT_EQ(BinnedFit.TargetEdges(1), -200.f);
    EXPECT_EQ(BinnedFit.TargetEdges(5), 1.f);
    for (std::size_t j = 2; j <= 4; ++j) {
        EXPECT_GE(BinnedFit.TargetEdges(j), -200.f);
        EXPECT_LE(BinnedFit.TargetEdges(j), 1.f);
    }
}

TEST_F(BinnedFits, SampleOfTheTargetDensityKeepsItsValues) {
    std::mt19937 rng(42);
    std::uniform_real_distribution<double> u(0, 1);
    const int n = 20000;
    std::vector<float> x(n), y(n, 0.f);
    for (float& v : x) v = float(std::sqrt(-std::log(1 - u(rng)))); // density 2x exp(-x^2)
    const std::vector<float> x0 = x;
    EqualCountBinFit(x, y, n, 50, 30, 4);
    EXPECT_EQ(BinnedFit.BinCount, 50);
    // The last bin stretches the largest sampled value onto the end of the
    // target interval (4.5); below it the map is close to the identity.
    double worst = 0;
    for (int i = 0; i < n; ++i)
        if (x0[std::size_t(i)] < BinnedFit.XEdges(50)) {
            worst = std::max(worst, double(std::fabs(x[std::size_t(i)] - x0[std::size_t(i)])));
        }
    EXPECT_LT(worst, 0.05);
}

TEST_F(BinnedFits, SmallFittedValuesBecomeZeroAndEqualValuesShareABin) {
    std::vector<float> x, y;
    for (int i = 1; i <= 100; ++i) x.push_back(0.01f * float(i));
    x[10] = x[9]; // rows 10 and 11 hold one value, straddling the first edge
    y.assign(x.size(), 0);
    const std::vector<float> x0 = x;
    EqualCountBinFit(x, y, 100, 10, 5, 3);
    EXPECT_EQ(x[0], 0.f); // the smallest x maps onto the lower end of the target
    EXPECT_EQ(BinnedFit.XEdges(2), x0[9]);
    EXPECT_EQ(x[9], x[10]);
    EXPECT_NEAR(x[9], BinnedFit.TargetEdges(2), 1e-6);
    for (float v : x) EXPECT_GE(v, 0.f);
}

TEST_F(BinnedFits, SplineReproducesACubicWithExactEndSlopes) {
    const std::vector<float> xa = {-2, -1, 0, 0.5f, 1.5f, 2};
    std::vector<float> ya, y2(6);
    auto f = [](float t) { return t * t * t - 2 * t; };
    for (float t : xa) ya.push_back(f(t));
    SplineSecondDerivatives(xa, ya, 6, 10, 10, y2); // f'(+-2) = 10
    for (std::size_t i = 0; i < 6; ++i) EXPECT_NEAR(y2[i], 6 * xa[i], 1e-4);
    for (float t : {-1.7f, -0.3f, 0.2f, 1.1f, 1.9f}) {
        SCOPED_TRACE(t);
        float v = 0;
        SPLINT(xa, ya, y2, 6, t, v);
        EXPECT_NEAR(v, f(t), 1e-5);
    }
    SplineSecondDerivatives(xa, ya, 6, 1e31f, 1e31f, y2);
    EXPECT_EQ(y2[0], 0.f);
    EXPECT_EQ(y2[5], 0.f);
}

TEST_F(BinnedFits, SplineTargetIntegratesAndBadKnotsStop) {
    BinnedFit.KnotX = {-2, -1, 0, 1, 2};
    BinnedFit.KnotY = {3, 4, 5, 6, 7}; // a line: the natural spline is exact
    EXPECT_NEAR(QSIMP(-2, 2), 20, 1e-4);
    BinnedFit.FitMode = 0;
    BinnedFit.BinCount = 4;
    TargetQuantileEdges(-2, 2);
    // Equal areas under 5 + x: edge e with e^2 / 2 + 5e + 8 = 5j.
    for (int j = 1; j < 4; ++j) {
        const double e = -5 + std::sqrt(25 - 2 * (8 - 5.0 * j));
        EXPECT_NEAR(BinnedFit.TargetEdges(std::size_t(j + 1)), e, 2e-3) << j;
    }
    ThrowOnFatalStop();
    const std::vector<float> xa = {0, 1, 2, 2}, ya = {0, 1, 2, 3}, y2(4, 0.f);
    try {
        (void)SPLINT(xa, ya, y2, 4, 2.5f);
        ADD_FAILURE() << "no stop";
    } catch (const FatalStopCalled& s) {
        EXPECT_EQ(s.text, "Bad XA in SPLINT");
    }
}

TEST_F(BinnedFits, BesselDensityIsContinuousAcrossTheScaledRange) {
    BinnedFit.BesselA = 0.5f;
    BinnedFit.BesselB = 1.0f;
    // 2x(x + a) = 3.75 at x = 1.1504...: the two branches must agree there.
    const float x0 = (-0.5f + std::sqrt(0.25f + 7.5f)) / 2;
    EXPECT_NEAR(BesselDensity(x0 - 1e-4f), BesselDensity(x0 + 1e-4f), 1e-3);
    EXPECT_GT(BesselDensity(1), 0.f);
}

TEST_F(BinnedFits, WorkTableComesFromTheInstalledProvider) {
    std::vector<float> shared;
    int asked = -1;
    SetFitTableProvider([&](int rows) {
        asked = rows;
        shared.assign(std::size_t(rows) * 4, 0.f);
        return shared.data();
    });
    std::vector<float> x = {5, 1, 4, 2, 3, 6}, y = {60, 10, 40, 20, 30, 50};
    EqualCountBinFit(x, y, 6, 2, 1, 1);
    SetFitTableProvider(nullptr);
    EXPECT_EQ(asked, 6);
    // Rows sorted by x, each with its fitted value and its position.
    for (int r = 0; r < 6; ++r) {
        EXPECT_EQ(shared[std::size_t(4 * r)], float(r + 1));
        EXPECT_EQ(x[std::size_t(shared[std::size_t(4 * r + 2)]) - 1], shared[std::size_t(4 * r + 3)]);
    }
    EXPECT_TRUE(BinnedFit.Rows.empty());
}
