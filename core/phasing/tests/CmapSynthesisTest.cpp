// The neighbourhood maximum of a map point and the C-map synthesis.
#include "core/maps/tests/MapsTestSupport.h"

#include <cmath>
#include <random>

#include "core/crystal/SpaceGroupSymbol.h"
#include "core/phasing/CmapSynthesis.h"
#include "core/util/MathHelpers.h"

using namespace vek;
using namespace mapstest;

namespace {

class CmapTest : public MapsTest {
protected:
    void TearDown() override {
        CmapServices.Reset();
        for (auto* a : {&Riflessi.eObs})
            if (a->allocated()) a->Release();
        MapsTest::TearDown();
    }
};

TEST_F(CmapTest, NeighbourhoodMaximumByMode) {
    MapGrids.MapGrid = {4, 4, 4};
    Grid3 map;
    ASSERT_EQ(map.Allocate(4, 4, 4), 0);
    auto at = [&](int i, int j, int k) -> float& { return map.data()[i + 4 * (j + 4 * k)]; };
    map.fill(-5.0f);
    at(2, 0, 0) = -3.0f;  // the centre
    at(2, 3, 3) = -1.0f;  // diagonal of the plane i = 2, across two faces
    at(1, 0, 3) = -2.0f;  // diagonal of the plane j = 0
    at(1, 3, 0) = -0.5f;  // diagonal of the plane k = 0
    at(3, 1, 1) = 9.0f;   // a corner neighbour: never in mode 0
    const struct {
        int mode;
        float expected;
    } cases[] = {{1, -1.0f}, {2, -2.0f}, {3, -0.5f}, {0, 0.0f}, {-3, 0.0f}, {4, 0.0f}, {7, 0.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        EXPECT_FLOAT_EQ(NeighbourhoodMaximum(map, 2, 0, 0, c.mode), c.expected);
    }
    // Mode 0 reaches the face and edge neighbours across the faces.
    at(2, 3, 0) = 4.0f;  // face neighbour (j - 1 wraps to 3)
    EXPECT_FLOAT_EQ(NeighbourhoodMaximum(map, 2, 0, 0, 0), 4.0f);
    at(2, 3, 3) = 6.0f;  // edge neighbour (j - 1, k - 1)
    EXPECT_FLOAT_EQ(NeighbourhoodMaximum(map, 2, 0, 0, 0), 6.0f);
    EXPECT_FLOAT_EQ(NeighbourhoodMaximum(map, 2, 0, 0, 4), 0.0f);
}

TEST_F(CmapTest, BinSizeOfTheRecalibration) {
    const struct {
        int n, g, size, count;
    } cases[] = {
        {100, 101, 10, 10},    // no reflection below 1.2: g = n + 1
        {100, 26, 2, 50},      // 25 strong ones ahead of the first weak one
        {10000, 26, 2, 498},   // at most 498 bins
        {100, 5, 1, 100},      // fewer than ten strong: one a bin, not a division by zero
        {0, 1, 1, 0},          // no reflections
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.n << " " << c.g);
        int32_t m = 0, b = 0;
        CmapBinning(c.n, c.g, m, b);
        EXPECT_EQ(m, c.size);
        EXPECT_EQ(b, c.count);
    }
}

// The C-map before its damping is the zero-phase synthesis of w |E| X in
// P -1 of the listed reflections; the group, the phases and the weights
// are as the routine says afterwards.
TEST_F(CmapTest, ZeroPhaseSynthesisInPMinusOne) {
    SetCellEdges(9.0f, 10.0f, 11.0f);
    InterpretGroup("p 21 21 21");
    const int m = 4;
    std::vector<Vec3i> hkl = UniqueIndices(OpsP212121(), m);
    const int n = static_cast<int>(hkl.size());
    ASSERT_GT(n, 40);
    Riflessi.hkl.Allocate(3, n);
    Riflessi.eObs.Allocate(n, 0.0f);
    Riflessi.fCalc.Allocate(n, 0.0f);
    Riflessi.phaseWeight.Allocate(n, 0.0f);
    Riflessi.phaseCurrent.Allocate(n, 77);
    Riflessi.phaseCode.Allocate(n, 1);
    std::mt19937 gen(3);
    std::uniform_real_distribution<float> u(0.0f, 1.0f);
    for (int i = 1; i <= n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        for (int c = 1; c <= 3; ++c) Riflessi.hkl(static_cast<std::size_t>(c), ui) = hkl[ui - 1](c);
        Riflessi.eObs(ui) = 3.0f - 2.8f * static_cast<float>(i - 1) / static_cast<float>(n);  // decreasing
        Riflessi.fCalc(ui) = i == 7 ? 0.0f : 0.2f + 2.0f * u(gen);
    }
    ReflectionCounts.nrefl = n;
    ReflectionCounts.SizeClass = 2;
    ReflectionCounts.HklMax[0] = ReflectionCounts.HklMax[1] = ReflectionCounts.HklMax[2] = m;
    MapModule.GridStep = -0.4f;
    ChooseFftGrid();
    AllocMappa(2);
    AllocMappa(1);
    const int32_t opsBefore = SymmetryData.opCount;
    const std::string symbolBefore = SymmetryData.symbol;
    Grid3 undamped;
    int damped = 0, filtered = 0;
    CmapServices.DampOriginPeaks = [&](int32_t mode) {
        EXPECT_EQ(mode, 1);
        undamped = Mappa.MapCurrent;
        ++damped;
    };
    CmapServices.SnipMap = [&](Grid3&, int32_t factor) {
        EXPECT_EQ(factor, 2);
        ++filtered;
    };
    ComputeCmap();
    EXPECT_EQ(damped, 1);
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(SymmetryData.opCount, opsBefore);
    EXPECT_EQ(SymmetryData.symbol, symbolBefore);
    for (int i = 1; i <= n; ++i) {
        const auto ui = static_cast<std::size_t>(i);
        EXPECT_EQ(Riflessi.phaseCurrent(ui), 0);
        const float x = Riflessi.fCalc(ui);
        EXPECT_NEAR(Riflessi.phaseWeight(ui), BesselRatio(0.5f * Riflessi.eObs(ui) * x), 1e-6f);
    }
    EXPECT_EQ(Riflessi.fCalc(7), 0.0f);  // not above 1e-10: kept, coefficient 0
    // The direct cosine sum over h and -h at every grid point.
    const auto& g = MapGrids.MapGrid;
    double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    const double N = static_cast<double>(g[0]) * g[1] * g[2];
    for (int k = 0; k < g[2]; ++k)
        for (int j = 0; j < g[1]; ++j)
            for (int i = 0; i < g[0]; ++i) {
                double rho = 0;
                for (int r = 1; r <= n; ++r) {
                    const auto ur = static_cast<std::size_t>(r);
                    const double c = Riflessi.phaseWeight(ur) * Riflessi.eObs(ur) * Riflessi.fCalc(ur);
                    const Vec3i& h = hkl[ur - 1];
                    rho += 2.0 * c * std::cos(2.0 * M_PI * (h(1) * i / double(g[0]) + h(2) * j / double(g[1]) + h(3) * k / double(g[2])));
                }
                const double v = undamped.data()[i + g[0] * (j + g[1] * k)];
                sx += rho;
                sy += v;
                sxx += rho * rho;
                syy += v * v;
                sxy += rho * v;
            }
    const double cc = (sxy / N - sx / N * sy / N) /
                      std::sqrt((sxx / N - sx / N * sx / N) * (syy / N - sy / N * sy / N));
    EXPECT_GT(cc, 0.999);
    // Without the Patterson steps both are said to be missing.
    CmapServices.Reset();
    ComputeCmap();
    EXPECT_NE(Listing().find("Origin-peak damping of the C-map: not available in this build"), std::string::npos);
    EXPECT_NE(Listing().find("Background filter of the C-map: not available in this build"), std::string::npos);
}

} // namespace

