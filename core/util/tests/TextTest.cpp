#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vek;

TEST(LastNonBlank, TrailingBlanksAndNulsDoNotCount) {
    struct Case { std::string text; int expected; } cases[] = {
        {std::string("ab\0\0  ", 6), 2},
        {"ab\t", 3},
        {"", 0},
        {"    ", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(LastNonBlank(c.text), c.expected);
    }
}

namespace {
std::string Txt(std::string_view s, std::size_t n) { return Padded(s, n); }
} // namespace

TEST(LeftJustify, ControlBytesBecomeBlanksAndTextMovesLeft) {
    struct Case { std::string in; std::string out; int n; } cases[] = {
        {"      ", "      ", -1},
        {"\t x   ", "x     ", 1},
        {std::string("\0\r\nab c", 7), "ab c   ", 4},
    };
    for (auto c : cases) {
        SCOPED_TRACE(c.out);
        int n = 99;
        LeftJustify(c.in, n);
        EXPECT_EQ(c.in, c.out);
        EXPECT_EQ(n, c.n);
    }
}

TEST(RemoveBlanks, DeletesInnerBlanks) {
    std::string t = " a b  c ";
    int n = 0;
    RemoveBlanks(t, n);
    EXPECT_EQ(t, "abc     ");
    EXPECT_EQ(n, 3);
    std::string blank(5, ' ');
    RemoveBlanks(blank, n);
    EXPECT_EQ(n, 0);
}

TEST(CollapseBlanks, RunsShrinkToOneLeadingRunToo) {
    std::string t = "   a    b";
    CollapseBlanks(t);
    EXPECT_EQ(t, " a b     ");
    std::string tab = "a\t\tb  c";
    CollapseBlanks(tab);
    EXPECT_EQ(tab, "a\t\tb c ");
}

TEST(PopToken, TakesFirstTokenAndJustifiesRest) {
    std::string line = Txt("  abc  def", 12);
    std::string token(8, 'x');
    int nLine = -5, nToken = -5;
    PopToken(line, nLine, token, nToken);
    EXPECT_EQ(token, "abc     ");
    EXPECT_EQ(nToken, 3);
    EXPECT_EQ(line, Txt("def", 12));
    EXPECT_EQ(nLine, 3);
    PopToken(line, nLine, token, nToken);
    EXPECT_EQ(token, "def     ");
    EXPECT_EQ(nLine, 0);
    PopToken(line, nLine, token, nToken);
    EXPECT_EQ(nToken, 0);
    EXPECT_EQ(nLine, 0);
    // A token longer than the receiving text is cut; absent outputs are allowed.
    std::string nob = "abcdef";
    std::string small(3, ' ');
    PopToken(nob, nullptr, &small, nullptr);
    EXPECT_EQ(small, "abc");
    EXPECT_EQ(nob, "      ");
}

TEST(CleanAndSplitWord, TakesWordAndReportsLengths) {
    std::string line = Txt("p21/c xyz", 16), word(10, '?');
    int nLine = 0, nWord = 0;
    CleanAndSplitWord(line, nLine, word, nWord);
    EXPECT_EQ(word, Txt("p21/c", 10));
    EXPECT_EQ(nWord, 5);
    EXPECT_EQ(line, Txt("xyz", 16));
    EXPECT_EQ(nLine, 3);

    std::string full = "ab\tcd";
    CleanAndSplitWord(full, nLine, word, nWord);
    EXPECT_EQ(nWord, -1);
    EXPECT_EQ(full, "ab cd");
    EXPECT_EQ(word, std::string(10, ' '));

    // A word longer than 80 characters is split after 80.
    std::string longLine = std::string(85, 'w') + "  ";
    std::string w80(80, ' ');
    CleanAndSplitWord(longLine, nLine, w80, nWord);
    EXPECT_EQ(nWord, 80);
    EXPECT_EQ(w80, std::string(80, 'w'));
    EXPECT_EQ(nLine, 5);
}

TEST(Lists, SplittersFillFixedLengthElements) {
    struct Case {
        const char* name;
        void (*fn)(std::string_view, std::vector<std::string>&, int&);
        std::string text;
        std::vector<std::string> expected;
    } cases[] = {
        {"SplitWords quoted", SplitWords, "a 'b c' ''", {"a", "b c", " "}},
        {"SplitWords inner quote", SplitWords, "ab'c\td", {"ab'c", "d"}},
        {"SplitWords open quote", SplitWords, "x 'open", {"x", "open"}},
        {"QuotedStrings", QuotedStrings, "x 'ab' '' 'cd", {"ab"}},
        {"SplitIntoList", SplitIntoList, "  one two   three  ", {"one", "two", "three"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> list(5, std::string(6, '#'));
        int n = -1;
        c.fn(c.text, list, n);
        ASSERT_EQ(n, static_cast<int>(c.expected.size()));
        for (std::size_t i = 0; i < list.size(); ++i)
            EXPECT_EQ(list[i], Txt(i < c.expected.size() ? c.expected[i] : "", 6)) << i;
    }
}

TEST(Lists, ItemsBeyondTheListAreDropped) {
    std::vector<std::string> list(2, std::string(4, ' '));
    int n = 0;
    SplitIntoList("a b c d", list, n);
    EXPECT_EQ(n, 2);
    SplitWords("a b c d", list, n);
    EXPECT_EQ(n, 2);
    QuotedStrings("'a' 'b' 'c'", list, n);
    EXPECT_EQ(n, 2);
    EXPECT_EQ(list[1], "b   ");
}

TEST(Lists, BlankSeparatedWordsKeepsEveryWord) {
    EXPECT_EQ(BlankSeparatedWords(" CELL\t0.71073  7.78 \r\n"), (std::vector<std::string>{"CELL", "0.71073", "7.78"}));
    EXPECT_TRUE(BlankSeparatedWords(" \t ").empty());
    EXPECT_EQ(BlankSeparatedWords("a b c d e f g h i j k l").size(), 12u);
}

TEST(Editing, InPlaceEditsKeepTheDeclaredLength) {
    std::string t = Txt("C1(2)H", 8);
    DeleteParenthesised(t);
    EXPECT_EQ(t, Txt("C1H", 8));
    t = Txt("a(b(x)d)e", 10);
    DeleteParenthesised(t);
    EXPECT_EQ(t, Txt("ad)e", 10));
    t = Txt("ab(", 5);
    DeleteParenthesised(t);
    EXPECT_EQ(t, Txt("ab(", 5));

    t = "abcdef";
    InsertBlanks(t, 2, 3);
    EXPECT_EQ(t, "a  bcd");
    InsertBlanks(t, 3, 2);
    EXPECT_EQ(t, "a  bcd");
    InsertBlanks(t, 7, 9);
    EXPECT_EQ(t, "a  bcd");

    int count = 0;
    t = Txt("xabyabab", 10);
    DeleteAllOccurrences(t, "ab", &count);
    EXPECT_EQ(t, Txt("xy", 10));
    EXPECT_EQ(count, 3);
    t = Txt("aab", 6);
    DeleteAllOccurrences(t, "  ", &count); // an all-blank part deletes nothing
    EXPECT_EQ(count, 0);

    EXPECT_EQ(RemoveBlanksAndTabs("a b\tc  "), "abc  ");
}

TEST(Case, ConversionAndComparisonTouchOnlyAsciiLetters) {
    std::string t = "aZ\xe9 1";
    UpperCase(t);
    EXPECT_EQ(t, "AZ\xe9 1");
    LowerCase(t);
    EXPECT_EQ(t, "az\xe9 1");
    EXPECT_EQ(UpperCaseCopy("p 21/c  "), "P 21/C  ");
    EXPECT_EQ(LowerCaseCopy("P 21/C"), "p 21/c");

    struct Case { std::string a, b; bool same, sameNoBlanks; } cases[] = {
        {"abc", "ABC  ", true, true},
        {"abc", "abcd", false, false},
        {"P 21/c", "p21/C", false, true},
        {"   ", "", true, true},
        {std::string("ab\0", 3), "ab", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a + "|" + c.b);
        EXPECT_EQ(SameTextNoCase(c.a, c.b), c.same);
        EXPECT_EQ(SameTextNoCaseNoBlanks(c.a, c.b), c.sameNoBlanks);
    }

    std::vector<std::string> list = {" CL ", "C   ", "CL  "};
    EXPECT_EQ(FindNoCase("cl", list), 3);
    EXPECT_EQ(FindNoCase(" cl", list), 1);
    EXPECT_EQ(FindNoCase("br", list), 0);
}

TEST(Characters, Classes) {
    EXPECT_TRUE(IsLetter('q') && IsLetter('Q') && !IsLetter('\xe4'));
    EXPECT_TRUE(IsUpperLetter('Q') && !IsUpperLetter('q'));
    EXPECT_TRUE(IsDigit('7') && !IsDigit('a'));
    EXPECT_TRUE(IsWhiteSpace('\v') && !IsWhiteSpace('\0'));
    EXPECT_TRUE(IsAllLetters("abC"));
    EXPECT_FALSE(IsAllLetters("ab "));
    int v = 99;
    DigitValue('7', v);
    EXPECT_EQ(v, 7);
    DigitValue(' ', v);
    EXPECT_EQ(v, 0);
    DigitValue('x', v);
    EXPECT_EQ(v, -1);
}

TEST(Centring, OffsetsFollowTheRoundingRules) {
    EXPECT_EQ(CentreText("ab", 5), "  ab ");
    EXPECT_EQ(CentreText("abcdef", 4), "abcd");
    EXPECT_EQ(CentreText("  x  ", 3), " x ");

    std::string line(10, '#');
    CentreBoxLine(0, 10, line, std::string("abc\0\0", 5));
    EXPECT_EQ(line, "   abc    ");

    std::string t = Txt("ab", 7);
    CentreInPlace(t);
    EXPECT_EQ(t, "  ab   ");
}

TEST(CStrings, ConversionBothWays) {
    EXPECT_EQ(FromCString(std::string("ab\0cd", 5)), "ab   ");
    EXPECT_EQ(FromCString("abc"), "abc");
    EXPECT_EQ(ToCString("abcdef  ", 4), std::string("abc\0     ", 9));
    EXPECT_EQ(ToCString("ab    ", 4), std::string("ab\0    ", 7));
    EXPECT_EQ(TrimToCString("ab  "), std::string("ab\0", 3));
}

TEST(S_REP, ReplacementCases) {
    struct Case { std::string text, oldPart, newPart, result; int count; } cases[] = {
        {"ab ab", "ab", "xyz", "xyz a", 1},
        {"xab", "ab", "xyz", "xab", -1},
        {"aaa", "a", "b", "bbb", 3},
        {"abcabc", "bc", "d", "adad  ", 2},
        {"abcabc", "bc ", "   ", "aa    ", 2},
        {"a-a-", "a", "aa", "aa-a", -2},
        {"abc", "b", "b", "abc", 0},
        {"abc", "   ", "x", "abc", 0},
        {"", "a", "b", "", 0},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.text + " " + c.oldPart + "->" + c.newPart);
        int count = 99;
        testing::internal::CaptureStdout();
        S_REP(c.text, c.oldPart, c.newPart, &count);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(c.text, c.result);
        EXPECT_EQ(count, c.count);
    }
}

TEST(S_REP, ComplaintsGoToStandardOutputAsThreeLines) {
    std::string t = "xab";
    int count = 0;
    testing::internal::CaptureStdout();
    S_REP(t, "ab", "xyz", &count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " \nS_REP - Warning!\n  Some replaceable elements remain!\n");
    testing::internal::CaptureStdout();
    S_REP(t, "ab", "ab", &count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " \nS_REP - Warning!\n  Replacement = original!\n");
    testing::internal::CaptureStdout();
    S_REP(t, " ", "ab", &count);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), " \nS_REP - Serious error!\n  Null SUB1 not allowed!\n");
}

