// The core side of the GUI gateway: batch runs, text handover, failures and
// the point-count guard of the polygon opcodes.
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <string>

namespace vek {
namespace {

class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        GuiCall.Reset();
    }
    void TearDown() override { RunFlags.Reset(); }
};

TEST_F(GatewayTest, WithoutWindowNothingIsTouched) {
    RecordingGateway rec;
    RunFlags.GraphicsWanted = 0;
    for (int32_t op : {0, 1, 3, 14, 44, 70, 83, 999, 2000, 3000, -1}) {
        SCOPED_TRACE(op);
        int32_t result = 12345;
        DrawCommand(result, op, "text", 4, 5);
        EXPECT_EQ(result, 12345);
    }
    EXPECT_TRUE(rec.calls().empty());
    EXPECT_EQ(GuiCall.GuiText[0], '\0');
}

TEST_F(GatewayTest, NullGatewayReturnsAtOnceButCannotOpen) {
    ASSERT_FALSE(HasDrawCommandHandler());
    int32_t result = 7;
    DrawCommand(result, GuiOpLine, "  ");
    EXPECT_EQ(result, 7);
    result = 0;
    DrawCommand(result, GuiOpWaitCommand);
    EXPECT_EQ(result, 0);
    result = 0;
    DrawCommand(result, GuiOpOpen, "Korvan");
    EXPECT_EQ(result, -1);
}

TEST_F(GatewayTest, ArgumentsAndTrimmedTextReachTheDispatcher) {
    RecordingGateway rec;
    GuiCall.PixelX[0] = 10;
    GuiCall.PixelY[0] = 20;
    int32_t result = 3;
    DrawCommand(result, GuiOpTextAbove, std::string("Wilson plot") + std::string(69, ' '), 6, 9);
    ASSERT_EQ(rec.calls().size(), 1u);
    const auto& c = rec.calls()[0];
    EXPECT_EQ(c.opcode, 90);
    EXPECT_EQ(c.result, 3);
    EXPECT_EQ(c.colour, 6);
    EXPECT_EQ(c.aux, 9);
    EXPECT_EQ(c.x[0], 10);
    EXPECT_EQ(c.y[0], 20);
    EXPECT_EQ(c.textView(), "Wilson plot");
    EXPECT_EQ(result, 3);
}

TEST_F(GatewayTest, TextCases) {
    struct Case {
        std::string in;
        std::string expected;
    };
    const Case cases[] = {
        {"  ", ""},
        {"", ""},
        {std::string("ab\0\0", 4), "ab"},
        {" lead", " lead"},
        {std::string(300, 'q'), std::string(256, 'q')},
        {std::string(256, 'r') + "   ", std::string(256, 'r')},
    };
    RecordingGateway rec;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.in.size());
        rec.clear();
        int32_t result = 0;
        DrawCommand(result, GuiOpWindowTitle, k.in);
        ASSERT_EQ(rec.calls().size(), 1u);
        EXPECT_EQ(rec.calls()[0].textView(), k.expected);
        EXPECT_EQ(rec.calls()[0].text[k.expected.size()], '\0');
    }
}

TEST_F(GatewayTest, NegativeDispatcherAnswerBecomesMinusOne) {
    RecordingGateway rec([](GuiCallArgs& a) {
        a.result = 99;
        return a.opcode == 3 ? -7 : 5;
    });
    int32_t result = 0;
    DrawCommand(result, GuiOpLine);
    EXPECT_EQ(result, -1);
    result = 0;
    DrawCommand(result, GuiOpPoint);
    EXPECT_EQ(result, 99); // positive answers are ignored, the result is the dispatcher's
}

TEST_F(GatewayTest, CommandCodeAndMeasurementsComeBack) {
    RecordingGateway rec([](GuiCallArgs& a) {
        if (a.opcode == GuiOpWaitCommand) a.result = 42;
        if (a.opcode == GuiOpTextWidth) a.PixelX[0] = 7 * static_cast<int32_t>(std::string(a.GuiText.data()).size());
        return 0;
    });
    int32_t result = 0;
    DrawCommand(result, GuiOpWaitCommand, "", 1);
    EXPECT_EQ(result, 42);
    GuiCall.PixelX[0] = 2;
    DrawCommand(result, GuiOpTextWidth, "abcd  ");
    EXPECT_EQ(GuiCall.PixelX[0], 28);
}

TEST_F(GatewayTest, PolygonPointCountIsChecked) {
    RecordingGateway rec;
    struct Case {
        int32_t count;
        bool passes;
    };
    const Case cases[] = {{0, false}, {-3, false}, {1, true}, {3, true}, {GuiPixelCount, true}, {GuiPixelCount + 1, false}, {1 << 30, false}};
    for (int32_t op : {14, 15, 16}) {
        for (const Case& k : cases) {
            SCOPED_TRACE(std::to_string(op) + " count " + std::to_string(k.count));
            rec.clear();
            int32_t result = k.count;
            DrawCommand(result, op);
            EXPECT_EQ(rec.calls().size(), k.passes ? 1u : 0u);
            EXPECT_EQ(result, k.passes ? k.count : -1);
        }
    }
}

TEST_F(GatewayTest, RecorderRestoresThePreviousHandler) {
    {
        RecordingGateway outer;
        {
            RecordingGateway inner;
            int32_t r = 0;
            DrawCommand(r, GuiOpClear);
            EXPECT_EQ(inner.calls().size(), 1u);
            EXPECT_TRUE(outer.calls().empty());
        }
        int32_t r = 0;
        DrawCommand(r, GuiOpClear);
        EXPECT_EQ(outer.calls().size(), 1u);
    }
    EXPECT_FALSE(HasDrawCommandHandler());
}

TEST(GatewayOpcodes, TableMembership) {
    for (int32_t op : {0, 1, 9, 17, 23, 25, 29, 34, 40, 44, 50, 70, 80, 81, 85, 86, 90, 999, 2000, 3000})
        EXPECT_TRUE(IsListedGuiOpcode(op)) << op;
    for (int32_t op : {-1, 24, 26, 35, 83, 91, 998, 1000, 4000})
        EXPECT_FALSE(IsListedGuiOpcode(op)) << op;
    EXPECT_TRUE(GuiOpcodeSetsColour(GuiOpLine));
    EXPECT_FALSE(GuiOpcodeSetsColour(GuiOpFilledCircle));
    EXPECT_FALSE(GuiOpcodeSetsColour(GuiOpImage));
}

TEST(GatewayBlocks, MessageColoursWrittenAtOpen) {
    MessageColours.Reset();
    MessageColours.SetOpenedValues();
    const int32_t expected[21] = {374, 378, 379, 380, 381, 382, 383, 376, 377, 384, 385,
                                  386, 387, 388, 389, 375, 2, 3, 4, 5, 6};
    for (int i = 1; i <= 21; ++i) EXPECT_EQ(MessageColours.Word(i), expected[i - 1]) << i;
    EXPECT_EQ(MessageColours.Word(22), 0);
}

} // namespace
} // namespace vek
