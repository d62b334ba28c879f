// Map statistics, histogram levels against the sorted map values,
// correlation, and the modification of a map by its type.
#include "MapsTestSupport.h"

#include <algorithm>
#include <random>

#include "core/maps/MapLevels.h"
#include "core/maps/MapModification.h"
#include "core/maps/MapStatistics.h"

namespace mapstest {
namespace {

class MapStatisticsTest : public MapsTest {
protected:
    void SetUp() override {
        MapsTest::SetUp();
        MapLevels.Reset();
        MapHistogram.Reset();
        MapModification.Reset();
    }
    static std::vector<float> RandomMap(std::size_t n, unsigned seed) {
        std::mt19937 gen(seed);
        std::normal_distribution<float> d(3.0f, 10.0f);
        std::vector<float> m(n);
        for (float& v : m) v = d(gen);
        return m;
    }
};

TEST_F(MapStatisticsTest, LevelsLieWithinOneBinOfTheSortedValues) {
    const int nx = 30, ny = 24, nz = 20;
    const std::vector<float> map = RandomMap(static_cast<std::size_t>(nx * ny * nz), 11);
    std::vector<float> sorted = map;
    std::sort(sorted.begin(), sorted.end());
    const auto n = static_cast<int64_t>(sorted.size());
    for (double share : {0.01, 0.05, 0.3}) {
        SCOPED_TRACE(share);
        const auto npos = static_cast<int64_t>(share * static_cast<double>(n));
        MapHistogramThresholds(0, map.data(), nullptr, nx, ny, nz, npos, npos);
        // The counts divide the range into 500 bins and the levels into 501:
        // a level may lie a bin and a half from the value it stands for.
        const float bin = 1.5f * (sorted.back() - sorted.front()) / 500.0f;
        EXPECT_NEAR(MapLevels.DensityLevelPos, sorted[static_cast<std::size_t>(n - npos)], bin);
        EXPECT_NEAR(MapLevels.DensityLevelNeg, sorted[static_cast<std::size_t>(npos - 1)], bin);
    }
    double mean = 0;
    for (float v : map) mean += v;
    mean /= static_cast<double>(n);
    EXPECT_NEAR(MapLevels.MapMean, mean, 1e-4);
    EXPECT_FLOAT_EQ(MapLevels.MapMinimum, sorted.front());
    EXPECT_FLOAT_EQ(MapLevels.MapMaximum, sorted.back());
    // More points than the map has: the levels stay.
    const float before = MapLevels.DensityLevelPos;
    MapHistogramThresholds(0, map.data(), nullptr, nx, ny, nz, n + 1, 0);
    EXPECT_EQ(MapLevels.DensityLevelPos, before);
    // A constant map: every level is its value.
    const std::vector<float> flat(64, 2.5f);
    MapHistogramThresholds(0, flat.data(), nullptr, 4, 4, 4, 10, 10);
    EXPECT_FLOAT_EQ(MapLevels.DensityLevelPos, 2.5f);
    EXPECT_FLOAT_EQ(MapLevels.DensityLevelNeg, 2.5f);
    EXPECT_FLOAT_EQ(MapLevels.MapSigma, 0.0f);
}

TEST_F(MapStatisticsTest, HistogramReportSplitsProteinAndSolvent) {
    CrystalData.volume = 100.0f;
    const std::vector<float> map = RandomMap(1000, 3);
    std::vector<float> envelope(1000, 0.0f);
    for (std::size_t i = 0; i < 250; ++i) envelope[i] = 100.0f;
    MapHistogram.PrintMapHistogram = 1;
    MapHistogramThresholds(1, map.data(), envelope.data(), 10, 10, 10, 0, 0);
    const std::string out = Listing();
    EXPECT_NE(out.find("  *           HISTOGRAM MAP             *"), std::string::npos);
    EXPECT_NE(out.find(" Protein:     25.0"), std::string::npos) << out;
    EXPECT_NE(out.find(" Solvent:     75.0"), std::string::npos);
    double p = 0, s = 0;
    for (int b = 0; b < 501; ++b) {
        p += MapHistogram.Protein[static_cast<std::size_t>(b)];
        s += MapHistogram.Solvent[static_cast<std::size_t>(b)];
    }
    EXPECT_EQ(p, 250);
    EXPECT_EQ(s, 750);
}

TEST_F(MapStatisticsTest, CorrelationAndPositiveStatistics) {
    MapGrids.MapGrid = {8, 6, 5};
    const std::vector<float> a = RandomMap(240, 5);
    std::vector<float> neg(a.size()), flat(a.size(), 1.0f);
    std::transform(a.begin(), a.end(), neg.begin(), [](float v) { return -v; });
    struct Case {
        const std::vector<float>* other;
        float expected;
    } cases[] = {{&a, 1.0f}, {&neg, -1.0f}, {&flat, 0.0f}};
    for (const Case& c : cases) {
        float r = 9;
        MapCorrelation(a.data(), c.other->data(), r);
        EXPECT_NEAR(r, c.expected, 1e-5);
    }
    float lo = 0, hi = 0, mean = 0, rms = 0;
    MapStatisticsByFlag(1, 8, 6, 5, lo, hi, mean, rms, neg.data());
    std::vector<float> nonPositive(240, -1.0f);
    MapStatisticsByFlag(1, 8, 6, 5, lo, hi, mean, rms, nonPositive.data());
    EXPECT_EQ(hi, -1e25f);
    EXPECT_EQ(lo, 1e25f);
}

TEST_F(MapStatisticsTest, EachTypeModifiesThePointsItsRuleNames) {
    MapLevels.DensityLevelPos = 5.0f;
    MapLevels.DensityLevelNeg = -5.0f;
    const std::vector<float> in{8, 5, 3, 0, -2, -5, -9};
    struct Case {
        int32_t type;
        std::vector<float> out;
        int32_t above, zeroed;
    } cases[] = {
        {1, {8, 5, 0, 0, 0, 0, 0}, 2, 5},
        {2, {8, 5, 3, 0, 0, 0, 0}, 3, 4},
        {3, {8, 5, 0, 0, 0, -3.75f, -6.75f}, 4, 3},
        {33, {8, 5, 0, 0, 0, 5, 9}, 4, 3},
        {4, {8, 5, 0, 0, -2, -5, -9}, 5, 2},
        {6, {8, 5, 3, 0, 2, 5, 0}, 6, 1},
        {7, {8, 5, -3, 0, 2, 5, 9}, 0, 0},
        {10, {8, 5, 3, 0, -2, -5, -9}, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::vector<float> map = in;
        int64_t t = 0, p = 0, q = 0;
        ModifyMapByType(map.data(), static_cast<int64_t>(map.size()), 0.0f, c.type, t, p, q);
        EXPECT_EQ(map, c.out);
        EXPECT_EQ(MapLevels.PointsAboveLevel, c.above);
        EXPECT_EQ(MapLevels.PointsZeroed, c.zeroed);
    }
    // A cut-off truncates first.
    std::vector<float> map = in;
    int64_t t = 0, p = 0, q = 0;
    ModifyMapByType(map.data(), static_cast<int64_t>(map.size()), 6.0f, 2, t, p, q);
    EXPECT_EQ(map[0], 6.0f);
    EXPECT_EQ(t, 1);
}

TEST_F(MapStatisticsTest, PercentagesSetTheLevelAndAMissingShareIsRefused) {
    MapGrids.MapGrid = {50, 50, 40};
    AllocMappa(1);
    const std::vector<float> values = RandomMap(100000, 9);
    std::copy(values.begin(), values.end(), Mappa.MapCurrent.data());
    MapModification.MapModificationType = 1;
    MapModification.PercMap = 0.05f;
    EXPECT_EQ(ModifyMapByPercentage(), 0);
    int64_t kept = 0, above = 0;
    for (std::size_t i = 0; i < Mappa.MapCurrent.size(); ++i) kept += Mappa.MapCurrent.data()[i] != 0.0f;
    for (float v : values) above += v >= MapLevels.DensityLevelPos && v > 0.0f;
    EXPECT_EQ(kept, above);
    EXPECT_NEAR(static_cast<double>(kept), 5000.0, 300.0);
    // No share for a type that needs one: reported, nothing changed, the
    // program goes on.
    std::copy(values.begin(), values.end(), Mappa.MapCurrent.data());
    struct Case {
        int32_t type;
        float perc, neg;
        const char* text;
    } cases[] = {{1, 0.0f, 0.0f, " Error wrong value for PercMap \n"}, {3, 0.05f, 0.0f, " Error wrong value for PercMap_Neg \n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        MapModification.MapModificationType = c.type;
        MapModification.PercMap = c.perc;
        MapModification.PercMap_Neg = c.neg;
        EXPECT_EQ(ModifyMapByPercentage(), -1);
        EXPECT_TRUE(std::equal(values.begin(), values.end(), Mappa.MapCurrent.data()));
        EXPECT_NE(Listing().find(c.text), std::string::npos);
    }
}

} // namespace
} // namespace mapstest
