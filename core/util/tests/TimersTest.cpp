#include "core/util/Timers.h"

#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/RunFlags.h"
#include "core/util/Messages.h"
#include "core/util/Text.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace vek;

namespace {

class TimersTest : public ::testing::Test {
protected:
    void SetUp() override {
        IntervalTimers.Reset();
        CpuTimeStack.Reset();
        TimerLinks.Reset();
        ThrowOnFatalStop();
        cpu = 0;
        wall = 0;
        std::tm tm{};
        tm.tm_year = 117;
        tm.tm_mon = 9;
        tm.tm_mday = 5;
        tm.tm_hour = 14;
        tm.tm_min = 3;
        tm.tm_sec = 22;
        tm.tm_wday = 4;
        fixed = tm;
        SetTimerClocks({[this] { return cpu; }, [this] { return wall; }, [this] { return fixed; }});
        listing = std::tmpfile();
        AttachUnit(6, listing);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing);
        SetTimerClocks({});
        SetFatalStopHandler(nullptr);
        TimerLinks.Reset();
        CpuTimeStack.Reset();
    }
    std::string Listing() {
        std::fflush(listing);
        std::rewind(listing);
        std::string s;
        for (int c; (c = std::fgetc(listing)) != EOF;) s.push_back(static_cast<char>(c));
        return s;
    }
    float cpu = 0;
    double wall = 0;
    std::tm fixed{};
    std::FILE* listing = nullptr;
};

} // namespace

TEST_F(TimersTest, TimerBlockSplitsHoursMinutesSeconds) {
    const std::string stars = " " + std::string(60, '*');
    EXPECT_EQ(TimerBlockText("Structure factors", 3725.5f),
              stars + "\n " + Padded("Structure factors", 40) + "\n CPU time:   1: 2: 5.500\n" + stars);
}

TEST_F(TimersTest, IntervalTimersAccumulateAndPrint) {
    XTimeIN(3, "Normal matrix");
    cpu = 1.0f;
    XTimeINParz(3);
    cpu = 3.5f;
    XTimeParz(3, 0); // silent
    EXPECT_EQ(Listing(), "");
    cpu = 10.0f;
    XTimeINParz(3);
    cpu = 11.0f;
    XTimeParz(3, 1);
    EXPECT_FLOAT_EQ(IntervalTimers.slot[3].total, 3.5f);
    EXPECT_NE(Listing().find(" CPU time:   0: 0: 3.500"), std::string::npos);
    XTimeOUT(3);
    EXPECT_NE(Listing().find(" CPU time:   0: 0:11.000"), std::string::npos);

    // A negative print level suppresses the blocks.
    const int32_t level = -1;
    TimerLinks.LsqPrintLevel = &level;
    const std::string before = Listing();
    XTimeOUT(3);
    EXPECT_EQ(Listing(), before);
}

TEST_F(TimersTest, SlotsAboveTenStopTheRun) {
    struct Case { void (*fn)(); const char* name; } cases[] = {
        {[] { XTimeIN(11, "x"); }, "XTimeIN"},
        {[] { XTimeINParz(11); }, "XTimeINParz"},
        {[] { XTimeParz(11, 1); }, "XTimeParz"},
        {[] { XTimeOUT(11); }, "XTimeOUT"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.fn();
            FAIL() << "no stop";
        } catch (const FatalStopCalled& e) {
            EXPECT_EQ(e.text, c.name);
        }
    }
}

TEST_F(TimersTest, CpuTimeStackReportsAndPops) {
    cpu = 2.0f;
    CPUTIME0("run");
    cpu = 2.0f + 3725.5f;
    CPUTIME("Phasing", 1);
    EXPECT_EQ(CpuTimeStack.Depth, 0);
    EXPECT_EQ(Listing(), "\nPhasing CPU Time        1h  2m  5.50s      3726 SecTot\n");

    // Structure class above 3: minutes; any other mode fills ShortText.
    const int32_t size = 4;
    TimerLinks.SizeClass = &size;
    CPUTIME0("x");
    cpu += 150.0f;
    CPUTIME("x", 2);
    EXPECT_EQ(ShortText, Padded("CPU Time   0h  2m 30.00s         3 MinTot", 128));

    // The run's total with the summary line.
    const int32_t stage = 2, console = 1;
    const std::string label = "SUMMARY;";
    TimerLinks.RunStage = &stage;
    TimerLinks.ConsoleFlag = &console;
    TimerLinks.SummaryLabel = &label;
    TimerLinks.SizeClass = nullptr;
    CpuTimeStack.Depth = 1; // as the main program does at the end
    CpuTimeStack.Start[1] = 0;
    cpu = 61.0f;
    CPUTIME("Total", 1);
    EXPECT_NE(Listing().find("Total CPU Time        0h  1m  1.00s        61 SecTot\nSUMMARY;        61\n"),
              std::string::npos);
}

TEST_F(TimersTest, StackLimitsStopTheRun) {
    for (int i = 0; i < 10; ++i) CPUTIME0("x");
    try {
        CPUTIME0("x");
        FAIL() << "no stop";
    } catch (const FatalStopCalled& e) {
        EXPECT_EQ(e.text, "CPUTIME0");
    }
    CpuTimeStack.Reset();
    try {
        CPUTIME("x", 2);
        FAIL() << "no stop";
    } catch (const FatalStopCalled& e) {
        EXPECT_EQ(e.text, "CPUTIME");
    }
}

TEST_F(TimersTest, ElapsedTimeTextUnits) {
    struct Case { double seconds; const char* ending; } cases[] = {
        {400, "0.1 h."}, {120, "2.0 m."}, {59, "59.0 s."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ending);
        float value = 7;
        std::string text(60, ' ');
        wall = 100;
        ElapsedTimeText(1, value, "refmac", text);
        EXPECT_EQ(value, 0.0f);
        EXPECT_EQ(text, std::string(60, ' '));
        wall = 100 + c.seconds;
        ElapsedTimeText(2, value, "refmac", text);
        EXPECT_EQ(text, Padded(std::string("Elapsed time in refmac: ") + c.ending, 60));
    }
}

TEST_F(TimersTest, TimeAndDateTexts) {
    std::string t(20, '#');
    int length = 0;
    TimeText(t, length);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(t.substr(0, 12), "At 14:03:22 ");
    EXPECT_EQ(t.substr(12), std::string(8, '#'));
    std::string d(40, '#');
    DateTimeText(d, length);
    EXPECT_EQ(d, Padded("Thu Oct  5  2017 at 14:03:22", 40));
    EXPECT_EQ(length, 28);
    std::string asc;
    AscTimeText(asc);
    EXPECT_EQ(asc.size(), 26u);
    EXPECT_EQ(asc.substr(0, 24), "Thu Oct  5 14:03:22 2017");
}

TEST_F(TimersTest, ProbeSendsOpcodeMinusOne) {
    RunFlags.Reset();
    RecordingGateway rec;
    DrawCommandProbe();
    EXPECT_EQ(rec.opcodes(), std::vector<int32_t>{-1});
}