TEST(IndexSortTexts, OrdersAndKeepsAPermutation) {
    std::vector<std::string> texts = {"b", "a", "b", "a"};
    std::vector<int> index;
    IndexSortTexts(4, texts, index);
    std::string seq;
    for (int k : index) seq += texts[static_cast<std::size_t>(k - 1)];
    EXPECT_EQ(seq, "aabb");

    std::vector<std::string> one = {"z"};
    IndexSortTexts(1, one, index);
    EXPECT_EQ(index[0], 1);

    // Blank-padded order: "ab" equals "ab  " and sorts before "ab!" only by byte value.
    std::vector<std::string> mixed = {"ab!", "ab  ", "Ab", "ab\t", "b", "a", "zz", "ab"};
    IndexSortTexts(static_cast<int>(mixed.size()), mixed, index);
    std::vector<int> sorted = index;
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < static_cast<int>(sorted.size()); ++i) EXPECT_EQ(sorted[static_cast<std::size_t>(i)], i + 1);
    for (std::size_t i = 1; i < index.size(); ++i) {
        std::string a = Padded(mixed[static_cast<std::size_t>(index[i - 1] - 1)], 4);
        std::string b = Padded(mixed[static_cast<std::size_t>(index[i] - 1)], 4);
        EXPECT_LE(a, b) << i;
    }
}

