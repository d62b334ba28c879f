// The core's plotting routines: one small routine per figure, each filling
// the first elements of the shared pixel arrays (GuiCall.PixelX/PixelY,
// Gateway.h) and sending one opcode. Elements a routine does not name keep
// what the caller or an earlier call left there. Without the GUI every
// routine is inert (the gateway returns at once).
//
// Pixel coordinates: x to the right, y downwards, origin top left.
#pragma once

#include <cstdint>
#include <string_view>

namespace vek {

// The plot transform: plot units to pixels (DrawLineWorld).
struct PlotScaleBlock {
    float sx = 1.0f, sy = 1.0f; // scales
    float x0 = 0.0f, y0 = 0.0f; // offsets, in plot units
    int32_t H = 0;              // plot height in pixels
    void Reset() { *this = PlotScaleBlock{}; }
};
extern PlotScaleBlock PlotScale;
extern int32_t CurrentPlotColour;

// Plot units to pixels: px = trunc(anint((x + x0) sx)),
// py = H - trunc(anint((y + y0) sy)), anint rounding half away from zero in
// single precision.
int32_t PlotPixelX(float x);
int32_t PlotPixelY(float y);

// Window and command routines.
// Opens the GUI (result 0 first; -1 when it cannot start). The hidden-run
// flag goes as colour and aux.
void OpenGraphics(std::string_view title, int32_t& result);
// Mode 1 first writes " Thanks for using <name>" and " Bye" on unit 0;
// then, while the window is open (RunFlags.GuiUp), marks it closed and
// sends opcode 0 with the mode (1 ends the program).
void CloseGraphics(int32_t mode);
// Waits for the user's next command (flag non-zero: no wait); 0 without the
// GUI.
void GetGuiCommand(int32_t flag, int32_t& command);
// Opcode k*1000 with the text: 2 hands over the project input file, 3
// stores the text in the GUI's text slot.
void SendGuiText(int32_t k, std::string_view text);
void SetEventPumping(int32_t flag);
void PumpGuiEvents();
void SetPlotWindowTitle(std::string_view text);
// Repaints the graphics area from its offscreen surface while the window
// is open; 0 otherwise.
int32_t RefreshPlot();
// Saves the graphics area as PNG under the trimmed name (nothing for a
// blank name or without the GUI side).
void SavePlotPng(std::string_view name);
// Legend of `count` entries from the arrays (opcode 18).
void SetGuiTable(std::string_view text, int32_t aux, int32_t count);
// Tooltip region: the caller puts x, y, width and height in the first two
// elements of PixelX and PixelY.
void AddTooltipRegion(int32_t colour, int32_t& result, std::string_view text);
// 1 begins a depth-buffered picture, any other value ends and paints it.
void DepthPictureControl(int32_t flag);

// Figure routines (pixels).
void ClearPlot();
void DrawPoint(int32_t x, int32_t y, int32_t colour);
void DrawLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
void DrawDottedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour);
// Corners sorted; filled in `fill` when it is not negative and the
// rectangle has an area.
void DrawRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t fill);
// The first `count` points the caller put in the arrays: mode 0 outline,
// 1 filled, -1 open polyline; other modes send nothing. `count` becomes -1
// when the call fails (also for a count outside 1..GuiPixelCount).
void DrawPolygon(int32_t& count, int32_t colour, int32_t mode);
void DrawCircle(int32_t x, int32_t y, int32_t r, int32_t colour, int32_t filled, int32_t fill);
void DrawDashedCircle(int32_t x, int32_t y, int32_t r, int32_t colour);
// Angles in degrees.
void DrawDashedArc(int32_t x, int32_t y, int32_t r, int32_t start, int32_t extent, int32_t colour);
void DrawDashedEllipseArc(int32_t x, int32_t y, int32_t a, int32_t b, int32_t start, int32_t extent, int32_t colour);
// Text placed above y; size 1 small, 3 large, other normal.
void DrawText(int32_t x, int32_t y, std::string_view text, int32_t colour, int32_t size);
// Text reading upwards, centred on y.
void DrawVerticalText(int32_t x, int32_t y, std::string_view text, int32_t colour, int32_t size);
// Kind 0 "+", other "x"; size is the half-length of the arms.
void DrawMarker(int32_t x, int32_t y, int32_t size, int32_t colour, int32_t kind);
void DrawStar(int32_t x, int32_t y);
// A line 2w wide with round ends.
void DrawThickLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t w);
// The outline of a band 2w wide, no end caps.
void DrawThickSegment(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t w);
// A shaded tube w + 1 wide on each side.
void DrawShadedLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t colour, int32_t w);
void DrawImage(std::string_view name, int32_t x, int32_t y);
void DrawShadedBall(int32_t x, int32_t y, int32_t z, int32_t r, int32_t colour, int32_t lx, int32_t ly);
// The stick the caller put in the arrays; dotted sticks are drawn in
// MessageColours word 20.
void DrawShadedStick(int32_t dotted, int32_t w, int32_t colourA, int32_t colourB);
// A line in plot units.
void DrawLineWorld(float x1, float y1, float x2, float y2, int32_t colour);
// Width in pixels of the trimmed text at the size class; without the GUI
// the size class itself.
int32_t TextWidth(std::string_view text, int32_t size);
// As TextWidth for the first n characters (n = 0 the whole text, n < 0
// none), at most 128.
int32_t TextWidthN(std::string_view text, int32_t n, int32_t size);

// Routines without a caller in the running program.
void SetColour(int32_t colour);
void DrawDottedLineWorld(float x1, float y1, float x2, float y2, int32_t colour);
// A rectangle filled in `fill` and outlined, then its top and left edges
// redrawn: MessageColours words 8 and 9 give the outline and the edge
// colours, swapped when `raised` is negative.
void DrawBevelRectangle(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t fill, int32_t raised);
void SendOpcode83();

} // namespace vek
