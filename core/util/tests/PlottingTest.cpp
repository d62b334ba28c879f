// The core's plotting routines, checked through the opcode stream that the
// recording gateway keeps.
#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/Plotting.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vek {
namespace {

using Call = RecordingGateway::Call;

class PlottingTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        GuiCall.Reset();
        GuiState.Reset();
        MessageColours.Reset();
        PlotScale.Reset();
        GuiHooks.Reset();
    }
    void TearDown() override {
        RunFlags.Reset();
        GuiHooks.Reset();
    }
};

struct Expected {
    int32_t opcode, result, colour, aux;
    std::vector<int32_t> x, y; // leading elements of the arrays
    std::string text;
};

void Check(const Call& c, const Expected& e) {
    EXPECT_EQ(c.opcode, e.opcode);
    EXPECT_EQ(c.result, e.result);
    EXPECT_EQ(c.colour, e.colour);
    EXPECT_EQ(c.aux, e.aux);
    for (std::size_t i = 0; i < e.x.size(); ++i) EXPECT_EQ(c.x[i], e.x[i]) << "x" << i;
    for (std::size_t i = 0; i < e.y.size(); ++i) EXPECT_EQ(c.y[i], e.y[i]) << "y" << i;
    EXPECT_EQ(c.textView(), e.text);
}