TEST(SmallerTools, Behaviour) {
    std::string t = Txt("ab\r", 5);
    TrailingCrToBlank(t);
    EXPECT_EQ(t, Txt("ab", 5));
    t = Txt("ab", 5);
    AppendWord(t, "cd");
    EXPECT_EQ(t, "ab cd");
    t = "abcdef";
    DeleteRange(t, 2, 3);
    EXPECT_EQ(t, "adef  ");
    DeleteRange(t, 1);
    EXPECT_EQ(t, "def   ");
    InsertText(t, 2, "xy  ");
    EXPECT_EQ(t, "dxyef ");
    t = Txt("a,b,c", 7);
    CharToBlank(t, ',');
    EXPECT_EQ(t, Txt("a b c", 7));
    t = "\t a\t\tb  ";
    SqueezeBlanksAndTabs(t);
    EXPECT_EQ(t, Txt("a b", 8));
    EXPECT_EQ(CapitaliseFirst(" \tabc"), " \tAbc");
    EXPECT_EQ(JoinWithSeparator({"a  ", "b "}, ","), "a,b");
    EXPECT_EQ(JoinArray({"a ", "b"}), "a b");
    EXPECT_EQ(IntListFormat(1), "(i0)");
    EXPECT_EQ(IntListFormat(3), "(3(i0,1x))");
    int pos = 10;
    DirectoryPartEnd("/a/bc/file", pos);
    EXPECT_EQ(pos, 5);
}

