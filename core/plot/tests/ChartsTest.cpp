// The chart layer, checked through the opcode stream of the recording
// gateway: transforms, text placement, window kinds, ticks and labels, and
// whole charts with their series.
#include "core/plot/Charts.h"
#include "core/util/Gateway.h"
#include "core/util/RunFlags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace vek {
namespace {

using Call = RecordingGateway::Call;

// Text width as the GUI would measure it: 6 pixels a character.
int MeasureSixPerCharacter(GuiCallArgs& a) {
    if (a.opcode == GuiOpTextWidth) a.PixelX[0] = 6 * static_cast<int32_t>(std::strlen(a.GuiText.data()));
    return 0;
}

struct WindowCall {
    char service; // 'I' image window, 'C' chart window
    int32_t kind, width, height;
    std::string text;
};
std::vector<WindowCall> windowCalls;
int32_t RecordImageWindow(int32_t kind, int32_t& w, int32_t& h, const char* text) {
    windowCalls.push_back({'I', kind, w, h, text});
    return 0;
}
int32_t RecordChartWindow(int32_t kind, int32_t w, int32_t h, const char* text) {
    windowCalls.push_back({'C', kind, w, h, text});
    return 0;
}

class Charts : public ::testing::Test {
protected:
    void SetUp() override {
        RunFlags.Reset();
        RunFlags.GraphicsWanted = 1;
        GuiCall.Reset();
        MessageColours.Reset();
        MessageColours.SetOpenedValues();
        ChartState.Reset();
        ChartWindowHooks.Reset();
        windowCalls.clear();
    }
    void TearDown() override {
        ChartWindowHooks.Reset();
        RunFlags.Reset();
    }
    static std::vector<const Call*> Of(const RecordingGateway& g, int32_t opcode) {
        std::vector<const Call*> out;
        for (const auto& c : g.calls())
            if (c.opcode == opcode) out.push_back(&c);
        return out;
    }
    static std::vector<std::string> Texts(const RecordingGateway& g, int32_t opcode) {
        std::vector<std::string> out;
        for (const auto* c : Of(g, opcode)) out.emplace_back(c->textView());
        return out;
    }
};

TEST_F(Charts, ViewportMapsWorldToPixels) {
    SetChartSurfaceSize(1, 500, 270);
    SetViewport(0, 1, 0, 1);
    const std::size_t s = 1;
    EXPECT_EQ(ChartState.ScaleX[s], 500.0f);
    EXPECT_EQ(ChartState.ScaleY[s], -270.0f);
    EXPECT_EQ(ChartState.OffsetX[s], 0.0f);
    EXPECT_EQ(ChartState.OffsetY[s], 270.0f);
    EXPECT_EQ(WorldToPixelX(0), 0);
    EXPECT_EQ(WorldToPixelY(0), 270);
    EXPECT_EQ(WorldToPixelX(1), 500);
    EXPECT_EQ(WorldToPixelY(1), 0);
    // A world window keeps the viewport and satisfies the transform's
    // invariants: width = ScaleX (X2 - X1), OffsetX = left - ScaleX X1.
    SetViewport(0.08f, 0.99f, 0.15f, 0.99f);
    SetWorldWindow(-3.0f, 17.0f, 2.0f, 12.0f);
    EXPECT_NEAR(ChartState.ScaleX[s] * 20.0f, ChartState.ViewportWidth[s], 1e-3);
    EXPECT_NEAR(ChartState.OffsetX[s], ChartState.ViewportLeft[s] + 3.0f * ChartState.ScaleX[s], 1e-3);
    EXPECT_NEAR(ChartState.ScaleY[s] * 10.0f, ChartState.ViewportHeight[s], 1e-3);
    EXPECT_EQ(WorldToPixelX(-3.0f), 40);
    EXPECT_EQ(WorldToPixelX(17.0f), 495);
    EXPECT_EQ(WorldToPixelY(12.0f), NearestInt(270.0f - 0.99f * 270.0f));
    // A window without height leaves the transform as it was.
    const float sy = ChartState.ScaleY[s];
    SetWorldWindow(0, 1, 5, 5);
    EXPECT_EQ(ChartState.ScaleY[s], sy);
    // Halves go away from zero.
    struct Case { float v; int32_t n; };
    for (const Case c : {Case{2.5f, 3}, Case{-2.5f, -3}, Case{2.49f, 2}, Case{-0.5f, -1}}) {
        SCOPED_TRACE(c.v);
        EXPECT_EQ(NearestInt(c.v), c.n);
    }
}

TEST_F(Charts, ColoursFillAndClearing) {
    RecordingGateway g;
    SetChartColour(7);
    SetFillMode(1);
    SetChartColour(9);
    EXPECT_EQ(ChartState.FillColour, 7);
    SetChartSurfaceSize(1, 400, 280);
    SetViewport(0, 1, 0, 1);
    SetWorldWindow(0, 10, 0, 10);
    DrawWorldRectangle(1, 3, 1, 2);
    ClearChartPage(375);
    ClearViewport(0.5f, 1.0f, 0.0f, 0.5f);
    SetFillMode(0);
    EXPECT_EQ(ChartState.FillColour, -1);
    const auto rects = Of(g, GuiOpRectangle);
    ASSERT_EQ(rects.size(), 3u);
    // The world rectangle in the chart colour, filled in colour 7.
    EXPECT_EQ(rects[0]->colour, 9);
    EXPECT_EQ(rects[0]->aux, 7);
    // The page and the viewport in the background colour; the chart colour
    // is the same afterwards.
    EXPECT_EQ(rects[1]->x[0], 0);
    EXPECT_EQ(rects[1]->x[1], 400);
    EXPECT_EQ(rects[1]->y[1], 280);
    EXPECT_EQ(rects[1]->colour, 375);
    EXPECT_EQ(rects[1]->aux, 375);
    EXPECT_EQ(rects[2]->x[0], 200);
    EXPECT_EQ(rects[2]->x[1], 400);
    EXPECT_EQ(rects[2]->y[0], 140);
    EXPECT_EQ(rects[2]->y[1], 280);
    EXPECT_EQ(ChartState.ChartColour, 9);
}

TEST_F(Charts, TextsBesideTheViewport) {
    RecordingGateway g(MeasureSixPerCharacter);
    ChartState.CharHeight = 10.0f;
    SetChartSurfaceSize(1, 500, 270);
    SetViewport(0.1f, 0.9f, 0.2f, 0.8f); // left 50, width 400, bottom 216, height -162
    SetChartColour(378);
    struct Case {
        std::string side;
        float d, p, j;
        int32_t x, y;
    };
    const std::vector<Case> cases = {
        {"L", 1, 0.5f, 1, 50 - 12 - 10, 216 - 81},
        {"BL", 1, 0.5f, 1, 50 - 12 - 10, 216 - 81}, // "L" is looked for before "B"
        {"R", 2, 0, 0, 450 + 20, 216},
        {"B", 2, 0.5f, 0.5f, 250 - 6, 216 + 20},
        {"T", 1, 1, 0, 450, 216 - 162 - 10},
        {"L", 10, 0.5f, 1, 1, 216 - 81},            // left of the surface: x = 1
        {"R", 20, 0.5f, 0, 499, 216 - 81},          // right of it: width - 1
        {"X", 1, 0.5f, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side + " " + std::to_string(c.d));
        g.clear();
        PlaceChartText(c.side, c.d, c.p, c.j, "ab", 2);
        const auto texts = Of(g, GuiOpTextAbove);
        ASSERT_EQ(texts.size(), 1u);
        EXPECT_EQ(texts[0]->x[0], c.x);
        EXPECT_EQ(texts[0]->y[0], c.y);
        EXPECT_EQ(texts[0]->colour, 378);
        EXPECT_EQ(texts[0]->result, 2);
        EXPECT_EQ(texts[0]->textView(), "ab");
    }
    g.clear();
    PlaceChartText("L", 4, 0.5f, 0, "R%", 2, 1);
    EXPECT_EQ(g.opcodes(), (std::vector<int32_t>{GuiOpTextWidth, GuiOpVerticalText}));
}

TEST_F(Charts, ChartWindowKinds) {
    ChartWindowHooks.ImageWindowService = RecordImageWindow;
    ChartWindowHooks.ChartWindowService = RecordChartWindow;
    MessageColours.Word(16) = 375;
    SetChartColour(3);
    OpenChartPage(500, 270, "sucrose: R% vs. number of LSQ cycles   ", 1);
    EXPECT_TRUE(ChartState.ChartPageMode);
    EXPECT_EQ(ChartState.ChartSurface, 1);
    EXPECT_EQ(ChartState.ChartColour, 375);
    EXPECT_EQ(ChartState.FillColour, -1);
    EXPECT_EQ(ChartState.SurfaceWidth[1], 500.0f);
    EXPECT_EQ(ChartState.ViewportBottom[1], 270.0f);
    EXPECT_EQ(ChartState.ViewportHeight[1], -270.0f);
    SelectChartSurface(1);
    SelectChartSurface(0);
    SelectChartSurface(7); // nothing
    ASSERT_EQ(windowCalls.size(), 3u);
    EXPECT_EQ(windowCalls[0].service, 'C');
    EXPECT_EQ(windowCalls[0].kind, 1);
    EXPECT_EQ(windowCalls[0].width, 500);
    EXPECT_EQ(windowCalls[0].height, 270);
    EXPECT_EQ(windowCalls[0].text, "sucrose: R% vs. number of LSQ cycles");
    EXPECT_EQ(windowCalls[1].service, 'C');
    EXPECT_EQ(windowCalls[1].kind, 4);
    EXPECT_EQ(windowCalls[1].text, " ");
    EXPECT_EQ(windowCalls[2].service, 'I');
    EXPECT_EQ(windowCalls[2].kind, 3);
    EXPECT_EQ(ChartState.ChartSurface, 0);

    // While the window is open a second opening changes nothing.
    ChartState.ChartWindowOpen = 1;
    SetChartColour(9);
    OpenChartPage(300, 300, "other", 0);
    EXPECT_EQ(ChartState.ChartColour, 9);
    EXPECT_EQ(ChartState.ChartSurface, 0);
    EXPECT_EQ(windowCalls.size(), 3u);
    CloseChartPage();
    EXPECT_EQ(windowCalls.back().kind, 5);
    EXPECT_EQ(windowCalls.back().service, 'C');
    EXPECT_EQ(ChartState.ChartWindowOpen, 0);
    // Closing a window that is not open does nothing.
    ChartState.ChartSurface = 1;
    CloseChartPage();
    EXPECT_EQ(ChartState.ChartSurface, 1);
    EXPECT_EQ(windowCalls.size(), 4u);
    // Without a page mode the picture window opens as the viewer (kind 2).
    OpenChartPage(200, 100, "pic");
    EXPECT_FALSE(ChartState.ChartPageMode);
    EXPECT_EQ(windowCalls.back().service, 'I');
    EXPECT_EQ(windowCalls.back().kind, 2);
    // Without a window nothing is sent.
    windowCalls.clear();
    RunFlags.GraphicsWanted = 0;
    SelectChartSurface(1);
    EXPECT_TRUE(windowCalls.empty());
    EXPECT_EQ(ChartState.ChartSurface, 1);
}

TEST_F(Charts, TickIntervals) {
    struct Case { float x, interval; int32_t sub; };
    for (const Case c : {Case{1.4f, 2.0f, 2}, Case{0.03f, 0.05f, 5}, Case{-7.0f, -10.0f, 5}, Case{0.0f, 0.0f, 2},
                         Case{3.0f, 5.0f, 5}, Case{0.1f, 0.1f, 5}, Case{250.0f, 500.0f, 5}, Case{12.0f, 20.0f, 2}}) {
        SCOPED_TRACE(c.x);
        const TickChoice t = ChooseTickInterval(c.x);
        EXPECT_NEAR(t.interval, c.interval, 1e-6f * std::fabs(c.interval));
        EXPECT_EQ(t.subdivisions, c.sub);
    }
    struct Range { float low, high, step; int32_t first, last; };
    for (const Range r : {Range{0, 10, 2, 0, 5}, Range{-0.9f, 3.1f, 1, 0, 3}, Range{0.5f, 9.5f, 2, 1, 4},
                          Range{4.9975f, 5.0025f, 0.002f, 2499, 2501}}) {
        SCOPED_TRACE(r.low);
        int32_t first = 0, last = 0;
        TickIndexRange(r.low, r.high, r.step, first, last);
        EXPECT_EQ(first, r.first);
        EXPECT_EQ(last, r.last);
        // Every tick inside the window, none left out at either end.
        EXPECT_GE(static_cast<float>(first) * r.step, r.low - 1e-6f);
        EXPECT_LE(static_cast<float>(last) * r.step, r.high + 1e-6f);
        EXPECT_LT(static_cast<float>(first - 1) * r.step, r.low);
        EXPECT_GT(static_cast<float>(last + 1) * r.step, r.high);
    }
}

TEST_F(Charts, TickNumbers) {
    struct Case { int64_t m; int32_t p, form; const char* text; };
    const Case cases[] = {
        {0, 3, 0, "0"},          {5000, -4, 0, "0.5"},       {15000, -4, 0, "1.5"},
        {2000, -5, 0, "0.02"},   {2000, -6, 0, "2x10^-3"},   {10000, 1, 0, "1x10^5"},
        {15000, 1, 0, "1.5x10^5"}, {30, 0, 0, "30"},         {10000, 1, 1, "100000"},
        {-15, 0, 0, "-15"},      {123456789, 0, 0, "1.23456789x10^8"}, {12345, -2, 0, "123.45"},
        {5, 0, 2, "5"},          {50, 0, 2, "5x10^1"},       {-20000, -4, 1, "-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string text;
        int length = -1;
        FormatTickNumber(c.m, c.p, c.form, text, length);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(length, static_cast<int>(std::strlen(c.text)));
    }
    std::string text;
    int length = 0;
    FormatTickNumber(123456789, 0, 0, text, length, 6);
    EXPECT_EQ(text, "*");
    EXPECT_EQ(length, 1);
}

TEST_F(Charts, AxesTicksAndLabels) {
    RecordingGateway g;
    ChartState.CharHeight = 10.0f;
    SetChartSurfaceSize(1, 500, 270);
    SetViewport(0.1f, 0.9f, 0.2f, 0.8f);
    SetWorldWindow(0, 10, 0, 1);
    SetChartColour(378);
    DrawChartAxes("ALTS", 0, 0, "", 0, 0);
    // x tick ChooseTickInterval(7 * 10 * 10 / 500) = 2 with 2 subdivisions:
    // labels at 0, 2, ..., 10, major ticks there and minor ones between.
    EXPECT_EQ(Texts(g, GuiOpTextAbove), (std::vector<std::string>{"0", "2", "4", "6", "8", "10"}));
    std::vector<int32_t> major, minor;
    const int32_t base = WorldToPixelY(0);
    // Tick lengths as the pixels come out: 5.5 and 2.75 pixels up from the
    // axis at y = 216.
    ASSERT_EQ(base, 216);
    const int32_t full = 216 - NearestInt(216.0f - 5.5f), half = 216 - NearestInt(216.0f - 2.75f);
    for (const auto* c : Of(g, GuiOpLine)) {
        if (c->x[0] != c->x[1]) continue; // the axis line
        EXPECT_EQ(c->y[0], base);
        EXPECT_EQ(c->colour, 378);
        const int32_t len = c->y[0] - c->y[1]; // inwards: up from the axis
        if (len == full) major.push_back(c->x[0]);
        else if (len == half) minor.push_back(c->x[0]);
        else ADD_FAILURE() << "tick of length " << len;
    }
    std::vector<int32_t> wantMajor, wantMinor;
    for (int v = 0; v <= 10; ++v) (v % 2 == 0 ? wantMajor : wantMinor).push_back(WorldToPixelX(static_cast<float>(v)));
    std::sort(minor.begin(), minor.end());
    EXPECT_EQ(major, wantMajor);
    EXPECT_EQ(minor, wantMinor);
    // Labels centred under their ticks (width 2 in the null measure).
    const auto labels = Of(g, GuiOpTextAbove);
    EXPECT_EQ(labels[1]->x[0], WorldToPixelX(2) - 1);
    EXPECT_EQ(labels[1]->y[0], NearestInt(ChartState.ViewportBottom[1] + 1.2f * 10.0f));

    // Outward ticks ("I") point down from the axis; "AILT" on y has no
    // minor ticks even with subdivisions given.
    g.clear();
    SetWorldWindow(0, 10, 0.2f, 0.6f);
    DrawChartAxes("AIT", 0, 0, "AILT", 0.1f, 5);
    for (const auto* c : Of(g, GuiOpLine)) {
        if (c->x[0] == c->x[1] && c->y[0] == WorldToPixelY(0.2f) && c->x[0] != WorldToPixelX(0)) {
            EXPECT_GT(c->y[1], c->y[0]);
        }
    }
    EXPECT_EQ(Texts(g, GuiOpTextAbove), (std::vector<std::string>{"0.2", "0.3", "0.4", "0.5", "0.6"}));
    int yTicks = 0;
    for (const auto* c : Of(g, GuiOpLine))
        if (c->y[0] == c->y[1] && c->x[0] == WorldToPixelX(0) && c->x[1] != c->x[0] && c->x[1] - c->x[0] < 20)
            ++yTicks;
    EXPECT_EQ(yTicks, 5);
    // "Z" without "B" repeats nothing on the top edge.
    g.clear();
    DrawChartAxes("ATZ", 2, 1, "", 0, 0);
    for (const auto* c : Of(g, GuiOpLine)) EXPECT_NE(c->y[0], WorldToPixelY(0.6f));
    // A reversed window, or a tick far finer than the window, draws the
    // frame and no ticks, and returns.
    g.clear();
    SetWorldWindow(10, 0, 0.6f, 0.2f);
    DrawChartAxes("ABLTS", 0, 0, "ABLTS", 0, 0);
    EXPECT_EQ(Of(g, GuiOpLine).size(), 4u);
    EXPECT_TRUE(Of(g, GuiOpTextAbove).empty());
    g.clear();
    SetWorldWindow(0, 10, 0.2f, 0.6f);
    DrawChartAxes("ALT", 1e-6f, 1, "", 0, 0);
    EXPECT_EQ(Of(g, GuiOpLine).size(), 1u);
    // Without a window nothing is drawn.
    g.clear();
    RunFlags.GraphicsWanted = 0;
    DrawChartAxes("ABLTS", 0, 0, "ABLTS", 0, 0);
    EXPECT_TRUE(g.calls().empty());
}

class ChartDrawing : public Charts {
protected:
    void SetUp() override {
        Charts::SetUp();
        SetChartSurfaceSize(1, 500, 270);
        SetViewport(0.08f, 0.99f, 0.15f, 0.99f);
        InitChart(chart);
        SetCurveAttributes(chart, {.xTitle = "LSQ Cycles", .yTitle = "R%", .xMargin = 0.05f});
    }
    ChartSeriesRecord Series(std::vector<ChartPoint> pts, int32_t colour) {
        ChartSeriesRecord s;
        InitSeries(s, 100);
        SetSeriesAttributes(s, {.lineColour = colour, .markerColour = colour});
        for (const auto& p : pts) AppendChartPoint(s, p.x, p.y);
        return s;
    }
    ChartAxesRecord chart;
};

TEST_F(ChartDrawing, WholeChartOnePolylinePerSeries) {
    RecordingGateway g;
    std::vector<ChartSeriesRecord> list = {Series({{1, 30}, {2, 20}, {3, 10}}, 384),
                                           Series({}, 387),
                                           Series({{2, 25}}, 385)};
    SetCurveAttributes(chart, {.colour = 384});
    DrawAxesBox(chart, list);
    // y window: 10..30 widened by 0.05 of the range; x window: 1..3 by 0.05.
    EXPECT_FLOAT_EQ(chart.yWindowLow, 9.0f);
    EXPECT_FLOAT_EQ(chart.yWindowHigh, 31.0f);
    EXPECT_FLOAT_EQ(ChartState.WorldX1, 0.9f);
    EXPECT_FLOAT_EQ(ChartState.WorldX2, 3.1f);
    // One polyline, in the series' colour, through its three points.
    const auto lines = Of(g, GuiOpPolyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->result, 3);
    EXPECT_EQ(lines[0]->colour, 384);
    // Independent mapping in double precision onto the viewport 40..495 by
    // 229.5..2.7 pixels.
    auto px = [](double x) { return static_cast<int32_t>(std::lround(40.0 + (x - 0.9) / 2.2 * 455.0)); };
    auto py = [](double y) { return static_cast<int32_t>(std::lround(229.5 - (y - 9.0) / 22.0 * 226.8)); };
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(lines[0]->x[i], px(i + 1)) << i;
        EXPECT_EQ(lines[0]->y[i], py(30 - 10 * i)) << i;
    }
    // The one-point series is a filled circle of radius 2 in its colour.
    const auto dots = Of(g, GuiOpFilledCircle);
    ASSERT_EQ(dots.size(), 1u);
    EXPECT_EQ(dots[0]->result, 4);
    EXPECT_EQ(dots[0]->colour, 385);
    EXPECT_EQ(dots[0]->x[0], px(2) - 2);
    EXPECT_EQ(dots[0]->y[0], py(25) - 2);
    // Titles: the x title below, the y title reading upwards.
    const auto texts = Texts(g, GuiOpTextAbove);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "LSQ Cycles"), texts.end());
    EXPECT_EQ(Texts(g, GuiOpVerticalText), (std::vector<std::string>{"R%"}));
    // Axes and labels in the chart's colour; a box ("ABLTS") of four lines.
    int frame = 0;
    for (const auto* c : Of(g, GuiOpLine)) {
        EXPECT_EQ(c->colour, 384);
        const bool horizontal = c->y[0] == c->y[1] && std::abs(c->x[1] - c->x[0]) > 400;
        const bool vertical = c->x[0] == c->x[1] && std::abs(c->y[1] - c->y[0]) > 200;
        if (horizontal || vertical) ++frame;
    }
    EXPECT_EQ(frame, 4);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "10"), texts.end()); // a y label
    // The order: axes first, then the series.
    const auto ops = g.opcodes();
    const auto firstLine = std::find(ops.begin(), ops.end(), GuiOpLine);
    const auto poly = std::find(ops.begin(), ops.end(), GuiOpPolyline);
    EXPECT_LT(firstLine, poly);
}