TEST_F(PlottingTest, FigureRoutines) {
    GuiState.BackgroundToggle = 1;
    GuiState.StarColour = 383;
    MessageColours.SetOpenedValues();
    struct Case {
        std::string name;
        std::function<void()> draw;
        std::vector<Expected> calls;
    };
    const std::vector<Case> cases = {
        {"clear", [] { ClearPlot(); }, {{7, 1, 1, 0, {}, {}, ""}}},
        {"point", [] { DrawPoint(3, 4, 2); }, {{2, 0, 2, 0, {3}, {4}, ""}}},
        {"line", [] { DrawLine(1, 2, 30, 40, 5); }, {{3, 0, 5, 0, {1, 30}, {2, 40}, ""}}},
        {"dotted", [] { DrawDottedLine(1, 2, 30, 40, 5); }, {{5, 0, 5, 0, {1, 30}, {2, 40}, ""}}},
        {"rectangle", [] { DrawRectangle(10, 20, 50, 60, 3, 7); }, {{17, 0, 3, 7, {10, 50}, {20, 60}, ""}}},
        {"rectangle swapped corners", [] { DrawRectangle(50, 60, 10, 20, 3, 7); }, {{17, 0, 3, 7, {10, 50}, {20, 60}, ""}}},
        {"rectangle without width", [] { DrawRectangle(10, 20, 10, 60, 3, 5); }, {{17, 0, 3, -1, {10, 10}, {20, 60}, ""}}},
        {"rectangle without fill", [] { DrawRectangle(10, 20, 30, 20, 3, -1); }, {{17, 0, 3, -1, {10, 30}, {20, 20}, ""}}},
        {"circle outline ignores fill", [] { DrawCircle(100, 50, 10, 4, 0, 9); }, {{10, 20, 4, 4, {90}, {40}, ""}}},
        {"filled circle", [] { DrawCircle(100, 50, 10, 4, 1, 9); }, {{11, 20, 4, 9, {90}, {40}, ""}}},
        {"dashed circle", [] { DrawDashedCircle(100, 50, 10, 4); }, {{12, 20, 4, 0, {90}, {40}, ""}}},
        {"dashed arc", [] { DrawDashedArc(100, 50, 10, 30, 90, 4); }, {{13, 20, 4, 0, {90, 30}, {40, 90}, ""}}},
        {"dashed ellipse arc", [] { DrawDashedEllipseArc(100, 50, 20, 10, 0, 180, 4); },
         {{22, 0, 4, 0, {80, 40, 0}, {40, 20, 180}, ""}}},
        {"text", [] { DrawText(5, 6, "R factor   ", 8, 3); }, {{90, 3, 8, 0, {5}, {6}, "R factor"}}},
        {"vertical text", [] { DrawVerticalText(5, 200, "<F>", 8, 1); }, {{29, 1, 8, 0, {5, 0}, {200}, "<F>"}}},
        {"plus marker", [] { DrawMarker(5, 6, 4, 2, 0); }, {{33, 4, 2, 0, {5}, {6}, ""}}},
        {"cross marker", [] { DrawMarker(5, 6, 4, 2, 1); }, {{34, 4, 2, 0, {5}, {6}, ""}}},
        {"star", [] { DrawStar(5, 6); }, {{40, 0, 383, 383, {5}, {6}, ""}}},
        {"thick line with round ends", [] { DrawThickLine(10, 20, 110, 20, 6, 3); },
         {{4, 1, 6, 6, {10, 110}, {20, 20}, ""}, {11, 6, 6, 6, {7}, {17}, ""}, {11, 6, 6, 6, {107}, {17}, ""}}},
        {"thick segment", [] { DrawThickSegment(10, 20, 110, 20, 6, 3); }, {{4, 0, 6, 6, {10, 110}, {20, 20}, ""}}},
        {"shaded line", [] { DrawShadedLine(10, 20, 110, 20, 6, 3); }, {{6, 6, 6, 0, {10, 110}, {20, 20}, ""}}},
        {"image", [] { DrawImage("logo.png  ", 7, 8); }, {{19, 0, 0, 0, {7}, {8}, "logo.png"}}},
        {"shaded ball", [] { DrawShadedBall(10, 20, 3, 8, 5, -1, -2); },
         {{31, 0, 5, 0, {10, 8, -1}, {20, 3, -2}, ""}}},
        {"shaded stick", [] { DrawShadedStick(0, 4, 11, 12); }, {{32, 8, 11, 12, {}, {}, ""}}},
        {"dotted shaded stick", [] { DrawShadedStick(1, 4, 11, 12); }, {{32, -4, 5, 5, {}, {}, ""}}},
        {"set colour", [] { SetColour(381); }, {{8, 0, 381, 0, {}, {}, ""}}},
        {"opcode 83", [] { SendOpcode83(); }, {{83, 0, 0, 0, {}, {}, ""}}},
        {"title", [] { SetPlotWindowTitle("Wilson plot "); }, {{81, 0, 0, 0, {}, {}, "Wilson plot"}}},
        {"project file", [] { SendGuiText(2, "/w/p.vek"); }, {{2000, 0, 0, 0, {}, {}, "/w/p.vek"}}},
        {"text slot", [] { SendGuiText(3, "out"); }, {{3000, 0, 0, 0, {}, {}, "out"}}},
        {"event pumping", [] { SetEventPumping(1); }, {{85, 1, 0, 0, {}, {}, ""}}},
        {"pump", [] { PumpGuiEvents(); }, {{86, 0, 0, 0, {}, {}, ""}}},
        {"legend", [] { SetGuiTable("FOM", 4, 3); }, {{18, 0, 3, 4, {}, {}, "FOM"}}},
        {"depth picture", [] { DepthPictureControl(1); }, {{30, 1, 0, 0, {}, {}, ""}}},
        {"bevel", [] { DrawBevelRectangle(0, 0, 10, 10, 2, 1); },
         {{17, 0, 376, 2, {0, 10}, {0, 10}, ""}, {3, 0, 377, 0, {0, 10}, {0, 0}, ""}, {3, 0, 377, 0, {0, 0}, {0, 10}, ""}}},
        {"sunken bevel", [] { DrawBevelRectangle(0, 0, 10, 10, 2, -1); },
         {{17, 0, 377, 2, {0, 10}, {0, 10}, ""}, {3, 0, 376, 0, {0, 10}, {0, 0}, ""}, {3, 0, 376, 0, {0, 0}, {0, 10}, ""}}},
    };
    RecordingGateway rec;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        rec.clear();
        k.draw();
        ASSERT_EQ(rec.calls().size(), k.calls.size());
        for (std::size_t i = 0; i < k.calls.size(); ++i) Check(rec.calls()[i], k.calls[i]);
    }
}

