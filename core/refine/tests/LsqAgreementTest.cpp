// The agreement analysis of the last refinement: equal-count groups, the
// range tables, and the parity classes and zones of the indices.
#include "core/refine/LsqAgreement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "ListingCapture.h"

using namespace vek;

namespace {

TEST(EqualCountGroups, CountsStartsAndBoundaries) {
    struct Case {
        int n, given, maxGroups;
        int groups;
        std::vector<int> starts; // empty: not checked
    };
    const std::vector<Case> cases = {
        {1000, 0, 120, 9, {1, 112, 223, 334, 445, 556, 667, 778, 889, 1001}},
        {100000, 0, 120, 120, {}},
        {17, 8, 120, 8, {1, 3, 5, 7, 9, 11, 13, 15, 18}},
        {100000, 5, 120, 5, {1, 20001, 40001, 60001, 80001, 100001}},
        {50, 0, 6, 8, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.n);
        std::vector<float> values(static_cast<std::size_t>(c.n));
        for (int p = 1; p <= c.n; ++p)
            values[static_cast<std::size_t>(p - 1)] = static_cast<float>(p);
        int g = c.given;
        std::vector<int> starts;
        std::vector<float> limits;
        EqualCountGroups(0, g, c.maxGroups, 120, c.n, values, starts, limits);
        EXPECT_EQ(g, c.groups);
        ASSERT_EQ(starts.size(), static_cast<std::size_t>(g + 1));
        EXPECT_EQ(starts.front(), 1);
        EXPECT_EQ(starts.back(), c.n + 1);
        if (!c.starts.empty())
            EXPECT_EQ(starts, c.starts);
        ASSERT_EQ(limits.size(), static_cast<std::size_t>(g + 1));
        EXPECT_EQ(limits.front(), 1.0f);
        EXPECT_EQ(limits.back(), static_cast<float>(c.n));
    }
    // N = 17 in 8 groups: boundaries at positions 1, 4, 6, ..., 16, 17; the
    // second ordering takes the position after each start.
    std::vector<float> values(17);
    for (int p = 1; p <= 17; ++p)
        values[static_cast<std::size_t>(p - 1)] = static_cast<float>(p);
    int g = 8;
    std::vector<int> starts;
    std::vector<float> limits;
    EqualCountGroups(0, g, 120, 120, 17, values, starts, limits);
    EXPECT_EQ(limits, (std::vector<float>{1, 4, 6, 8, 10, 12, 14, 16, 17}));
    EqualCountGroups(1, g, 120, 120, 17, values, starts, limits);
    EXPECT_EQ(limits, (std::vector<float>{1, 4, 6, 8, 10, 12, 14, 16, 17}));
}

class LsqAgreementTables : public ::testing::Test {
  protected:
    void SetUp() override { LsqAgreementSet.Reset(); }
    void TearDown() override { LsqAgreementSet.Reset(); }
};

TEST_F(LsqAgreementTables, WithoutARefinementNothingIsMadeUp) {
    int32_t status = 0;
    const std::string out = ListingOf([&] { PrintWeightDistribution(status); });
    EXPECT_EQ(status, -1);
    EXPECT_NE(out.find(" Agreement analysis"), std::string::npos);
    EXPECT_NE(out.find("run the least squares first"), std::string::npos);
    EXPECT_EQ(out.find("R(F)%"), std::string::npos);
}

// 1000 reflections of a made-up set: nine ranges whose running total ends
// at 1000, the whole-set R and wR as summed here, and each reflection in
// its parity class, zone and sub-class.
TEST_F(LsqAgreementTables, RangesClassesAndZones) {
    auto& rows = LsqAgreementSet.Rows;
    double sumD = 0, sumFo = 0, sumWd2 = 0, sumWfo2 = 0;
    int zone0k0Odd = 0, gug = 0, hkl = 0;
    for (int i = 0; i < 1000; ++i) {
        AgreementReflection x;
        const int kind = i % 5;
        x.h = kind == 0 ? 0 : 1 + i % 7;
        x.k = 1 + i % 4;
        x.l = kind == 0 || kind == 1 ? 0 : 1 + i % 3;
        x.fo = 10.0f + static_cast<float>((i * 37) % 1000) * 0.1f;
        x.fc = x.fo * (1.0f + 0.05f * std::sin(static_cast<float>(i)));
        x.sigma = 1.0f;
        x.s2 = 0.01f + static_cast<float>((i * 53) % 1000) * 0.0003f;
        x.sqrtW = 1.0f / (1.0f + 0.01f * x.fo);
        rows.push_back(x);
        const double d = std::fabs(static_cast<double>(x.fo) - x.fc), w = static_cast<double>(x.sqrtW) * x.sqrtW;
        sumD += d;
        sumFo += x.fo;
        sumWd2 += w * d * d;
        sumWfo2 += w * x.fo * x.fo;
        if (x.h == 0 && x.l == 0 && x.k % 2 == 1)
            ++zone0k0Odd;
        if (x.h % 2 == 0 && x.k % 2 == 1 && x.l % 2 == 0)
            ++gug;
        if (x.h != 0 && x.k != 0 && x.l != 0)
            ++hkl;
    }
    int32_t status = 1;
    const std::string out = ListingOf([&] { AgreementVectors(status); });
    EXPECT_EQ(status, 0);
    char line[128];
    std::snprintf(line, sizeof line, "  R(F)%%.....%7.2f\n wR(F^2)%%...%7.2f\n", 100.0 * sumD / sumFo,
                  100.0 * std::sqrt(sumWd2 / sumWfo2));
    EXPECT_NE(out.find(line), std::string::npos) << out;
    // Nine Fo ranges and nine resolution ranges, each ending at 1000.
    std::istringstream lines(out);
    std::string l;
    int rows1000 = 0, ranges = 0;
    while (std::getline(lines, l)) {
        if (l.size() > 16 && l.substr(6, 10) == "      1000")
            ++rows1000;
        if (l.find(" - ") != std::string::npos && l.size() == 74)
            ++ranges;
    }
    EXPECT_EQ(rows1000, 4); // last range and all-reflection row of each table
    EXPECT_EQ(ranges, 20);  // 9 + 1 per table
    auto count = [&](const char* label) {
        const auto at = out.find(std::string("   ") + label + " ");
        if (at == std::string::npos)
            return -1;
        return std::stoi(out.substr(at + 7, 8));
    };
    EXPECT_EQ(count("0u0"), zone0k0Odd) << out;
    EXPECT_EQ(count("gug"), gug);
    EXPECT_EQ(count("hkl"), hkl);
    EXPECT_EQ(count("h00"), -1); // an empty zone prints no row
    EXPECT_NE(out.find(" wd2 = w*(Fo-Fc)^2 "), std::string::npos);
}

} // namespace