TEST_F(ChartDrawing, RangesMarginsAndScaling) {
    RecordingGateway g;
    // Flat series: the y window is 5 +- 0.05 * 0.05.
    std::vector<ChartSeriesRecord> flat = {Series({{1, 5}, {2, 5}}, 1), Series({{3, 5}, {4, 5}}, 2)};
    DrawAxesBox(chart, flat);
    EXPECT_FLOAT_EQ(chart.yWindowLow, 4.9975f);
    EXPECT_FLOAT_EQ(chart.yWindowHigh, 5.0025f);
    // The y cap limits the top of the range.
    std::vector<ChartSeriesRecord> capped = {Series({{1, 0}, {2, 80}}, 1)};
    SetCurveAttributes(chart, {.yCapOn = true, .yCap = 50.0f});
    DrawAxesBox(chart, capped);
    EXPECT_FLOAT_EQ(chart.yWindowLow, -2.5f);
    EXPECT_FLOAT_EQ(chart.yWindowHigh, 52.5f);
    // x from 0 to 2000 with a scale limit of 100: shown as 0..2 "/1000".
    g.clear();
    InitChart(chart);
    SetCurveAttributes(chart, {.xTitle = "Moves", .xScaleLimit = 100.5f});
    EXPECT_EQ(chart.xScaleLimit, 100);
    std::vector<ChartSeriesRecord> moves = {Series({{0, 1}, {1000, 3}, {2000, 2}}, 1)};
    DrawAxesBox(chart, moves);
    EXPECT_FLOAT_EQ(ChartState.WorldX1, 0.0f);
    EXPECT_FLOAT_EQ(ChartState.WorldX2, 2.0f);
    const auto texts = Texts(g, GuiOpTextAbove);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Moves/1000"), texts.end());
    const auto lines = Of(g, GuiOpPolyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->x[2], WorldToPixelX(2.0f));
    // A single x value: the x window is widened by 0.0005.
    std::vector<ChartSeriesRecord> column = {Series({{7, 1}, {7, 2}}, 1)};
    DrawAxesBox(chart, column);
    EXPECT_FLOAT_EQ(ChartState.WorldX1, 6.9995f);
    EXPECT_FLOAT_EQ(ChartState.WorldX2, 7.0005f);
    // No points at all: nothing is drawn, not even axes.
    g.clear();
    std::vector<ChartSeriesRecord> none = {Series({}, 1)};
    DrawAxesBox(chart, none);
    EXPECT_TRUE(g.calls().empty());
}

