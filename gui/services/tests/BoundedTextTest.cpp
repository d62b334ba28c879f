#include "gui/services/BoundedText.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace vek;

namespace {
std::string Bytes(const char* buf, std::size_t n) { return std::string(buf, n); }

std::string StdoutOf(const std::function<void()>& f) {
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    f();
    std::fflush(stdout);
    return testing::internal::GetCapturedStdout();
}

std::string Wrapped(const char* text, std::size_t size = 400) {
    std::vector<char> buf(size, 'Q');
    WrapText(buf.data(), size, text);
    return buf.data();
}
} // namespace

TEST(BoundedText, CopiaStringaFitsExactlyOrLeavesBufferAlone) {
    char buf[6];
    std::memset(buf, 'Q', sizeof buf);
    EXPECT_EQ(StdoutOf([&] { CopiaStringa(buf, 6, "abcde"); }), "");
    EXPECT_EQ(Bytes(buf, 6), std::string("abcde\0", 6));

    CopiaStringa(buf, 6, "ab");
    EXPECT_EQ(Bytes(buf, 6), std::string("ab\0   ", 6));

    EXPECT_EQ(StdoutOf([&] { CopiaStringa(buf, 6, "abcdef"); }), "Warning: string too small in CopiaStringa\n");
    EXPECT_EQ(Bytes(buf, 6), std::string("ab\0   ", 6));

    // Null arguments: silently nothing.
    CopiaStringa(nullptr, 6, "x");
    CopiaStringa(buf, 6, nullptr);
    EXPECT_EQ(Bytes(buf, 6), std::string("ab\0   ", 6));
}

TEST(BoundedText, ScriviStringaFillsWithNulOrEmptiesOnOverflow) {
    char buf[8];
    std::memset(buf, 'Q', sizeof buf);
    EXPECT_EQ(StdoutOf([&] { ScriviStringa(buf, 8, "%s-%d", "ab", 1234); }), "");
    EXPECT_EQ(Bytes(buf, 8), std::string("ab-1234\0", 8));
    ScriviStringa(buf, 8, "%d", 7);
    EXPECT_EQ(Bytes(buf, 8), std::string("7\0\0\0\0\0\0\0", 8));
    EXPECT_EQ(StdoutOf([&] { ScriviStringa(buf, 8, "%s", "abcdefgh"); }),
              "Warning: string too small in ScriviStringa\n");
    EXPECT_STREQ(buf, "");
}

TEST(BoundedText, AppendFamilyRules) {
    char buf[8];
    CopiaStringa(buf, 8, "ab");
    AppendiStringa(buf, 8, "cd");
    EXPECT_EQ(Bytes(buf, 8), std::string("abcd\0   ", 8)) << "nothing after the NUL touched";

    EXPECT_EQ(StdoutOf([&] { AppendiStringa(buf, 8, "efgh"); }), "Warning: string too small in AppendiStringa\n");
    EXPECT_STREQ(buf, "abcd");

    // n counts, not the part of the source actually taken: "x" would fit
    // but n = 4 does not.
    EXPECT_EQ(StdoutOf([&] { AppendiStringan(buf, 8, "x", 4); }), "Warning: string too small in AppendiStringan\n");
    EXPECT_STREQ(buf, "abcd");
    AppendiStringan(buf, 8, "xyz", 2);
    EXPECT_EQ(Bytes(buf, 8), std::string("abcdxy\0 ", 8));

    std::memset(buf, 'Q', sizeof buf);
    CopiaStringan(buf, 8, "abcdef", 3);
    EXPECT_EQ(Bytes(buf, 8), std::string("abc\0QQQQ", 8));
    EXPECT_EQ(StdoutOf([&] { CopiaStringan(buf, 8, "ab", 8); }), "Warning: string too small in CopiaStringan\n");
    EXPECT_EQ(Bytes(buf, 8), std::string("abc\0QQQQ", 8));
}

TEST(BoundedText, BlankAndTrim) {
    EXPECT_TRUE(IsBlankText(nullptr));
    EXPECT_TRUE(IsBlankText(""));
    EXPECT_TRUE(IsBlankText(" \t\n\v\r"));
    EXPECT_FALSE(IsBlankText(" \f "));
    EXPECT_FALSE(IsBlankText(" a"));

    EXPECT_EQ(TrimBlanks("  ab c  "), "ab c");
    EXPECT_EQ(TrimBlanks("\tab\t "), "\tab\t");
    EXPECT_EQ(TrimBlanks("   "), "");
    std::string s = " \t x y \n";
    EXPECT_EQ(TrimLeft(TrimRight(s)), "x y");
    EXPECT_EQ(StripBlanks(" a b  c "), "abc");
    EXPECT_EQ(StripLineEnds("a\r\nb\n"), "ab");
}

