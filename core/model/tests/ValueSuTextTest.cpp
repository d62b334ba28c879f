// Value(su) texts: the decimals follow the s.u., the decimal point stays
// in its column, and the s.u. is written in units of the last digit.
#include "core/model/ValueSuText.h"

#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

TEST(ValueSuText, DecimalsFollowTheUncertainty) {
    const struct {
        float value, su;
        int decimals, decimalsWithoutSu;
        bool fixed;
        const char* text;
    } cases[] = {
        {10.12345f, 0.0023f, 3, 3, false, "10.123(2)"},
        {10.12345f, 0.00023f, 3, 3, false, "10.1235(2)"},
        {10.12345f, 0.023f, 3, 3, false, "10.12(2)"},
        {0.5f, 0.0096f, 3, 3, false, "0.50(1)"},
        // 0.96 reaches ten units with one decimal: one unit, and the
        // integer part as written (not rounded), as with 1.3.
        {12.7f, 0.96f, 3, 3, false, "12(1)"},
        {12.7f, 1.3f, 3, 3, false, "12(1)"},
        {1.5f, 2.34f, 2, 2, true, "1.50(234)"},
        {1.0f, 0.0f, 3, 3, false, "1.000"},
        {10.12345f, -0.0023f, 3, 3, false, "10.123(2)"},
        {-0.00004f, 0.0f, 4, 4, false, "-0.0000"},
        {0.99996f, 0.0f, 4, 4, false, "1.0000"},
        {-0.1234f, 0.0005f, 4, 4, false, "-0.1234(5)"},
        {1.5f, 0.001f, 2, 2, true, "1.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string buffer(40, ' ');
        FormatValueSu(c.value, c.su, c.decimals, c.decimalsWithoutSu, 1, c.fixed, buffer, 20);
        const auto first = buffer.find_first_not_of(' ');
        const auto last = buffer.find_last_not_of(' ');
        ASSERT_NE(first, std::string::npos);
        EXPECT_EQ(buffer.substr(first, last - first + 1), c.text);
        // The decimal point (or, without one, the parenthesis) stays in
        // column END - decimals.
        const auto point = buffer.find('.');
        const auto column = point != std::string::npos ? point + 1 : buffer.find('(') + 1;
        EXPECT_EQ(static_cast<int>(column), 20 - c.decimals);
    }
}

TEST(ValueSuText, LeftJustifiedTextAndLength) {
    // A text shorter than the buffer still receives the value.
    std::string text(12, 'x');
    EXPECT_EQ(ValueSuText(10.12345f, 0.0023f, 3, text), 9);
    EXPECT_EQ(text, "10.123(2)   ");
    std::string wide;
    EXPECT_EQ(ValueSuText(2.5f, 0.0f, 2, wide), 4);
    EXPECT_EQ(wide, "2.50" + std::string(36, ' '));
}

TEST(ValueSuText, IntegerDigits) {
    std::string buffer(10, ' ');
    int column = 4;
    PutIntegerDigits(column, -12, buffer);
    EXPECT_EQ(buffer.substr(0, 4), " -12");
    EXPECT_EQ(column, 1);
    column = 8;
    PutIntegerDigits(column, 0, buffer);
    EXPECT_EQ(buffer[7], '0');
    EXPECT_EQ(column, 7);
}

} // namespace
} // namespace vek
