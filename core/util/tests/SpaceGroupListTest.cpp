#include "core/util/SpaceGroupList.h"

#include "core/util/CoreBlocks.h"
#include "core/util/FileHandle.h"
#include "core/util/Listing.h"
#include "core/util/Text.h"
#include "core/util/Timers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

using namespace vek;

TEST(CheckSpaceGroupSymbol, WellFormedSymbols) {
    struct Case { const char* symbol; int status; } cases[] = {
        {"p 21/c", 0}, {"p 1 21/c 1", 0}, {"f d -3 m", 0}, {"p 4/m m m", 0}, {"p 61 2 2", 0}, {"r -3", 0},
        {"p 43 21 2", 0}, {"i 41/a", 0}, {"p  21/c", 0}, // blanks collapse first
        {"p21/c", -1}, {"p 5", -1}, {"p 13", -1}, {"p 2m", -1}, {"p -", -1}, {"p 2 2 2 2", -1},
        {"P 21/c", -1}, {"p 21/C", -1}, {"p 6/m/m", -1}, {"p 211", -1}, {"p m/2", -1}, {"x 1", -1}, {"p --3", -1},
        {"p 2e", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.symbol);
        std::string s = Padded(c.symbol, 16);
        int n = 16, status = 99;
        CheckSpaceGroupSymbol(s, n, status);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(n, 16);
    }
}

TEST(CheckSpaceGroupSymbol, TidyModeCollapsesBlanks) {
    std::string s = Padded("p  21/c   1", 20);
    int n = 0, status = 5;
    CheckSpaceGroupSymbol(s, n, status);
    EXPECT_EQ(s, Padded("p 21/c 1", 20));
    EXPECT_EQ(n, 8);
    EXPECT_EQ(status, 0);
    // A leading run shrinks to one blank; tabs are not blanks.
    s = "   a\t\tb  c";
    n = 0;
    CheckSpaceGroupSymbol(s, n, status);
    EXPECT_EQ(s, " a\t\tb c   ");
}

TEST(SymbolWords, RoundTripAndLayout) {
    SymbolWords w = WordsFromText("p 21/c");
    EXPECT_EQ(TextFromWords(w), Padded("p 21/c", 16));
    // The character in the first byte, blanks in the other three.
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&w[0]);
    EXPECT_EQ(bytes[0], 'p');
    EXPECT_EQ(bytes[1], ' ');
    EXPECT_EQ(bytes[3], ' ');
}

class SpaceGroupLookup : public ::testing::Test {
protected:
    void SetUp() override {
        SpaceGroupListPath.Reset();
        SpaceGroupListPath.Path = Padded(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg", 256);
        SpaceGroupId.Reset();
    }
    void TearDown() override { SpaceGroupListPath.Reset(); }
    static void Look(const char* designation, std::string& result, int& status) {
        result = Padded(designation, 20);
        LookupSpaceGroupText(result, status);
    }
};

TEST_F(SpaceGroupLookup, DesignationsFindTheListSpelling) {
    struct Case { const char* designation; const char* spelling; int number; int status; } cases[] = {
        {"P 21/C", "p 21/c", 14, 0},
        {"p21/c", "p 21/c", 14, 0},     // second pass, blanks removed
        {"P 1 21/c 1", "p 1 21/c 1", 14, 0},
        {"R -3 :H", "r -3", 148, 0},
        {"H 3", "r 3", 146, 0},
        {"R 3 H", "r 3", 146, 0},
        {"14", "p 21/c", 14, 0},        // by number: its first record
        {"19", "p 21 21 21", 19, 0},
        {"P2(1)2(1)2(1)", "p 21 21 21", 19, 0},
        {"F d -3 m :1", "f d -3 m", 227, 0},
        {"P 61 2 2", "p 61 2 2", 178, 0},
        {"I 41/a", "i 41/a", 88, 0},
        {"C 2", "c 2", 5, 0},
        {"p 1", "p 1", 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.designation);
        std::string text;
        int status = 99;
        Look(c.designation, text, status);
        EXPECT_EQ(text, Padded(c.spelling, 20));
        EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, c.number);
        EXPECT_EQ(SpaceGroupId.SpaceGroupCode, 2);
        EXPECT_EQ(status, c.status);
    }
}

