// The message routine's listing box, its dialogs and notices, status and
// progress, console notices and the fatal stop.
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace vek {
namespace {

struct HookLog {
    std::vector<std::string> dialogTitle, dialogText, noticeTitle, noticeText, progressText, pauseText;
    std::vector<int> dialogKind, noticeKind, noticeMs, progressOp, pauseNoWait, consoleOps;
    int32_t dialogAnswer = 1;
};
HookLog* gLog = nullptr;

void InstallHooks(HookLog& log) {
    gLog = &log;
    GuiHooks.MessageDialogBridge = [](const char* title, const char* text, int32_t kind) -> int32_t {
        gLog->dialogTitle.emplace_back(title);
        gLog->dialogText.emplace_back(text);
        gLog->dialogKind.push_back(kind);
        return gLog->dialogAnswer;
    };
    GuiHooks.TimedNotice = [](const char* title, const char* text, int32_t kind, int32_t ms) {
        gLog->noticeTitle.emplace_back(title);
        gLog->noticeText.emplace_back(text);
        gLog->noticeKind.push_back(kind);
        gLog->noticeMs.push_back(ms);
    };
    GuiHooks.ProgressService = [](int32_t op, int32_t, int32_t, const char* text) -> int32_t {
        gLog->progressOp.push_back(op);
        gLog->progressText.emplace_back(text);
        return 0;
    };
    GuiHooks.PauseConsoleBox = [](const char* text, int32_t noWait) {
        gLog->pauseText.emplace_back(text);
        gLog->pauseNoWait.push_back(noWait);
    };
    GuiHooks.ConsoleControl = [](int32_t op) { gLog->consoleOps.push_back(op); };
}

class MessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        UnitNumbers.Reset();
        MessageKinds.Reset();
        ResetMessageTexts();
        GuiHooks.Reset();
        SetProgramNameSource({});
        listing_ = std::tmpfile();
        ASSERT_NE(listing_, nullptr);
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        GuiHooks.Reset();
        RunFlags.Reset();
        UnitNumbers.Reset();
        gLog = nullptr;
    }
    std::vector<std::string> Lines() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::vector<std::string> lines;
        std::string cur;
        for (int c; (c = std::fgetc(listing_)) != EOF;) {
            if (c == '\n') {
                lines.push_back(cur);
                cur.clear();
            } else {
                cur += static_cast<char>(c);
            }
        }
        if (!cur.empty()) lines.push_back(cur);
        return lines;
    }
    // The field of each content line after the title line, without the
    // centring blanks.
    std::vector<std::string> BodyFields() {
        std::vector<std::string> out;
        const auto lines = Lines();
        for (std::size_t k = 2; k + 1 < lines.size(); ++k) {
            std::string f = lines[k].substr(3, 70);
            const std::size_t b = f.find_first_not_of(' ');
            out.push_back(b == std::string::npos ? std::string() : f.substr(b, f.find_last_not_of(' ') + 1 - b));
        }
        return out;
    }
    std::FILE* listing_ = nullptr;
};

const std::string kFrame = "  " + std::string(72, '*');

std::string Content(const std::string& piece) {
    std::string field(70, ' ');
    field.replace((70 - piece.size()) / 2, piece.size(), piece);
    return "  *" + field + "*";
}

TEST_F(MessagesTest, BoxGolden) {
    RunFlags.GraphicsWanted = 0;
    ShowMessage("Warning", "Too few reflections", MessageKinds.MsgWarning);
    const std::vector<std::string> expected = {
        kFrame,
        "  *                               Warning                                *",
        "  *                         Too few reflections                          *",
        kFrame,
    };
    EXPECT_EQ(Lines(), expected);
}