TEST_F(ChartDrawing, ZoomedWindowHidesPointsOutsideIt) {
    ChartAxesRecord z;
    InitChart(z);
    struct Case { float low, high; int32_t step; float factor; float newHigh; };
    for (const Case c : {Case{0, 100, 1, 0.1f, 90}, Case{0, 100, -1, 0.1f, 110}, Case{0, 0.05f, 1, 0.1f, 0.05f}}) {
        SCOPED_TRACE(c.high);
        z.yWindowLow = c.low, z.yWindowHigh = c.high;
        ZoomChart(z, c.step, c.factor);
        EXPECT_TRUE(z.zoomed);
        EXPECT_FLOAT_EQ(z.yWindowHigh, c.newHigh);
    }
    ZoomChart(z, 0, 0.1f);
    EXPECT_FALSE(z.zoomed);

    RecordingGateway g;
    std::vector<ChartSeriesRecord> list = {Series({{1, 90}, {2, 40}, {3, 30}, {4, 20}, {50, 95}}, 1)};
    chart.zoomed = true;
    chart.yWindowLow = 0;
    chart.yWindowHigh = 50;
    DrawAxesBox(chart, list);
    EXPECT_EQ(list[0].firstVisible, 2);
    EXPECT_EQ(list[0].lastVisible, 4);
    EXPECT_FLOAT_EQ(chart.yWindowHigh, 50.0f); // the zoom window stays
    EXPECT_FLOAT_EQ(ChartState.WorldX2, 4.1f); // x from the visible points only
    const auto lines = Of(g, GuiOpPolyline);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->result, 3);
}

