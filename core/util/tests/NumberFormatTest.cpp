#include "core/util/NumberFormat.h"

#include "core/util/Listing.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <limits>

using namespace vek;

namespace {
std::string RT(double x, int n, const char* form, std::size_t width = 20) {
    std::string out(width, '#');
    RealToText(x, n, form, out);
    return std::string(Trimmed(out));
}

// Captures the records written on a unit.
class UnitCapture {
public:
    explicit UnitCapture(int unit) : unit_(unit), f_(std::tmpfile()) { AttachUnit(unit_, f_); }
    ~UnitCapture() {
        AttachUnit(unit_, nullptr);
        std::fclose(f_);
    }
    std::string Text() {
        std::fflush(f_);
        std::rewind(f_);
        std::string s;
        int c;
        while ((c = std::fgetc(f_)) != EOF) s.push_back(static_cast<char>(c));
        return s;
    }

private:
    int unit_;
    std::FILE* f_;
};
} // namespace

TEST(RealToText, SignificantDigitsInBothForms) {
    struct Case { double x; int n; const char* form; const char* expected; } cases[] = {
        {1234.5678, 6, "F", " 1234.57"},
        {1234.5678, 6, "E", " 1.23457E+03"},
        {-0.00123, 3, "E", "-1.23E-03"},
        {-0.00123, 3, "F", "-0.00123"},
        {99.96, 3, "F", " 100"},
        {99.96, 3, "E", " 1.00E+02"},
        {0.0, 4, "E", " 0.000E+00"},
        {0.0, 4, "F", " 0.000"},
        {-0.0, 4, "F", " 0.000"},
        {5.0e50, 3, "E", " 5.00INF"},
        {5.0e-50, 3, "E", " 5.00-INF"},
        {7.0, 0, "E", " 7.E+00"},
        {7.0, 1, "F", " 7"},
        {0.0512, 3, "F", " 0.0512"},
        {12345, 3, "F", " 12300"},
        {123, 3, "F", " 123"},
        {1234.5678, 6, "e", " 1234.57"},
        {1.0 / 3.0, 20, "E", " 3.3333333333333E-01"},
        {0.1, 3, "F", " 0.100"},
        {1e25, 2, "E", " 1.0E+25"},
        {std::numeric_limits<double>::quiet_NaN(), 2, "F", " 0.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.expected) + " " + c.form);
        EXPECT_EQ(RT(c.x, c.n, c.form), c.expected);
    }
    // The output text is cut to its own length.
    std::string small(4, ' ');
    RealToText(1234.5678, 6, "F", small);
    EXPECT_EQ(small, " 123");
}

TEST(FormatWithEsd, UncertaintyDecidesTheDigits) {
    struct Case { float v, s; const char* expected; } cases[] = {
        {12.3456f, 0.0123f, "12.346(12)"},
        {12.3456f, 0.034f, "12.35(3)"},
        {12.34f, 1.4f, "12.3(14)"},
        {1234.5f, 25.0f, "1235(30)"},
        {1234.5f, 14.0f, "1235(14)"},
        {1.5f, 0.96f, "1.5(10)"},
        {10.0f, 1.96f, "10(2)"},
        {0.25f, 5.0e-7f, "0.2500000(5)"},
        {12.3456f, 0.0f, "12.346       "},
        {-3.5f, 0.2f, "-3.5(2)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatWithEsd(c.v, c.s), c.expected);
    }
    // More than seven decimals: the value alone in 14 characters.
    EXPECT_EQ(FormatWithEsd(0.25f, 1.2e-7f), Padded("0.2500000", 14));
    EXPECT_EQ(FormatWithEsd(2000000.0f, 3.0f), "2000000");
}

TEST(FormatWithEsdField, ValueRoundedToTheLastPlaceOfItsUncertainty) {
    struct Case { float v, s; const char* expected; } cases[] = {
        {12.3456f, 0.0123f, "12.346(12)"},
        {12.3456f, 0.034f, "12.35(3)"},
        {12.34f, 1.4f, "12.3(14)"},
        {1234.5f, 25.0f, "1230(30)"},
        {1234.5f, 14.0f, "1235(14)"},
        {1.5f, 0.96f, "1.5(10)"},
        {-0.0512f, 0.0007f, "-0.0512(7)"},
        {9.9996f, 0.005f, "10.000(5)"},     // rounding carries into a new digit
        {0.001f, 0.05f, "0.00(5)"},          // the value rounds to zero
        {-0.001f, 0.05f, "0.00(5)"},
        {1.0e6f, 25000.0f, "1000000(30000)"},
        {7.0f, 0.1f, "7.00(10)"},
        // No usable uncertainty: the value alone with five digits.
        {12.3456f, 0.0f, "12.346"},
        {12.3456f, -0.5f, "12.346"},
        {12.3456f, std::numeric_limits<float>::quiet_NaN(), "12.346"},
        {1.0e20f, 1.0e-10f, "100000000000000000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        const std::string t = FormatWithEsdField(c.v, c.s);
        EXPECT_EQ(t.size(), 100u);
        EXPECT_EQ(Trimmed(t), c.expected);
    }
}

TEST(ClearModuleText, BlanksTextAndCounter) {
    ModuleText.Text.replace(0, 5, "C1 C2");
    ModuleText.Count = 5;
    ClearModuleText();
    EXPECT_EQ(ModuleText.Text, std::string(150, ' '));
    EXPECT_EQ(ModuleText.Count, 0);
}

TEST(IntToText, DigitsAndTheMostNegativeValue) {
    EXPECT_EQ(IntToText(0), Padded("0", 100));
    EXPECT_EQ(IntToText(-45), Padded("-45", 100));
    EXPECT_EQ(IntToText(INT32_MAX), Padded("2147483647", 100));
    EXPECT_EQ(IntToText(INT32_MIN), Padded("-**********", 100));
}

TEST(FormatReal, NotationsAndOverflow) {
    struct Case { std::string got; const char* expected; } cases[] = {
        {FormatReal(12.0f), "12"},
        {FormatReal(12.0f, 2), "12.00"},
        {FormatReal(12.0f, -2), "12"},
        {FormatReal(12.5f, -2), "12.50"},
        {FormatReal(12.0f, 0), "12."},
        {FormatReal(0.5f), "0.500000"},
        {FormatReal(-0.125f, 2), "-0.13"},
        {FormatReal(1234567.0f, 6), "0.123457E+07"},
        {FormatReal(1234567.0f, 7), "1234567."},
        {FormatReal(-2.5e10f, 3), "-0.250E+11"},
        {FormatReal(3.0e9f), "0.300000E+10"},
        {FormatReal(123456.7f, 9), "**************"},
        {FormatRealPrecise(0.1f), "0.100000"},
        {FormatRealPrecise(0.1f, 1), "0.1000000"},
        {DoubleToText14(1234567.0), "0.123457E+07"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.got, Padded(c.expected, 14));
    }
}

TEST(WriteTableRow, CellsOfTenCharacters) {
    UnitCapture cap(77);
    std::vector<int32_t> ints = {42, 0, 0, 0};
    std::vector<float> reals = {0, 0, 3.14159f, 123456.789f};
    std::vector<std::string> texts = {"", "abc", "", ""};
    WriteTableRow({true, true, true, true}, {1, 3, 23, 24}, &ints, &reals, &texts, 77);
    // Nothing is written without a cell.
    WriteTableRow({false, false}, {1, 3}, &ints, &reals, &texts, 77);
    WriteTableRow({true, true}, {2, 5}, &ints, &reals, &texts, 77);
    std::vector<std::string> longText = {"abcdefghijkl"};
    WriteTableRow({true}, {3}, nullptr, nullptr, &longText, 77);
    EXPECT_EQ(cap.Text(), "42           abc    3.142     123456.789\nabcdefghij\n");
}

TEST(TextTools, ListQuotesKeywordsAndNumbersAfterAPosition) {
    std::vector<std::string> list = {"C1  ", "C1"};
    std::vector<int> excluded = {1};
    EXPECT_EQ(FindTextInList("C1", list, &excluded), 2);
    EXPECT_EQ(FindTextInList("C1", list), 1);
    EXPECT_EQ(FindTextInList("c1", list), 0);
    EXPECT_EQ(FindTextInList("C1", {}), 0);

    EXPECT_EQ(QuoteText(" ab  "), "' ab'");
    EXPECT_EQ(QuoteText("   "), "''");
    struct Strip { const char* in; const char* out; } strips[] = {
        {" 'ab'", "  ab "}, {"'", "'"}, {"'ab", "'ab"}, {"\"ab'", "\"ab'"}, {"\"x\"  ", " x "}, {"   ", ""},
    };
    for (const auto& s : strips) {
        SCOPED_TRACE(s.in);
        EXPECT_EQ(StripQuotes(s.in), s.out);
    }
    EXPECT_TRUE(MatchKeyword("tfac", "TFAC"));
    EXPECT_FALSE(MatchKeyword("TF", "TFAC"));
    EXPECT_TRUE(MatchKeyword("TEMPERATURE", "TEMP  "));
    EXPECT_TRUE(MatchKeyword("anything", "   "));

    const std::string line = "A=  -1.5E3";
    int pos = 2, status = -9;
    float v = 0;
    ReadRealAfter(line, pos, v, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(v, -1.5f);
    EXPECT_EQ(pos, 8);
    pos = 10;
    ReadRealAfter(line, pos, v, status);
    EXPECT_EQ(status, 2);
    pos = 11;
    ReadRealAfter(line, pos, v, status);
    EXPECT_EQ(status, 1);
    ReadRealAfterKey("cell a= 12.5 b=3", "b=", v, status);
    EXPECT_EQ(status, 0);
    EXPECT_FLOAT_EQ(v, 3.0f);
    ReadRealAfterKey("cell a= 12.5", "c=", v, status);
    EXPECT_EQ(status, 2);
}

TEST(SmallerFormatters, Behaviour) {
    EXPECT_EQ(DigitChar(7), '7');
    EXPECT_EQ(DigitChar(10), '*');
    EXPECT_DOUBLE_EQ(DecimalMantissa(-0.0345), -3.45);
    EXPECT_DOUBLE_EQ(RoundToSignificant(12345.0, 2), 12000.0);
    EXPECT_EQ(RoundToSignificant(3.0, 0), 0.0);
    EXPECT_EQ(NameWithIndex("C  ", 12), "C(12)");
    EXPECT_EQ(FindSortedText("c", {"a", "b", "c", "d"}, 4), 3);
    EXPECT_EQ(FindSortedText("e", {"a", "b", "c", "d"}, 4), 0);
    EXPECT_EQ(RealToTextAutoSingle(2.5e9f, 3), Padded("2.50E+09", 11));
    EXPECT_EQ(RealToTextAuto(12.5, 3), Padded("12.5", 11));

    UnitCapture cap(78);
    const std::vector<char> flags = {'c', 'l'};
    WriteBannerBox(78, {"Title", "left"}, &flags);
    const std::string rule = " " + std::string(78, '+');
    EXPECT_EQ(cap.Text(), rule + "\n\n" + std::string(36, ' ') + "Title\n left\n\n" + rule + "\n");
}

TEST(SmallerFormatters, NamesAndLabels) {
    const std::vector<std::string> names = {"C1  ", "O2", "N3 "};
    EXPECT_EQ(JoinNamesWithIndex(names, {1, 3}, false), "C1,N3");
    EXPECT_EQ(JoinNamesWithIndex(names, {2}, true), "O2(2)");
    EXPECT_EQ(JoinNamesWithIndex(names, {}, true), " ");

    struct Case { const char* label; const char* prefix; int number; char letter; } cases[] = {
        {"C12A", "C", 12, 'A'}, {"C12", "C", 12, ' '}, {"N - 3", "N", -3, ' '}, {"CA", "CA", 0, ' '},
        {"H2O1", "H2O", 1, ' '}, {"C1AB", "C", 1, ' '},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::string prefix;
        int number = -99;
        char letter = '?';
        SplitLabelNumber(c.label, prefix, number, letter);
        EXPECT_EQ(prefix, c.prefix);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(letter, c.letter);
    }
}
