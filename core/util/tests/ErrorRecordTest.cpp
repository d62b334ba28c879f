// Error records: the three states, message handling and the report.
#include "core/util/ErrorRecord.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace vek {
namespace {

std::string Msg(const ERROR_TYPE& e) { return e.message.substr(0, e.message.find_last_not_of(' ') + 1); }

TEST(ErrorRecord, Transitions) {
    ERROR_TYPE e;
    e.code = 5;
    e.ClearError();
    EXPECT_FALSE(e.error);
    EXPECT_FALSE(e.warning);
    EXPECT_EQ(e.message, std::string(500, ' '));
    EXPECT_EQ(e.code, 5); // the code stays

    e.SetError("bad cell", 12);
    e.SetWarning("only a warning", 3);
    EXPECT_TRUE(e.error);
    EXPECT_FALSE(e.warning);
    EXPECT_EQ(Msg(e), "bad cell");
    EXPECT_EQ(e.code, 12);

    e.DemoteErrorToWarning();
    EXPECT_FALSE(e.error);
    EXPECT_TRUE(e.warning);
    e.DemoteErrorToWarning();
    EXPECT_TRUE(e.warning);
    e.PromoteWarningToError();
    EXPECT_TRUE(e.error);
    EXPECT_FALSE(e.warning);
    e.PromoteWarningToError();
    EXPECT_TRUE(e.error);

    e.ClearError();
    e.SetWarning("odd symbol", 4);
    e.SetError(); // no message: the warning's message becomes the error's
    EXPECT_TRUE(e.error);
    EXPECT_FALSE(e.warning);
    EXPECT_EQ(Msg(e), "odd symbol");
    EXPECT_EQ(e.code, 0);

    e.ClearError();
    e.SetWarning("first");
    e.SetWarning("second", 2);
    EXPECT_EQ(Msg(e), "second");
    EXPECT_EQ(e.code, 2);
}

TEST(ErrorRecord, MessagesAreCutAt500) {
    ERROR_TYPE e;
    e.ClearError();
    e.AppendErrorText("  line 4   ");
    EXPECT_EQ(Msg(e), "  line 4");
    e.AppendErrorText(": bad number");
    EXPECT_EQ(Msg(e), "  line 4: bad number");
    EXPECT_FALSE(e.error);

    e.SetError(std::string(600, 'x'));
    EXPECT_EQ(e.message, std::string(500, 'x'));
    e.AppendErrorText("more");
    EXPECT_EQ(e.message, std::string(500, 'x'));

    e.SetError(std::string(498, 'y'));
    e.AppendErrorText("abc");
    EXPECT_EQ(e.message, std::string(498, 'y') + "ab");
}

class ErrorReportTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        RunFlags.GraphicsWanted = 0;
        UnitNumbers.Reset();
        listing_ = std::tmpfile();
        AttachUnit(6, listing_);
    }
    void TearDown() override {
        AttachUnit(6, nullptr);
        std::fclose(listing_);
        RunFlags.Reset();
    }
    std::string Listing() {
        std::fflush(listing_);
        std::rewind(listing_);
        std::string s;
        for (int c; (c = std::fgetc(listing_)) != EOF;) s += static_cast<char>(c);
        return s;
    }
    std::FILE* listing_ = nullptr;
};

std::string Centred(const std::string& piece) {
    std::string field(70, ' ');
    field.replace((70 - piece.size()) / 2, piece.size(), piece);
    return "  *" + field + "*\n";
}

TEST_F(ErrorReportTest, TitlesAndUnchangedRecord) {
    const std::string frame = "  " + std::string(72, '*') + "\n";
    struct Case {
        std::string name;
        bool warning;
        std::string message, title;
    };
    const Case cases[] = {
        {"cleared", false, "", "ERROR"},
        {"error", false, "Unknown element Xx", "ERROR"},
        {"warning", true, "Occupancy above 1", "WARNING"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        std::freopen(nullptr, "w+", listing_);
        ERROR_TYPE e;
        e.ClearError();
        if (!k.message.empty()) {
            if (k.warning)
                e.SetWarning(k.message, 1);
            else
                e.SetError(k.message, 1);
        }
        const ERROR_TYPE before = e;
        e.ReportError();
        std::string expected = frame + Centred(k.title);
        if (!k.message.empty()) expected += Centred(k.message);
        expected += frame;
        EXPECT_EQ(Listing(), expected);
        EXPECT_EQ(e.error, before.error);
        EXPECT_EQ(e.warning, before.warning);
        EXPECT_EQ(e.message, before.message);
    }
}

TEST_F(ErrorReportTest, ReportUsesTheWarningKind) {
    RunFlags.GraphicsWanted = 1;
    static int kindSeen = 0;
    GuiHooks.MessageDialogBridge = [](const char*, const char*, int32_t kind) -> int32_t {
        kindSeen = kind;
        return 1;
    };
    ERROR_TYPE e;
    e.ClearError();
    e.SetError("fatal looking", 2);
    e.ReportError();
    GuiHooks.Reset();
    EXPECT_EQ(kindSeen, 7);
}

} // namespace
} // namespace vek