TEST_F(ChartDrawing, SeriesGrowKeepingTheirPoints) {
    ChartSeriesRecord s;
    InitSeries(s, 1000);
    EXPECT_TRUE(s.lines);
    EXPECT_FALSE(s.markers);
    EXPECT_EQ(s.lineColour, PlotColour());
    for (int i = 1; i <= 1001; ++i) AppendChartPoint(s, static_cast<float>(i), static_cast<float>(2 * i));
    EXPECT_EQ(s.count, 1001);
    EXPECT_EQ(s.points.size(), 2000u);
    for (int i : {1, 500, 1000, 1001}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(s.Point(i).x, static_cast<float>(i));
        EXPECT_EQ(s.Point(i).y, static_cast<float>(2 * i));
    }
    // Resizing to the same length keeps the list untouched; shorter keeps
    // the first points; 0 frees it.
    const ChartPoint* before = s.points.data();
    ResizePointArray(s.points, 2000);
    EXPECT_EQ(s.points.data(), before);
    ResizePointArray(s.points, 10);
    EXPECT_EQ(s.points.size(), 10u);
    EXPECT_EQ(s.points[9].x, 10.0f);
    ResizePointArray(s.points, 0);
    EXPECT_TRUE(s.points.empty());
    // A series reset without room still takes points, never past its end.
    ResetSeries(s);
    EXPECT_EQ(s.growthStep, 0);
    for (int i = 1; i <= 3; ++i) AppendChartPoint(s, static_cast<float>(i), 1.0f);
    EXPECT_EQ(s.count, 3);
    EXPECT_GE(s.points.size(), 3u);
    EXPECT_EQ(s.Point(3).x, 3.0f);
    // Notes: a third one is ignored.
    AddChartNote(chart, "one", "T", 1, 0.5f, 0.5f);
    AddChartNote(chart, "two", "B", 3, 0.5f, 0.5f);
    AddChartNote(chart, "three", "B", 3, 0.5f, 0.5f);
    EXPECT_EQ(chart.noteCount, 2);
    RecordingGateway g;
    std::vector<ChartSeriesRecord> list = {Series({{1, 1}, {2, 2}}, 1)};
    DrawAxesBox(chart, list);
    const auto texts = Texts(g, GuiOpTextAbove);
    EXPECT_NE(std::find(texts.begin(), texts.end(), "two"), texts.end());
    EXPECT_EQ(std::find(texts.begin(), texts.end(), "three"), texts.end());
}

