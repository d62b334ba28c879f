// The core's plotting routines over the GUI gateway.
#include "core/util/Plotting.h"

#include "core/util/Gateway.h"
#include "core/util/Listing.h"
#include "core/util/Messages.h"
#include "core/util/RunFlags.h"
#include "core/util/Text.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace vek {

PlotScaleBlock PlotScale;
int32_t CurrentPlotColour = 0;

namespace {

constexpr std::string_view TwoBlanks = "  ";
constexpr int WorkTextLength = 128;

void Send(int32_t opcode, int32_t result, int32_t colour, int32_t aux = 0, std::string_view text = TwoBlanks) {
    DrawCommand(result, opcode, text, colour, aux);
}

void Point(int i, int32_t x, int32_t y) {
    GuiCall.PixelX[static_cast<std::size_t>(i)] = x;
    GuiCall.PixelY[static_cast<std::size_t>(i)] = y;
}

// The square of side 2r around (x, y) used by the circle opcodes.
void Square(int32_t x, int32_t y, int32_t r) { Point(0, x - r, y - r); }

} // namespace

// anint in single precision, kept inside the integer range (a value off
// any screen stays off it).
static int32_t RoundToPixel(float v) {
    const float r = std::round(v);
    if (!(r > -1.0e9f)) return -1000000000;
    if (r > 1.0e9f) return 1000000000;
    return static_cast<int32_t>(r);
}

int32_t PlotPixelX(float x) { return RoundToPixel((x + PlotScale.x0) * PlotScale.sx); }

int32_t PlotPixelY(float y) { return PlotScale.H - RoundToPixel((y + PlotScale.y0) * PlotScale.sy); }

void OpenGraphics(std::string_view title, int32_t& result) {
    result = 0;
    DrawCommand(result, GuiOpOpen, title, RunFlags.HiddenRun, RunFlags.HiddenRun);
}

void CloseGraphics(int32_t mode) {
    if (mode == 1) {
        WriteRecord(0, " Thanks for using " + ProgramDisplayName());
        WriteRecord(0, " Bye");
    }
    if (RunFlags.GuiUp == 0) return;
    RunFlags.GuiUp = 0;
    Send(GuiOpClose, 0, mode);
}

void GetGuiCommand(int32_t flag, int32_t& command) {
    int32_t result = 0;
    DrawCommand(result, GuiOpWaitCommand, TwoBlanks, flag, 0);
    command = result;
}

void SendGuiText(int32_t k, std::string_view text) { Send(k * 1000, 0, 0, 0, text); }

void SetEventPumping(int32_t flag) { Send(GuiOpEventPumping, flag, 0); }

void PumpGuiEvents() {
    if (RunFlags.GraphicsWanted == 0) return;
    Send(GuiOpPumpEvents, 0, 0);
}

void SetPlotWindowTitle(std::string_view text) { Send(GuiOpWindowTitle, 0, 0, 0, text); }

int32_t RefreshPlot() {
    if (RunFlags.GuiUp == 0 || !GuiHooks.InvalidatePlotWindow) return 0;
    return GuiHooks.InvalidatePlotWindow();
}

void SavePlotPng(std::string_view name) {
    const std::string n(Trimmed(name));
    if (n.empty() || !GuiHooks.WritePlotPng) return;
    GuiHooks.WritePlotPng(n.c_str());
}

void SetGuiTable(std::string_view text, int32_t aux, int32_t count) { Send(GuiOpLegend, 0, count, aux, text); }

void AddTooltipRegion(int32_t colour, int32_t& result, std::string_view text) {
    DrawCommand(result, GuiOpTooltipRegion, text, colour, 0);
}

void DepthPictureControl(int32_t flag) { Send(GuiOpDepthPicture, flag, 0); }

void ClearPlot() { Send(GuiOpClear, 1, GuiState.BackgroundToggle); }

void DrawPoint(int32_t x, int32_t y, int32_t colour) {
    Point(0, x, y);
    Send(GuiOpPoint, 0, colour);
}

void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    Point(0, x1, y1);
    Point(1, x2, y2);
    Send(GuiOpLine, 0, colour);
}

void DrawDottedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour) {
    Point(0, x1, y1);
    Point(1, x2, y2);
    Send(GuiOpDottedLine, 0, colour);
}

void DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t fill) {
    Point(0, std::min(x1, x2), std::min(y1, y2));
    Point(1, std::max(x1, x2), std::max(y1, y2));
    const bool noArea = x1 == x2 || y1 == y2;
    Send(GuiOpRectangle, 0, colour, fill >= 0 && noArea ? -1 : fill);
}

void DrawPolygon(int32_t& count, int32_t colour, int32_t mode) {
    int32_t opcode;
    if (mode == 0) opcode = GuiOpPolygon;
    else if (mode == 1) opcode = GuiOpFilledPolygon;
    else if (mode == -1) opcode = GuiOpPolyline;
    else return;
    DrawCommand(count, opcode, TwoBlanks, colour, 0);
}

void DrawCircle(int32_t x, int32_t y, int32_t r, int32_t colour, int32_t filled, int32_t fill) {
    Square(x, y, r);
    if (filled != 0)
        Send(GuiOpFilledCircle, 2 * r, colour, fill);
    else
        Send(GuiOpCircle, 2 * r, colour, colour);
}