TEST_F(MessagesTest, BoxShapes) {
    struct Case {
        std::string name, title, text;
        std::vector<std::string> body; // content lines after the title line
        std::string titleField;
    };
    const std::string longWords = std::string(40, 'a') + " " + std::string(40, 'b');
    const std::vector<Case> cases = {
        {"one character", "T", "x", {"x"}, "T"},
        {"blank text", "T", "   ", {}, "T"},
        {"blank title", "  ", "abc", {"abc"}, ""},
        {"line feed", "T", "abc\ndef", {"abc", "def"}, "T"},
        {"last line one character", "T", "abc\nd", {"abc", "d"}, "T"},
        {"broken at a blank", "T", longWords, {std::string(40, 'a'), " " + std::string(40, 'b')}, "T"},
        {"title cut at 70", std::string(90, 't'), "x", {"x"}, std::string(70, 't')},
    };
    RunFlags.GraphicsWanted = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::freopen(nullptr, "w+", listing_);
        ShowMessage(k.title, k.text, MessageKinds.MsgInfo);
        const auto lines = Lines();
        ASSERT_EQ(lines.size(), k.body.size() + 3);
        EXPECT_EQ(lines.front(), kFrame);
        EXPECT_EQ(lines.back(), kFrame);
        EXPECT_EQ(lines[1], Content(k.titleField));
        for (std::size_t i = 0; i < k.body.size(); ++i) EXPECT_EQ(lines[i + 2], Content(k.body[i]));
        for (const auto& l : lines) EXPECT_EQ(l.size(), 74u);
    }
}

TEST_F(MessagesTest, LongRunWithoutBlankIsBrokenAtTheFieldWidth) {
    RunFlags.GraphicsWanted = 0;
    // 650 characters: the text keeps its first 600, shown whole in lines of 70.
    std::string text;
    for (int i = 0; i < 650; ++i) text += static_cast<char>('a' + i % 26);
    ShowMessage("T", text, MessageKinds.MsgInfo);
    const auto body = BodyFields();
    ASSERT_EQ(body.size(), 9u);
    std::string joined;
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (i + 1 < body.size()) {
            EXPECT_EQ(body[i].size(), 70u);
        }
        joined += body[i];
    }
    EXPECT_EQ(joined, text.substr(0, 600));
    EXPECT_EQ(std::string(MessageText.data()), text.substr(0, 600));
}

TEST_F(MessagesTest, LongRunAfterWordsKeepsEveryCharacter) {
    RunFlags.GraphicsWanted = 0;
    const std::string path = "/data/" + std::string(90, 'p') + ".hkl";
    ShowMessage("Error", "Cannot open " + path + " now", MessageKinds.MsgError);
    std::string joined;
    for (const auto& f : BodyFields()) joined += f;
    // Nothing is dropped: every non-blank character reaches the box.
    std::string expected = "Cannot open " + path + " now";
    std::erase(expected, ' ');
    std::erase(joined, ' ');
    EXPECT_EQ(joined, expected);
}

TEST_F(MessagesTest, FatalKindAddsTerminationLine) {
    HookLog log;
    InstallHooks(log);
    SetProgramNameSource([] { return std::string("Korvan"); });
    int32_t answer = -5;
    log.dialogAnswer = 1;
    ShowMessage("Error", "Allocation failed", MessageKinds.MsgFatal, answer);
    const auto body = BodyFields();
    ASSERT_EQ(body.size(), 2u);
    EXPECT_EQ(body[0], "Allocation failed");
    EXPECT_EQ(body[1], "Korvan will be terminated!!!");
    ASSERT_EQ(log.dialogText.size(), 1u);
    EXPECT_EQ(log.dialogText[0], "Allocation failed\nKorvan will be terminated!!!");
    EXPECT_EQ(log.dialogKind[0], 9);
    EXPECT_EQ(log.dialogTitle[0], "Error");
    EXPECT_EQ(answer, 1);
}

TEST_F(MessagesTest, MessageTextKeepsNulAfterText) {
    RunFlags.GraphicsWanted = 0;
    ShowMessage("T", "abc   ", MessageKinds.MsgInfo);
    ASSERT_EQ(MessageText.size(), 780u);
    EXPECT_EQ(MessageText.substr(0, 4), std::string("abc\0", 4));
    EXPECT_EQ(MessageText[4], ' ');
    EXPECT_EQ(ShortText.size(), 128u);
    EXPECT_EQ(ShortText.substr(0, 2), "T ");
}