TEST_F(ChartDrawing, LongSeriesGoInPiecesThatJoin) {
    RecordingGateway g;
    const int n = GuiPixelCount + 10;
    std::vector<int32_t> xs(n), ys(n);
    for (int i = 0; i < n; ++i) xs[static_cast<std::size_t>(i)] = i, ys[static_cast<std::size_t>(i)] = 2 * i;
    DrawPolylinePoints(1, n, 5, xs.data(), ys.data());
    const auto lines = Of(g, GuiOpPolyline);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0]->result, GuiPixelCount);
    EXPECT_EQ(lines[1]->result, n - GuiPixelCount + 1);
    EXPECT_EQ(lines[1]->x[0], lines[0]->x[GuiPixelCount - 1]);
    EXPECT_EQ(lines[1]->x[lines[1]->result - 1], n - 1);
    EXPECT_EQ(lines[1]->y[lines[1]->result - 1], 2 * (n - 1));
}

TEST_F(ChartDrawing, NothingIsDrawnWithoutAWindow) {
    RecordingGateway g;
    RunFlags.GraphicsWanted = 0;
    std::vector<ChartSeriesRecord> list = {Series({{1, 30}, {2, 20}}, 384)};
    DrawAxesBox(chart, list);
    ClearChartPage(375);
    ClearViewport(0, 1, 0, 1);
    PlaceChartText("B", 1, 0.5f, 0.5f, "x", 2);
    DrawMarkerAt(0.5f, 0.5f, 3);
    EXPECT_TRUE(g.calls().empty());
    EXPECT_EQ(list[0].count, 2); // the data stay
}

TEST_F(ChartDrawing, MarkerCodes) {
    RecordingGateway g;
    SetWorldWindow(0, 1, 0, 1);
    SetChartColour(379);
    SetMarkerSize(3);
    struct Case { int32_t code, opcode; };
    for (const Case c : {Case{0, GuiOpCrossMarker}, Case{1, GuiOpPlusMarker}, Case{2, GuiOpCircle},
                         Case{3, GuiOpFilledCircle}, Case{4, GuiOpRectangle}, Case{5, GuiOpRectangle},
                         Case{'*', GuiOpTextAbove}}) {
        SCOPED_TRACE(c.code);
        g.clear();
        DrawMarkerAt(0.5f, 0.5f, c.code);
        ASSERT_EQ(g.calls().size(), 1u);
        const Call& k = g.calls()[0];
        EXPECT_EQ(k.opcode, c.opcode);
        EXPECT_EQ(k.colour, 379);
        if (c.code == 4) {
            EXPECT_LT(k.aux, 0);
        } else if (c.code == 5) {
            EXPECT_EQ(k.aux, 379);
        } else if (c.code == '*') {
            EXPECT_EQ(k.textView(), "*");
        }
    }
}

} // namespace
} // namespace vek