namespace {

TEST(RankLevelsTest, LevelsByRankOfTheKeys) {
    // Every value below 1e-6: both arrays cleared.
    {
        std::vector<float> a{0.0f, 1e-7f, 0.0f}, b{3.0f, 2.0f, 1.0f};
        RankLevels(3, a.data(), b.data());
        EXPECT_EQ(a, (std::vector<float>{0, 0, 0}));
        EXPECT_EQ(b, (std::vector<float>{0, 0, 0}));
    }
    // 100 distinct keys: the two largest get 1.0, the next 0.95, none
    // below 0.05, and the levels never rise as the keys fall.
    std::vector<float> a(100, 1.0f), b(100);
    for (int i = 0; i < 100; ++i) b[static_cast<std::size_t>(i)] = 0.01f * static_cast<float>((i * 37) % 100);
    a[5] = 0.0f;  // left out: both cleared
    const std::vector<float> keys = b;
    RankLevels(100, a.data(), b.data());
    EXPECT_EQ(a[5], 0.0f);
    EXPECT_EQ(b[5], 0.0f);
    std::vector<std::pair<float, float>> byKey;
    for (std::size_t i = 0; i < 100; ++i)
        if (i != 5) byKey.push_back({keys[i], a[i]});
    std::sort(byKey.begin(), byKey.end(), [](auto x, auto y) { return x.first > y.first; });
    EXPECT_FLOAT_EQ(byKey[0].second, 1.0f);
    EXPECT_FLOAT_EQ(byKey[1].second, 1.0f);
    EXPECT_FLOAT_EQ(byKey[2].second, 0.95f);
    for (std::size_t i = 1; i < byKey.size(); ++i) {
        EXPECT_LE(byKey[i].second, byKey[i - 1].second + 1e-6f) << i;
        EXPECT_GE(byKey[i].second, 0.05f - 1e-6f);
    }
    EXPECT_NEAR(byKey.back().second, 0.05f, 1e-6f);
}

} // namespace