TEST_F(MessagesTest, DialogOnlyWithWindowAndNotAutomatic) {
    HookLog log;
    InstallHooks(log);
    log.dialogAnswer = 2;
    int32_t answer = 77;
    RunFlags.GraphicsWanted = 0;
    ShowMessage("Q", "Go on?", MessageKinds.MsgYesNo, answer);
    EXPECT_TRUE(log.dialogText.empty());
    EXPECT_EQ(answer, 77);

    RunFlags.GraphicsWanted = 1;
    ShowMessage("Q", "Go on?", MessageKinds.MsgYesNo, answer);
    ASSERT_EQ(log.dialogText.size(), 1u);
    EXPECT_EQ(answer, 2);

    RunFlags.AutomaticRun = 1;
    answer = 77;
    ShowMessage("Q", "Go on?", MessageKinds.MsgYesNo, answer);
    EXPECT_EQ(log.dialogText.size(), 1u);
    ASSERT_EQ(log.noticeText.size(), 1u);
    EXPECT_EQ(log.noticeTitle[0], "Warning");
    EXPECT_EQ(log.noticeText[0], "Go on?");
    EXPECT_EQ(log.noticeKind[0], 7);
    EXPECT_EQ(log.noticeMs[0], 6000);
    EXPECT_EQ(answer, 77);
    EXPECT_EQ(ShortText.substr(0, 8), "Warning ");
}

TEST_F(MessagesTest, RepointedListingWritesNoBoxButShowsDialog) {
    HookLog log;
    InstallHooks(log);
    UnitNumbers.Output = 11;
    ShowMessage("T", "hello", MessageKinds.MsgInfo);
    EXPECT_TRUE(Lines().empty());
    ASSERT_EQ(log.dialogText.size(), 1u);
    EXPECT_EQ(log.dialogText[0], "hello");
}

TEST_F(MessagesTest, UnwritableListingIsReportedInTheDialog) {
    HookLog log;
    InstallHooks(log);
    RunFlags.GraphicsWanted = 0; // the dialog comes even so
    std::FILE* readOnly = std::fopen("/dev/null", "r");
    ASSERT_NE(readOnly, nullptr);
    AttachUnit(6, readOnly);
    int32_t answer = 0;
    log.dialogAnswer = 3;
    ShowMessage("T", "Cannot save", MessageKinds.MsgError, answer);
    AttachUnit(6, listing_);
    std::fclose(readOnly);
    ASSERT_EQ(log.dialogText.size(), 1u);
    EXPECT_EQ(log.dialogText[0], "Cannot save. Also the directory is write-protected.");
    EXPECT_EQ(log.dialogKind[0], 8);
    EXPECT_EQ(answer, 3);
}

TEST_F(MessagesTest, TimedWarning) {
    HookLog log;
    InstallHooks(log);
    ShowTimedWarning("Low completeness   ");
    ASSERT_EQ(log.noticeText.size(), 1u);
    EXPECT_EQ(log.noticeText[0], "Low completeness");
    EXPECT_EQ(log.noticeTitle[0], "Warning");
    EXPECT_EQ(log.noticeMs[0], 6000);
    EXPECT_TRUE(Lines().empty());
    RunFlags.GraphicsWanted = 0;
    ShowTimedWarning("x");
    EXPECT_EQ(log.noticeText.size(), 1u);
}

TEST_F(MessagesTest, StatusAndProgress) {
    HookLog log;
    InstallHooks(log);
    ShowStatus("Phasing trial 3   ");
    ClearStatus();
    SetProgress(1, 7, 5, "ignored");
    SetProgress(4, 0, 0, std::string(300, 's'));
    ASSERT_EQ(log.progressOp, (std::vector<int>{4, 4, 1, 4}));
    EXPECT_EQ(log.progressText[0], "Phasing trial 3");
    EXPECT_EQ(log.progressText[1], ""); // the trimmed blank: an empty status
    EXPECT_EQ(log.progressText[2], " ");
    EXPECT_EQ(log.progressText[3], std::string(256, 's'));
    RunFlags.GraphicsWanted = 0;
    ShowStatus("x");
    ClearStatus();
    EXPECT_EQ(log.progressOp.size(), 4u);
}

TEST_F(MessagesTest, ConsoleStubs) {
    HookLog log;
    InstallHooks(log);
    RunFlags.HiddenRun = 1;
    ShowConsoleMessage("Configuration missing   ");
    ConsoleControl(1);
    ConsoleControl(2);
    ASSERT_EQ(log.pauseText.size(), 1u);
    EXPECT_EQ(log.pauseText[0], "Configuration missing");
    EXPECT_EQ(log.pauseNoWait[0], 1);
    EXPECT_EQ(log.consoleOps, (std::vector<int>{1, 2}));
}

