#include <gtest/gtest.h>

#include "PhasingTestSupport.h"

#include <cstdio>
#include <string>
#include <vector>

#include "core/phasing/TangentSignCodes.h"
#include "core/util/Listing.h"

namespace vek {
namespace {

class SignCodesTest : public PhasingListingTest {
protected:
    void SetUp() override {
        SignCodes.Reset();
        PhasingListingTest::SetUp();
    }
    void TearDown() override {
        PhasingListingTest::TearDown();
    }
};

TEST_F(SignCodesTest, GeneratorRowsAndCombinations) {
    int32_t rows = 0, count = 0, status = 0;
    std::vector<int32_t> g;
    ASSERT_TRUE(FillCodeGenerator(rows, 24, g));
    EXPECT_EQ(rows, 12);
    // Row 1 is R1 then R2; row 12 is R12 then R13.
    const std::vector<int32_t> row1{0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 1, 1, 1, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::vector<int32_t>(g.begin(), g.begin() + 24), row1);
    EXPECT_EQ(g[11 * 24 + 12], 0);  // R13 starts with 0
    EnumerateCodewords(count, 24, rows, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(count, 4096);
    const auto& t = SignCodes.CodewordTable;
    for (int j = 0; j < 24; ++j) {
        EXPECT_EQ(t[0][static_cast<std::size_t>(j)], 0);                       // no row selected
        EXPECT_EQ(t[2048][static_cast<std::size_t>(j)], row1[static_cast<std::size_t>(j)]);  // the top bit: row 1
        // Combination 2048 + 1: rows 1 and 12 added modulo 2.
        EXPECT_EQ(t[2049][static_cast<std::size_t>(j)], (row1[static_cast<std::size_t>(j)] + g[static_cast<std::size_t>(11 * 24 + j)]) % 2);
    }
    const std::string s = Listing();
    const auto at = s.find(" dop -->");
    ASSERT_NE(at, std::string::npos);
    EXPECT_NE(s.substr(at, s.find('\n', at) - at).find("4096"), std::string::npos);
    EXPECT_NE(s.find("matcomb   0   1   1"), std::string::npos);
}

TEST_F(SignCodesTest, LengthsWithoutAGenerator) {
    int32_t rows = 0, count = -5, status = 0;
    EnumerateCodewords(count, 20, rows, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(count, -5);
    EXPECT_NE(Listing().find("codice non inserito"), std::string::npos);
    EnumerateCodewords(count, 0, rows, status);
    EXPECT_EQ(status, 0);
    EXPECT_NE(Listing().find("no reflections found"), std::string::npos);
    std::vector<int32_t> g;
    EXPECT_TRUE(FillCodeGenerator(rows, 23, g));
    EXPECT_EQ(g[11 * 23 + 12], 0);  // past the table: zeros
}

} // namespace
} // namespace vek