TEST_F(SpaceGroupLookup, UnlistedAndMalformedDesignations) {
    std::string text;
    int status = 99;
    // 231 and 0 are not group numbers: searched as symbols, not found, not well formed.
    Look("231", text, status);
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 0);
    EXPECT_EQ(status, -1);
    Look("0", text, status);
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 0);
    // Well formed but not listed: status 0, number 0.
    Look("p 4 4", text, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 0);
    EXPECT_EQ(text, Padded("p 4 4", 20));
    // A missing list in the search by number is reported by the status.
    SpaceGroupListPath.Path = Padded("/nonexistent/Vek.spg", 256);
    Look("14", text, status);
    EXPECT_EQ(status, -1);
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 0);
    Look("p 21/c", text, status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 0);
}

TEST_F(SpaceGroupLookup, ListWithoutHeadingAndFirstRecordByNumber) {
    const std::string path = testing::TempDir() + "vek_small.spg";
    {
        std::ofstream f(path);
        f << "p 1           2    1  0.0  1.0  0.0  1.0  0.0  1.0  0 0 0 0 0 0\n"
          << "p 1 1 21      1    4  0.0  1.0  0.0  1.0  0.0  1.0  0 0 0 0 0 0\n"
          << "p 21          3    4  0.0  1.0  0.0  1.0  0.0  1.0  0 0 0 0 0 0\n"
          << "$$$$\n"
          << "p 2           1    3\n";
    }
    SpaceGroupListPath.Path = Padded(path, 256);
    std::string text;
    int status = 99;
    Look("4", text, status);
    EXPECT_EQ(text, Padded("p 1 1 21", 20));
    EXPECT_EQ(SpaceGroupId.SpaceGroupCode, 1);
    Look("p 2", text, status); // after the end record
    EXPECT_EQ(SpaceGroupId.SpaceGroupNumber, 0);
    std::remove(path.c_str());
}

TEST(VekSpgFile, EveryRecordIsReadableAndWellFormed) {
    std::ifstream f(std::string(VEK_SOURCE_DIR) + "/data/Vek.spg");
    ASSERT_TRUE(f);
    std::string line;
    int lineNo = 0, records = 0;
    bool ended = false;
    while (std::getline(f, line)) {
        ++lineNo;
        if (lineNo <= 26) {
            EXPECT_EQ(line[0], '#') << lineNo;
            continue;
        }
        if (line.compare(0, 4, "$$$$") == 0) {
            ended = true;
            break;
        }
        SCOPED_TRACE(line);
        std::string symbol = Padded(line.substr(0, 12), 16);
        int n = 16, status = 0;
        CheckSpaceGroupSymbol(symbol, n, status);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(line[12], ' ');
        const int number = std::stoi(line.substr(15, 5));
        EXPECT_GE(number, 1);
        EXPECT_LE(number, 230);
        ++records;
    }
    EXPECT_TRUE(ended);
    EXPECT_GT(records, 460); // every group, two lines each, at least
}

TEST(RunElapsedTimeText, UnitsAndCollapsedText) {
    double wall = 1000;
    SetTimerClocks({nullptr, [&] { return wall; }, nullptr});
    struct Case { double seconds; float value; const char* text; } cases[] = {
        {90, 1.5f, "Elapsed time: 1.5 m."},
        {400, 400.0f / 3600, "Elapsed time: 0.1 h."},
        {30, 30.0f, "Elapsed time: 30.0 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        float value = -1;
        std::string text(40, '#');
        wall = 1000;
        RunElapsedTimeText(1, value, "", text);
        EXPECT_EQ(value, 0.0f);
        wall = 1000 + c.seconds;
        RunElapsedTimeText(2, value, "ignored", text);
        EXPECT_FLOAT_EQ(value, c.value);
        EXPECT_EQ(text, Padded(c.text, 40));
    }
    SetTimerClocks({});
}

TEST(CountHeaderLines, TitleNumberAndCommentLines) {
    const std::string path = testing::TempDir() + "vek_header.txt";
    {
        std::ofstream f(path);
        f << "Title line\n3\n# first\n# second\n1 2 3\n4 5 6\n";
    }
    int status = 0;
    ASSERT_EQ(OpenUnit(42, path, 2, 1, status), 0);
    std::string line(20, ' ');
    int number = 0, count = 0;
    CountHeaderLines(42, line, number, count);
    EXPECT_EQ(number, 3);
    EXPECT_EQ(count, 4);
    std::string first;
    ASSERT_EQ(ReadRecord(42, first), 0); // rewound
    EXPECT_EQ(first, "Title line");
    CloseUnit(42);
    std::remove(path.c_str());
}