TEST(BoundedText, SmallTransforms) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c : std::vector<Case>{{"line\n", "line"}, {"a.b\n", "a.b"}, {"ab\n.c*d", "abcd"}, {"ab\nc.d", "abcd"}, {"x", "x"}}) {
        SCOPED_TRACE(c.in);
        char* r = StripLineFeed(c.in);
        EXPECT_STREQ(r, c.out);
        g_free(r);
    }
    char* low = ToLowerCopy("AbC-1");
    EXPECT_STREQ(low, "abc-1");
    g_free(low);
    EXPECT_EQ(ToLowerCopy(nullptr), nullptr);
    char* cut = CutAtAnyOf("name.ext;v", ".;");
    EXPECT_STREQ(cut, "name");
    g_free(cut);
    cut = CutAtAnyOf("name", "");
    EXPECT_STREQ(cut, "name");
    g_free(cut);
    char* pct = DoublePercentSigns("50% of %d");
    EXPECT_STREQ(pct, "50%% of %%d");
    g_free(pct);
    char text[] = "abcdef";
    DropLeadingChars(text, 2);
    EXPECT_STREQ(text, "cdef");
    EXPECT_FLOAT_EQ(TextToFloat("  2.5xyz"), 2.5f);
    EXPECT_FLOAT_EQ(TextToFloat(""), 0.0f);
}

TEST(WrapText, LinesEmptyLinesAndLongWords) {
    EXPECT_EQ(Wrapped("line one\nline two\n\nafter empty"), "line one\nline two\nafter empty\n");
    const std::string word45 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrs";
    ASSERT_EQ(word45.size(), 45u);
    EXPECT_EQ(Wrapped(word45.c_str()), "..." + word45.substr(8) + "\n");

    const std::string forty(40, 'a');
    EXPECT_EQ(Wrapped((forty + " b").c_str()), forty + "\nb\n") << "a 40-character line stays whole";
    EXPECT_EQ(Wrapped("the quick brown fox jumps over the lazy dog again"),
              "the quick brown fox jumps over the lazy\ndog again\n");
    EXPECT_EQ(Wrapped("tail "), "tail \n");
    EXPECT_EQ(Wrapped(nullptr), "");
    // Too small a buffer: the line that does not fit is left out, the run
    // goes on.
    std::string out;
    const std::string warn = [&] {
        std::fflush(stdout);
        testing::internal::CaptureStdout();
        out = Wrapped("short\nthis line is longer", 12);
        std::fflush(stdout);
        return testing::internal::GetCapturedStdout();
    }();
    EXPECT_EQ(out, "short\n");
    EXPECT_NE(warn.find("Warning: string too small in AppendiStringan"), std::string::npos);
}

TEST(ParseSymmetryOperator, TableOfOperators) {
    struct Case {
        const char* text;
        bool ok;
        std::vector<int> rot;
        std::vector<float> t;
    };
    const std::vector<Case> cases = {
        {"-x+1/2,y,z", true, {-1, 0, 0, 0, 1, 0, 0, 0, 1}, {0.5f, 0, 0}},
        {"x-y,x,z", true, {1, -1, 0, 1, 0, 0, 0, 0, 1}, {0, 0, 0}},
        {"X, Y ,Z", true, {1, 0, 0, 0, 1, 0, 0, 0, 1}, {0, 0, 0}},
        {" -y+0.25, x-z , 1/3+z ", true, {0, -1, 0, 1, 0, -1, 0, 0, 1}, {0.25f, 0, 1.0f / 3}},
        {"2x,y,z", false, {}, {}},
        {"x,y", false, {}, {}},
        {"x+1/0,y,z", false, {}, {}},
        {"x,y+1/,z", false, {}, {}},
        {"1/2-x,-y,+z-0.5", true, {-1, 0, 0, 0, -1, 0, 0, 0, 1}, {0.5f, 0, -0.5f}},
        // Anything beyond the terms of an operator is refused, not skipped.
        {"x,y,zabc", false, {}, {}},
        {"x,y,z;rm", false, {}, {}},
        {"xx,y,z", false, {}, {}},
        {"x+y+x,y,z", false, {}, {}},
        {"x1/2,y,z", false, {}, {}},
        {"x+1/2+1/2,y,z", false, {}, {}},
        {"x+1/2/3,y,z", false, {}, {}},
        {"x+1..5,y,z", false, {}, {}},
        {"x+,y,z", false, {}, {}},
        {"x,,z", false, {}, {}},
        {"x,y,1/2", false, {}, {}},
        {"x,y,z,", false, {}, {}},
        {"x,x,z", false, {}, {}},
        {"x+1e3,y,z", false, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int rot[9];
        float t[3];
        ASSERT_EQ(ParseSymmetryOperator(c.text, rot, t), c.ok);
        if (!c.ok) continue;
        for (int i = 0; i < 9; ++i) EXPECT_EQ(rot[i], c.rot[i]) << "element " << i;
        for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(t[i], c.t[i]) << "row " << i;
    }
}

TEST(CodePages, Utf8PassesThroughAndInvalidBytesNeverReachGtk) {
    EXPECT_EQ(ToUtf8("Å ångström"), "Å ångström");
    EXPECT_EQ(Utf8ToLocaleStd("plain"), "plain");
    const std::string bad = ToUtf8("ab\xff\xfe");
    EXPECT_TRUE(g_utf8_validate(bad.c_str(), -1, nullptr)) << bad;
    EXPECT_FALSE(bad.empty());
    EXPECT_EQ(Utf8ToLocaleStd("ab\xff"), "ab\xff") << "invalid UTF-8 is returned unchanged";
}