TEST_F(MessagesTest, KeyValueTextNeedsTheGuiSide) {
    // A batch run has no key conversion: blank text, no bytes.
    std::string text(8, 'x');
    int length = 5;
    KeyvalToUtf8Text(0x7e1, text, length);
    EXPECT_EQ(text, std::string(8, ' '));
    EXPECT_EQ(length, 0);

    // A stand-in for the GUI side that answers with fixed UTF-8 texts.
    GuiHooks.KeyvalToUtf8 = [](const unsigned* keyval, char* buffer, std::size_t capacity) -> int {
        const char* t = *keyval == 0x7e1 ? "\xce\xb1" : *keyval == 0x41 ? "A" : *keyval == 7 ? "1234567" : "";
        std::snprintf(buffer, capacity, "%s", t);
        return static_cast<int>(std::strlen(t));
    };
    struct Case {
        int32_t keyval;
        std::size_t size;
        std::string text;
        int length;
    };
    const Case cases[] = {
        {0x7e1, 4, "\xce\xb1  ", 2}, // Greek alpha, two bytes
        {0x41, 3, "A  ", 1},
        {0xffe1, 3, "   ", 0},       // no character
        {0x7e1, 1, " ", 0},          // does not fit the text
        {7, 8, "        ", 0},       // more than a character's six bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keyval);
        std::string t(c.size, '?');
        int n = -1;
        KeyvalToUtf8Text(c.keyval, t, n);
        EXPECT_EQ(t, c.text);
        EXPECT_EQ(n, c.length);
    }
}

TEST(WrapPositionTest, Cases) {
    struct Case {
        std::string text;
        int width;
        int expected;
    };
    const std::string a71(71, 'a');
    const Case cases[] = {
        {"", 70, 1},
        {"x", 70, 1},
        {"abc\ndef", 70, 3},
        {"\nabc", 70, 0},
        {std::string(70, 'a'), 70, 70},
        {a71, 70, 0},
        {" " + a71, 70, 0},
        {std::string(40, 'a') + " " + std::string(40, 'b'), 70, 40},
        {std::string(70, 'a') + " b", 70, 70},
        {std::string("ab\0cd", 5), 70, 2},
        {"aa bb cc", 4, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(WrapPosition(k.text, k.width), k.expected);
    }
}

TEST(MessageKindsTest, InitSetsTheEightWords) {
    MessageKinds.MsgWarning = 0;
    MessageKinds.MsgFatal = 0;
    InitMessageKinds();
    const int words[8] = {MessageKinds.MsgInfo, MessageKinds.MsgOkCancel, MessageKinds.MsgOkCancel2, MessageKinds.MsgYesNo,
                          MessageKinds.MsgYesNo2, MessageKinds.MsgWarning, MessageKinds.MsgError, MessageKinds.MsgFatal};
    const int expected[8] = {1, 2, 3, 4, 5, 7, 8, 9};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(words[i], expected[i]);
}

TEST(FatalStopTest, TestHandlerThrows) {
    ThrowOnFatalStop();
    try {
        FatalStop("bad state  ");
        FAIL();
    } catch (const FatalStopCalled& e) {
        EXPECT_EQ(e.text, "bad state  ");
    }
    SetFatalStopHandler({});
}

TEST(FatalStopDeathTest, ConsoleStopExitsWith255) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    RunFlags.Reset();
    RunFlags.HiddenRun = 1;
    EXPECT_EXIT(FatalStop("Riflessi"), ::testing::ExitedWithCode(255),
                "Program Stopped.\nRiflessi\nCheck Output File.\n");
    RunFlags.Reset();
}

} // namespace
} // namespace vek

namespace vek {
namespace {

TEST(FatalStopDeathTest, ConsoleHookGetsTextAndHiddenFlag) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            RunFlags.Reset();
            RunFlags.HiddenRun = 1;
            GuiHooks.StopConsoleBox = [](const char* text, int32_t noWait) {
                std::fprintf(stderr, "box[%s] nowait=%d\n", text, noWait);
            };
            FatalStop(" ");
        },
        ::testing::ExitedWithCode(255), "box\\[ \\] nowait=1");
}

} // namespace
} // namespace vek