void DrawDashedCircle(int32_t x, int32_t y, int32_t r, int32_t colour) {
    Square(x, y, r);
    Send(GuiOpDashedCircle, 2 * r, colour);
    RefreshPlot();
}

void DrawDashedArc(int32_t x, int32_t y, int32_t r, int32_t start, int32_t extent, int32_t colour) {
    Square(x, y, r);
    Point(1, start, extent);
    Send(GuiOpDashedArc, 2 * r, colour);
    RefreshPlot();
}

void DrawDashedEllipseArc(int32_t x, int32_t y, int32_t a, int32_t b, int32_t start, int32_t extent, int32_t colour) {
    Point(0, x - a, y - b);
    Point(1, 2 * a, 2 * b);
    Point(2, start, extent);
    Send(GuiOpDashedEllipseArc, 0, colour);
    RefreshPlot();
}

void DrawText(int32_t x, int32_t y, std::string_view text, int32_t colour, int32_t size) {
    Point(0, x, y);
    Send(GuiOpTextAbove, size, colour, 0, text);
}

void DrawVerticalText(int32_t x, int32_t y, std::string_view text, int32_t colour, int32_t size) {
    Point(0, x, y);
    GuiCall.PixelX[1] = 0; // centred on y
    Send(GuiOpVerticalText, size, colour, 0, text);
}

void DrawMarker(int32_t x, int32_t y, int32_t size, int32_t colour, int32_t kind) {
    Point(0, x, y);
    Send(kind == 0 ? GuiOpPlusMarker : GuiOpCrossMarker, size, colour);
}

void DrawStar(int32_t x, int32_t y) {
    Point(0, x, y);
    Send(GuiOpArrowPointer, 0, GuiState.StarColour, GuiState.StarColour);
}

void DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t w) {
    Point(0, x1, y1);
    Point(1, x2, y2);
    Send(GuiOpThickLine, 1, colour, 2 * w);
    Square(x1, y1, w);
    Send(GuiOpFilledCircle, 2 * w, colour, colour);
    Square(x2, y2, w);
    Send(GuiOpFilledCircle, 2 * w, colour, colour);
}

void DrawThickSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t w) {
    Point(0, x1, y1);
    Point(1, x2, y2);
    Send(GuiOpThickLine, 0, colour, 2 * w);
}

void DrawShadedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t w) {
    Point(0, x1, y1);
    Point(1, x2, y2);
    Send(GuiOpShadedLine, 2 * w, colour);
}

void DrawImage(std::string_view name, int32_t x, int32_t y) {
    Point(0, x, y);
    Send(GuiOpImage, 0, 0, 0, name);
}

void DrawShadedBall(int32_t x, int32_t y, int32_t z, int32_t r, int32_t colour, int32_t lx, int32_t ly) {
    Point(0, x, y);
    Point(1, r, z);
    Point(2, lx, ly);
    Send(GuiOpShadedBall, 0, colour);
}

void DrawShadedStick(int32_t dotted, int32_t w, int32_t colourA, int32_t colourB) {
    if (dotted == 0) {
        Send(GuiOpShadedStick, 2 * w, colourA, colourB);
    } else {
        const int32_t c = MessageColours.Word(20);
        Send(GuiOpShadedStick, -w, c, c);
    }
}

void DrawLineWorld(float x1, float y1, float x2, float y2, int32_t colour) {
    DrawLine(PlotPixelX(x1), PlotPixelY(y1), PlotPixelX(x2), PlotPixelY(y2), colour);
}

int32_t TextWidth(std::string_view text, int32_t size) {
    GuiCall.PixelX[0] = size;
    Send(GuiOpTextWidth, LastNonBlank(text), 0, 0, text);
    return GuiCall.PixelX[0];
}

int32_t TextWidthN(std::string_view text, int32_t n, int32_t size) {
    std::string work(WorkTextLength, ' ');
    if (n >= 0) {
        const std::size_t take = std::min<std::size_t>(n == 0 ? text.size() : static_cast<std::size_t>(n),
                                                       std::min<std::size_t>(text.size(), WorkTextLength));
        work.replace(0, take, text.substr(0, take));
    }
    return TextWidth(Trimmed(work), size);
}

void SetColour(int32_t colour) {
    CurrentPlotColour = colour;
    Send(GuiOpSetColour, 0, colour);
}

void DrawDottedLineWorld(float x1, float y1, float x2, float y2, int32_t colour) {
    DrawDottedLine(PlotPixelX(x1), PlotPixelY(y1), PlotPixelX(x2), PlotPixelY(y2), colour);
}

void DrawBevelRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t fill, int32_t raised) {
    int32_t outline = MessageColours.Word(8), edge = MessageColours.Word(9);
    if (raised < 0) std::swap(outline, edge);
    DrawRectangle(x1, y1, x2, y2, outline, fill);
    const int32_t left = std::min(x1, x2), right = std::max(x1, x2);
    const int32_t top = std::min(y1, y2), bottom = std::max(y1, y2);
    DrawLine(left, top, right, top, edge);
    DrawLine(left, top, left, bottom, edge);
}

void SendOpcode83() { Send(83, 0, 0); }

} // namespace vek
