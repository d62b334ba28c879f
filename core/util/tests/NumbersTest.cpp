#include "core/util/Numbers.h"

#include "core/util/CoreBlocks.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vek;

TEST(ScanReal, StateMachineCases) {
    struct Case { std::string text; float value; int status; int last; } cases[] = {
        {"  -1.5e-2, 7", -0.015f, 0, 10},
        {",,5", 5.0f, 0, 3},
        {"-", 0.0f, 2, 1},
        {"e5", 0.0f, 0, 2},
        {"1e", 0.0f, 6, 2},
        {"1e-", 0.0f, 7, 3},
        {"12 34", 12.0f, 0, 3},
        {"1.2.3", 1.2f, 0, 3},
        {"     ", 0.0f, 1, 0},
        {".", 0.0f, 0, 1},
        {"-,", 0.0f, 0, 2},
        {"\t3.25d1;", 32.5f, 0, 8},
        {"7x", 7.0f, 0, 1},
        {"1.5E+2   ", 150.0f, 0, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("[" + c.text + "]");
        float v = 99;
        int status = 99, last = 99;
        ScanReal(c.text, v, status, last);
        EXPECT_FLOAT_EQ(v, c.value);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(last, c.last);
    }
    float v = 0;
    int status = 0;
    ScanReal("1.5E0.5", v, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(v, 1.5 * std::sqrt(10.0), 1e-5);
}

TEST(TextIsReal, WholeTextMustBeTheNumber) {
    struct Case { const char* text; bool ok; float value; } cases[] = {
        {"3.5", true, 3.5f}, {"3.5 x", false, 0}, {"1.2.3", false, 0}, {"  -2  ", true, -2.0f}, {"", false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float v = 99;
        bool ok = !c.ok;
        TextIsReal(c.text, v, ok);
        EXPECT_EQ(ok, c.ok);
        EXPECT_FLOAT_EQ(v, c.value);
    }
}

TEST(RealsOfWords, FromAWordOnStopsAtTheFirstNonNumber) {
    const std::vector<std::string> words{"Fe", "0.5", "-1E1", "2"};
    std::vector<float> v{9};
    EXPECT_TRUE(RealsOfWords(words, 1, v));
    EXPECT_EQ(v, (std::vector<float>{0.5f, -10.0f, 2.0f}));
    EXPECT_FALSE(RealsOfWords(words, 0, v));
    EXPECT_TRUE(v.empty());
    EXPECT_TRUE(RealsOfWords(words, 4, v));
    EXPECT_TRUE(v.empty());
}

TEST(GETNUM, ValuesIntegerPartsAndFailures) {
    std::vector<float> reals(5);
    std::vector<int32_t> ints(5);
    int count = 0;
    GETNUM("1.5e2 -3 .25", reals, &ints, count);
    EXPECT_EQ(GetnumStatus, 0);
    ASSERT_EQ(count, 3);
    EXPECT_FLOAT_EQ(reals[0], 150.0f);
    EXPECT_FLOAT_EQ(reals[1], -3.0f);
    EXPECT_FLOAT_EQ(reals[2], 0.25f);
    EXPECT_EQ(ints[0], 1);
    EXPECT_EQ(ints[1], -3);
    EXPECT_EQ(ints[2], 0);

    GETNUM("2E 1.2.3 5e-1", reals, nullptr, count);
    ASSERT_EQ(count, 3);
    EXPECT_FLOAT_EQ(reals[0], 2.0f);
    EXPECT_FLOAT_EQ(reals[1], 1.23f);
    EXPECT_FLOAT_EQ(reals[2], 0.5f);

    struct Bad { const char* text; const char* message; int count; } bad[] = {
        {"+5", "Limits of digit variable exceeded in GETNUM", 0},
        {"1,2", "The variable cannot be computed as a number in GETNUM ", 0},
        {"4 1-2", "Limits of digit variable exceeded in GETNUM", 1},
        {"4 1E2.5", "Limits of digit variable exceeded in GETNUM", 1},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        GETNUM(c.text, reals, &ints, count);
        EXPECT_EQ(GetnumStatus, -1);
        EXPECT_EQ(GetnumMessage, Padded(c.message, 150));
        EXPECT_EQ(count, c.count);
    }
    // The report is cleared by the next good call; extra values are not stored.
    std::vector<float> two(2);
    GETNUM("1 2 3", two, nullptr, count);
    EXPECT_EQ(GetnumStatus, 0);
    EXPECT_EQ(GetnumMessage, std::string(150, ' '));
    EXPECT_EQ(count, 2);
}

TEST(ParseNumbers, ValuesStatusAndMaximum) {
    std::array<float, 40> reals{};
    std::array<int32_t, 40> ints{};
    int count = 0;
    struct Case { std::string line; int max; int count; int status; std::vector<float> values; std::vector<int> whole; } cases[] = {
        {"10 -2.5 3", 0, 3, 1, {10, -2.5f, 3}, {10, -2, 3}},
        {"10 -2.5 3", 2, 2, 2, {10, -2.5f}, {10, -2}},
        {"1e5", 0, 0, -1, {}, {}},
        {"4 +1", 0, 1, -1, {4}, {4}},
        {"-", 0, 1, 1, {0}, {0}},
        {"      ", 7, 0, 7, {}, {}},
        {"\r 12.75\r", 0, 1, 1, {12.75f}, {12}},
    };
    for (auto c : cases) {
        SCOPED_TRACE("[" + c.line + "]");
        int status = c.max;
        ParseNumbers(c.line, reals, ints, count, status);
        EXPECT_EQ(count, c.count);
        EXPECT_EQ(status, c.status);
        for (std::size_t i = 0; i < c.values.size(); ++i) {
            EXPECT_FLOAT_EQ(reals[i], c.values[i]);
            EXPECT_EQ(ints[i], c.whole[i]);
        }
    }
    // The line comes back cleaned and left-justified.
    std::string line = "\t  5 6  ";
    int status = 0;
    ParseNumbers(line, reals, ints, count, status);
    EXPECT_EQ(line, "5 6     ");
    // Never more than 40 values.
    std::string many;
    for (int i = 0; i < 45; ++i) many += std::to_string(i) + " ";
    status = 0;
    ParseNumbers(many, reals, ints, count, status);
    EXPECT_EQ(count, 40);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ints[39], 39);
}

TEST(TextToReal, CleanTextsAndSideEffect) {
    std::string t = "-12.5   ";
    EXPECT_FLOAT_EQ(TextToReal(t), -12.5f);
    EXPECT_EQ(t, "12.5    ");
    std::string blank(4, ' ');
    EXPECT_FLOAT_EQ(TextToReal(blank), 0.0f);
    std::string plain = " 7";
    EXPECT_FLOAT_EQ(TextToReal(plain), 7.0f);
}

TEST(TextToRealAny, MalformedNumbersAreReportedNotFatal) {
    struct Case { std::string text; float value; int status; } cases[] = {
        {"1.5e2", 150.0f, 0},
        {" -2.5E-1, 7", -0.25f, 0},
        {"3E2/", 300.0f, 0},
        {"1.0d0e", 0.0f, -1},
        {"e", 0.0f, -1},
        {"1.2.3e4", 0.0f, -1},
        {"1e", 0.0f, -1},
        {"abc E", 0.0f, -1},
        {"1e99", 0.0f, -1},
        {"-4.5", -4.5f, 0},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.text);
        int status = 99;
        EXPECT_FLOAT_EQ(TextToRealAny(c.text, status), c.value);
        EXPECT_EQ(status, c.status);
    }
}

TEST(ParseInteger, SignsBlanksAndFailures) {
    struct Case { const char* text; int value; int bad; int last; } cases[] = {
        {"  - 42x", -42, 0, 6},
        {"abc", 0, 1, 77},
        {"+", 0, 1, 0},
        {"     ", 0, 1, 0},
        {"17", 17, 0, 2},
        {"99999999999", 0, 1, 77},
        {"-2147483648", -2147483647 - 1, 0, 11},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t v = 5;
        int bad = 5, last = 77;
        ParseInteger(c.text, v, bad, last);
        EXPECT_EQ(v, c.value);
        EXPECT_EQ(bad, c.bad);
        EXPECT_EQ(last, c.last);
    }
}

class SplitTrailingNumbersTest : public ::testing::Test {
protected:
    void SetUp() override {
        LineBuffers.Reset();
        JobNames.Reset();
    }
};

TEST_F(SplitTrailingNumbersTest, NineNumbersFormTheMatrixRowByRow) {
    LineBuffers.line(2) = Padded("data/x.hkl 0 1 0 -1 0 0 0 0 2", 256);
    std::string name(80, '#');
    int n = 0;
    SplitTrailingNumbers(name, n);
    EXPECT_EQ(name, Padded("data/x.hkl", 80));
    EXPECT_EQ(n, 10);
    const auto& m = JobNames.ReindexMatrix;
    EXPECT_EQ(m.Flag, 1);
    EXPECT_EQ(m.m(1, 2), 1);
    EXPECT_EQ(m.m(2, 1), -1);
    EXPECT_EQ(m.m(3, 3), 2);
    EXPECT_EQ(m.M[1], -1); // stored by columns: (2,1) is the second word
    EXPECT_EQ(LineBuffers.line(2), Padded("data/x.hkl", 256));
}

TEST_F(SplitTrailingNumbersTest, OtherCountsStoreNoMatrixButTakeTheNumbers) {
    LineBuffers.line(2) = Padded("file.hkl 1 0 0 0 1 0 0 0", 256);
    JobNames.ReindexMatrix.Flag = 1;
    std::string name(20, ' ');
    int n = 0;
    SplitTrailingNumbers(name, n);
    EXPECT_EQ(JobNames.ReindexMatrix.Flag, 0);
    EXPECT_EQ(name, Padded("file.hkl", 20));
    EXPECT_EQ(LineBuffers.line(2), Padded("file.hkl", 256));

    // A word that is not a number stops the scan; the numbers before it stay.
    LineBuffers.line(2) = Padded("a 1 b 2 3", 256);
    SplitTrailingNumbers(name, n);
    EXPECT_EQ(name, Padded("a 1 b", 20));
    EXPECT_EQ(n, 5);

    // The first word is never taken.
    LineBuffers.line(2) = Padded("12", 256);
    SplitTrailingNumbers(name, n);
    EXPECT_EQ(n, 2);
}

TEST(ResetRecordLength, SetsLengthAndClearsBuffer) {
    WorkRecordLength = 7;
    WorkRecordBuffer()[3] = 9;
    ResetRecordLength();
    EXPECT_EQ(WorkRecordLength, 512);
    EXPECT_EQ(WorkRecordBuffer()[3], 0);
}

TEST(OlderReaders, SimpleValuesFlaggedTextsAndNearestIntegers) {
    struct Case { const char* text; float value; } cases[] = {
        {"-12.5x", -12.5f}, {".5", 0.5f}, {"+3 4", 3.0f}, {"1.2.3", 1.2f}, {"", 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_FLOAT_EQ(SimpleTextToReal(c.text), c.value);
    }

    std::vector<float> reals;
    EXPECT_EQ(RealsFromFlaggedTexts("RIRR", {"1.5", "x", "2", "bad-", "9"}, 5, reals), 2);
    ASSERT_EQ(reals.size(), 2u);
    EXPECT_FLOAT_EQ(reals[1], 2.0f);

    std::array<float, 40> r{};
    std::array<int32_t, 40> ints{};
    int count = 0, status = 0;
    std::string line = "+1.6 -.5 2.5.7";
    ParseNumbersNint(line, r, ints, count, status);
    EXPECT_EQ(status, 1);
    ASSERT_EQ(count, 3);
    EXPECT_FLOAT_EQ(r[0], 1.6f);
    EXPECT_EQ(ints[0], 2);
    EXPECT_FLOAT_EQ(r[1], -0.5f);
    EXPECT_EQ(ints[1], -1);
    EXPECT_FLOAT_EQ(r[2], 2.5f);
    line = "1 x";
    status = 0;
    ParseNumbersNint(line, r, ints, count, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(count, 1);
}