TEST_F(PlottingTest, PolygonModes) {
    RecordingGateway rec([](GuiCallArgs& a) { return a.result == 2 ? -1 : 0; });
    for (int i = 0; i < 3; ++i) {
        GuiCall.PixelX[static_cast<std::size_t>(i)] = 10 * i;
        GuiCall.PixelY[static_cast<std::size_t>(i)] = 5 * i;
    }
    struct Case {
        int32_t mode, count;
        int expectedOpcode; // 0: nothing sent
        int32_t countAfter;
    };
    const Case cases[] = {
        {0, 3, 14, 3}, {1, 3, 15, 3}, {-1, 3, 16, 3}, {2, 3, 0, 3},
        {1, 2, 15, -1},               // the dispatcher fails
        {0, 0, 0, -1}, {1, GuiPixelCount + 1, 0, -1}, // outside the arrays: refused
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(std::to_string(k.mode) + "/" + std::to_string(k.count));
        rec.clear();
        int32_t count = k.count;
        DrawPolygon(count, 4, k.mode);
        EXPECT_EQ(count, k.countAfter);
        if (k.expectedOpcode == 0) {
            EXPECT_TRUE(rec.calls().empty());
        } else {
            ASSERT_EQ(rec.calls().size(), 1u);
            EXPECT_EQ(rec.calls()[0].opcode, k.expectedOpcode);
            EXPECT_EQ(rec.calls()[0].result, k.count);
            EXPECT_EQ(rec.calls()[0].x[2], 20);
            EXPECT_EQ(rec.calls()[0].y[2], 10);
        }
    }
}

TEST_F(PlottingTest, PlotUnitsToPixels) {
    PlotScale.sx = 10.0f;
    PlotScale.sy = 100.0f;
    PlotScale.x0 = 0.5f;
    PlotScale.y0 = 0.0f;
    PlotScale.H = 400;
    struct Case {
        float v;
        int32_t px, py;
    };
    const Case cases[] = {
        {0.0f, 5, 400},       // 0.5*10 = 5 exactly
        {0.25f, 8, 375},      // 7.5 rounds away from zero to 8; 25
        {-1.25f, -8, 525},    // -7.5 -> -8; -125
        {1.004f, 15, 300},    // 15.04 -> 15; 100.4 -> 100
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.v);
        EXPECT_EQ(PlotPixelX(k.v), k.px);
        EXPECT_EQ(PlotPixelY(k.v), k.py);
    }
    RecordingGateway rec;
    DrawLineWorld(0.0f, 0.0f, 0.25f, 1.004f, 3);
    DrawDottedLineWorld(0.0f, 0.0f, 0.25f, 1.004f, 3);
    ASSERT_EQ(rec.calls().size(), 2u);
    Check(rec.calls()[0], {3, 0, 3, 0, {5, 8}, {400, 300}, ""});
    Check(rec.calls()[1], {5, 0, 3, 0, {5, 8}, {400, 300}, ""});
}

TEST_F(PlottingTest, TextWidths) {
    // A stand-in dispatcher: 6 pixels per character times the size class.
    RecordingGateway rec([](GuiCallArgs& a) {
        a.PixelX[0] = 6 * a.PixelX[0] * static_cast<int32_t>(std::string(a.GuiText.data()).size());
        return 0;
    });
    EXPECT_EQ(TextWidth("abcd    ", 2), 48);
    EXPECT_EQ(rec.calls().back().result, 4);
    struct Case {
        std::string text;
        int32_t n;
        int32_t width;
    };
    const Case cases[] = {
        {"abcdef", 0, 36}, {"abcdef", 2, 12}, {"abcdef", 20, 36}, {"abcdef", -1, 0},
        {"ab    ", 4, 12}, {std::string(200, 'w'), 0, 6 * 128},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.n);
        EXPECT_EQ(TextWidthN(k.text, k.n, 1), k.width);
    }
}