TEST(SmallerTools, AppendFormattedValues) {
    std::string t = Txt("n =", 12);
    AppendFormattedInt(t, 42, IntListFormat(1));
    EXPECT_EQ(t, Txt("n =42", 12));
    t = Txt("ids", 12);
    AppendFormattedInts(t, {1, 22, 3}, IntListFormat(3));
    EXPECT_EQ(t, Txt("ids1 22 3", 12));
    t = Txt("bad", 8);
    AppendFormattedInt(t, 1, "(q5)");
    EXPECT_EQ(t, Txt("bad*", 8));
}

TEST(SmallerTools, DurationTextUnits) {
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        {0, "0 sec"},           {-5, "0 sec"},            {59.4, "59 sec"},
        {59.6, "1 min  0 sec"}, {200, "3 min  20 sec"},   {3599, "59 min  59 sec"},
        {3600, "1 h  0 min"},   {8130, "2 h  15 min"},    {86399, "23 h  59 min"},
        {86400, "1.0 day"},     {129600, "1.5 day"},      {std::nan(""), "0 sec"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        const std::string t = DurationText(c.seconds);
        EXPECT_EQ(t, Txt(c.text, DurationTextLength));
    }
    // A duration longer than the field keeps all its digits.
    EXPECT_EQ(Trimmed(DurationText(1e12)), "11574074.1 day");
}
