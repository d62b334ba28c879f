// The final R statistic tables against hand-worked sums.
#include "core/refine/FinalRStatistics.h"

#include "core/util/Listing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace vek {
namespace {

std::string Tables(const std::vector<RStatReflection>& refl, int stored, float dMin) {
    const std::string path = ::testing::TempDir() + "final_r_tables.txt";
    std::FILE* f = std::fopen(path.c_str(), "w");
    AttachUnit(6, f);
    FinalRStatisticTables(refl, stored, dMin);
    AttachUnit(6, nullptr);
    std::fclose(f);
    std::ifstream t(path);
    return std::string((std::istreambuf_iterator<char>(t)), std::istreambuf_iterator<char>());
}

float S2(double d) { return static_cast<float>(0.25 / (d * d)); }

// Sums of Fo 100, Fc 100 (scale 1): a reflection at 12 A with Fo 10 sigma
// 1 (all classes, D 2), one at 1.5 A with Fo 30 at 10 sigma (D 6), one at
// 0.85 A with Fo 60 below sigma (only "All", D 4; its shell's R 6.67 %).
// Shells run down to 0.80-0.70 for data to 0.85 A; the empty ones are not
// printed but the cumulative count runs on; 10 reflections stored.
TEST(FinalRStatistics, ClassesAndShellsFromHandWorkedSums) {
    const std::vector<RStatReflection> refl = {
        {10, 1, 12, S2(12.0)}, {30, 3, 24, S2(1.5)}, {60, 70, 64, S2(0.85)}};
    const std::string out = Tables(refl, 10, 0.85f);
    for (const char* line : {"                    Final R% statistic\n",
                             " Sigma         1       2       3       4       5     All\n",
                             " R%        20.00   20.00   20.00   20.00   20.00   12.00\n",
                             " Number        2       2       2       2       2       3\n",
                             "  %           20      20      20      20      20     100\n",
                             " up  to    10.00    20.00    20.00         1         1\n",
                             "   1.60     1.40    20.00    20.00         1         2\n",
                             "   0.90     0.80     6.67    12.00         1         3\n"}) {
        SCOPED_TRACE(line);
        EXPECT_NE(out.find(line), std::string::npos) << out;
    }
    EXPECT_EQ(out.find("   0.80     0.70"), std::string::npos) << out;
}

// The scale k = sum Fc / sum Fo; a shell above 100 % prints 100.00 while
// the low-resolution row is not capped; no reflection at all prints zeros.
TEST(FinalRStatistics, ScaleCapsAndEmptyData) {
    const std::vector<RStatReflection> refl = {{10, 1, 50, S2(20.0)}, {10, 1, 0, S2(3.5)}};
    // k = 50 / 20 = 2.5: F = 25 each, D = 25 and 25.
    const std::string out = Tables(refl, 2, 3.5f);
    EXPECT_NE(out.find(" up  to    10.00   100.00   100.00         1         1\n"), std::string::npos) << out;
    EXPECT_NE(out.find("   4.00     3.00   100.00   100.00         1         2\n"), std::string::npos) << out;
    const std::vector<RStatReflection> far = {{10, 1, 40, S2(20.0)}};
    EXPECT_NE(Tables(far, 1, 5.0f).find(" up  to    10.00     0.00     0.00         1         1\n"), std::string::npos);
    const std::string none = Tables({}, 0, 1.0f);
    EXPECT_NE(none.find(" R%         0.00    0.00    0.00    0.00    0.00    0.00\n"), std::string::npos) << none;
    EXPECT_NE(none.find(" up  to    10.00     0.00     0.00         0         0\n"), std::string::npos) << none;
}

} // namespace
} // namespace vek