TEST_F(PlottingTest, BatchRunIsInert) {
    RunFlags.GraphicsWanted = 0;
    RecordingGateway rec;
    ClearPlot();
    DrawLine(1, 2, 3, 4, 5);
    DrawThickLine(1, 2, 3, 4, 5, 6);
    int32_t count = 3;
    DrawPolygon(count, 1, 1);
    EXPECT_EQ(count, 3);
    int32_t command = 17;
    GetGuiCommand(0, command);
    EXPECT_EQ(command, 0);
    EXPECT_EQ(TextWidth("abc", 3), 3);
    PumpGuiEvents();
    EXPECT_TRUE(rec.calls().empty());
}

TEST_F(PlottingTest, OpenWaitAndClose) {
    RunFlags.HiddenRun = 1;
    RecordingGateway rec([](GuiCallArgs& a) {
        if (a.opcode == GuiOpWaitCommand) a.result = a.colour == 0 ? 12 : 4;
        return 0;
    });
    int32_t result = 55;
    OpenGraphics("Korvan", result);
    EXPECT_EQ(result, 0);
    Check(rec.calls().back(), {1, 0, 1, 1, {}, {}, "Korvan"});
    int32_t command = 0;
    GetGuiCommand(0, command);
    EXPECT_EQ(command, 12);
    GetGuiCommand(1, command);
    EXPECT_EQ(command, 4);

    std::FILE* err = std::tmpfile();
    AttachUnit(0, err);
    SetProgramNameSource([] { return std::string("Korvan"); });
    rec.clear();
    RunFlags.GuiUp = 1;
    CloseGraphics(1);
    EXPECT_EQ(RunFlags.GuiUp, 0);
    ASSERT_EQ(rec.calls().size(), 1u);
    Check(rec.calls()[0], {0, 0, 1, 0, {}, {}, ""});
    // Closing again: the lines still come, the opcode does not.
    CloseGraphics(1);
    EXPECT_EQ(rec.calls().size(), 1u);
    CloseGraphics(0);
    AttachUnit(0, nullptr);
    SetProgramNameSource({});
    std::rewind(err);
    char buf[200] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, err);
    std::fclose(err);
    EXPECT_EQ(std::string(buf, n), " Thanks for using Korvan\n Bye\n Thanks for using Korvan\n Bye\n");
}

TEST_F(PlottingTest, TooltipRegionUsesTheCallersArrays) {
    RecordingGateway rec([](GuiCallArgs&) { return -1; });
    GuiCall.PixelX[0] = 10;
    GuiCall.PixelY[0] = 20;
    GuiCall.PixelX[1] = 30;
    GuiCall.PixelY[1] = 8;
    int32_t result = 0;
    AddTooltipRegion(5, result, "Trial 3: CFOM 0.91");
    ASSERT_EQ(rec.calls().size(), 1u);
    Check(rec.calls()[0], {50, 0, 5, 0, {10, 30}, {20, 8}, "Trial 3: CFOM 0.91"});
    EXPECT_EQ(result, -1); // the dispatcher had no drawing context
}

TEST_F(PlottingTest, OpenWithoutGuiFails) {
    int32_t result = 0;
    OpenGraphics("Korvan", result);
    EXPECT_EQ(result, -1);
}

TEST_F(PlottingTest, RefreshAndPngGoThroughTheHooks) {
    static int invalidated = 0;
    static std::string saved;
    GuiHooks.InvalidatePlotWindow = []() -> int32_t { return ++invalidated; };
    GuiHooks.WritePlotPng = [](const char* name) { saved = name; };
    EXPECT_EQ(RefreshPlot(), 0); // window not open
    RunFlags.GuiUp = 1;
    EXPECT_EQ(RefreshPlot(), 1);
    DrawDashedCircle(1, 1, 1, 1); // refreshes after drawing
    EXPECT_EQ(invalidated, 2);
    SavePlotPng("   ");
    EXPECT_EQ(saved, "");
    SavePlotPng("wilson.png   ");
    EXPECT_EQ(saved, "wilson.png");
}

} // namespace
} // namespace vek
